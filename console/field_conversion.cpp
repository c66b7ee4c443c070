// Reading an answer line as the one field the input statement expects.
//
// The line is read from its first character. A blank is the space character
// only: a tab or any other control code is an ordinary character here.
#include "console/field_conversion.h"

#include <cstddef>
#include <cstdint>

#include "arithmetic/decimal_scaling.h"
#include "console/error_numbers.h"

namespace kelvaro {
namespace {

constexpr char blank = ' ';
constexpr char quote = '"';
constexpr char comma = ',';

// At most this many significant digits are read; they fit a 64-bit integer exactly.
constexpr int significantDigitLimit = 18;
// An exponent beyond this gives 0 or Overflow for every mantissa, so the
// typed exponent is held here once it gets there, however many digits follow.
constexpr std::int64_t exponentLimit = 100000;
// The same for the whole power of ten, after the point's adjustment.
constexpr std::int64_t powerLimit = 1000000;

FieldResult accepted(float value)
{
    FieldResult result;
    result.outcome = FieldResult::Outcome::accepted;
    result.single = value;
    return result;
}

FieldResult acceptedText(std::string_view text)
{
    FieldResult result;
    result.outcome = FieldResult::Outcome::accepted;
    result.text = text;
    return result;
}

FieldResult refused() { return FieldResult{}; }

FieldResult runTimeError(int errorNumber)
{
    FieldResult result;
    result.outcome = FieldResult::Outcome::runTimeError;
    result.errorNumber = errorNumber;
    return result;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The reading position in the answer line.
class Reader {
public:
    explicit Reader(std::string_view line) : line_(line) {}

    bool atEnd() const { return pos_ >= line_.size(); }
    // The character at the position, or NUL past the end. NUL continues no
    // number and no field, and the tests for the end of the line look at the
    // position, so a NUL inside the line is still a character there.
    char peek() const { return atEnd() ? '\0' : line_[pos_]; }
    void advance() { ++pos_; }
    std::size_t position() const { return pos_; }

    void skipBlanks()
    {
        while (!atEnd() && line_[pos_] == blank) ++pos_;
    }
    // The character after any blanks; the blanks are passed over.
    char peekPastBlanks()
    {
        skipBlanks();
        return peek();
    }
    // Only blanks up to the end of the line.
    bool onlyBlanksFollow()
    {
        skipBlanks();
        return atEnd();
    }

private:
    std::string_view line_;
    std::size_t pos_ = 0;
};

// ---- Text field ----

// Read straight off the line's characters: a text answer is short and is
// read once, so there is nothing for a reading position to save here.
[[gnu::noinline]] FieldResult convertText(std::string_view line)
{
    const char* p = line.data();
    const char* const end = p + line.size();
    while (p != end && *p == blank) ++p;
    std::string_view field;
    if (p != end && *p == quote) {
        // Everything up to the closing double quote, or to the end of the line.
        const char* const start = ++p;
        while (p != end && *p != quote) ++p;
        field = {start, static_cast<std::size_t>(p - start)};
        if (p != end) ++p;
    } else {
        // Up to the first comma, without the trailing blanks; the comma itself
        // stays unread, so it refuses the answer below.
        const char* const start = p;
        const char* last = p;
        for (; p != end && *p != comma; ++p)
            if (*p != blank) last = p + 1;
        field = {start, static_cast<std::size_t>(last - start)};
    }
    // The statement expects exactly one field.
    while (p != end && *p == blank) ++p;
    if (p != end) return refused();
    return acceptedText(field);
}

// ---- Type suffixes ----

enum class Suffix { none, single, doublePrecision, integer, longInteger };

Suffix readSuffix(Reader& reader)
{
    switch (reader.peek()) {
    case '!': reader.advance(); return Suffix::single;
    case '#': reader.advance(); return Suffix::doublePrecision;
    case '%': reader.advance(); return Suffix::integer;
    case '&': reader.advance(); return Suffix::longInteger;
    default: return Suffix::none;
    }
}

// A signed integer as sign and magnitude, for the "%" and "&" tests.
bool fitsInteger(bool negative, std::uint64_t magnitude) { return magnitude <= (negative ? 32768u : 32767u); }
bool fitsLongInteger(bool negative, std::uint64_t magnitude)
{
    return magnitude <= (negative ? 2147483648u : 2147483647u);
}

// ---- Decimal form ----

struct DecimalNumber {
    bool negative = false;
    std::uint64_t digits = 0;  // the significant digits, at most 18 of them
    std::int64_t power = 0;    // ten to this power scales them
    bool integer = false;      // a sign and digits only
};

// Digits with at most one point, blanks skipped; the number ends at the
// first character that does not continue it.
void readMantissa(Reader& reader, DecimalNumber& number, bool& anyDigit, bool& point)
{
    int significant = 0;
    std::int64_t ignoredBeforePoint = 0;
    std::int64_t placesAfterPoint = 0;
    for (;;) {
        char c = reader.peekPastBlanks();
        auto digit = static_cast<unsigned>(c - '0');
        if (digit < 10) {
            anyDigit = true;
            if (significant < significantDigitLimit) {
                // Leading zeros are no significant digits, but after the
                // point they still hold a place.
                if (significant > 0 || digit != 0) {
                    number.digits = number.digits * 10 + digit;
                    ++significant;
                }
                placesAfterPoint += point;
            } else {
                // Too many to read; before the point each still multiplies
                // the value by ten, after it they are dropped.
                ignoredBeforePoint += !point;
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        reader.advance();
    }
    number.power = ignoredBeforePoint - placesAfterPoint;
}

// The exponent after its letter: an optional sign and digits, blanks skipped.
// No digits at all means exponent 0.
std::int64_t readExponent(Reader& reader)
{
    bool negative = false;
    char c = reader.peekPastBlanks();
    if (c == '+' || c == '-') {
        negative = c == '-';
        reader.advance();
    }
    std::int64_t exponent = 0;
    while (isDigit(c = reader.peekPastBlanks())) {
        if (exponent < exponentLimit) exponent = exponent * 10 + (c - '0');
        reader.advance();
    }
    if (exponent > exponentLimit) exponent = exponentLimit;
    return negative ? -exponent : exponent;
}

DecimalNumber readDecimal(Reader& reader)
{
    DecimalNumber number;
    char c = reader.peekPastBlanks();
    if (c == '+' || c == '-') {
        number.negative = c == '-';
        reader.advance();
    }
    bool anyDigit = false;
    bool point = false;
    readMantissa(reader, number, anyDigit, point);
    bool exponentLetter = false;
    c = reader.peekPastBlanks();
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        exponentLetter = true;
        reader.advance();
        number.power += readExponent(reader);
    }
    if (number.power > powerLimit) number.power = powerLimit;
    if (number.power < -powerLimit) number.power = -powerLimit;
    number.integer = anyDigit && !point && !exponentLetter;
    // A blank directly before a type suffix is skipped with the number.
    reader.skipBlanks();
    return number;
}

FieldResult decimalValue(const DecimalNumber& number)
{
    // Only zeros before the exponent: +0, whatever the sign and the exponent.
    if (number.digits == 0) return accepted(0.0f);
    bool overflow = false;
    const float value = scaledDecimalValue(number.digits, static_cast<std::int32_t>(number.power), overflow);
    if (overflow) return runTimeError(overflowErrorNumber);
    return accepted(number.negative ? -value : value);
}

// The form nearly every typed price has: blanks, a sign, digits with at most
// one point, blanks, and no more than 18 digits in all, leading zeros
// counted. Such a number reads the same as below, where the significant
// digits are never cut off and every digit after the point holds a place,
// so it is read here in one pass over the characters. False for any other
// answer, which the full reading then takes from its start.
bool readPlainDecimal(std::string_view line, DecimalNumber& number)
{
    const char* p = line.data();
    const char* const end = p + line.size();
    while (p != end && *p == blank) ++p;
    if (p != end && (*p == '+' || *p == '-')) number.negative = *p++ == '-';
    std::uint64_t digits = 0;  // wraps only beyond 18 digits, which are not taken here
    const char* const whole = p;
    for (unsigned digit; p != end && (digit = static_cast<unsigned>(*p - '0')) < 10; ++p) digits = digits * 10 + digit;
    std::ptrdiff_t count = p - whole;
    std::ptrdiff_t places = 0;
    if (p != end && *p == '.') {
        const char* const fraction = ++p;
        for (unsigned digit; p != end && (digit = static_cast<unsigned>(*p - '0')) < 10; ++p)
            digits = digits * 10 + digit;
        places = p - fraction;
        count += places;
    }
    while (p != end && *p == blank) ++p;
    if (p != end || count > significantDigitLimit) return false;
    number.digits = digits;
    number.power = -places;
    return true;
}

FieldResult convertDecimal(Reader& reader)
{
    DecimalNumber number = readDecimal(reader);
    Suffix suffix = readSuffix(reader);
    // An integer has no point, so every digit read stands before it: a
    // magnitude beyond 18 digits shows as a positive power.
    bool wholeDigits = number.integer && number.power == 0;
    if (suffix == Suffix::integer && !(wholeDigits && fitsInteger(number.negative, number.digits)))
        return runTimeError(typeMismatchErrorNumber);
    if (suffix == Suffix::longInteger && !(wholeDigits && fitsLongInteger(number.negative, number.digits)))
        return runTimeError(typeMismatchErrorNumber);
    if (!reader.onlyBlanksFollow()) return refused();
    return decimalValue(number);
}

// ---- Radix form ----

struct RadixNumber {
    bool negative = false;
    bool anyDigit = false;
    bool tooLong = false;         // the digits need more than 32 bits
    std::uint32_t magnitude = 0;  // the digits as an unsigned integer
};

int radixDigit(char c, unsigned radix)
{
    int value = -1;
    if (isDigit(c))
        value = c - '0';
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    return value >= 0 && static_cast<unsigned>(value) < radix ? value : -1;
}

// After the "&": the prefix letter, a sign directly after it, and the digits,
// with no blanks anywhere.
RadixNumber readRadix(Reader& reader)
{
    unsigned radix = 8;
    char c = reader.peek();
    if (c == 'H' || c == 'h') {
        radix = 16;
        reader.advance();
    } else if (c == 'O' || c == 'o') {
        reader.advance();
    }
    RadixNumber number;
    c = reader.peek();
    if (c == '+' || c == '-') {
        number.negative = c == '-';
        reader.advance();
    }
    for (int digit; (digit = radixDigit(reader.peek(), radix)) >= 0;) {
        std::uint64_t next = std::uint64_t{number.magnitude} * radix + static_cast<unsigned>(digit);
        if (next > UINT32_MAX) {
            // The conversion stops at the digit that overflows and leaves it
            // unread. That digit then stands after the number, where only a
            // suffix or blanks may, so the answer is refused - whether or not
            // more digits follow. Every radix number too long for 32 bits is
            // thus answered the same way; none of them gets a cut-off value.
            number.tooLong = true;
            return number;
        }
        number.magnitude = static_cast<std::uint32_t>(next);
        number.anyDigit = true;
        reader.advance();
    }
    return number;
}

FieldResult convertRadix(Reader& reader)
{
    RadixNumber number = readRadix(reader);
    if (number.tooLong) return refused();
    Suffix suffix = readSuffix(reader);
    // "-" negates in 32-bit two's complement.
    std::uint32_t bits = number.negative ? 0u - number.magnitude : number.magnitude;
    std::int32_t value;
    if (suffix == Suffix::longInteger) {
        // The digits with their sign, taken as they stand, must fit 32 bits.
        if (!number.anyDigit || !fitsLongInteger(number.negative, number.magnitude))
            return runTimeError(typeMismatchErrorNumber);
        value = static_cast<std::int32_t>(bits);
    } else {
        // 0 to FFFF counts as a 16-bit integer: &HFFFF is -1.
        value = bits <= 0xFFFFu ? static_cast<std::int16_t>(bits) : static_cast<std::int32_t>(bits);
        if (suffix == Suffix::integer && !(number.anyDigit && value >= -32768 && value <= 32767))
            return runTimeError(typeMismatchErrorNumber);
    }
    if (!reader.onlyBlanksFollow()) return refused();
    return accepted(static_cast<float>(value));
}

// Every form of a number, from the start of the line. Kept out of line, so
// that the plain numbers do not pay for its registers.
[[gnu::noinline]] FieldResult convertAnySingle(std::string_view line)
{
    Reader reader(line);
    reader.skipBlanks();
    if (reader.peek() == '&') {
        reader.advance();
        return convertRadix(reader);
    }
    return convertDecimal(reader);
}

[[gnu::noinline]] FieldResult convertSingle(std::string_view line)
{
    if (DecimalNumber number; readPlainDecimal(line, number)) return decimalValue(number);
    return convertAnySingle(line);
}

}  // namespace

FieldResult convertField(std::string_view line, FieldKind kind)
{
    return kind == FieldKind::text ? convertText(line) : convertSingle(line);
}

}  // namespace kelvaro
