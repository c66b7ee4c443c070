#include "lifecycle/run_time_errors.h"

#include <cerrno>
#include <chrono>
#include <ctime>

#include "console/message_table.h"
#include "dialogue/failing_places.h"

namespace kelvaro {

namespace {

constexpr std::string_view crlf = "\r\n";

// The idle wait of the key pause, before the type-ahead is thrown away: long
// enough that a key still being typed when the program ended does not answer
// the pause.
constexpr std::chrono::nanoseconds keyPauseIdle = std::chrono::milliseconds(150);

// A signal (a resize) that cuts the wait short does not end it, nor make it
// longer: what is left is measured against the monotonic clock, so that
// however many signals come, the wait ends on time.
void idleFor(std::chrono::nanoseconds length)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + length;
    for (auto left = length; left > left.zero(); left = end - Clock::now()) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec idle{static_cast<time_t>(seconds.count()), static_cast<long>((left - seconds).count())};
        if (::nanosleep(&idle, nullptr) == 0 || errno != EINTR) return;
    }
}

void appendHex4(std::string& out, std::uint16_t value)
{
    constexpr char digits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(value >> shift) & 0xF];
}

}  // namespace

std::string errorReport(const RunTimeError& error)
{
    std::string report(crlf);
    report += errorText(error.number);
    report += *messageText(messageIn);
    report += *messageText(messageModule);
    report += moduleName;
    report += *messageText(messageAtAddress);
    appendHex4(report, dialogueSegment);
    report += ':';
    appendHex4(report, error.offset);
    report += crlf;
    return report;
}

void writeErrorReport(ConsoleOutput& screen, const RunTimeError& error) { screen.writePlain(errorReport(error)); }

void writeBreak(Console& console, bool keyPauseFollows)
{
    console.keys.discardTypeAhead();
    console.output.writePlain(*messageText(messageBreak));
    // Left open, the line would be the shell's: its prompt would overwrite
    // the word on the screen, and a file's last line would have no end.
    if (!keyPauseFollows) console.output.endPlainLine();
}

void keyPause(Console& console, bool bothHandlesAreTheConsole)
{
    if (!bothHandlesAreTheConsole) return;
    ConsoleOutput& screen = console.output;
    screen.writePlain(crlf);
    screen.writePlain(*messageText(messageHitAnyKey));
    screen.flush();
    idleFor(keyPauseIdle);
    // Every key typed so far, also during the wait, is thrown away; then one
    // key, whatever it is (Ctrl+C too, a whole sequence counts as one).
    console.keys.discardTypeAhead();
    if (console.keys.readKey() == keyTerminalGone) throw TerminalGone{};
    screen.writePlain(crlf);
}

}  // namespace kelvaro
