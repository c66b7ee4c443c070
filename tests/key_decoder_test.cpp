// The key decoder: what each terminal sends for each PC key, Alt as an Esc
// prefix, the lone Esc, sequences the table does not know, and UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"

namespace kelvaro {
namespace {

using Keys = std::vector<int>;

// The function keys are taken to have consecutive codes starting at keyF1, so F(1) is keyF1 and
// F(12) is keyF1 + 11. The tests below call it with 1 to 12 only.
constexpr int F(int n) { return keyF1 + n - 1; }

// Esc and a letter, which a hexadecimal escape cannot be followed by.
std::string esc(char letter) { return std::string("\x1b") + letter; }

// Relies on the order of the key codes: whatever is not a character must lie between keyUp and
// keyIgnored, both included. A new decoded key placed outside that range makes expectDecodes fail
// even where the expected key matches.
bool isValidDecodedKey(int key) { return isCharacterKey(key) || (key >= keyUp && key <= keyIgnored); }

// Stops when next() has no key to give, which means either that nothing is left or that the bytes
// left could still grow into a longer sequence. The loop tests whether a key came back, not its
// value. Callers that want the undecided rest must flush and drain again.
Keys drain(KeyDecoder& decoder)
{
    Keys keys;
    while (auto key = decoder.next()) keys.push_back(*key);
    return keys;
}

// All bytes at once, then the wait runs out.
Keys decodeWhole(std::string_view bytes, bool utf8, KeyDialect dialect = KeyDialect::common)
{
    KeyDecoder decoder(utf8, dialect);
    decoder.feed(bytes);
    Keys keys = drain(decoder);
    decoder.flushAfterTimeout();
    for (int key : drain(decoder)) keys.push_back(key);
    return keys;
}

// In pieces of the given sizes, the last one repeated to the end, each
// arriving before the wait runs out; then the wait runs out.
Keys decodeInPieces(std::string_view bytes, bool utf8, KeyDialect dialect, std::vector<std::size_t> sizes)
{
    KeyDecoder decoder(utf8, dialect);
    Keys keys;
    for (std::size_t at = 0, piece = 0; at < bytes.size(); ++piece) {
        const std::size_t size = sizes[std::min(piece, sizes.size() - 1)];
        decoder.feed(bytes.substr(at, size));
        at += size;
        for (int key : drain(decoder)) keys.push_back(key);
    }
    decoder.flushAfterTimeout();
    for (int key : drain(decoder)) keys.push_back(key);
    return keys;
}

// One byte at a time, each arriving before the wait runs out.
Keys decodeByteByByte(std::string_view bytes, bool utf8, KeyDialect dialect = KeyDialect::common)
{
    return decodeInPieces(bytes, utf8, dialect, {1});
}

// One row of a table: a label for failure messages, the bytes a terminal sends and the keys they
// must become, in order.
struct Case {
    const char* what;
    // A std::string so that a row can hold a NUL byte. A plain literal is converted only up to its
    // first NUL, so such a row has to give the length, as the ctrl+2 one does.
    std::string bytes;
    Keys keys;
};

// However the bytes arrive, in one read, one byte at a time, in two reads
// cut at any byte, or in reads of three: the same keys.
void expectDecodes(const std::vector<Case>& cases, bool utf8, KeyDialect dialect = KeyDialect::common)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Keys whole = decodeWhole(c.bytes, utf8, dialect);
        EXPECT_EQ(whole, c.keys);
        EXPECT_EQ(decodeByteByByte(c.bytes, utf8, dialect), c.keys) << "fed byte by byte";
        EXPECT_EQ(decodeInPieces(c.bytes, utf8, dialect, {3}), c.keys) << "fed in threes";
        for (std::size_t cut = 1; cut < c.bytes.size(); ++cut)
            EXPECT_EQ(decodeInPieces(c.bytes, utf8, dialect, {cut, c.bytes.size()}), c.keys) << "cut after " << cut;
        for (int key : whole) EXPECT_TRUE(isValidDecodedKey(key)) << key;
    }
}

TEST(KeyDecoder, XtermCursorAndFunctionKeys)
{
    // The cursor keys, Home and End come in two forms, Esc [ and Esc O, and both must give the
    // same key. The keypad centre is recognised but has no use: keyIgnored stands for the whole
    // sequence, so its letter E never arrives as typed text.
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
    // The modifier parameter is 1 plus a sum of shift 1, alt 2 and ctrl 4, so 5 is ctrl and 6 is
    // ctrl+shift. Shift alone falls back to the plain cursor or editing key, ctrl has codes of its
    // own only for left, right, home, end and the page keys, and other combinations on these keys
    // are ignored. A function key with a modifier becomes keyModifiedFunction whichever it is.
    // Values such as 0 and 99 must not pass for the plain key.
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
    // The numbers have gaps, so no single subtraction gives the function key: 15 is F5 (minus 10),
    // 17 is F6 (minus 11), 23 is F11 (minus 12). The gap rows keep 16, 22, 27 and 30 from being
    // taken for a neighbour. From F13 on there is no separate code, only keyModifiedFunction.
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
    // Here the modifier is in the last byte: ^ for ctrl, $ for shift, @ for both. Small letters
    // mean shift after [ but ctrl after O. Alt is an extra Esc in front, and the two Escs with the
    // sequence must make one key, not an Esc key followed by Left.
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
    // The second [ does not end the sequence; the letter after it does, so "\x1b[[A" is F1 and
    // neither Up nor a stray A. A control byte in that place is not swallowed: the broken sequence
    // gives keyIgnored and Ctrl+C still arrives as 3.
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

// What each terminal sends for the keys of line entry, in the modes a
// program finds it in (normal keypad and cursor keys, unless application
// mode is named), decoded with the dialect its TERM names. A row whose bytes
// another terminal sends for another key is decoded so only by TERM; every
// other row decodes the same whatever TERM says, so a terminal that TERM
// misnames still works where it can.
struct TerminalRow {
    const char* key;
    std::string bytes;
    int expected;
    bool onlyByTerm = false;
};

struct TerminalTable {
    const char* terminal;
    KeyDialect dialect;
    std::vector<TerminalRow> rows;
};

std::vector<TerminalRow> functionKeysF5ToF12()
{
    return {{"F5", "\x1b[15~", F(5)},   {"F6", "\x1b[17~", F(6)},  {"F7", "\x1b[18~", F(7)},
            {"F8", "\x1b[19~", F(8)},   {"F9", "\x1b[20~", F(9)},  {"F10", "\x1b[21~", F(10)},
            {"F11", "\x1b[23~", F(11)}, {"F12", "\x1b[24~", F(12)}};
}

std::vector<TerminalRow> withRows(std::vector<TerminalRow> rows, const std::vector<TerminalRow>& more)
{
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

const std::vector<TerminalTable>& terminalTables()
{
    static const std::vector<TerminalTable> tables = {
        {"st", KeyDialect::st,
         withRows(
             {
                 {"insert", "\x1b[4h", keyInsert},
                 {"delete", "\x1b[P", keyDelete, true},
                 {"home", "\x1b[H", keyHome},
                 {"end", "\x1b[4~", keyEnd},
                 {"up", "\x1b[A", keyUp},
                 {"down", "\x1b[B", keyDown},
                 {"right", "\x1b[C", keyRight},
                 {"left", "\x1b[D", keyLeft},
                 {"ctrl+left", "\x1b[1;5D", keyCtrlLeft},
                 {"ctrl+right", "\x1b[1;5C", keyCtrlRight},
                 {"ctrl+end", "\x1b[J", keyCtrlEnd},
                 {"ctrl+home, sent as home", "\x1b[H", keyHome},
                 {"page up", "\x1b[5~", keyPageUp},
                 {"page down", "\x1b[6~", keyPageDown},
                 {"ctrl+page up", "\x1b[5;5~", keyCtrlPageUp},
                 {"shift+insert", "\x1b[4l", keyInsert},
                 {"shift+delete", "\x1b[2K", keyDelete},
                 {"shift+home", "\x1b[2J", keyHome},
                 {"shift+end", "\x1b[K", keyEnd},
                 {"ctrl+insert", "\x1b[L", keyIgnored},
                 {"ctrl+delete", "\x1b[M", keyIgnored},
                 {"shift+tab", "\x1b[Z", keyShiftTab},
                 {"F1", "\x1bOP", F(1)},
                 {"F2", "\x1bOQ", F(2)},
                 {"F3", "\x1bOR", F(3)},
                 {"F4", "\x1bOS", F(4)},
                 {"shift+F1", "\x1b[1;2P", keyModifiedFunction},
                 {"ctrl+F1", "\x1b[1;5P", keyModifiedFunction},
                 {"alt+F4", "\x1b[1;3S", keyModifiedFunction},
                 {"ctrl+F5", "\x1b[15;5~", keyModifiedFunction},
                 {"insert, application keypad", "\x1b[2~", keyInsert},
                 {"delete, application keypad", "\x1b[3~", keyDelete},
                 {"home, application cursor keys", "\x1b[1~", keyHome},
                 {"up, application cursor keys", "\x1bOA", keyUp},
                 {"ctrl+end, application keypad", "\x1b[1;5F", keyCtrlEnd},
                 {"shift+home, application cursor keys", "\x1b[1;2H", keyHome},
                 {"shift+end, application keypad", "\x1b[1;2F", keyEnd},
             },
             functionKeysF5ToF12())},
        {"rxvt-unicode", KeyDialect::common,
         withRows(
             {
                 {"insert", "\x1b[2~", keyInsert},
                 {"delete", "\x1b[3~", keyDelete},
                 {"home", "\x1b[7~", keyHome},
                 {"end", "\x1b[8~", keyEnd},
                 {"up", "\x1b[A", keyUp},
                 {"down", "\x1b[B", keyDown},
                 {"right", "\x1b[C", keyRight},
                 {"left", "\x1b[D", keyLeft},
                 {"left, application cursor keys", "\x1bOD", keyLeft},
                 {"ctrl+left", "\x1bOd", keyCtrlLeft},
                 {"ctrl+right", "\x1bOc", keyCtrlRight},
                 {"ctrl+home", "\x1b[7^", keyCtrlHome},
                 {"ctrl+end", "\x1b[8^", keyCtrlEnd},
                 {"page up", "\x1b[5~", keyPageUp},
                 {"ctrl+page down", "\x1b[6^", keyCtrlPageDown},
                 {"F1", "\x1b[11~", F(1)},
                 {"F2", "\x1b[12~", F(2)},
                 {"F3", "\x1b[13~", F(3)},
                 {"F4", "\x1b[14~", F(4)},
                 {"shift+F3", "\x1b[25~", keyModifiedFunction},
                 {"ctrl+F1", "\x1b[11^", keyModifiedFunction},
                 {"shift+F12", "\x1b[24$", keyModifiedFunction},
                 {"alt+F2", "\x1b\x1b[12~", keyModifiedFunction},
             },
             functionKeysF5ToF12())},
        {"the Linux console", KeyDialect::common,
         withRows(
             {
                 {"insert", "\x1b[2~", keyInsert},
                 {"delete", "\x1b[3~", keyDelete},
                 {"home", "\x1b[1~", keyHome},
                 {"end", "\x1b[4~", keyEnd},
                 {"up", "\x1b[A", keyUp},
                 {"down", "\x1b[B", keyDown},
                 {"right", "\x1b[C", keyRight},
                 {"left", "\x1b[D", keyLeft},
                 {"right, application cursor keys", "\x1bOC", keyRight},
                 {"ctrl+left, sent as left", "\x1b[D", keyLeft},
                 {"page down", "\x1b[6~", keyPageDown},
                 {"keypad centre", "\x1b[G", keyIgnored},
                 {"F1", "\x1b[[A", F(1)},
                 {"F2", "\x1b[[B", F(2)},
                 {"F3", "\x1b[[C", F(3)},
                 {"F4", "\x1b[[D", F(4)},
                 {"shift+F3, sent as F13", "\x1b[25~", keyModifiedFunction},
             },
             {{"F5", "\x1b[[E", F(5)},
              {"F6", "\x1b[17~", F(6)},
              {"F7", "\x1b[18~", F(7)},
              {"F8", "\x1b[19~", F(8)},
              {"F9", "\x1b[20~", F(9)},
              {"F10", "\x1b[21~", F(10)},
              {"F11", "\x1b[23~", F(11)},
              {"F12", "\x1b[24~", F(12)}})},
        {"xterm, VT220 keyboard", KeyDialect::common,
         withRows(
             {
                 {"insert", "\x1b[2~", keyInsert},
                 {"delete", "\x1b[3~", keyDelete},
                 {"home", "\x1b[1~", keyHome},
                 {"end", "\x1b[4~", keyEnd},
                 {"up", "\x1b[A", keyUp},
                 {"left", "\x1b[D", keyLeft},
                 {"right, application cursor keys", "\x1bOC", keyRight},
                 {"page up", "\x1b[5~", keyPageUp},
                 {"F1", "\x1bOP", F(1)},
                 {"F2", "\x1bOQ", F(2)},
                 {"F3", "\x1bOR", F(3)},
                 {"F4", "\x1bOS", F(4)},
                 {"F13", "\x1b[25~", keyModifiedFunction},
             },
             functionKeysF5ToF12())},
        {"xterm, Sun function keys",
         KeyDialect::common,
         {
             {"insert", "\x1b[2z", keyInsert},
             {"delete", "\x1b[3z", keyDelete},
             {"home", "\x1b[214z", keyHome},
             {"end", "\x1b[220z", keyEnd},
             {"page up", "\x1b[216z", keyPageUp},
             {"page down", "\x1b[222z", keyPageDown},
             {"keypad centre", "\x1b[218z", keyIgnored},
             {"up", "\x1b[A", keyUp},
             {"left", "\x1b[D", keyLeft},
             {"right, application cursor keys", "\x1bOC", keyRight},
             {"F1", "\x1b[224z", F(1)},
             {"F2", "\x1b[225z", F(2)},
             {"F3", "\x1b[226z", F(3)},
             {"F4", "\x1b[227z", F(4)},
             {"F5", "\x1b[228z", F(5)},
             {"F6", "\x1b[229z", F(6)},
             {"F7", "\x1b[230z", F(7)},
             {"F8", "\x1b[231z", F(8)},
             {"F9", "\x1b[232z", F(9)},
             {"F10", "\x1b[233z", F(10)},
             {"F11", "\x1b[192z", F(11)},
             {"F12", "\x1b[193z", F(12)},
             {"a number no key has", "\x1b[234z", keyIgnored},
         }},
        {"xterm, HP function keys",
         KeyDialect::xtermHp,
         {
             {"up", esc('A'), keyUp, true},
             {"down", esc('B'), keyDown, true},
             {"right", esc('C'), keyRight, true},
             {"left", esc('D'), keyLeft, true},
             {"home", "\x1bh", keyHome, true},
             {"end", esc('F'), keyEnd, true},
             {"insert", "\x1bQ", keyInsert, true},
             {"delete", "\x1bP", keyDelete, true},
             {"page up", "\x1bT", keyPageUp, true},
             {"page down", "\x1bS", keyPageDown, true},
             {"clear", "\x1bJ", keyIgnored, true},
             {"shift+tab", "\x1b[Z", keyShiftTab},
             {"F1", "\x1bp", F(1), true},
             {"F2", "\x1bq", F(2), true},
             {"F3", "\x1br", F(3), true},
             {"F4", "\x1bs", F(4), true},
             {"F5", "\x1bt", F(5), true},
             {"F6", "\x1bu", F(6), true},
             {"F7", "\x1bv", F(7), true},
             {"F8", "\x1bw", F(8), true},
             {"F9", "\x1b[20~", F(9)},
             {"F10", "\x1b[21~", F(10)},
             {"F11", "\x1b[23~", F(11)},
             {"F12", "\x1b[24~", F(12)},
         }},
        {"konsole", KeyDialect::common,
         withRows(
             {
                 {"insert", "\x1b[2~", keyInsert},
                 {"delete", "\x1b[3~", keyDelete},
                 {"home", "\x1b[H", keyHome},
                 {"end", "\x1b[F", keyEnd},
                 {"home, application cursor keys", "\x1bOH", keyHome},
                 {"end, application cursor keys", "\x1bOF", keyEnd},
                 {"up", "\x1b[A", keyUp},
                 {"left", "\x1b[D", keyLeft},
                 {"down, application cursor keys", "\x1bOB", keyDown},
                 {"ctrl+left", "\x1b[1;5D", keyCtrlLeft},
                 {"ctrl+right", "\x1b[1;5C", keyCtrlRight},
                 {"ctrl+home", "\x1b[1;5H", keyCtrlHome},
                 {"ctrl+end", "\x1b[1;5F", keyCtrlEnd},
                 {"ctrl+up", "\x1b[1;5A", keyIgnored},
                 {"keypad centre", "\x1b[E", keyIgnored},
                 {"F1", "\x1bOP", F(1)},
                 {"F2", "\x1bOQ", F(2)},
                 {"F3", "\x1bOR", F(3)},
                 {"F4", "\x1bOS", F(4)},
                 {"shift+F1, older konsole", "\x1bO2P", keyModifiedFunction},
                 {"shift+F1", "\x1b[1;2P", keyModifiedFunction},
             },
             functionKeysF5ToF12())},
    };
    return tables;
}

TEST(KeyDecoder, EachTerminalsOwnKeys)
{
    const KeyDialect dialects[] = {KeyDialect::common, KeyDialect::st, KeyDialect::xtermHp};
    for (const TerminalTable& table : terminalTables()) {
        SCOPED_TRACE(table.terminal);
        for (const TerminalRow& row : table.rows) {
            expectDecodes({{row.key, row.bytes, {row.expected}}}, true, table.dialect);
            if (row.onlyByTerm) continue;
            for (KeyDialect other : dialects)
                EXPECT_EQ(decodeWhole(row.bytes, true, other), Keys{row.expected})
                    << row.key << ", with TERM naming dialect " << static_cast<int>(other);
        }
    }
}

// Every function key of every terminal is its key, never a character
// entered: F1 to F12 each once, and one key per sequence.
TEST(KeyDecoder, EveryTerminalSendsEachFunctionKey)
{
    for (const TerminalTable& table : terminalTables()) {
        SCOPED_TRACE(table.terminal);
        std::vector<bool> seen(12, false);
        for (const TerminalRow& row : table.rows) {
            if (row.expected < keyF1 || row.expected > keyF12) continue;
            const Keys keys = decodeWhole(row.bytes, true, table.dialect);
            ASSERT_EQ(keys, Keys{row.expected}) << row.key;
            seen[static_cast<std::size_t>(row.expected - keyF1)] = true;
        }
        for (std::size_t n = 0; n < seen.size(); ++n) EXPECT_TRUE(seen[n]) << "F" << n + 1 << " has no row";
    }
}

// The bytes that two terminals send for different keys: TERM decides.
TEST(KeyDecoder, TermDecidesWhereTerminalsDisagree)
{
    struct Clash {
        const char* what;
        std::string bytes;
        Keys common, st, xtermHp;
    };
    const Clash clashes[] = {
        {"CSI P: F1, st's Delete", "\x1b[P", {F(1)}, {keyDelete}, {F(1)}},
        {"CSI 1 ; 5 P stays ctrl+F1 on st",
         "\x1b[1;5P",
         {keyModifiedFunction},
         {keyModifiedFunction},
         {keyModifiedFunction}},
        {"Esc P alone: alt+P, HP's Delete", "\x1bP", {keyAltRefused}, {keyAltRefused}, {keyDelete}},
        {"Esc A: alt+A, HP's Up", esc('A'), {keyAltRefused}, {keyAltRefused}, {keyUp}},
        {"Esc C: alt+C, HP's Right", esc('C'), {keyAltRefused}, {keyAltRefused}, {keyRight}},
        {"Esc h: alt+h, HP's Home", "\x1bh", {keyAltRefused}, {keyAltRefused}, {keyHome}},
        {"Esc Q: alt+Q, HP's Insert", "\x1bQ", {keyAltRefused}, {keyAltRefused}, {keyInsert}},
        {"Esc p: alt+p, HP's F1", "\x1bp", {keyAltRefused}, {keyAltRefused}, {F(1)}},
        {"Esc x: alt+x everywhere", "\x1bx", {keyAltRefused}, {keyAltRefused}, {keyAltRefused}},
        {"Esc P and digits: a string, HP's Delete and digits",
         "\x1bP12",
         {keyIgnored},
         {keyIgnored},
         {keyDelete, '1', '2'}},
        {"Esc P twice: HP's Delete repeated",
         "\x1bP\x1bP",
         {keyAltRefused, keyAltRefused},
         {keyAltRefused, keyAltRefused},
         {keyDelete, keyDelete}},
    };
    for (const Clash& c : clashes) {
        expectDecodes({{c.what, c.bytes, c.common}}, true, KeyDialect::common);
        expectDecodes({{c.what, c.bytes, c.st}}, true, KeyDialect::st);
        expectDecodes({{c.what, c.bytes, c.xtermHp}}, true, KeyDialect::xtermHp);
    }
}

TEST(KeyDecoder, SingleBytes)
{
    // DEL and BS both become 8, while Enter (13) and Ctrl+J (10) stay apart. The last two rows
    // check that a sequence takes neither the text around it nor the start of the next one.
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

// Letters, digits, minus and equals after Esc give keyAltRefused; other characters give
// keyIgnored. Esc O and Esc [ also begin sequences, so they count as Alt keys only once nothing
// fitting follows. Ctrl+C after Esc stays a key of its own, so a break is not lost.
TEST(KeyDecoder, AltPrefixAndLoneEsc)
{
    // Some literals are split because a hex escape takes every hex digit that follows: "\x1ba"
    // would be one oversized escape, not Esc and a. Z, x and - are not hex digits and need no
    // split.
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
            {"unknown numbered final", "\x1b[3yx", {keyIgnored, 'x'}},
            {"cut short by ctrl+c", "\x1b[1;\x03", {keyIgnored, 3}},
            {"cut short by a new sequence", "\x1b[1\x1b[A", {keyIgnored, keyUp}},
            {"cut short by a high byte", "\x1b[1\xc3\xa9", {keyIgnored, 130}},
            {"cut short at the end", "\x1b[1;5", {keyIgnored}},
            {"overlong sequence is one key, and none of its digits", overlong + "x", {keyIgnored, 'x'}},
        },
        true);
}

// What a terminal sends that no key made: a string (a title, a colour, a
// reply), a mouse or focus report, the marks around a paste, a late reply to
// a query. Each is read whole and dropped as one key that means nothing;
// the keys around it stay.
TEST(KeyDecoder, TerminalStringsAndReportsAreDroppedWhole)
{
    const std::string longTitle = "\x1b]2;" + std::string(5000, 't') + "\x07";
    expectDecodes(
        {
            {"OSC title ended by BEL",
             "a\x1b]0;title\x07"
             "b",
             {'a', keyIgnored, 'b'}},
            {"OSC title ended by ST", "a\x1b]2;title\x1b\\b", {'a', keyIgnored, 'b'}},
            {"OSC colour reply", "\x1b]11;rgb:0000/0000/0000\x1b\\x", {keyIgnored, 'x'}},
            {"OSC with a UTF-8 title, 0x9C inside a character", "\x1b]0;\xd0\x9c\xc5\x93\x07x", {keyIgnored, 'x'}},
            {"empty OSC", "\x1b]\x07x", {keyIgnored, 'x'}},
            {"long title", longTitle + "ok", {keyIgnored, 'o', 'k'}},
            {"DCS reply to a cursor shape query", "\x1bP1$r2 q\x1b\\x", {keyIgnored, 'x'}},
            {"DCS reply to a query not understood", "\x1bP0$r\x1b\\x", {keyIgnored, 'x'}},
            {"DCS version reply", "\x1bP>|xterm(390)\x1b\\x", {keyIgnored, 'x'}},
            {"DCS of plain text", "\x1bPhello\x1b\\x", {keyIgnored, 'x'}},
            {"DCS ended by BEL is not ended", "\x1bP1$r\x07x\x1b\\y", {keyIgnored, 'y'}},
            {"empty DCS", "\x1bP\x1b\\x", {keyIgnored, 'x'}},
            {"APC", "\x1b_Gi=1;OK\x1b\\x", {keyIgnored, 'x'}},
            {"PM", "\x1b^private\x1b\\x", {keyIgnored, 'x'}},
            {"SOS", "\x1bXstart of string\x1b\\x", {keyIgnored, 'x'}},
            {"a string that begins with a blank", "\x1b_ x\x1b\\y", {keyIgnored, 'y'}},
            {"primary device attributes reply", "\x1b[?62;22cx", {keyIgnored, 'x'}},
            {"xterm's long device attributes reply", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28cx", {keyIgnored, 'x'}},
            {"secondary device attributes reply", "\x1b[>41;390;0cx", {keyIgnored, 'x'}},
            {"private mode report", "\x1b[?2004;2$yx", {keyIgnored, 'x'}},
            {"cursor position report", "\x1b[12;40Rx", {keyIgnored, 'x'}},
            {"X10 mouse report", "\x1b[M !!x", {keyIgnored, 'x'}},
            {"X10 mouse report of letters", "\x1b[MaAAx", {keyIgnored, 'x'}},
            {"X10 mouse report far right", "\x1b[M#\xff\xc3x", {keyIgnored, 'x'}},
            {"SGR mouse press", "\x1b[<0;12;5Mx", {keyIgnored, 'x'}},
            {"SGR mouse release", "\x1b[<0;12;5mx", {keyIgnored, 'x'}},
            {"urxvt mouse report", "\x1b[32;12;5Mx", {keyIgnored, 'x'}},
            {"focus in and out", "\x1b[Ix\x1b[Oy", {keyIgnored, 'x', keyIgnored, 'y'}},
            {"a paste between its marks is typed text",
             "\x1b[200~12.5\x1b[201~",
             {keyIgnored, '1', '2', '.', '5', keyIgnored}},
            {"a paste of a cursor key", "\x1b[200~\x1b[D\x1b[201~", {keyIgnored, keyLeft, keyIgnored}},
        },
        true);
}

// A string ends at its ST or BEL; one cut short ends where the next key
// begins, so that the keys after it are kept: at the next Esc, at Ctrl+C,
// the break, which nothing swallows, and without UTF-8 at 0x9C, the 8-bit
// ST. Esc and an introducer with no string after it are the key they make.
TEST(KeyDecoder, AStringEndsWhereTheNextKeyBegins)
{
    expectDecodes(
        {
            {"OSC cut short by a cursor key", "\x1b]0;cut\x1b[D", {keyIgnored, keyLeft}},
            {"DCS cut short by Esc and a letter", "\x1bP1$rq\x1bx", {keyIgnored, keyAltRefused}},
            {"OSC cut short by ctrl+c", "\x1b]0;ti\x03tle", {keyIgnored, 3, 't', 'l', 'e'}},
            {"0x9C is part of a UTF-8 character", "\x1b]0;\x9cx\x07y", {keyIgnored, 'y'}},
            {"alt+P, then enter", "\x1bP\r", {keyAltRefused, 13}},
            {"alt+P, then ctrl+c", "\x1bP\x03", {keyAltRefused, 3}},
            {"alt+P, then backspace", "\x1bP\x7f", {keyAltRefused, 8}},
            {"alt+P, then a cursor key", "\x1bP\x1b[D", {keyAltRefused, keyLeft}},
            {"alt+X alone", "\x1bX", {keyAltRefused}},
            {"alt+] alone", "\x1b]", {keyIgnored}},
            {"alt+_ alone", "\x1b_", {keyIgnored}},
            {"alt+^ alone", "\x1b^", {keyIgnored}},
            {"alt+P, then esc alone", "\x1bP\x1b", {keyAltRefused, 27}},
            {"alt+], then tab", "\x1b]\t", {keyIgnored, 9}},
            {"BEL ends an OSC only", "\x1b_a\x07b\x1b\\c", {keyIgnored, 'c'}},
            {"esc [ M alone is st's ctrl+delete", "\x1b[M", {keyIgnored}},
            {"esc [ M and one key", "\x1b[Ma", {keyIgnored, 'a'}},
        },
        true);
    expectDecodes(
        {
            {"0x9C is ST without UTF-8", "\x1b]0;title\x9cx", {keyIgnored, 'x'}},
            {"0x9C ends a DCS too", "\x1bP1$r\x9c\x82", {keyIgnored, 130}},
            {"0x9C typed alone is the pound sign", "\x9c", {156}},
            {"an 8-bit OSC introducer is a typed character", "\x9d", {0x9d}},
        },
        false);
}

// On xterm with HP function keys Esc P is Delete: a DCS string there is only
// one that begins as every terminal's DCS reply does.
TEST(KeyDecoder, HpDeleteAndDcsReplies)
{
    expectDecodes(
        {
            {"delete, then digits", "\x1bP12", {keyDelete, '1', '2'}},
            {"delete, then a letter", "\x1bPx", {keyDelete, 'x'}},
            {"delete, then text and esc backslash", "\x1bPhi\x1b\\", {keyDelete, 'h', 'i', keyIgnored}},
            {"delete, then a dollar and a digit", "\x1bP$5", {keyDelete, '$', '5'}},
            {"delete, then digits and a dollar", "\x1bP1$", {keyIgnored}},
            {"a reply to a cursor shape query", "\x1bP1$r2 q\x1b\\x", {keyIgnored, 'x'}},
            {"a reply to a capability query", "\x1bP1+r636f=38\x1b\\x", {keyIgnored, 'x'}},
            {"a version reply", "\x1bP>|xterm(390)\x1b\\x", {keyIgnored, 'x'}},
            {"delete, then ctrl+c", "\x1bP\x03", {keyDelete, 3}},
            {"delete, then home", "\x1bP\x1bh", {keyDelete, keyHome}},
            {"OSC on HP too", "\x1b]0;title\x07x", {keyIgnored, 'x'}},
        },
        true, KeyDialect::xtermHp);
}

// A string cut off and never ended: a terminal sends its strings in one
// burst, so a wait that runs out ends the string, and what is typed after
// it is typed, without a key lost.
TEST(KeyDecoder, AWaitThatRunsOutEndsAString)
{
    KeyDecoder decoder(true);
    decoder.feed("a\x1b]0;never ended");
    EXPECT_EQ(drain(decoder), (Keys{'a', keyIgnored}));
    EXPECT_TRUE(decoder.needsMoreBytes()) << "the rest of the string is awaited, for a while";
    EXPECT_TRUE(decoder.empty()) << "no key is on its way";
    decoder.flushAfterTimeout();
    EXPECT_FALSE(decoder.needsMoreBytes());
    decoder.feed("bc");
    EXPECT_EQ(drain(decoder), (Keys{'b', 'c'}));

    // The Esc of an ST cut off by the wait is the string's, not the Esc key
    // (which would erase the answer).
    decoder.feed("\x1bP1$r2 q\x1b");
    EXPECT_EQ(drain(decoder), Keys{keyIgnored});
    EXPECT_TRUE(decoder.needsMoreBytes());
    decoder.flushAfterTimeout();
    EXPECT_EQ(drain(decoder), Keys{});
    decoder.feed("d");
    EXPECT_EQ(drain(decoder), Keys{'d'});

    // Esc P with nothing after it in time is Alt+P; what comes later is typed.
    decoder.feed("\x1bP");
    EXPECT_EQ(drain(decoder), Keys{});
    EXPECT_TRUE(decoder.needsMoreBytes());
    decoder.flushAfterTimeout();
    EXPECT_EQ(drain(decoder), Keys{keyAltRefused});
    decoder.feed("1$r");
    EXPECT_EQ(drain(decoder), (Keys{'1', '$', 'r'}));

    // A mouse report's start alone is st's Ctrl+Delete; keys held with it
    // when the wait ran out are typed.
    decoder.feed("\x1b[Mx");
    EXPECT_EQ(drain(decoder), Keys{});
    decoder.flushAfterTimeout();
    EXPECT_EQ(drain(decoder), (Keys{keyIgnored, 'x'}));
    EXPECT_TRUE(decoder.empty());
}

// A string of any length is dropped as it comes: the decoder holds no more
// than a read's bytes, and every key after the string is kept.
TEST(KeyDecoder, ALongStringIsDroppedAsItComes)
{
    KeyDecoder decoder(true);
    Keys keys;
    const std::string piece(4096, 'x');
    decoder.feed("\x1b]2;");
    for (int i = 0; i < 1000; ++i) {
        decoder.feed(piece);
        for (int key : drain(decoder)) keys.push_back(key);
        ASSERT_TRUE(decoder.empty()) << "bytes kept after piece " << i;
    }
    decoder.feed("\x07ok");
    for (int key : drain(decoder)) keys.push_back(key);
    EXPECT_EQ(keys, (Keys{keyIgnored, 'o', 'k'}));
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
    // A character becomes its code in code page 437, so U+00E9 is 130. A valid character without a
    // code gives one keyUnmappable. For malformed input, a correct beginning counts once:
    // "\xe2\x82" before A gives one. Where the second byte is already impossible after the first,
    // each byte counts alone, so the surrogate gives three.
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
    // With utf8 false each byte from 0x80 up is a key code as it stands, so 0xc3 must not wait for
    // a partner. Escape sequences and the Alt prefix work as before.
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
    // No key and more bytes needed is the state in which a caller should wait a limited time, then
    // call flushAfterTimeout().
    EXPECT_TRUE(decoder.needsMoreBytes());
    decoder.feed("[1;");
    EXPECT_FALSE(decoder.next());
    EXPECT_TRUE(decoder.needsMoreBytes());
    decoder.feed("5D");
    // Asked before next(): the answer must follow from the bytes held, not from the last attempt
    // to take a key.
    EXPECT_FALSE(decoder.needsMoreBytes());
    EXPECT_EQ(decoder.next(), keyCtrlLeft);
    EXPECT_FALSE(decoder.next());
    EXPECT_FALSE(decoder.needsMoreBytes());
    EXPECT_TRUE(decoder.empty());

    // The first two of the three bytes of U+2588. An unfinished character waits just as an escape
    // sequence does, and gives 219 once complete.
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
    // The flush has settled the Esc, so there is nothing to wait for although the key has not been
    // taken yet.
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
    // Makes 20000 letters and 200 three-byte sequences, 20600 bytes in all, with the expected keys
    // built alongside.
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
        // Five full blocks and a last one of 120 bytes, which substr shortens by itself.
        decoder.feed(std::string_view(bytes).substr(at, 4096));
        for (int key : drain(decoder)) keys.push_back(key);
    }
    // No flush is needed first: the bytes end in a letter, so nothing is left undecided.
    EXPECT_EQ(keys, expected);
}

}  // namespace
}  // namespace kelvaro
