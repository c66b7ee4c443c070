// The whole dialogue on arbitrary bytes as redirected standard input, ended
// as the program ends it: the error report for a run-time error, "*Break*"
// for a break, then the shutdown. Each input runs twice, reading the bytes
// in blocks of 64 KiB and then in small blocks; the output, and the bytes
// the program used, must be the same both times.
//
// Stream output is read back as the dialogue's transcript: lines ending in
// CR LF, each answer shown after "? " and followed by exactly what its
// conversion calls for ("Redo from start", with "Overflow" or "Type
// mismatch" before it, or the next question), the report lines placed as
// the placement check places the name, the values and the figures, the run
// ending where its input, its break, its arithmetic fault or its last
// answer ends it. Screen output is compared, at the end, with what a
// terminal emulator shows after the renderer's bytes.
//
// The first byte chooses the set-up: the output (a stream, a stream to a
// terminal, which shows 32 to 126 only or, in UTF-8, the code page's
// glyphs, or a screen of one of four sizes), the small block size and UTF-8.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arithmetic/arithmetic.h"
#include "console/field_conversion.h"
#include "console/number_display.h"
#include "console/run_time_error.h"
#include "console/screen.h"
#include "dialogue/dialogue.h"
#include "dialogue/failing_places.h"
#include "lifecycle/run_time_errors.h"
#include "terminal/byte_sink.h"
#include "terminal/code_page.h"
#include "host/posix/stream_input.h"
#include "terminal_oracle.h"

namespace {

using namespace kelvaro;
using fuzz::check;
using fuzz::fail;

enum class Output { stream, streamToTerminal, screen };

struct SetUp {
    Output output = Output::stream;
    std::size_t smallBlock = 1;
    int columns = 80;
    int rows = 25;
    bool utf8 = false;
};

SetUp setUpOf(std::uint8_t byte)
{
    static constexpr std::size_t smallBlocks[] = {1, 2, 7, 64};
    static constexpr int sizes[][2] = {{80, 25}, {40, 25}, {80, 12}, {17, 5}};
    SetUp s;
    const int output = byte & 3;
    s.output = output < 2 ? Output::stream : output == 2 ? Output::streamToTerminal : Output::screen;
    s.smallBlock = smallBlocks[(byte >> 2) & 3];
    s.columns = sizes[(byte >> 4) & 3][0];
    s.rows = sizes[(byte >> 4) & 3][1];
    s.utf8 = byte & 0x40;
    return s;
}

// Standard input: a file in memory holding the input, read from its start.
int inputFile(std::string_view bytes)
{
    static const int fd = memfd_create("dialogue_input", 0);
    check(fd >= 0, "memfd_create");
    check(ftruncate(fd, 0) == 0, "ftruncate");
    check(pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()), "pwrite");
    check(lseek(fd, 0, SEEK_SET) == 0, "lseek");
    return fd;
}

struct Run {
    std::string output;
    off_t used = 0;  // the input's offset after the shutdown gave back what was read ahead
    std::vector<std::uint8_t> cells;
    int line = 0;
    int column = 0;
};

Run runOnce(std::string_view input, const SetUp& setUp, std::size_t blockSize)
{
    const int fd = inputFile(input);
    TerminalInfo terminal;
    terminal.stdoutIsTerminal = setUp.output != Output::stream;
    terminal.canPositionCursor = setUp.output == Output::screen;
    terminal.utf8 = setUp.utf8;
    terminal.columns = setUp.columns;
    terminal.rows = setUp.rows;

    StringSink standardOutput;
    StandardOutput display(terminal, standardOutput);
    ConsoleOutput& screen = display.output();
    StreamInput stream(fd, blockSize);
    Console console{display, stream};
    DialogueVariables variables;
    resetArithmetic();
    try {
        runDialogue(console, variables);
    } catch (const RunTimeError& error) {
        resetArithmetic();
        writeErrorReport(screen, error);
    } catch (const BreakRequested&) {
        writeBreak(console, false);
    } catch (const TerminalGone&) {
        fail("a file cannot hang up");
    }
    keyPause(console, false);
    screen.releaseScreen();
    stream.giveBackUnread();

    Run run;
    run.output = std::move(standardOutput.bytes());
    run.used = lseek(fd, 0, SEEK_CUR);
    if (const Screen* model = display.screen()) {
        for (int line = 1; line <= model->height(); ++line)
            for (int column = 1; column <= model->width(); ++column) run.cells.push_back(model->cell(line, column));
        run.line = model->line();
        run.column = model->column();
        test::VtermScreen emulator(setUp.columns, setUp.rows);
        emulator.feed(run.output);
        // After the shutdown the cursor is shown where the output ended.
        fuzz::checkTerminalShowsModel(emulator, *model, setUp.utf8, {true, CursorShape::terminalDefault});
    }
    return run;
}

// The places at which a run can end with a report, in the order of a pass.
enum Place {
    nameInput,
    presentValueInput,
    highInput,
    lowInput,
    figure1Division,
    figure1Store,
    figure2Division,
    figure2Store,
    repeatInput,
    placeCount
};

// The offset each place shows, the dialogue's one segment before it.
constexpr std::array<std::uint16_t, placeCount> placeOffsets = {
    placeAfterNameInput, placeAfterPresentValueInput, placeAfterHighInput, placeAfterLowInput,   placeFigure1Division,
    placeFigure1Store,   placeFigure2Division,        placeFigure2Store,   placeAfterRepeatInput};

constexpr bool allDistinct(const std::array<std::uint16_t, placeCount>& offsets)
{
    for (std::size_t i = 0; i < offsets.size(); ++i)
        for (std::size_t k = i + 1; k < offsets.size(); ++k)
            if (offsets[i] == offsets[k]) return false;
    return true;
}
static_assert(allDistinct(placeOffsets), "each failing place shows its own offset");

// "SSSS:OOOO" in upper-case hexadecimal digits.
std::string addressOf(std::uint16_t segment, std::uint16_t offset)
{
    char text[10];
    std::snprintf(text, sizeof text, "%04X:%04X", segment, offset);
    return text;
}

// The report names the place the run ended at: the statement whose input
// ended, or the division or store whose fault the figures call for.
void checkAddress(Place place, std::string_view address)
{
    const std::string expected = addressOf(dialogueSegment, placeOffsets[place]);
    if (address != expected) {
        std::fprintf(stderr, "place %d: address %.*s, expected %s\n", place, static_cast<int>(address.size()),
                     address.data(), expected.c_str());
        fail("a report names another place");
    }
}

// Stream output to a UTF-8 terminal, read back: each character a glyph of
// code page 437, turned into its code, or CR or LF; nothing else reaches the
// terminal, no control code and no malformed byte.
std::string codesOfGlyphs(std::string_view bytes)
{
    std::string codes;
    for (std::size_t at = 0; at < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead == '\r' || lead == '\n') {
            codes += static_cast<char>(lead);
            ++at;
            continue;
        }
        const std::size_t size = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        check(size > 0 && at + size <= bytes.size(), "a malformed UTF-8 character");
        char32_t character = size == 1 ? lead : lead & (0x7F >> size);
        for (std::size_t k = 1; k < size; ++k) {
            const auto next = static_cast<unsigned char>(bytes[at + k]);
            check((next & 0xC0) == 0x80, "a malformed UTF-8 character");
            character = (character << 6) | (next & 0x3F);
        }
        char encoded[4];
        check(encodeUtf8(character, encoded) == size, "an overlong UTF-8 character");
        const int code = cp437FromUnicode(character);
        check(code >= 0 && character >= 32, "a control code sent to the terminal");
        codes += static_cast<char>(code);
        at += size;
    }
    return codes;
}

constexpr std::string_view askName = "  Enter name or symbol of stock";
constexpr std::string_view askPresentValue = "  Enter present value of this stock";
constexpr std::string_view askHigh = "  5 year HIGH ";
constexpr std::string_view askLow = "  5 year LOW  ";
constexpr std::string_view repeatQuestion = "                         Do you want to figure another stock  (Y/N) ?";
constexpr int titleLinesBeforeQuestions = 16;
constexpr int reportLinesAfterFigures = 16;
constexpr int streamWidth = 80;

// Reads the stream output of one run against the dialogue's script.
class Transcript {
public:
    explicit Transcript(std::string_view output)
    {
        // Lines end in CR LF; the piece after the last one is the tail.
        // No other CR or LF may occur: an answer never holds either.
        for (std::size_t at = 0;;) {
            const std::size_t end = output.find("\r\n", at);
            if (end == std::string_view::npos) {
                tail_ = output.substr(at);
                break;
            }
            lines_.push_back(output.substr(at, end - at));
            at = end + 2;
        }
        for (std::string_view line : lines_)
            check(line.find_first_of("\r\n") == std::string_view::npos, "bare CR or LF");
        check(tail_.find_first_of("\r\n") == std::string_view::npos, "bare CR or LF at the end");
    }

    void verify()
    {
        for (;;) {
            for (int i = 0; i < titleLinesBeforeQuestions; ++i) next("a title line");
            expectLine(askName);
            std::optional<FieldResult> name = ask(FieldKind::text, nameInput);
            if (!name) return;
            // The field is a view into the transcript, which outlives it.
            expectLine(askPresentValue);
            std::optional<FieldResult> present = ask(FieldKind::single, presentValueInput);
            if (!present) return;
            expectLine(askHigh);
            std::optional<FieldResult> high = ask(FieldKind::single, highInput);
            if (!high) return;
            expectLine(askLow);
            std::optional<FieldResult> low = ask(FieldKind::single, lowInput);
            if (!low) return;
            if (!reportScreen(name->text, present->single, high->single, low->single)) return;
            std::optional<FieldResult> again = ask(FieldKind::text, repeatInput);
            if (!again) return;
            if (again->text != "Y" && again->text != "y") {
                expectEnd();
                return;
            }
        }
    }

private:
    struct Item {
        std::string_view text;
        bool endOfLine;
    };

    std::string_view next(const char* what)
    {
        if (at_ == lines_.size()) fail(what, static_cast<int>(at_) + 1);
        return lines_[at_++];
    }

    void expectLine(std::string_view expected)
    {
        const std::size_t number = at_ + 1;
        std::string_view line = next("a line missing");
        if (line != expected) {
            std::fprintf(stderr, "line %zu: \"%.*s\", expected \"%.*s\"\n", number, static_cast<int>(line.size()),
                         line.data(), static_cast<int>(expected.size()), expected.data());
            fail("a line differs from the script");
        }
    }

    void expectEnd()
    {
        check(at_ == lines_.size() && tail_.empty(), "output after the end", static_cast<int>(at_) + 1);
    }

    // The report's one line: "<text> in module KELVARO  at address SSSS:OOOO".
    bool isReport(std::string_view line, std::string_view text, Place place)
    {
        constexpr std::string_view middle = " in module KELVARO  at address ";
        if (line.size() != text.size() + middle.size() + 9 || line.substr(0, text.size()) != text ||
            line.substr(text.size(), middle.size()) != middle)
            return false;
        checkAddress(place, line.substr(text.size() + middle.size()));
        return true;
    }

    // The input statement: its answers until one is accepted. Nothing when
    // the run ended during it, by a break or at the end of the input.
    std::optional<FieldResult> ask(FieldKind kind, Place place)
    {
        for (;;) {
            std::string_view line = next("an answer");
            check(line.substr(0, 2) == "? ", "the prompt", static_cast<int>(at_));
            std::string_view answer = line.substr(2);
            // "*Break*" follows the answer on the answer's line, which is
            // the last one.
            constexpr std::string_view breakText = "*Break*";
            if (at_ == lines_.size() && answer.ends_with(breakText)) {
                expectEnd();
                return std::nullopt;
            }
            if (at_ + 1 == lines_.size() && tail_.empty() && isReport(lines_[at_], "Input past end of file", place))
                return std::nullopt;
            FieldResult field = convertField(answer, kind);
            if (field.outcome == FieldResult::Outcome::accepted) return field;
            expectLine("");
            if (field.outcome == FieldResult::Outcome::runTimeError)
                expectLine(field.errorNumber == overflowErrorNumber ? "Overflow" : "Type mismatch");
            expectLine("Redo from start");
        }
    }

    // The line or lines of print items, placed as in stream output.
    void expectItems(std::initializer_list<Item> items)
    {
        std::string line;
        int column = 1;
        for (const Item& item : items) {
            const int room = std::max(0, streamWidth - (column - 1));
            if (item.text.size() > static_cast<std::size_t>(room) && column > 1) {
                expectLine(line);
                line.clear();
                column = 1;
            }
            line += item.text;
            column += static_cast<int>(item.text.size());
            if (item.endOfLine) {
                expectLine(line);
                line.clear();
                column = 1;
            }
        }
    }

    static std::string displayForm(float value) { return std::string(formatSingle(value).view()) + ' '; }

    // False when a figure ended the run.
    bool figureFaulted(const FigureOutcome& figure, Place division, Place store)
    {
        if (figure.fault == FigureFault::none) return false;
        expectLine("");  // the report begins with CR LF
        std::string_view text = figure.fault == FigureFault::divisionByZero ? "Division by zero" : "Overflow";
        const Place place = figure.failedAt == FigureStep::division ? division : store;
        check(isReport(next("the report"), text, place), "the figure's report", static_cast<int>(at_));
        expectEnd();
        return true;
    }

    bool reportScreen(std::string_view name, float present, float high, float low)
    {
        for (int i = 0; i < 3; ++i) expectLine("");
        const FigureOutcome figure1 = computeFigure(present, high);
        if (figureFaulted(figure1, figure1Division, figure1Store)) return false;
        const std::string presentForm = displayForm(present);
        expectItems({{name, false}, {" is, at this time, selling for", false}, {presentForm, true}});
        expectLine("");
        expectLine("");
        const std::string figure1Form = displayForm(figure1.value);
        expectItems({{"                          (1)  ", false},
                     {figure1Form, false},
                     {"% below it's past 5 year HIGH", true}});
        const FigureOutcome figure2 = computeFigure(low, present);
        if (figureFaulted(figure2, figure2Division, figure2Store)) return false;
        expectLine("");
        const std::string figure2Form = displayForm(figure2.value);
        expectItems(
            {{"  and it's 5 yr. LOW is   (2)  ", false}, {figure2Form, false}, {"% below it's present value", true}});
        for (int i = 1; i < reportLinesAfterFigures; ++i) next("the advice");
        expectLine(repeatQuestion);
        return true;
    }

    std::vector<std::string_view> lines_;
    std::string_view tail_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const SetUp setUp = setUpOf(data[0]);
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    const Run whole = runOnce(input, setUp, StreamInput::kBlockSize);
    const Run pieces = runOnce(input, setUp, setUp.smallBlock);
    check(whole.output == pieces.output, "the output depends on how the input is read");
    check(whole.used == pieces.used, "the bytes used depend on how the input is read");
    check(whole.used >= 0 && static_cast<std::size_t>(whole.used) <= input.size(), "bytes used");
    check(whole.cells == pieces.cells && whole.line == pieces.line && whole.column == pieces.column,
          "the screen depends on how the input is read");

    if (setUp.output == Output::screen) return 0;
    if (setUp.output == Output::streamToTerminal && setUp.utf8) {
        // The glyphs in UTF-8, read back as the codes they show.
        const std::string codes = codesOfGlyphs(whole.output);
        Transcript(codes).verify();
        return 0;
    }
    if (setUp.output == Output::streamToTerminal) {
        // A terminal is sent no control code: only 32 to 126 and CR LF.
        for (char c : whole.output) {
            const auto code = static_cast<unsigned char>(c);
            check((code >= 32 && code <= 126) || c == '\r' || c == '\n', "a control code sent to the terminal");
        }
    }
    Transcript(whole.output).verify();
    return 0;
}
