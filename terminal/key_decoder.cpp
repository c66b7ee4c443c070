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
// parameters: "ESC [ 1 ; 5 D" is Ctrl+Left, "ESC O 2 P" Shift+F1 (older xterm).
// keyIgnored stands for the centre key of the numeric keypad.
struct LetterKey {
    std::string_view introducer;  // "[" CSI, "O" SS3, "[[" the Linux console's
    char final;
    Key key;
    unsigned implied;  // modifiers the sequence itself stands for (rxvt)
};

constexpr LetterKey kLetterKeys[] = {
    // Cursor keys of xterm, the VT100 and the Linux console, in normal mode...
    {"[", 'A', keyUp, 0},
    {"[", 'B', keyDown, 0},
    {"[", 'C', keyRight, 0},
    {"[", 'D', keyLeft, 0},
    // ...and in application cursor mode.
    {"O", 'A', keyUp, 0},
    {"O", 'B', keyDown, 0},
    {"O", 'C', keyRight, 0},
    {"O", 'D', keyLeft, 0},
    // Home and End of xterm, in both modes.
    {"[", 'H', keyHome, 0},
    {"[", 'F', keyEnd, 0},
    {"O", 'H', keyHome, 0},
    {"O", 'F', keyEnd, 0},
    // The keypad's centre key: xterm "Begin", the Linux console, rxvt.
    {"[", 'E', keyIgnored, 0},
    {"O", 'E', keyIgnored, 0},
    {"[", 'G', keyIgnored, 0},
    {"O", 'u', keyIgnored, 0},
    // F1 to F4: the VT100's PF1 to PF4 (xterm, rxvt); xterm with a modifier
    // sends them as CSI ("ESC [ 1 ; 5 P").
    {"O", 'P', keyF1, 0},
    {"O", 'Q', Key(keyF1 + 1), 0},
    {"O", 'R', Key(keyF1 + 2), 0},
    {"O", 'S', Key(keyF1 + 3), 0},
    {"[", 'P', keyF1, 0},
    {"[", 'Q', Key(keyF1 + 1), 0},
    {"[", 'R', Key(keyF1 + 2), 0},
    {"[", 'S', Key(keyF1 + 3), 0},
    // Shift+Tab ("back tab") of every terminal.
    {"[", 'Z', keyShiftTab, 0},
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
    {"[[", 'A', keyF1, 0},
    {"[[", 'B', Key(keyF1 + 1), 0},
    {"[[", 'C', Key(keyF1 + 2), 0},
    {"[[", 'D', Key(keyF1 + 3), 0},
    {"[[", 'E', Key(keyF1 + 4), 0},
};

// Keys sent the VT220 way, "ESC [ n ~". xterm adds modifiers as a second
// parameter ("ESC [ 5 ; 5 ~" is Ctrl+PgUp); rxvt ends the sequence with "$"
// for Shift, "^" for Ctrl and "@" for both instead of "~".
struct NumberedKey {
    int number;
    Key key;
};

constexpr NumberedKey kNumberedKeys[] = {
    {1, keyHome},  // VT220 "Find": the Linux console's Home, xterm's on some set-ups
    {2, keyInsert},
    {3, keyDelete},
    {4, keyEnd},  // VT220 "Select": the Linux console's End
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

Key letterKey(std::string_view introducer, std::string_view parameterText, char final, unsigned extraModifiers)
{
    for (const LetterKey& entry : kLetterKeys) {
        if (entry.introducer != introducer || entry.final != final) continue;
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
    return keyIgnored;
}

Key numberedKey(std::string_view parameterText, char final, unsigned extraModifiers)
{
    unsigned modifiers = 0;
    switch (final) {
    case '~': break;
    case '$': modifiers = kShift; break;          // rxvt
    case '^': modifiers = kCtrl; break;           // rxvt
    case '@': modifiers = kCtrl | kShift; break;  // rxvt
    default: return keyIgnored;
    }
    Parameters p = parseParameters(parameterText);
    if (!p.valid || p.count < 1 || p.count > 2) return keyIgnored;
    if (p.count == 2) {
        unsigned more = 0;
        if (final != '~' || !modifierBits(p.values[1], more)) return keyIgnored;
        modifiers |= more;
    }
    for (const NumberedKey& entry : kNumberedKeys)
        if (entry.number == p.values[0]) return withModifiers(entry.key, modifiers | extraModifiers);
    return keyIgnored;
}

// One decoding step: the key, and how many bytes it takes. used == 0 means
// the bytes so far are not complete.
struct Step {
    std::size_t used = 0;
    Key key = keyIgnored;
};

constexpr Step incomplete{0, keyIgnored};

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
constexpr bool isIntermediateByte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
// rxvt's "$" (Shift) ends a sequence, though it lies among the intermediates.
constexpr bool isFinalByte(std::uint8_t b) { return (b >= 0x40 && b <= 0x7E) || b == '$'; }

// A sequence after "ESC [" or "ESC O" (p points at the introducer); the
// bytes up to its final byte are taken whole.
Step controlSequence(const std::uint8_t* p, std::size_t n, bool final, unsigned extraModifiers, bool& overlong)
{
    const std::string_view introducer(reinterpret_cast<const char*>(p), 1);
    std::size_t i = 1;
    if (p[0] == '[' && n >= 2 && p[1] == '[') {  // the Linux console: "ESC [ [ A"
        if (n < 3) return final ? Step{2, keyIgnored} : incomplete;
        if (!isFinalByte(p[2])) return {2, keyIgnored};
        return {3, letterKey("[[", {}, char(p[2]), extraModifiers)};
    }
    // Intermediates, or parameters after them, make it a sequence no key sends.
    bool intermediates = false;
    for (; i < n; ++i) {
        std::uint8_t b = p[i];
        if (isFinalByte(b)) break;
        if (isIntermediateByte(b)) {
            intermediates = true;
        } else if (!isParameterByte(b)) {
            // "ESC O" and then a control byte is Alt+O; elsewhere a control
            // byte cuts the sequence short.
            return i == 1 && p[0] == 'O' ? Step{1, keyAltRefused} : Step{i, keyIgnored};
        }
        if (i + 2 >= kMaxSequenceLength) {
            overlong = true;
            return {i + 1, keyIgnored};
        }
    }
    if (i == n) return final ? Step{n, keyIgnored} : incomplete;
    if (intermediates) return {i + 1, keyIgnored};
    std::string_view parameters(reinterpret_cast<const char*>(p + 1), i - 1);
    char last = char(p[i]);
    bool numbered = p[0] == '[' && (last == '~' || last == '$' || last == '^' || last == '@');
    Key key = numbered ? numberedKey(parameters, last, extraModifiers)
                       : letterKey(introducer, parameters, last, extraModifiers);
    return {i + 1, key};
}

constexpr bool isAltRefusedCharacter(std::uint8_t b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '=';
}

// Bytes starting with Esc: a sequence, Alt+key, or the Esc key itself.
Step escape(const std::uint8_t* p, std::size_t n, bool final, bool utf8, bool& overlong)
{
    if (n < 2) return final ? Step{1, Key(kEsc)} : incomplete;
    std::uint8_t b = p[1];
    if (b == '[' || b == 'O') {
        // "ESC O" with nothing after it in time is Alt+O.
        if (b == 'O' && n == 2 && final) return {2, keyAltRefused};
        Step s = controlSequence(p + 1, n - 1, final, 0, overlong);
        return s.used == 0 ? s : Step{s.used + 1, s.key};
    }
    if (b == kEsc) {
        // rxvt sends Alt with a cursor or function key as Esc before the key's
        // own sequence; two Escs otherwise are the Esc key twice.
        if (n < 3) return final ? Step{1, Key(kEsc)} : incomplete;
        if (p[2] != '[' && p[2] != 'O') return {1, Key(kEsc)};
        if (n < 4 && !final) return incomplete;
        if (n < 4) return {3, keyIgnored};
        Step s = controlSequence(p + 2, n - 2, final, kAlt, overlong);
        return s.used == 0 ? s : Step{s.used + 2, s.key};
    }
    // Ctrl+C is the break: Esc never swallows it as an Alt prefix.
    if (b == 0x03) return {1, Key(kEsc)};
    if (b < 0x80) return {2, isAltRefusedCharacter(b) ? keyAltRefused : keyIgnored};
    if (!utf8) return {2, keyIgnored};
    // Alt with a character beyond ASCII means nothing on the PC.
    Step s = typedCharacter(p + 1, n - 1, final);
    return s.used == 0 ? s : Step{s.used + 1, keyIgnored};
}

Step decodeStep(const std::uint8_t* p, std::size_t n, bool final, bool utf8, bool& overlong)
{
    std::uint8_t b = p[0];
    if (b == kEsc) return escape(p, n, final, utf8, overlong);
    if (b == 0x00) return {1, keyCtrl2};  // Ctrl+2, Ctrl+@, Ctrl+Space
    if (b == 0x7F) return {1, Key(8)};    // Backspace, as most terminals send it
    if (b < 0x80 || !utf8) return {1, Key(b)};
    return typedCharacter(p, n, final);
}

}  // namespace

KeyDecoder::KeyDecoder(bool utf8) : utf8_(utf8) {}

void KeyDecoder::feed(std::string_view bytes)
{
    if (start_ > 0 && start_ * 2 >= pending_.size()) {
        pending_.erase(0, start_);
        timedOutEnd_ = timedOutEnd_ > start_ ? timedOutEnd_ - start_ : 0;
        start_ = 0;
    }
    pending_.append(bytes);
}

void KeyDecoder::dropSkippedBytes()
{
    bool timedOut = start_ < timedOutEnd_;
    std::size_t end = timedOut ? timedOutEnd_ : pending_.size();
    while (skippingOverlongSequence_ && start_ < end) {
        auto b = static_cast<std::uint8_t>(pending_[start_]);
        if (isParameterByte(b) || (isIntermediateByte(b) && b != '$')) {
            ++start_;
        } else {
            if (isFinalByte(b)) ++start_;
            skippingOverlongSequence_ = false;
        }
    }
    // A sequence cut short by a wait that ran out has ended: what follows
    // is typed anew.
    if (timedOut && start_ == timedOutEnd_) skippingOverlongSequence_ = false;
}

bool KeyDecoder::decodeFront()
{
    dropSkippedBytes();
    if (start_ == pending_.size()) return false;
    // Bytes held when the wait ran out form keys among themselves only.
    bool final = start_ < timedOutEnd_;
    std::size_t end = final ? timedOutEnd_ : pending_.size();
    const auto* p = reinterpret_cast<const std::uint8_t*>(pending_.data()) + start_;
    bool overlong = false;
    Step step = decodeStep(p, end - start_, final, utf8_, overlong);
    if (step.used == 0) return false;
    start_ += step.used;
    skippingOverlongSequence_ = overlong;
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

bool KeyDecoder::needsMoreBytes() { return !keyReady() && start_ < pending_.size(); }

void KeyDecoder::flushAfterTimeout()
{
    timedOutEnd_ = pending_.size();
    dropSkippedBytes();
    skippingOverlongSequence_ = false;
}

void KeyDecoder::clear()
{
    ready_.reset();
    pending_.clear();
    start_ = 0;
    timedOutEnd_ = 0;
    skippingOverlongSequence_ = false;
}

}  // namespace kelvaro
