#include "host/web/page_keyboard.h"

#include <string_view>

#include "host/web/page_bridge.h"

namespace kelvaro {
namespace {

// Bytes taken from the page at once: a paste, or keys typed ahead.
constexpr std::size_t kPageBlock = 4096;

}  // namespace

PageKeyboard::PageKeyboard() : decoder_(true, KeyDialect::common) {}

bool PageKeyboard::takeQueued()
{
    bool took = false;
    char block[kPageBlock];
    while (const std::size_t count = kelvaro_page_take(block, sizeof block)) {
        decoder_.feed(std::string_view(block, count));
        took = true;
    }
    return took;
}

Key PageKeyboard::readKey()
{
    for (;;) {
        if (auto key = decoder_.next()) return *key;
        if (takeQueued()) continue;
        if (!decoder_.needsMoreBytes()) {
            kelvaro_page_wait(-1);
        } else if (kelvaro_page_wait(kEscapeWaitMilliseconds) == 0) {
            // Nothing followed the Esc (or the start of a sequence) in time:
            // it was typed alone.
            decoder_.flushAfterTimeout();
        }
    }
}

bool PageKeyboard::keyWaiting()
{
    if (decoder_.keyReady() || !decoder_.empty()) return true;
    return takeQueued();
}

void PageKeyboard::discardTypeAhead()
{
    decoder_.clear();
    kelvaro_page_discard();
}

}  // namespace kelvaro
