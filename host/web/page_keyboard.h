#pragma once
// The keys typed on the page's terminal: what it sends for each (as a
// terminal would send it, UTF-8) goes through the same key decoder as a
// terminal's bytes.
#include <cstddef>

#include "terminal/key_decoder.h"
#include "terminal/key_source.h"

namespace kelvaro {

class PageKeyboard final : public KeySource {
public:
    PageKeyboard();

    // Waits for the page (the browser runs meanwhile) when no key is ready.
    Key readKey() override;
    bool keyWaiting() override;
    void discardTypeAhead() override;

private:
    // Moves what the page has queued into the decoder; false if nothing.
    bool takeQueued();

    KeyDecoder decoder_;
};

}  // namespace kelvaro
