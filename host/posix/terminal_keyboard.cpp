#include "host/posix/terminal_keyboard.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <termios.h>
#include <unistd.h>

#include "host/posix/input_wait.h"
#include "host/posix/system_call.h"

namespace kelvaro {
namespace {

// Bytes a terminal sends at once: a paste, or keys typed ahead.
constexpr std::size_t kTerminalBlock = 4096;

}  // namespace

TerminalKeyboard::TerminalKeyboard(int fd, bool utf8, TypedBeforeRawMode typedBefore, KeyDialect dialect)
    : fd_(fd), decoder_(utf8, dialect)
{
    if (typedBefore.enterBecameLineFeed) enterAsLineFeed_ = typedBefore.bytes;
}

Key TerminalKeyboard::readKey()
{
    queueEmptied_ = false;
    for (;;) {
        if (auto key = decoder_.next()) return *key;
        if (gone_) {
            // The last bytes before the hang-up still count as they stand.
            decoder_.flushAfterTimeout();
            if (auto key = decoder_.next()) return *key;
            return keyTerminalGone;
        }
        if (!decoder_.needsMoreBytes()) {
            if (wakeHook_) wakeHook_();
            readMore(-1);
        } else if (readMore(kEscapeWaitMilliseconds) == Wait::timedOut) {
            // Nothing followed the Esc (or the start of a sequence) in time:
            // it was typed alone.
            decoder_.flushAfterTimeout();
        }
    }
}

// Woken however often, a wait with a limit ends at its deadline: each wait
// is given the time left on the monotonic clock, and one woken with none left
// is over.
TerminalKeyboard::Wait TerminalKeyboard::readMore(int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int left = timeoutMs < 0 ? -1 : millisecondsUntil(deadline);
        switch (waitForInput(fd_, wakeFd_, left)) {
        case Waited::readable: readNow(); return Wait::readable;
        case Waited::timedOut: return Wait::timedOut;
        case Waited::failed:
            // A wait that fails is no hang-up (poll reports one as readable):
            // the terminal cannot be read, which is said at the end.
            readError_ = errno;
            gone_ = true;
            return Wait::readable;
        case Waited::woken: break;
        }
        if (wakeHook_) wakeHook_();
        if (left == 0) return Wait::timedOut;
    }
}

bool TerminalKeyboard::readNow()
{
    char block[kTerminalBlock];
    for (;;) {
        const ssize_t count = retrying<retryInterrupted>([&] { return ::read(fd_, block, sizeof block); });
        if (count > 0) {
            decodeTyped(block, static_cast<std::size_t>(count));
            queueEmptied_ = static_cast<std::size_t>(count) < sizeof block;
            return true;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A terminal left non-blocking with nothing in it after all, or
            // a moment's shortage: poll tells which.
            if (readableNow(fd_)) continue;
            return false;
        }
        // poll said there was something, and there is nothing: the end of
        // the terminal. It stays gone, so no later wait can spin on it. A
        // hang-up (EIO, or nothing at all) leaves nobody to tell; any other
        // failure (a closed descriptor, a shortage) is said at the end.
        if (count < 0 && errno != EIO) readError_ = errno;
        gone_ = true;
        return false;
    }
}

void TerminalKeyboard::decodeTyped(char* bytes, std::size_t count)
{
    // Keys typed before the program took the terminal: their Enter arrives
    // as the line feed the terminal made of it.
    for (std::size_t i = 0; i < count && enterAsLineFeed_ > 0; ++i, --enterAsLineFeed_)
        if (bytes[i] == '\n') bytes[i] = '\r';
    decoder_.feed(std::string_view(bytes, count));
}

void TerminalKeyboard::takeTypedAhead(std::string_view bytes, bool terminalGone, int readError)
{
    std::string keys(bytes);
    decodeTyped(keys.data(), keys.size());
    gone_ = gone_ || terminalGone;
    if (readError_ == 0) readError_ = readError;
}

bool TerminalKeyboard::keyWaiting()
{
    if (gone_ || decoder_.keyReady() || !decoder_.empty()) return true;
    // The read that brought the key just read took all the terminal had: a
    // key typed since is as good as one typed a moment later, which the
    // next wait finds at once. So a key typed alone costs one poll, its wait.
    if (queueEmptied_) return false;
    if (readableNow(fd_)) readNow();
    return gone_ || !decoder_.empty();
}

void TerminalKeyboard::discardTypeAhead()
{
    decoder_.clear();
    queueEmptied_ = false;
    if (!gone_) retrying([&] { return ::tcflush(fd_, TCIFLUSH); });
}

}  // namespace kelvaro
