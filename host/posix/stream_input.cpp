#include "host/posix/stream_input.h"

#include <cerrno>
#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

#include "host/posix/input_wait.h"
#include "host/posix/system_call.h"

namespace kelvaro {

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
