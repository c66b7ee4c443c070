#include "terminal/keyboard.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "terminal/system_call.h"

namespace kelvaro {
namespace {

// Bytes a terminal sends at once: a paste, or keys typed ahead.
constexpr std::size_t kTerminalBlock = 4096;

// Rounded up: a wait given the time left never ends before the deadline.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool readableNow(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return retrying([&] { return ::poll(&p, 1, 0); }) > 0;
}

enum class Waited { readable, timedOut, woken, failed };

// Empties the wake pipe, which never blocks: EAGAIN is its end.
void drain(int wakeFd)
{
    char drained[64];
    while (retrying<retryInterrupted>([&] { return ::read(wakeFd, drained, sizeof drained); }) > 0) {}
}

// Waits for fd, or for a repaint request (a signal, or the byte it left in
// the wake pipe when it came just before the wait).
Waited waitForInput(int fd, int wakeFd, int timeoutMs)
{
    pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};  // a negative fd is left out
    // An interrupted wait is a wake-up: the signal may have asked for a
    // repaint.
    const int result = retrying<retryShortage>([&] { return ::poll(p, 2, timeoutMs); });
    if (result < 0) return errno == EINTR ? Waited::woken : Waited::failed;
    if (result == 0) return Waited::timedOut;
    if (p[0].revents != 0) return Waited::readable;
    drain(wakeFd);
    return Waited::woken;
}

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

StreamInput::StreamInput(int fd, std::size_t blockSize) : fd_(fd), buffer_(blockSize, '\0') {}

// A byte above CR, nearly every byte of an answer, is a key as it stands;
// the line ends, the other control codes and the end of the buffer are
// handled apart.
Key StreamInput::readKey()
{
    if (used_ < filled_) {
        const auto byte = static_cast<std::uint8_t>(buffer_[used_]);
        if (byte > '\r') {  // neither line end can be among these
            ++used_;
            return Key(byte);
        }
    }
    return readUncommonKey();
}

Key StreamInput::readUncommonKey()
{
    while (used_ == filled_) {
        if (ended_ || !fill()) {
            // The last line of the input counts whether or not its line end
            // was written. An answer is begun by any byte of its line, also
            // one that changes nothing or erases what came before it (an ESC
            // last): "N" and "N<ESC>" at the end read as "N\n" and "N<ESC>\n".
            // Only with no byte since the last line end is this the end of
            // the input (error 62).
            if (!answerBegun() || lastAnswerEnded_) return keyEndOfInput;
            lastAnswerEnded_ = true;
            return Key('\r');
        }
    }
    const auto byte = static_cast<std::uint8_t>(buffer_[used_++]);
    if (byte == '\r') {
        // An LF right after the CR is part of this line end.
        if (used_ == filled_) {
            afterCarriageReturn_ = true;  // fill() looks at the next byte
        } else if (buffer_[used_] == '\n') {
            ++used_;
        }
    }
    return byte == '\n' ? Key('\r') : Key(byte);
}

// The byte given last is still in the buffer, also once the input has ended.
bool StreamInput::answerBegun() const
{
    if (used_ == 0) return false;
    const char last = buffer_[used_ - 1];
    return last != '\r' && last != '\n';
}

bool StreamInput::fill()
{
    for (;;) {
        // A pipe may keep us waiting for its writer while the screen is on a
        // terminal: a repaint asked for meanwhile is done during the wait.
        if (wakeHook_ && wakeFd_ >= 0) {
            const Waited waited = waitForInput(fd_, wakeFd_, -1);
            if (waited == Waited::woken) {
                wakeHook_();
                continue;
            }
        }
        ssize_t count = ::read(fd_, buffer_.data(), buffer_.size());
        if (count > 0) {
            used_ = 0;
            filled_ = static_cast<std::size_t>(count);
            if (afterCarriageReturn_) {
                // The CR that ended the last read: an LF starting this one
                // is part of its line end, and no key.
                afterCarriageReturn_ = false;
                if (buffer_[0] == '\n') used_ = 1;
            }
            return true;
        }
        if (count < 0 && errno == EINTR) {
            if (wakeHook_) wakeHook_();
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor left non-blocking by whoever gave it to us.
            const Waited waited = waitForInput(fd_, wakeFd_, -1);
            if (waited == Waited::woken && wakeHook_) wakeHook_();
            if (waited != Waited::failed) continue;
        }
        // The end of the data, or a read error, which is the end as well
        // (and is said once the program has ended).
        if (count < 0) readError_ = errno;
        ended_ = true;
        return false;
    }
}

bool StreamInput::keyWaiting()
{
    if (used_ < filled_) return true;  // nearly every call
    return keyWaitingAtBufferEnd();
}

bool StreamInput::keyWaitingAtBufferEnd()
{
    for (;;) {
        if (used_ < filled_ || ended_) return true;  // the end is read at once too
        if (!readableNow(fd_)) return false;
        if (!afterCarriageReturn_) return true;
        // What is readable after a CR may be its LF alone, which is no key:
        // read it (this does not wait) to see whether a key follows.
        fill();
    }
}

void StreamInput::giveBackUnread()
{
    struct stat status;
    if (retrying([&] { return ::fstat(fd_, &status); }) != 0 || !S_ISREG(status.st_mode)) return;
    keyWaiting();  // takes the LF of a CR LF that ended the last answer
    std::size_t unread = filled_ - used_;
    if (unread == 0) return;
    if (retrying([&] { return ::lseek(fd_, -static_cast<off_t>(unread), SEEK_CUR); }) != -1) filled_ = used_;
}

}  // namespace kelvaro
