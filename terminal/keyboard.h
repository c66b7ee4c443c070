#pragma once
// The two places line entry takes its keys from: the terminal's keyboard, and
// a redirected standard input.
#include <cstddef>
#include <functional>
#include <string>

#include "terminal/key_decoder.h"
#include "terminal/key_source.h"
#include "terminal/raw_mode.h"

namespace kelvaro {

// The keyboard of the terminal on fd, which is in raw mode (raw_mode.h);
// typedBefore is what enterRawMode found waiting there; dialect is whose
// keys the terminal sends where terminals disagree (TerminalInfo).
// A cursor or function key arrives as a sequence of bytes and is one key.
class TerminalKeyboard final : public KeySource {
public:
    TerminalKeyboard(int fd, bool utf8, TypedBeforeRawMode typedBefore = {}, KeyDialect dialect = KeyDialect::common);

    Key readKey() override;
    // True when a key is decodable now or bytes are on their way; also true
    // once the terminal is gone (keyTerminalGone can be read at once). After
    // a read that emptied the terminal's queue, false without asking the
    // terminal again, until the next readKey.
    bool keyWaiting() override;
    // Drops the keys decoded and not read, the bytes held, and the
    // terminal's own input queue.
    void discardTypeAhead() override;
    // Bytes read from the terminal before the first readKey, while it was
    // asked for its cursor shape (shape_query.h): the keys typed meanwhile,
    // which come first; terminalGone: the terminal went away during that,
    // readError why, as readError() says.
    void takeTypedAhead(std::string_view bytes, bool terminalGone, int readError = 0);

    // Called when a wait for a key is interrupted by a signal or wakeFd
    // becomes readable, before waiting again: the place to repaint after a
    // resize or after being continued. wakeFd is the pipe that a repaint
    // request writes into (signals.h), drained here; -1 for none. The hook
    // is also called once before each wait with no time limit, since a
    // signal that came just before it (while the screen was being drawn)
    // would otherwise be noticed only at the next key.
    void setWakeHook(std::function<void()> hook, int wakeFd = -1)
    {
        wakeHook_ = std::move(hook);
        wakeFd_ = wakeFd;
    }

    // Why the terminal could no longer be read, when a wait or a read failed
    // other than by a hang-up (ENOMEM, EBADF ...): the errno, which the
    // program reports once it has ended. 0 after a hang-up, which is said to
    // nobody.
    int readError() const { return readError_; }

private:
    enum class Wait { readable, timedOut };
    // Waits up to timeoutMs (-1: as long as it takes) for bytes, and reads
    // what has come into the decoder. Sets gone_ when the terminal is gone.
    Wait readMore(int timeoutMs);
    bool readNow();
    void decodeTyped(char* bytes, std::size_t count);

    int fd_;
    KeyDecoder decoder_;
    bool gone_ = false;
    int readError_ = 0;
    std::function<void()> wakeHook_;
    int wakeFd_ = -1;
    std::size_t enterAsLineFeed_ = 0;  // bytes still to come that were typed before raw input
    bool queueEmptied_ = false;        // the last read took fewer bytes than it could: all there were
};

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
