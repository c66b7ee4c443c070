#include "host/posix/shape_question.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <unistd.h>

#include "host/posix/system_call.h"
#include "terminal/control_sequences.h"

namespace kelvaro {
namespace {

// Rounded down: the wait never runs past its bound.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

ShapeAnswer askCursorStyle(int keyboardFd, ByteSink& display, int timeoutMs)
{
    control::Bytes<control::askCursorStyle.size() + control::askDeviceAttributes.size()> questions;
    questions += control::askCursorStyle;
    questions += control::askDeviceAttributes;
    display.write(questions);
    ShapeAnswer answer;
    ShapeAnswerReader reader;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char block[256];
    // Once the time is up, what has come already is read, and no more.
    for (bool lastLook = false; !reader.answered() && !lastLook;) {
        const int left = millisecondsUntil(deadline);
        lastLook = left == 0;
        // A signal (a resize, a stop) cuts a wait short: it goes on for the
        // time that is left.
        pollfd p{keyboardFd, POLLIN, 0};
        const int ready = retrying<retryShortage>([&] { return ::poll(&p, 1, left); });
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) break;  // no answer in time
        if (ready < 0) {
            // A wait that fails is no hang-up (poll reports one as readable).
            answer.terminalGone = true;
            answer.readError = errno;
            break;
        }
        const ssize_t count = retrying<retryInterrupted>([&] { return ::read(keyboardFd, block, sizeof block); });
        if (count > 0) {
            reader.feed(std::string_view(block, static_cast<std::size_t>(count)), answer.typedAhead);
        } else if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            // Readable, and nothing there: the end of the terminal. A
            // hang-up (EIO, or nothing at all) leaves nobody to tell.
            answer.terminalGone = true;
            if (count < 0 && errno != EIO) answer.readError = errno;
            break;
        }
    }
    reader.finish(answer.typedAhead);
    answer.cursorStyle = reader.cursorStyle();
    return answer;
}

}  // namespace kelvaro
