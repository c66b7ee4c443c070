#pragma once
// The terminal's keyboard, one of the two places line entry takes its keys
// from (the other is a redirected standard input, stream_input.h).
#include <cstddef>
#include <functional>
#include <string>

#include "terminal/key_decoder.h"
#include "terminal/key_source.h"
#include "host/posix/raw_mode.h"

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

}  // namespace kelvaro
