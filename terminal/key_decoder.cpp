#include "terminal/key_decoder.h"

#include <array>
#include <cstdint>

#include "terminal/code_page.h"

namespace kelvaro {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

// Modifier bits as xterm counts them: its parameter is 1 + the sum.
constexpr unsigned kShift = 1;
constexpr unsigned kAlt = 2;
constexpr unsigned kCtrl = 4;

// Keys sent as Esc, an introducer and a final letter. xterm adds modifiers as
// parameters: "ESC [ 1 ; 5 D" is Ctrl+Left, "ESC O 2 P" Shift+F1 (older xterm,
// konsole). A row with parameters of its own ("ESC [ 4 h") takes no others.
// keyIgnored stands for the centre key of the numeric keypad, and for
// reports that are no key at all.
struct LetterKey {
    std::string_view introducer;  // "[" CSI, "O" SS3, "[[" the Linux console's, "" xterm's HP keys
    char final;
    Key key;
    unsigned implied = 0;  // modifiers the sequence itself stands for (rxvt, st)
    // The sequence's parameters, exactly, when they are part of the key's own
    // bytes; nullptr: none, or the modifiers as xterm adds them.
    const char* parameters = nullptr;
    // The one dialect that sends it, where another terminal sends the same
    // bytes for a different key; common: every terminal.
    KeyDialect only = KeyDialect::common;
};

constexpr LetterKey kLetterKeys[] = {
    // Cursor keys of xterm, konsole, st, rxvt, the VT100 and the Linux
    // console, in normal mode...
    {"[", 'A', keyUp},
    {"[", 'B', keyDown},
    {"[", 'C', keyRight},
    {"[", 'D', keyLeft},
    // ...and in application cursor mode.
    {"O", 'A', keyUp},
    {"O", 'B', keyDown},
    {"O", 'C', keyRight},
    {"O", 'D', keyLeft},
    // Home and End of xterm and konsole, in both modes; st's Home in normal
    // cursor mode ("ESC [ 1 ~" in application mode, End always "ESC [ 4 ~").
    {"[", 'H', keyHome},
    {"[", 'F', keyEnd},
    {"O", 'H', keyHome},
    {"O", 'F', keyEnd},
    // st with the keypad in its normal mode, as it is unless a program asks
    // for the application mode: Insert and Delete, and some keys with Shift
    // or Ctrl, are the screen editing controls of a VT102. The lone "ESC [ M"
    // is what st's Ctrl+Delete leaves once the wait shows that it is not the
    // start of a mouse report. In application mode st sends xterm's bytes.
    {"[", 'h', keyInsert, 0, "4"},
    {"[", 'l', keyInsert, kShift, "4"},
    {"[", 'L', keyInsert, kCtrl, ""},
    {"[", 'P', keyDelete, 0, "", KeyDialect::st},  // xterm's F1 elsewhere, below
    {"[", 'K', keyDelete, kShift, "2"},
    {"[", 'M', keyDelete, kCtrl, ""},
    {"[", 'J', keyHome, kShift, "2"},
    {"[", 'K', keyEnd, kShift, ""},
    {"[", 'J', keyEnd, kCtrl, ""},
    // The keypad's centre key: xterm and konsole "Begin", the Linux console, rxvt.
    {"[", 'E', keyIgnored},
    {"O", 'E', keyIgnored},
    {"[", 'G', keyIgnored},
    {"O", 'u', keyIgnored},
    // F1 to F4: the VT100's PF1 to PF4 (xterm, konsole, st); with a modifier
    // xterm and st send them as CSI ("ESC [ 1 ; 5 P"), everywhere a modified
    // function key.
    {"O", 'P', keyF1},
    {"O", 'Q', Key(keyF1 + 1)},
    {"O", 'R', Key(keyF1 + 2)},
    {"O", 'S', Key(keyF1 + 3)},
    {"[", 'P', keyF1},
    {"[", 'Q', Key(keyF1 + 1)},
    {"[", 'R', Key(keyF1 + 2)},
    {"[", 'S', Key(keyF1 + 3)},
    // Shift+Tab ("back tab") of every terminal.
    {"[", 'Z', keyShiftTab},
    // rxvt: Shift+arrows in lower case after CSI, Ctrl+arrows after SS3.
    {"[", 'a', keyUp, kShift},
    {"[", 'b', keyDown, kShift},
    {"[", 'c', keyRight, kShift},
    {"[", 'd', keyLeft, kShift},
    {"O", 'a', keyUp, kCtrl},
    {"O", 'b', keyDown, kCtrl},
    {"O", 'c', keyRight, kCtrl},
    {"O", 'd', keyLeft, kCtrl},
    // The Linux console's F1 to F5.
    {"[[", 'A', keyF1},
    {"[[", 'B', Key(keyF1 + 1)},
    {"[[", 'C', Key(keyF1 + 2)},
    {"[[", 'D', Key(keyF1 + 3)},
    {"[[", 'E', Key(keyF1 + 4)},
    // Focus reports (xterm's mode 1004, left on by another program): the
    // window gained or lost the focus.
    {"[", 'I', keyIgnored, 0, ""},
    {"[", 'O', keyIgnored, 0, ""},
    // xterm with HP function keys (TERM xterm-hp): Esc and a letter, which is
    // Alt+letter everywhere else. F9 to F12 are the VT220's. Delete is
    // "ESC P", which also begins a string (see stringOrKey).
    {"", 'A', keyUp, 0, nullptr, KeyDialect::xtermHp},
    {"", 'B', keyDown, 0, nullptr, KeyDialect::xtermHp},
    {"", 'C', keyRight, 0, nullptr, KeyDialect::xtermHp},
    {"", 'D', keyLeft, 0, nullptr, KeyDialect::xtermHp},
    {"", 'h', keyHome, 0, nullptr, KeyDialect::xtermHp},
    {"", 'F', keyEnd, 0, nullptr, KeyDialect::xtermHp},
    {"", 'Q', keyInsert, 0, nullptr, KeyDialect::xtermHp},
    {"", 'P', keyDelete, 0, nullptr, KeyDialect::xtermHp},
    {"", 'T', keyPageUp, 0, nullptr, KeyDialect::xtermHp},
    {"", 'S', keyPageDown, 0, nullptr, KeyDialect::xtermHp},
    {"", 'J', keyIgnored, 0, nullptr, KeyDialect::xtermHp},  // Clear, the keypad's centre
    {"", 'p', keyF1, 0, nullptr, KeyDialect::xtermHp},
    {"", 'q', Key(keyF1 + 1), 0, nullptr, KeyDialect::xtermHp},
    {"", 'r', Key(keyF1 + 2), 0, nullptr, KeyDialect::xtermHp},
    {"", 's', Key(keyF1 + 3), 0, nullptr, KeyDialect::xtermHp},
    {"", 't', Key(keyF1 + 4), 0, nullptr, KeyDialect::xtermHp},
    {"", 'u', Key(keyF1 + 5), 0, nullptr, KeyDialect::xtermHp},
    {"", 'v', Key(keyF1 + 6), 0, nullptr, KeyDialect::xtermHp},
    {"", 'w', Key(keyF1 + 7), 0, nullptr, KeyDialect::xtermHp},
};

// Keys sent the VT220 way, "ESC [ n ~". xterm adds modifiers as a second
// parameter ("ESC [ 5 ; 5 ~" is Ctrl+PgUp); rxvt ends the sequence with "$"
// for Shift, "^" for Ctrl and "@" for both instead of "~". xterm with Sun
// function keys (TERM xterm-sun) ends its own numbers with "z".
struct NumberedKey {
    int number;
    Key key;
    char final = '~';
};

constexpr NumberedKey kNumberedKeys[] = {
    {1, keyHome},  // VT220 "Find": the Linux console's, xterm's VT220 mode's and st's Home
    {2, keyInsert},
    {3, keyDelete},
    {4, keyEnd},  // VT220 "Select": the Linux console's, xterm's VT220 mode's and st's End
    {5, keyPageUp},
    {6, keyPageDown},
    {7, keyHome},  // rxvt
    {8, keyEnd},   // rxvt
    {11, keyF1},   // 11 to 15: F1 to F5 (rxvt; xterm sends 15 for F5)
    {12, Key(keyF1 + 1)},
    {13, Key(keyF1 + 2)},
    {14, Key(keyF1 + 3)},
    {15, Key(keyF1 + 4)},
    {17, Key(keyF1 + 5)},  // 16 is not used
    {18, Key(keyF1 + 6)},
    {19, Key(keyF1 + 7)},
    {20, Key(keyF1 + 8)},
    {21, Key(keyF1 + 9)},
    {23, Key(keyF1 + 10)},  // 22 is not used
    {24, Key(keyF1 + 11)},
    // The VT220's F13 to F20, which rxvt and the Linux console send for
    // Shift+F3 to Shift+F10.
    {25, keyModifiedFunction},
    {26, keyModifiedFunction},
    {28, keyModifiedFunction},
    {29, keyModifiedFunction},
    {31, keyModifiedFunction},
    {32, keyModifiedFunction},
    {33, keyModifiedFunction},
    {34, keyModifiedFunction},
    // The marks around a paste (xterm's bracketed paste mode, left on by
    // another program): the text between them is typed text.
    {200, keyIgnored},
    {201, keyIgnored},
    // xterm's Sun function keys: the keys of a Sun keyboard's numbering.
    {2, keyInsert, 'z'},
    {3, keyDelete, 'z'},
    {214, keyHome, 'z'},  // R7
    {220, keyEnd, 'z'},   // R13
    {216, keyPageUp, 'z'},
    {222, keyPageDown, 'z'},
    {218, keyIgnored, 'z'},  // R11, the keypad's centre
    {224, keyF1, 'z'},       // 224 to 233: F1 to F10
    {225, Key(keyF1 + 1), 'z'},
    {226, Key(keyF1 + 2), 'z'},
    {227, Key(keyF1 + 3), 'z'},
    {228, Key(keyF1 + 4), 'z'},
    {229, Key(keyF1 + 5), 'z'},
    {230, Key(keyF1 + 6), 'z'},
    {231, Key(keyF1 + 7), 'z'},
    {232, Key(keyF1 + 8), 'z'},
    {233, Key(keyF1 + 9), 'z'},
    {192, Key(keyF1 + 10), 'z'},  // F11 and F12 are the Sun's L1 and L2
    {193, Key(keyF1 + 11), 'z'},
};

constexpr bool isFunctionKey(Key key) { return (key >= keyF1 && key <= keyF12) || key == keyModifiedFunction; }

// The PC's BIOS has no code for most combinations: Shift with a cursor key is
// the plain key, Ctrl has codes for six of them, and the rest mean nothing.
Key withModifiers(Key key, unsigned modifiers)
{
    if (isFunctionKey(key)) return modifiers == 0 ? key : keyModifiedFunction;
    if (key == keyShiftTab) return (modifiers & ~kShift) == 0 ? key : keyIgnored;
    if (key == keyIgnored) return keyIgnored;
    if ((modifiers & ~kShift) == 0) return key;
    if (modifiers != kCtrl) return keyIgnored;
    switch (key) {
    case keyLeft: return keyCtrlLeft;
    case keyRight: return keyCtrlRight;
    case keyHome: return keyCtrlHome;
    case keyEnd: return keyCtrlEnd;
    case keyPageUp: return keyCtrlPageUp;
    case keyPageDown: return keyCtrlPageDown;
    default: return keyIgnored;  // Ctrl+Up, Ctrl+Down, Ctrl+Ins, Ctrl+Del
    }
}

// A terminal's modifier parameter: 1 + the sum of the modifier bits.
constexpr int kMaxModifierParameter = 16;

bool modifierBits(int parameter, unsigned& bits)
{
    if (parameter < 1 || parameter > kMaxModifierParameter) return false;
    bits = static_cast<unsigned>(parameter - 1);
    return true;
}

struct Parameters {
    static constexpr std::size_t kMax = 4;
    std::array<int, kMax> values{};
    std::size_t count = 0;
    bool valid = true;  // only digits and semicolons, at most kMax numbers
};

Parameters parseParameters(std::string_view text)
{
    constexpr int kCap = 10000;  // keeps garbage digits from overflowing
    Parameters p;
    if (text.empty()) return p;
    p.count = 1;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            int& v = p.values[p.count - 1];
            v = v * 10 + (c - '0');
            if (v > kCap) v = kCap;
        } else if (c == ';' && p.count < Parameters::kMax) {
            ++p.count;
        } else {
            p.valid = false;
        }
    }
    return p;
}

// The key of a letter sequence that the dialect's terminal sends, if a row
// has it.
std::optional<Key> tableLetterKey(std::string_view introducer, std::string_view parameterText, char final,
                                  unsigned extraModifiers, KeyDialect dialect)
{
    for (const LetterKey& entry : kLetterKeys) {
        if (entry.introducer != introducer || entry.final != final) continue;
        if (entry.only != KeyDialect::common && entry.only != dialect) continue;
        if (entry.parameters != nullptr) {
            if (parameterText != entry.parameters) continue;
            return withModifiers(entry.key, entry.implied | extraModifiers);
        }
        Parameters p = parseParameters(parameterText);
        if (!p.valid) return keyIgnored;
        unsigned modifiers = 0;
        // "1 ; m" (xterm), or a lone "m" (older xterm and Konsole).
        if (p.count == 2 && p.values[0] == 1) {
            if (!modifierBits(p.values[1], modifiers)) return keyIgnored;
        } else if (p.count == 1) {
            if (!modifierBits(p.values[0], modifiers)) return keyIgnored;
        } else if (p.count != 0) {
            return keyIgnored;
        }
        return withModifiers(entry.key, modifiers | entry.implied | extraModifiers);
    }
    return std::nullopt;
}

Key letterKey(std::string_view introducer, std::string_view parameterText, char final, unsigned extraModifiers,
              KeyDialect dialect)
{
    return tableLetterKey(introducer, parameterText, final, extraModifiers, dialect).value_or(keyIgnored);
}

Key numberedKey(std::string_view parameterText, char final, unsigned extraModifiers)
{
    unsigned modifiers = 0;
    switch (final) {
    case '~': break;
    case 'z': break;                              // xterm's Sun function keys
    case '$': modifiers = kShift; break;          // rxvt
    case '^': modifiers = kCtrl; break;           // rxvt
    case '@': modifiers = kCtrl | kShift; break;  // rxvt
    default: return keyIgnored;
    }
    Parameters p = parseParameters(parameterText);
    if (!p.valid || p.count < 1 || p.count > 2) return keyIgnored;
    if (p.count == 2) {
        unsigned more = 0;
        if (modifiers != 0 || !modifierBits(p.values[1], more)) return keyIgnored;
        modifiers |= more;
    }
    // rxvt's endings stand for "~" and a modifier.
    const char tableFinal = final == 'z' ? 'z' : '~';
    for (const NumberedKey& entry : kNumberedKeys)
        if (entry.number == p.values[0] && entry.final == tableFinal)
            return withModifiers(entry.key, modifiers | extraModifiers);
    return keyIgnored;
}

using Skip = KeyDecoder::Skip;

// One decoding step: the key, how many bytes it takes, and what the bytes
// after them are the rest of. used == 0 means the bytes so far are not
// complete.
struct Step {
    std::size_t used = 0;
    Key key = keyIgnored;
    Skip then = Skip::nothing;
};

constexpr Step incomplete{0, keyIgnored};

// What a step knows besides the bytes: final when the wait has run out, so
// that the bytes held are all there will be.
struct Context {
    bool final;
    bool utf8;
    KeyDialect dialect;
};

// A UTF-8 character at the front of the bytes. Malformed input takes the
// longest start that could have been a character (at least one byte) and
// gives keyUnmappable.
enum class Utf8 { complete, incomplete, invalid };

Utf8 decodeUtf8(const std::uint8_t* p, std::size_t n, bool final, char32_t& character, std::size_t& used)
{
    std::uint8_t lead = p[0];
    std::size_t length;
    std::uint8_t low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        character = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        character = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        character = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        used = 1;
        return Utf8::invalid;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= n) {
            used = i;
            return final ? Utf8::invalid : Utf8::incomplete;
        }
        std::uint8_t b = p[i];
        if (b < low || b > high) {
            used = i;
            return Utf8::invalid;
        }
        low = 0x80;
        high = 0xBF;
        character = (character << 6) | (b & 0x3F);
    }
    used = length;
    return Utf8::complete;
}

Step typedCharacter(const std::uint8_t* p, std::size_t n, bool final)
{
    char32_t character = 0;
    std::size_t used = 0;
    switch (decodeUtf8(p, n, final, character, used)) {
    case Utf8::incomplete: return incomplete;
    case Utf8::invalid: return {used, keyUnmappable};
    case Utf8::complete: break;
    }
    // A glyph of the code page is its code, also the glyphs of the control
    // codes (typing U+263A is code 1, as Alt+1 on the PC's keypad would be).
    int code = cp437FromUnicode(character);
    if (code <= 0 || code > 255) return {used, keyUnmappable};
    return {used, Key(code)};
}

constexpr bool isParameterByte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
constexpr bool isPrivateMarker(std::uint8_t b) { return b >= 0x3C && b <= 0x3F; }  // < = > ?
constexpr bool isIntermediateByte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
// rxvt's "$" (Shift) ends a sequence, though it lies among the intermediates.
constexpr bool isFinalByte(std::uint8_t b) { return (b >= 0x40 && b <= 0x7E) || b == '$'; }

// A sequence after "ESC [" or "ESC O" (p points at the introducer); the
// bytes up to its final byte are taken whole.
Step controlSequence(const std::uint8_t* p, std::size_t n, const Context& c, unsigned extraModifiers)
{
    const std::string_view introducer(reinterpret_cast<const char*>(p), 1);
    std::size_t i = 1;
    if (p[0] == '[' && n >= 2 && p[1] == '[') {  // the Linux console: "ESC [ [ A"
        if (n < 3) return c.final ? Step{2, keyIgnored} : incomplete;
        if (!isFinalByte(p[2])) return {2, keyIgnored};
        return {3, letterKey("[[", {}, char(p[2]), extraModifiers, c.dialect)};
    }
    if (p[0] == '[' && n >= 2 && p[1] == 'M') {
        // A mouse report in xterm's first form (mode 1000, left on by
        // another program): "ESC [ M" and three bytes, the button, the
        // column and the row. Its bytes come in one write; "ESC [ M" alone
        // when the wait runs out is st's Ctrl+Delete, and what follows is typed.
        if (n >= 5) return {5, keyIgnored};
        if (!c.final) return incomplete;
    }
    // A private marker ("ESC [ ?", "ESC [ <": a reply, an SGR mouse report)
    // begins no key, so there "$" is an intermediate, as in "ESC [ ? 1 $ y".
    const bool privateSequence = p[0] == '[' && n >= 2 && isPrivateMarker(p[1]);
    // Intermediates, or parameters after them, make it a sequence no key sends.
    bool intermediates = false;
    for (; i < n; ++i) {
        std::uint8_t b = p[i];
        if (isFinalByte(b) && !(privateSequence && b == '$')) break;
        if (isIntermediateByte(b)) {
            intermediates = true;
        } else if (!isParameterByte(b)) {
            // "ESC O" and then a control byte is Alt+O; elsewhere a control
            // byte cuts the sequence short.
            return i == 1 && p[0] == 'O' ? Step{1, keyAltRefused} : Step{i, keyIgnored};
        }
        if (i + 2 >= kMaxSequenceLength) return {i + 1, keyIgnored, Skip::sequence};
    }
    if (i == n) return c.final ? Step{n, keyIgnored} : incomplete;
    if (intermediates) return {i + 1, keyIgnored};
    std::string_view parameters(reinterpret_cast<const char*>(p + 1), i - 1);
    char last = char(p[i]);
    bool numbered = p[0] == '[' && (last == '~' || last == '$' || last == '^' || last == '@' || last == 'z');
    Key key = numbered ? numberedKey(parameters, last, extraModifiers)
                       : letterKey(introducer, parameters, last, extraModifiers, c.dialect);
    return {i + 1, key};
}

constexpr bool isAltRefusedCharacter(std::uint8_t b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '=';
}

constexpr Key altKey(std::uint8_t b) { return isAltRefusedCharacter(b) ? keyAltRefused : keyIgnored; }

// The introducers of the strings a terminal may send: OSC "ESC ]" (a title,
// a colour), DCS "ESC P" (a reply such as "ESC P 1 $ r ... ESC \"), APC
// "ESC _", PM "ESC ^" and SOS "ESC X". Each runs to ST, "ESC \"; an OSC also
// to BEL.
constexpr bool isStringIntroducer(std::uint8_t b) { return b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X'; }

// A byte that can stand in a string: printable, or beyond ASCII (a title in
// UTF-8). A control byte after the introducer shows that it was Alt+key.
constexpr bool isStringByte(std::uint8_t b) { return b >= 0x20 && b != 0x7F; }

// On xterm with HP function keys "ESC P" is Delete, pressed far more often
// than a reply arrives: there a DCS string is only what begins as every
// terminal's DCS reply does, with a private marker ("ESC P > | xterm(...)")
// or with digits and an intermediate ("ESC P 1 $ r", "ESC P 1 + r"). A digit
// typed after Delete is a digit.
Step hpDeleteOrString(const std::uint8_t* p, std::size_t n, const Context& c)
{
    std::size_t i = 2;
    if (n > i && isPrivateMarker(p[i])) return {2, keyIgnored, Skip::string};
    while (i < n && ((p[i] >= '0' && p[i] <= '9') || p[i] == ';')) ++i;
    if (i == n) return c.final ? Step{2, keyDelete} : incomplete;
    if (i > 2 && isIntermediateByte(p[i])) return {2, keyIgnored, Skip::string};
    return {2, keyDelete};
}

// "ESC" and a string's introducer: the start of a string, whose bytes are
// then dropped as they come, or, when no byte of one follows in time (a
// person cannot type another key this quickly), the key that Esc and the
// introducer make as they stand.
Step stringOrKey(const std::uint8_t* p, std::size_t n, const Context& c)
{
    const std::uint8_t introducer = p[1];
    if (c.dialect == KeyDialect::xtermHp && introducer == 'P') {
        if (n < 3) return c.final ? Step{2, keyDelete} : incomplete;
        return hpDeleteOrString(p, n, c);
    }
    const Step alone{2, altKey(introducer)};
    if (n < 3) return c.final ? alone : incomplete;
    if (p[2] == kEsc) {
        // An empty string, or the introducer was Alt+key and the Esc begins
        // the next key.
        if (n < 4) return c.final ? alone : incomplete;
        return p[3] == '\\' ? Step{4, keyIgnored} : alone;
    }
    const bool osc = introducer == ']';
    if (!isStringByte(p[2]) && !(osc && p[2] == 0x07)) return alone;
    return {2, keyIgnored, osc ? Skip::oscString : Skip::string};
}

// Bytes starting with Esc: a sequence, a string, Alt+key, or the Esc key itself.
Step escape(const std::uint8_t* p, std::size_t n, const Context& c)
{
    if (n < 2) return c.final ? Step{1, Key(kEsc)} : incomplete;
    std::uint8_t b = p[1];
    if (b == '[' || b == 'O') {
        // "ESC O" with nothing after it in time is Alt+O.
        if (b == 'O' && n == 2 && c.final) return {2, keyAltRefused};
        Step s = controlSequence(p + 1, n - 1, c, 0);
        return s.used == 0 ? s : Step{s.used + 1, s.key, s.then};
    }
    if (b == kEsc) {
        // rxvt sends Alt with a cursor or function key as Esc before the key's
        // own sequence; two Escs otherwise are the Esc key twice.
        if (n < 3) return c.final ? Step{1, Key(kEsc)} : incomplete;
        if (p[2] != '[' && p[2] != 'O') return {1, Key(kEsc)};
        if (n < 4 && !c.final) return incomplete;
        if (n < 4) return {3, keyIgnored};
        Step s = controlSequence(p + 2, n - 2, c, kAlt);
        return s.used == 0 ? s : Step{s.used + 2, s.key, s.then};
    }
    if (isStringIntroducer(b)) return stringOrKey(p, n, c);
    if (c.dialect == KeyDialect::xtermHp)
        if (auto key = tableLetterKey("", {}, char(b), 0, c.dialect)) return {2, *key};
    // Ctrl+C is the break: Esc never swallows it as an Alt prefix.
    if (b == 0x03) return {1, Key(kEsc)};
    if (b < 0x80) return {2, altKey(b)};
    if (!c.utf8) return {2, keyIgnored};
    // Alt with a character beyond ASCII means nothing on the PC.
    Step s = typedCharacter(p + 1, n - 1, c.final);
    return s.used == 0 ? s : Step{s.used + 1, keyIgnored};
}

Step decodeStep(const std::uint8_t* p, std::size_t n, const Context& c)
{
    std::uint8_t b = p[0];
    if (b == kEsc) return escape(p, n, c);
    if (b == 0x00) return {1, keyCtrl2};  // Ctrl+2, Ctrl+@, Ctrl+Space
    if (b == 0x7F) return {1, Key(8)};    // Backspace, as most terminals send it
    if (b < 0x80 || !c.utf8) return {1, Key(b)};
    return typedCharacter(p, n, c.final);
}

}  // namespace

KeyDecoder::KeyDecoder(bool utf8, KeyDialect dialect) : utf8_(utf8), dialect_(dialect) {}

void KeyDecoder::feed(std::string_view bytes)
{
    if (start_ > 0 && start_ * 2 >= pending_.size()) {
        pending_.erase(0, start_);
        timedOutEnd_ = timedOutEnd_ > start_ ? timedOutEnd_ - start_ : 0;
        start_ = 0;
    }
    pending_.append(bytes);
}

// The rest of a sequence too long to be a key: its parameters and
// intermediates, and its final byte.
void KeyDecoder::dropSequenceRest(std::size_t end)
{
    while (start_ < end) {
        auto b = static_cast<std::uint8_t>(pending_[start_]);
        if (isParameterByte(b) || (isIntermediateByte(b) && b != '$')) {
            ++start_;
        } else {
            if (isFinalByte(b)) ++start_;
            skip_ = Skip::nothing;
            return;
        }
    }
}

// The rest of a string, up to its end. No string holds an Esc but the one of
// its ST: another Esc ends it and begins the next key, and so does Ctrl+C,
// the break, which nothing swallows. Without UTF-8, where 0x9C is no part of
// a character, it is ST too, as an 8-bit terminal sends it.
void KeyDecoder::dropStringRest(std::size_t end, bool timedOut)
{
    while (start_ < end) {
        const auto b = static_cast<std::uint8_t>(pending_[start_]);
        if (b == kEsc) {
            if (start_ + 1 == end) {
                // The Esc of an ST cut off by the wait is dropped with the
                // string; otherwise the next byte tells.
                if (timedOut) {
                    ++start_;
                    skip_ = Skip::nothing;
                }
                return;
            }
            if (pending_[start_ + 1] == '\\') start_ += 2;
            skip_ = Skip::nothing;
            return;
        }
        if (b == 0x03) {
            skip_ = Skip::nothing;
            return;
        }
        ++start_;
        if ((b == 0x07 && skip_ == Skip::oscString) || (b == 0x9C && !utf8_)) {
            skip_ = Skip::nothing;
            return;
        }
    }
}

void KeyDecoder::dropSkippedBytes()
{
    if (skip_ == Skip::nothing) return;
    const bool timedOut = start_ < timedOutEnd_;
    const std::size_t end = timedOut ? timedOutEnd_ : pending_.size();
    if (skip_ == Skip::sequence)
        dropSequenceRest(end);
    else
        dropStringRest(end, timedOut);
    // A sequence or string cut short by a wait that ran out has ended: what
    // follows is typed anew.
    if (timedOut && start_ == timedOutEnd_) skip_ = Skip::nothing;
}

bool KeyDecoder::decodeFront()
{
    dropSkippedBytes();
    if (skip_ != Skip::nothing || start_ == pending_.size()) return false;
    // Bytes held when the wait ran out form keys among themselves only.
    const bool final = start_ < timedOutEnd_;
    const std::size_t end = final ? timedOutEnd_ : pending_.size();
    const auto* p = reinterpret_cast<const std::uint8_t*>(pending_.data()) + start_;
    const Step step = decodeStep(p, end - start_, Context{final, utf8_, dialect_});
    if (step.used == 0) return false;
    start_ += step.used;
    skip_ = step.then;
    ready_ = step.key;
    return true;
}

bool KeyDecoder::keyReady() { return ready_ || decodeFront(); }

std::optional<Key> KeyDecoder::next()
{
    if (!keyReady()) return std::nullopt;
    std::optional<Key> key = ready_;
    ready_.reset();
    return key;
}

bool KeyDecoder::needsMoreBytes() { return !keyReady() && (start_ < pending_.size() || skip_ != Skip::nothing); }

void KeyDecoder::flushAfterTimeout()
{
    timedOutEnd_ = pending_.size();
    dropSkippedBytes();
    skip_ = Skip::nothing;
}

void KeyDecoder::clear()
{
    ready_.reset();
    pending_.clear();
    start_ = 0;
    timedOutEnd_ = 0;
    skip_ = Skip::nothing;
}

}  // namespace kelvaro
