#pragma once
// Redirected standard input, one of the two places line entry takes its keys
// from (the other is the terminal's keyboard, terminal_keyboard.h).
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "terminal/key_source.h"

namespace kelvaro {

// Redirected standard input (a file or a pipe): each byte is the key of its
// code, 8 Backspace, 9 Tab, 27 Esc, 3 the break and so on, except the line
// ends. CR, LF and a CR LF pair are each one Enter, so that a text file reads
// the same with any of the three line ends; and the end of the input inside
// an answer is the Enter of that answer's line.
class StreamInput final : public KeySource {
public:
    static constexpr std::size_t kBlockSize = std::size_t(1) << 16;

    explicit StreamInput(int fd, std::size_t blockSize = kBlockSize);

    Key readKey() override;
    // True while bytes read remain, or more can be read (or the end seen) now.
    // The LF of a CR LF is no key: after a CR it is looked for here already.
    bool keyWaiting() override;
    // Nothing: the bytes of a file or pipe are the answers themselves, not
    // keys typed ahead, and the next answers must still find them.
    void discardTypeAhead() override {}

    // Called when a wait for bytes is interrupted by a signal or wakeFd
    // becomes readable, as for the terminal's keyboard.
    void setWakeHook(std::function<void()> hook, int wakeFd = -1)
    {
        wakeHook_ = std::move(hook);
        wakeFd_ = wakeFd;
    }

    bool isRedirectedInput() const override { return true; }
    std::string_view bytesAhead() const override { return {buffer_.data() + used_, filled_ - used_}; }
    void skipAhead(std::size_t count) override { used_ += count; }

    // When standard input is a regular file, moves its offset back over the
    // bytes read but not used, so that the next command of a script reads
    // them (the LF of the last answer's CR LF belongs to that answer). Bytes
    // of a pipe cannot be given back.
    void giveBackUnread();

    // Why the input ended, when a read failed (EIO, EISDIR, EBADF ...): the
    // errno, which the program reports after the end of input's own report;
    // 0 at the end of the data.
    int readError() const { return readError_; }

private:
    bool fill();
    // What readKey and keyWaiting do apart from a plain byte in the buffer:
    // a line end or another control code, the end of the buffer, the end of
    // the input.
    [[gnu::noinline]] Key readUncommonKey();
    [[gnu::noinline]] bool keyWaitingAtBufferEnd();
    // A byte other than a line end has been given since the last line end.
    bool answerBegun() const;

    int fd_;
    std::string buffer_;
    std::size_t used_ = 0;    // bytes of buffer_ given out as keys
    std::size_t filled_ = 0;  // bytes of buffer_ read
    bool ended_ = false;
    // A CR was the last byte of a read: an LF that starts the next read is
    // part of its line end. (An LF in the same read is taken with the CR.)
    bool afterCarriageReturn_ = false;
    // The end of the input has ended the answer begun before it.
    bool lastAnswerEnded_ = false;
    int readError_ = 0;
    std::function<void()> wakeHook_;
    int wakeFd_ = -1;
};

}  // namespace kelvaro
