// The key decoder: what each terminal sends for each PC key, Alt as an Esc
// prefix, the lone Esc, sequences the table does not know, and UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"

namespace kelvaro {
namespace {

using Keys = std::vector<int>;

constexpr int F(int n) { return keyF1 + n - 1; }

bool isValidDecodedKey(int key) { return isCharacterKey(key) || (key >= keyUp && key <= keyIgnored); }

Keys drain(KeyDecoder& decoder)
{
    Keys keys;
    while (auto key = decoder.next()) keys.push_back(*key);
    return keys;
}

// All bytes at once, then the wait runs out.
Keys decodeWhole(std::string_view bytes, bool utf8)
{
    KeyDecoder decoder(utf8);
    decoder.feed(bytes);
    Keys keys = drain(decoder);
    decoder.flushAfterTimeout();
    for (int key : drain(decoder)) keys.push_back(key);
    return keys;
}

// One byte at a time, each arriving before the wait runs out.
Keys decodeByteByByte(std::string_view bytes, bool utf8)
{
    KeyDecoder decoder(utf8);
    Keys keys;
    for (char byte : bytes) {
        decoder.feed(std::string_view(&byte, 1));
        for (int key : drain(decoder)) keys.push_back(key);
    }
    decoder.flushAfterTimeout();
    for (int key : drain(decoder)) keys.push_back(key);
    return keys;
}

struct Case {
    const char* what;
    std::string bytes;
    Keys keys;
};

void expectDecodes(const std::vector<Case>& cases, bool utf8)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Keys whole = decodeWhole(c.bytes, utf8);
        EXPECT_EQ(whole, c.keys);
        EXPECT_EQ(decodeByteByByte(c.bytes, utf8), c.keys) << "fed byte by byte";
        for (int key : whole) EXPECT_TRUE(isValidDecodedKey(key)) << key;
    }
}

TEST(KeyDecoder, XtermCursorAndFunctionKeys)
{
    expectDecodes(
        {
            {"up", "\x1b[A", {keyUp}},
            {"down", "\x1b[B", {keyDown}},
            {"right", "\x1b[C", {keyRight}},
            {"left", "\x1b[D", {keyLeft}},
            {"up, application mode", "\x1bOA", {keyUp}},
            {"down, application mode", "\x1bOB", {keyDown}},
            {"right, application mode", "\x1bOC", {keyRight}},
            {"left, application mode", "\x1bOD", {keyLeft}},
            {"home", "\x1b[H", {keyHome}},
            {"end", "\x1b[F", {keyEnd}},
            {"home, application mode", "\x1bOH", {keyHome}},
            {"end, application mode", "\x1bOF", {keyEnd}},
            {"insert", "\x1b[2~", {keyInsert}},
            {"delete", "\x1b[3~", {keyDelete}},
            {"page up", "\x1b[5~", {keyPageUp}},
            {"page down", "\x1b[6~", {keyPageDown}},
            {"F1", "\x1bOP", {F(1)}},
            {"F2", "\x1bOQ", {F(2)}},
            {"F3", "\x1bOR", {F(3)}},
            {"F4", "\x1bOS", {F(4)}},
            {"F5", "\x1b[15~", {F(5)}},
            {"F6", "\x1b[17~", {F(6)}},
            {"F7", "\x1b[18~", {F(7)}},
            {"F8", "\x1b[19~", {F(8)}},
            {"F9", "\x1b[20~", {F(9)}},
            {"F10", "\x1b[21~", {F(10)}},
            {"F11", "\x1b[23~", {F(11)}},
            {"F12", "\x1b[24~", {F(12)}},
            {"shift+tab", "\x1b[Z", {keyShiftTab}},
            {"keypad centre", "\x1b[E", {keyIgnored}},
            {"keypad centre, application mode", "\x1bOE", {keyIgnored}},
        },
        true);
}

TEST(KeyDecoder, ModifierParameters)
{
    expectDecodes(
        {
            {"ctrl+left", "\x1b[1;5D", {keyCtrlLeft}},
            {"ctrl+right", "\x1b[1;5C", {keyCtrlRight}},
            {"ctrl+home", "\x1b[1;5H", {keyCtrlHome}},
            {"ctrl+end", "\x1b[1;5F", {keyCtrlEnd}},
            {"ctrl+page up", "\x1b[5;5~", {keyCtrlPageUp}},
            {"ctrl+page down", "\x1b[6;5~", {keyCtrlPageDown}},
            {"ctrl+left, application mode", "\x1bO5D", {keyCtrlLeft}},
            {"shift+left is left", "\x1b[1;2D", {keyLeft}},
            {"shift+up is up", "\x1b[1;2A", {keyUp}},
            {"shift+home is home", "\x1b[1;2H", {keyHome}},
            {"shift+end is end", "\x1b[1;2F", {keyEnd}},
            {"shift+delete is delete", "\x1b[3;2~", {keyDelete}},
            {"shift+page down is page down", "\x1b[6;2~", {keyPageDown}},
            {"ctrl+up", "\x1b[1;5A", {keyIgnored}},
            {"ctrl+down", "\x1b[1;5B", {keyIgnored}},
            {"ctrl+insert", "\x1b[2;5~", {keyIgnored}},
            {"ctrl+delete", "\x1b[3;5~", {keyIgnored}},
            {"alt+left", "\x1b[1;3D", {keyIgnored}},
            {"alt+home", "\x1b[1;3H", {keyIgnored}},
            {"alt+page up", "\x1b[5;3~", {keyIgnored}},
            {"ctrl+shift+left", "\x1b[1;6D", {keyIgnored}},
            {"alt+shift+right", "\x1b[1;4C", {keyIgnored}},
            {"ctrl+alt+right", "\x1b[1;7C", {keyIgnored}},
            {"ctrl+alt+shift+end", "\x1b[1;8F", {keyIgnored}},
            {"explicit no modifier", "\x1b[1;1D", {keyLeft}},
            {"shift+F1", "\x1b[1;2P", {keyModifiedFunction}},
            {"ctrl+F4", "\x1b[1;5S", {keyModifiedFunction}},
            {"shift+F1, older xterm", "\x1bO2P", {keyModifiedFunction}},
            {"alt+F5", "\x1b[15;3~", {keyModifiedFunction}},
            {"ctrl+shift+F12", "\x1b[24;6~", {keyModifiedFunction}},
            {"F12 with explicit no modifier", "\x1b[24;1~", {F(12)}},
            {"shift+tab, with the shift spelled out", "\x1b[1;2Z", {keyShiftTab}},
            {"ctrl+shift+tab", "\x1b[1;6Z", {keyIgnored}},
            {"modifier out of range", "\x1b[1;99D", {keyIgnored}},
            {"modifier zero", "\x1b[1;0D", {keyIgnored}},
        },
        true);
}

TEST(KeyDecoder, Vt220Keys)
{
    expectDecodes(
        {
            {"find is home", "\x1b[1~", {keyHome}},
            {"select is end", "\x1b[4~", {keyEnd}},
            {"F1", "\x1b[11~", {F(1)}},
            {"F2", "\x1b[12~", {F(2)}},
            {"F3", "\x1b[13~", {F(3)}},
            {"F4", "\x1b[14~", {F(4)}},
            {"F13", "\x1b[25~", {keyModifiedFunction}},
            {"F14", "\x1b[26~", {keyModifiedFunction}},
            {"F15", "\x1b[28~", {keyModifiedFunction}},
            {"F16", "\x1b[29~", {keyModifiedFunction}},
            {"F17", "\x1b[31~", {keyModifiedFunction}},
            {"F20", "\x1b[34~", {keyModifiedFunction}},
            {"gap 9", "\x1b[9~", {keyIgnored}},
            {"gap 16", "\x1b[16~", {keyIgnored}},
            {"gap 22", "\x1b[22~", {keyIgnored}},
            {"gap 27", "\x1b[27~", {keyIgnored}},
            {"gap 30", "\x1b[30~", {keyIgnored}},
            {"beyond 34", "\x1b[35~", {keyIgnored}},
        },
        true);
}

TEST(KeyDecoder, RxvtKeys)
{
    expectDecodes(
        {
            {"home", "\x1b[7~", {keyHome}},
            {"end", "\x1b[8~", {keyEnd}},
            {"ctrl+left", "\x1bOd", {keyCtrlLeft}},
            {"ctrl+right", "\x1bOc", {keyCtrlRight}},
            {"ctrl+up", "\x1bOa", {keyIgnored}},
            {"ctrl+down", "\x1bOb", {keyIgnored}},
            {"shift+up", "\x1b[a", {keyUp}},
            {"shift+down", "\x1b[b", {keyDown}},
            {"shift+right", "\x1b[c", {keyRight}},
            {"shift+left", "\x1b[d", {keyLeft}},
            {"ctrl+home", "\x1b[7^", {keyCtrlHome}},
            {"ctrl+end", "\x1b[8^", {keyCtrlEnd}},
            {"ctrl+page up", "\x1b[5^", {keyCtrlPageUp}},
            {"ctrl+page down", "\x1b[6^", {keyCtrlPageDown}},
            {"ctrl+insert", "\x1b[2^", {keyIgnored}},
            {"ctrl+delete", "\x1b[3^", {keyIgnored}},
            {"shift+delete", "\x1b[3$", {keyDelete}},
            {"shift+home", "\x1b[7$", {keyHome}},
            {"ctrl+shift+page up", "\x1b[5@", {keyIgnored}},
            {"ctrl+F1", "\x1b[11^", {keyModifiedFunction}},
            {"shift+F11", "\x1b[23$", {keyModifiedFunction}},
            {"ctrl+shift+F1", "\x1b[11@", {keyModifiedFunction}},
            {"keypad centre", "\x1bOu", {keyIgnored}},
            {"alt+left", "\x1b\x1b[D", {keyIgnored}},
            {"alt+home", "\x1b\x1b[7~", {keyIgnored}},
            {"alt+F1", "\x1b\x1b[11~", {keyModifiedFunction}},
            {"alt+F1, Linux console form", "\x1b\x1b[[A", {keyModifiedFunction}},
            {"alt+F2, SS3 form", "\x1b\x1bOQ", {keyModifiedFunction}},
        },
        true);
}

TEST(KeyDecoder, LinuxConsoleKeys)
{
    expectDecodes(
        {
            {"F1", "\x1b[[A", {F(1)}},
            {"F2", "\x1b[[B", {F(2)}},
            {"F3", "\x1b[[C", {F(3)}},
            {"F4", "\x1b[[D", {F(4)}},
            {"F5", "\x1b[[E", {F(5)}},
            {"home", "\x1b[1~", {keyHome}},
            {"end", "\x1b[4~", {keyEnd}},
            {"keypad centre", "\x1b[G", {keyIgnored}},
            {"unknown letter after [[", "\x1b[[Z", {keyIgnored}},
            {"[[ then a control byte", "\x1b[[\x03", {keyIgnored, 3}},
        },
        true);
}

TEST(KeyDecoder, SingleBytes)
{
    expectDecodes(
        {
            {"backspace as DEL", "\x7f", {8}},
            {"backspace as BS", "\x08", {8}},
            {"ctrl+2 as NUL", std::string(1, '\0'), {keyCtrl2}},
            {"enter", "\r", {13}},
            {"ctrl+j", "\n", {10}},
            {"tab", "\t", {9}},
            {"ctrl+c is the break character", "\x03", {3}},
            {"ctrl+s, ctrl+q, ctrl+z, ctrl+\\", "\x13\x11\x1a\x1c", {19, 17, 26, 28}},
            {"printable ASCII", "Az 9~", {'A', 'z', ' ', '9', '~'}},
            {"keys around a sequence", "ab\x1b[Dcd", {'a', 'b', keyLeft, 'c', 'd'}},
            {"sequences back to back", "\x1b[A\x1bOB\x1b[3~", {keyUp, keyDown, keyDelete}},
        },
        true);
}

TEST(KeyDecoder, AltPrefixAndLoneEsc)
{
    expectDecodes(
        {
            {"alt+letter",
             "\x1b"
             "a",
             {keyAltRefused}},
            {"alt+capital letter", "\x1bZ", {keyAltRefused}},
            {"alt+digit",
             "\x1b"
             "5",
             {keyAltRefused}},
            {"alt+minus", "\x1b-", {keyAltRefused}},
            {"alt+equals", "\x1b=", {keyAltRefused}},
            {"alt+O alone", "\x1bO", {keyAltRefused}},
            {"alt+O then ctrl+c", "\x1bO\x03", {keyAltRefused, 3}},
            {"alt+comma", "\x1b,", {keyIgnored}},
            {"alt+space", "\x1b ", {keyIgnored}},
            {"alt+[ alone", "\x1b[", {keyIgnored}},
            {"alt+backspace", "\x1b\x7f", {keyIgnored}},
            {"alt+tab", "\x1b\t", {keyIgnored}},
            {"alt+enter", "\x1b\r", {keyIgnored}},
            {"alt+e acute", "\x1b\xc3\xa9", {keyIgnored}},
            {"esc then ctrl+c keeps the break", "\x1b\x03", {27, 3}},
            {"lone esc", "\x1b", {27}},
            {"esc twice", "\x1b\x1b", {27, 27}},
            {"esc three times", "\x1b\x1b\x1b", {27, 27, 27}},
            {"esc, then alt+x", "\x1b\x1bx", {27, keyAltRefused}},
            {"esc before alt+[ alone", "\x1b\x1b[", {keyIgnored}},
        },
        true);
}

TEST(KeyDecoder, UnknownSequencesAreConsumedWhole)
{
    std::string overlong = "\x1b[" + std::string(100, '1') + "A";
    expectDecodes(
        {
            {"bracketed paste start", "\x1b[200~x", {keyIgnored, 'x'}},
            {"device attributes reply", "\x1b[?1;2cx", {keyIgnored, 'x'}},
            {"many parameters", "\x1b[12;34;56;78;90Ax", {keyIgnored, 'x'}},
            {"letter key with three parameters", "\x1b[1;2;3A", {keyIgnored}},
            {"xterm's modified other keys", "\x1b[27;5;13~", {keyIgnored}},
            {"intermediate byte", "\x1b[1 qx", {keyIgnored, 'x'}},
            {"parameter after intermediate", "\x1b[ 1qx", {keyIgnored, 'x'}},
            {"unknown SS3 final", "\x1bOxy", {keyIgnored, 'y'}},
            {"huge number", "\x1b[99999999999999999999~", {keyIgnored}},
            {"huge modifier", "\x1b[1;99999999999999999999D", {keyIgnored}},
            {"unknown numbered final", "\x1b[3zx", {keyIgnored, 'x'}},
            {"cut short by ctrl+c", "\x1b[1;\x03", {keyIgnored, 3}},
            {"cut short by a new sequence", "\x1b[1\x1b[A", {keyIgnored, keyUp}},
            {"cut short by a high byte", "\x1b[1\xc3\xa9", {keyIgnored, 130}},
            {"cut short at the end", "\x1b[1;5", {keyIgnored}},
            {"overlong sequence is one key, and none of its digits", overlong + "x", {keyIgnored, 'x'}},
        },
        true);
}

// The parameters of a key's sequence are digits and semicolons, at most
// four numbers; any other parameter byte (":", "<", "=", ">", "?") makes it
// a sequence no key sends. The longest sequence read as a key has
// kMaxSequenceLength bytes; one byte more is overlong.
TEST(KeyDecoder, ParameterBytesAndTheLongestSequence)
{
    const std::string longest = "\x1b[" + std::string(kMaxSequenceLength - 6, '0') + "1;5D";
    ASSERT_EQ(longest.size(), kMaxSequenceLength);
    expectDecodes(
        {
            {"colon between numbers", "\x1b[1:5Dx", {keyIgnored, 'x'}},
            {"less-than between numbers", "\x1b[1<5Dx", {keyIgnored, 'x'}},
            {"question mark after a number", "\x1b[1;5?Dx", {keyIgnored, 'x'}},
            {"five numbers", "\x1b[1;1;1;1;5D", {keyIgnored}},
            {"the longest sequence", longest + "x", {keyCtrlLeft, 'x'}},
            {"one byte longer", "\x1b[0" + longest.substr(2) + "x", {keyIgnored, 'x'}},
        },
        true);
}

TEST(KeyDecoder, Utf8Characters)
{
    expectDecodes(
        {
            {"e acute, n tilde, pound", "\xc3\xa9\xc3\xb1\xc2\xa3", {130, 164, 156}},
            {"one half, full block, alpha", "\xc2\xbd\xe2\x96\x88\xce\xb1", {171, 219, 224}},
            {"the glyph of a control code is that code", "\xe2\x98\xba\xe2\x86\x90", {1, 27}},
            {"euro sign is not in the code page", "\xe2\x82\xac", {keyUnmappable}},
            {"an emoji is not either", "\xf0\x9f\x98\x80", {keyUnmappable}},
            {"a C1 control", "\xc2\x85", {keyUnmappable}},
            {"lone continuation byte",
             "\x80"
             "a",
             {keyUnmappable, 'a'}},
            {"lead byte, then ASCII", "\xc3(", {keyUnmappable, '('}},
            {"three-byte character cut short",
             "\xe2\x82"
             "A",
             {keyUnmappable, 'A'}},
            {"lead byte at the end", "\xc3", {keyUnmappable}},
            {"overlong slash", "\xc0\xaf", {keyUnmappable, keyUnmappable}},
            {"surrogate", "\xed\xa0\x80", {keyUnmappable, keyUnmappable, keyUnmappable}},
            {"beyond U+10FFFF", "\xf4\x90\x80\x80", {keyUnmappable, keyUnmappable, keyUnmappable, keyUnmappable}},
            {"invalid lead 0xFF", "\xff", {keyUnmappable}},
        },
        true);
}

TEST(KeyDecoder, HighBytesAreCodesOutsideUtf8)
{
    expectDecodes(
        {
            {"code page bytes", "\x82\xa4\x9c\xe9\xff", {130, 164, 156, 233, 255}},
            {"what would be UTF-8 is two codes", "\xc3\xa9", {0xc3, 0xa9}},
            {"alt+high byte", "\x1b\xe9", {keyIgnored}},
            {"sequences still decode", "\x1b[D\x82", {keyLeft, 130}},
        },
        false);
}

TEST(KeyDecoder, WaitsForTheRestOfASequence)
{
    KeyDecoder decoder(true);
    decoder.feed("\x1b");
    EXPECT_FALSE(decoder.next());
    EXPECT_TRUE(decoder.needsMoreBytes());
    decoder.feed("[1;");
    EXPECT_FALSE(decoder.next());
    EXPECT_TRUE(decoder.needsMoreBytes());
    decoder.feed("5D");
    EXPECT_FALSE(decoder.needsMoreBytes());
    EXPECT_EQ(decoder.next(), keyCtrlLeft);
    EXPECT_FALSE(decoder.next());
    EXPECT_FALSE(decoder.needsMoreBytes());
    EXPECT_TRUE(decoder.empty());

    decoder.feed("\xe2\x96");
    EXPECT_FALSE(decoder.next());
    EXPECT_TRUE(decoder.needsMoreBytes());
    decoder.feed("\x88");
    EXPECT_EQ(decoder.next(), 219);
}

TEST(KeyDecoder, EscAfterTheWaitIsTheEscKey)
{
    // Esc, then "[" and "A" typed slowly: three keys, not the Up key.
    KeyDecoder decoder(true);
    decoder.feed("\x1b");
    EXPECT_FALSE(decoder.next());
    decoder.flushAfterTimeout();
    EXPECT_FALSE(decoder.needsMoreBytes());
    EXPECT_EQ(decoder.next(), 27);
    decoder.feed("[");
    EXPECT_EQ(decoder.next(), '[');
    decoder.feed("A");
    EXPECT_EQ(decoder.next(), 'A');

    // Bytes already there after the Esc are decoded at once, without a wait.
    decoder.feed("\x1bx");
    EXPECT_EQ(decoder.next(), keyAltRefused);
    EXPECT_TRUE(decoder.empty());
}

TEST(KeyDecoder, OverlongSequenceIsSkippedAcrossFeeds)
{
    KeyDecoder decoder(true);
    decoder.feed("\x1b[" + std::string(kMaxSequenceLength, '7'));
    EXPECT_EQ(drain(decoder), Keys{keyIgnored});
    decoder.feed("777;777");
    EXPECT_EQ(drain(decoder), Keys{});
    decoder.feed("~xy");
    EXPECT_EQ(drain(decoder), (Keys{'x', 'y'}));

    // Intermediate bytes go on skipping it, except "$", which ends it as
    // the final byte of rxvt's shifted keys does.
    decoder.feed("\x1b[" + std::string(kMaxSequenceLength, '7'));
    EXPECT_EQ(drain(decoder), Keys{keyIgnored});
    decoder.feed("7 !7");
    EXPECT_EQ(drain(decoder), Keys{});
    decoder.feed("$xy");
    EXPECT_EQ(drain(decoder), (Keys{'x', 'y'}));

    // A wait that runs out ends the garbage: digits typed later are digits.
    decoder.feed("\x1b[" + std::string(kMaxSequenceLength, '7'));
    EXPECT_EQ(drain(decoder), Keys{keyIgnored});
    decoder.flushAfterTimeout();
    decoder.feed("12");
    EXPECT_EQ(drain(decoder), (Keys{'1', '2'}));
}

TEST(KeyDecoder, ReadyAndClear)
{
    KeyDecoder decoder(true);
    decoder.feed("a\x1b[A\x1b");
    EXPECT_TRUE(decoder.keyReady());
    EXPECT_TRUE(decoder.keyReady()) << "looking does not take the key";
    EXPECT_EQ(decoder.next(), 'a');
    EXPECT_EQ(decoder.next(), keyUp);
    EXPECT_FALSE(decoder.keyReady());
    EXPECT_FALSE(decoder.empty());
    decoder.clear();
    EXPECT_TRUE(decoder.empty());
    EXPECT_FALSE(decoder.needsMoreBytes());
    decoder.feed("[A");
    EXPECT_EQ(drain(decoder), (Keys{'[', 'A'})) << "the Esc held before is gone";

    // Bytes held when a wait ran out, thrown away before they were read: a
    // sequence that comes after them in two pieces is still one key.
    decoder.feed("\x1b[1;");
    decoder.flushAfterTimeout();
    decoder.clear();
    decoder.feed("\x1b[");
    EXPECT_EQ(drain(decoder), Keys{}) << "the rest of the sequence is waited for";
    decoder.feed("A");
    EXPECT_EQ(drain(decoder), Keys{keyUp});
}

TEST(KeyDecoder, LongPasteKeepsEveryKeyInOrder)
{
    std::string bytes;
    Keys expected;
    for (int i = 0; i < 20000; ++i) {
        bytes += static_cast<char>('a' + i % 26);
        expected.push_back('a' + i % 26);
        if (i % 100 == 0) {
            bytes += "\x1b[D";
            expected.push_back(keyLeft);
        }
    }
    KeyDecoder decoder(true);
    Keys keys;
    for (std::size_t at = 0; at < bytes.size(); at += 4096) {
        decoder.feed(std::string_view(bytes).substr(at, 4096));
        for (int key : drain(decoder)) keys.push_back(key);
    }
    EXPECT_EQ(keys, expected);
}

}  // namespace
}  // namespace kelvaro
