// Stream output: the bytes the screen operations write when standard output
// is not a terminal that can show the screen model.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console/console.h"
#include "console/stream_output.h"

namespace kelvaro {
namespace {

TEST(StreamOutputTest, LinesEndInCarriageReturnAndLineFeed)
{
    TerminalInfo redirected;  // standard output is a file
    StringSink file;
    StreamOutput screen(redirected, file);
    screen.clearScreen();
    screen.printText("name", Separator::semicolon);
    screen.printText(" is", Separator::endOfLine);
    screen.printText(std::string(78, 'x'), Separator::semicolon);
    screen.printSingle(-3.25f, Separator::endOfLine);  // passes column 80: new line
    screen.writePlain("\r\nOverflow\r\n");
    screen.releaseScreen();
    EXPECT_EQ(file.bytes(), "name is\r\n" + std::string(78, 'x') + "\r\n-3.25 \r\n\r\nOverflow\r\n");
}

// The stream column decides the placement check as the screen cursor's
// column does on the screen: a carriage return anywhere starts it afresh,
// and an item from column 1 is never moved, however long.
TEST(StreamOutputTest, TheStreamColumnFollowsEveryWayOfWriting)
{
    struct Case {
        const char* name;
        void (*write)(StreamOutput&);
        std::string before;  // what the writes leave, before a 10-column item
    };
    const std::string a70(70, 'a');
    const Case cases[] = {
        {"CarriageReturnInAText",
         [](StreamOutput& s) { s.printText(std::string(70, 'a') + "\r" + std::string(70, 'a'), Separator::semicolon); },
         a70 + "\r\n" + a70},
        {"EndLineAfterWriteText",
         [](StreamOutput& s) {
             s.writeText(std::string(75, 'a'));
             s.endLine();
             s.writeText(std::string(70, 'a'));
         },
         std::string(75, 'a') + "\r\n" + a70},
        {"WriteCharCounts",
         [](StreamOutput& s) {
             for (int i = 0; i < 71; ++i) s.writeChar('a');
         },
         std::string(71, 'a') + "\r\n"},
        {"LongItemFromColumnOneIsNotMoved",
         [](StreamOutput& s) { s.printText(std::string(100, 'a'), Separator::semicolon); },
         std::string(100, 'a') + "\r\n"},
        {"ItemMovedToANewLine",
         [](StreamOutput& s) {
             s.writeText(std::string(75, 'a'));
             s.printText(std::string(60, 'b'), Separator::semicolon);
         },
         std::string(75, 'a') + "\r\n" + std::string(60, 'b')},
        {"ClearingLeavesTheColumn",
         [](StreamOutput& s) {
             s.writeText(std::string(71, 'a'));
             s.clearScreen();
         },
         std::string(71, 'a') + "\r\n"},
    };
    for (const Case& c : cases) {
        StringSink file;
        StreamOutput screen(TerminalInfo{}, file);
        c.write(screen);
        screen.printText("0123456789", Separator::semicolon);
        screen.flush();
        EXPECT_EQ(file.bytes(), c.before + "0123456789") << c.name;
    }
}

// Many items, so that the buffer fills at every place of an item: each one
// arrives whole, with the placement check's line end before it.
TEST(StreamOutputTest, ItemsAcrossTheEndOfTheBufferArriveAsWritten)
{
    StringSink file;
    StreamOutput screen(TerminalInfo{}, file);
    std::string expected;
    int column = 1;
    for (int i = 0; i < 20000; ++i) {
        const std::string text(static_cast<std::size_t>(1 + i % 47), static_cast<char>('a' + i % 26));
        const bool endsLine = i % 5 == 4;
        if (column > 1 && text.size() > static_cast<std::size_t>(81 - column)) {
            expected += "\r\n";
            column = 1;
        }
        expected += text;
        column += static_cast<int>(text.size());
        if (endsLine) {
            expected += "\r\n";
            column = 1;
        }
        screen.printText(text, endsLine ? Separator::endOfLine : Separator::semicolon);
    }
    screen.flush();
    ASSERT_GT(expected.size(), 3u << 17);  // the buffer filled several times
    EXPECT_EQ(file.bytes(), expected);
}

// ---- blocks of constant print items -------------------------------------------

constexpr std::string_view blankLine[] = {""};
constexpr std::string_view twoBlankLines[] = {"", ""};
constexpr std::string_view shortLine[] = {"  short line "};
constexpr std::string_view thirtyAndOne[] = {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "b"};
constexpr std::string_view fullLine[] = {
    "01234567890123456789012345678901234567890123456789012345678901234567890123456789"};
constexpr std::string_view overlongLines[] = {
    "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy", ""};
constexpr std::string_view glyphs[] = {"\x1b[2J\x9b and \x7f", "\xa0"};
constexpr std::string_view longLead =
    "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz";

constexpr ConstantBlock<blockStreamSize(blankLine)> blankLineBlock{blankLine};
constexpr ConstantBlock<blockStreamSize(twoBlankLines, "lead  ")> leadInBlock{twoBlankLines, "lead  "};
constexpr ConstantBlock<blockStreamSize(shortLine)> shortLineBlock{shortLine};
constexpr ConstantBlock<blockStreamSize(thirtyAndOne)> thirtyAndOneBlock{thirtyAndOne};
constexpr ConstantBlock<blockStreamSize(fullLine, "x")> fullLineBlock{fullLine, "x"};
constexpr ConstantBlock<blockStreamSize(overlongLines, longLead)> overlongBlock{overlongLines, longLead};
constexpr ConstantBlock<blockStreamSize(glyphs, "\x9b")> glyphBlock{glyphs, "\x9b"};

struct BlockCase {
    const char* name;
    TextBlock block;
};

const BlockCase blockCases[] = {
    {"BlankLine", blankLineBlock}, {"LeadIn", leadInBlock},
    {"ShortLine", shortLineBlock}, {"ThirtyAndOne", thirtyAndOneBlock},
    {"FullLine", fullLineBlock},   {"Overlong", overlongBlock},
    {"Glyphs", glyphBlock},
};

// What the block's items write one by one, with printText.
void printOneByOne(StreamOutput& screen, const TextBlock& block)
{
    for (std::string_view line : block.lines) screen.printText(line, Separator::endOfLine);
    screen.printText(block.last, Separator::semicolon);
}

// From every column a line can be at (1 to 81, and past it after an
// overlong item), to a file and to a terminal: the block writes the same
// bytes as its items one by one, and leaves the same stream column, which
// the 10-column item after it shows.
TEST(StreamOutputTest, ABlockWritesWhatItsItemsWriteOneByOne)
{
    TerminalInfo dumb;
    dumb.stdoutIsTerminal = true;
    for (const TerminalInfo& info : {TerminalInfo{}, dumb}) {
        for (const BlockCase& c : blockCases) {
            for (int column : {1, 2, 40, 50, 51, 70, 71, 72, 79, 80, 81, 100}) {
                StringSink blockFile, itemsFile;
                StreamOutput byBlock(info, blockFile), byItems(info, itemsFile);
                const std::string before(static_cast<std::size_t>(column - 1), '.');
                byBlock.writeText(before);
                byItems.writeText(before);
                byBlock.printBlock(c.block);
                printOneByOne(byItems, c.block);
                byBlock.printText("0123456789", Separator::semicolon);
                byItems.printText("0123456789", Separator::semicolon);
                byBlock.flush();
                byItems.flush();
                EXPECT_EQ(blockFile.bytes(), itemsFile.bytes())
                    << c.name << " from column " << column << (info.stdoutIsTerminal ? " to a terminal" : "");
            }
        }
    }
}

// Blocks between items, so that the buffer fills at every place of a block.
TEST(StreamOutputTest, BlocksAcrossTheEndOfTheBufferArriveAsWritten)
{
    StringSink blockFile, itemsFile;
    StreamOutput byBlock(TerminalInfo{}, blockFile), byItems(TerminalInfo{}, itemsFile);
    for (int i = 0; i < 20000; ++i) {
        const std::string text(static_cast<std::size_t>(1 + i % 43), static_cast<char>('a' + i % 26));
        byBlock.printText(text, Separator::semicolon);
        byItems.printText(text, Separator::semicolon);
        const TextBlock& block = blockCases[static_cast<std::size_t>(i) % std::size(blockCases)].block;
        byBlock.printBlock(block);
        printOneByOne(byItems, block);
    }
    byBlock.flush();
    byItems.flush();
    const std::string& expected = itemsFile.bytes();
    const std::string& written = blockFile.bytes();
    ASSERT_GT(expected.size(), 3u << 17);  // the buffer filled several times
    // Said as the first difference: the whole of either is megabytes.
    const auto differ = std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
    EXPECT_TRUE(written == expected) << "sizes " << written.size() << " and " << expected.size()
                                     << ", first difference at byte " << (differ.first - written.begin());
}

TEST(StreamOutputTest, DumbTerminalGetsTheStream)
{
    TerminalInfo dumb;
    dumb.stdoutIsTerminal = dumb.stdinIsTerminal = true;
    dumb.columns = 80;
    dumb.rows = 25;
    StringSink out;
    StandardOutput standardOutput(dumb, out);
    EXPECT_EQ(standardOutput.screen(), nullptr);
    ConsoleOutput& screen = standardOutput.output();
    screen.clearScreen();
    screen.printText("x", Separator::endOfLine);
    screen.flush();
    EXPECT_EQ(out.bytes(), "x\r\n");
}

TEST(StreamOutputTest, ATerminalGetsNoControlCodeWhileAFileGetsEveryByte)
{
    // A name typed with ESC, a C1 CSI (9Bh), DEL and a code-page letter (A0h).
    const std::string name = "\x1b[2J\x9b"
                             "1m\x7f\xa0z";
    TerminalInfo dumb;
    dumb.stdoutIsTerminal = true;
    TerminalInfo redirected;
    for (const TerminalInfo& info : {dumb, redirected}) {
        StringSink out;
        StreamOutput screen(info, out);
        screen.printText(name, Separator::semicolon);
        screen.writeText(name);
        screen.writeChar(0x1b);
        screen.flush();
        const std::string shown = info.stdoutIsTerminal ? "?[2J?1m??z" : name;
        EXPECT_EQ(out.bytes(), shown + shown + (info.stdoutIsTerminal ? "?" : "\x1b"));
    }
}

}  // namespace
}  // namespace kelvaro
