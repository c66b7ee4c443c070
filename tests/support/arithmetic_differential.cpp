#include "support/arithmetic_differential.h"

#include <array>
#include <bit>
#include <cstdio>
#include <limits>
#include <sstream>

#include "arithmetic/arithmetic.h"
#include "arithmetic/decimal_scaling.h"
#include "console/error_numbers.h"

namespace kelvaro {

std::uint64_t CaseRandom::next()
{
    // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

std::int64_t CaseRandom::between(std::int64_t low, std::int64_t high)
{
    return low + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(high - low) + 1));
}

namespace {

float singleFromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

std::uint32_t withExponent(std::uint32_t bits, std::int64_t biased)
{
    return (bits & 0x807FFFFFu) | (static_cast<std::uint32_t>(biased) << 23);
}

// A partner of x a few units away, or at a simple ratio, so that quotients
// come near 1 and differences cancel.
float drawSingleNear(CaseRandom& random, float x)
{
    const auto bits = std::bit_cast<std::uint32_t>(x);
    switch (random.below(4)) {
    case 0:
    case 1: {
        const auto step = static_cast<std::uint32_t>(random.between(0, 4));
        const std::uint32_t moved = random.oneIn(2) ? bits + step : bits - step;
        const std::uint32_t exponent = (moved >> 23) & 0xFF;
        // Stepping across zero or into the infinities gives back x itself.
        if (exponent == 0xFF || ((moved ^ bits) >> 31) != 0) return x;
        return singleFromBits(moved);
    }
    case 2: return -x;
    default: {
        const std::int64_t exponent = ((bits >> 23) & 0xFF) + random.between(-2, 2);
        if (exponent < 1 || exponent > 254) return x;
        return singleFromBits(withExponent(bits, exponent));
    }
    }
}

ExtendedFloat extended(std::uint64_t significand, std::int64_t biased, bool negative)
{
    return {significand, static_cast<std::uint16_t>(static_cast<std::uint16_t>(biased) | (negative ? 0x8000 : 0))};
}

ExtendedFloat drawExtendedNear(CaseRandom& random, ExtendedFloat a)
{
    const bool negative = random.oneIn(2);
    const std::int64_t biased = a.biasedExponent();
    switch (random.below(4)) {
    case 0: {
        // A few units away in the same binade (or the same subnormal range).
        std::uint64_t s = a.significand + static_cast<std::uint64_t>(random.between(-4, 4));
        if (biased != 0 && (s >> 63) == 0) s = a.significand;
        if (biased == 0 && (s >> 63) != 0) s = a.significand;
        return extended(s, biased, negative);
    }
    case 1: {
        // The neighbouring binades: an aligned subtraction shifts by one or two.
        const std::int64_t e = biased + random.between(-2, 2);
        if (e < 1 || e > 32766 || biased == 0) return a;
        return extended(random.next() | (std::uint64_t{1} << 63), e, negative);
    }
    case 2: {
        // Around 64 binades away: the sticky bit of an addition.
        const std::int64_t e = biased + random.between(-70, 70);
        if (e < 1 || e > 32766) return a;
        return extended(random.next() | (std::uint64_t{1} << 63), e, negative);
    }
    default: return drawExtended(random);
    }
}

// An extended value at a tie of the double or the single (or one unit of the
// extended format beside it), placed near the limits of those formats.
ExtendedFloat drawNarrowing(CaseRandom& random)
{
    const int precision = random.oneIn(2) ? 53 : 24;
    const int dropped = 64 - precision;
    std::uint64_t s = (random.next() | (std::uint64_t{1} << 63)) & ~((std::uint64_t{1} << dropped) - 1);
    switch (random.below(3)) {
    case 0: s |= std::uint64_t{1} << (dropped - 1); break;  // a tie
    case 1: s |= (std::uint64_t{1} << (dropped - 1)) + 1; break;
    default: s |= (std::uint64_t{1} << (dropped - 1)) - 1; break;
    }
    if (random.oneIn(8)) s = ~std::uint64_t{0} >> random.below(2);  // all ones: rounds up a binade
    s |= std::uint64_t{1} << 63;
    std::int64_t weight;
    const bool isDouble = precision == 53;
    switch (random.below(4)) {
    case 0: weight = isDouble ? random.between(1020, 1024) : random.between(124, 128); break;
    case 1: weight = isDouble ? random.between(-1080, -1018) : random.between(-155, -122); break;
    case 2: weight = random.between(-160, 160); break;
    default: weight = random.between(-1080, 1030); break;
    }
    // Below the double's subnormals the tie positions shift; those are covered too.
    return extended(s, weight + ExtendedFloat::exponentBias, random.oneIn(2));
}

struct Prefix {
    std::uint64_t digits;
    std::int32_t power;
};

// Typed numbers at the limits: the 18 leading digits of 2^128 - 2^103, the
// largest single, half the smallest subnormal single and its neighbours, the
// smallest normal single, 2^1024 - 2^970 and the largest double.
constexpr std::array<Prefix, 9> limitPrefixes{{
    {340282356779733661u, 21},
    {340282346638528859u, 21},
    {700649232162408535u, -63},
    {140129846432481707u, -62},
    {210194769648722560u, -62},
    {117549435082228750u, -55},
    {179769313486231580u, 291},
    {179769313486231570u, 291},
    {999999999999999999u, -63},
}};

void drawTypedNumber(CaseRandom& random, std::uint64_t& digits, std::int32_t& power)
{
    std::uint64_t tenToLength = 1;
    const auto length = random.between(1, 18);
    for (std::int64_t i = 0; i < length; ++i) tenToLength *= 10;
    digits = random.below(tenToLength);
    switch (random.below(8)) {
    case 0:
    case 1: power = static_cast<std::int32_t>(random.between(-30, 30)); break;
    case 2: power = static_cast<std::int32_t>(random.between(-70, 40)); break;
    case 3: power = static_cast<std::int32_t>(random.between(-345, 310)); break;
    case 4: power = static_cast<std::int32_t>(random.between(-4970, 4940)); break;
    case 5: {
        const Prefix& p = limitPrefixes[random.below(limitPrefixes.size())];
        digits = p.digits + static_cast<std::uint64_t>(random.between(-3, 3));
        power = p.power;
        break;
    }
    case 6:
        digits = random.next();
        power = static_cast<std::int32_t>(random.between(-60, 40));
        break;
    default: power = static_cast<std::int32_t>(static_cast<std::uint32_t>(random.next())); break;
    }
}

template <typename T>
std::string hexBits(T value)
{
    std::ostringstream out;
    if constexpr (sizeof(T) == 4) {
        out << std::hex << std::bit_cast<std::uint32_t>(value);
    } else {
        out << std::hex << std::bit_cast<std::uint64_t>(value);
    }
    return out.str();
}

std::string describeFaults(unsigned faults)
{
    std::string text;
    if ((faults & extended_fault::invalidOperation) != 0) text += "I";
    if ((faults & extended_fault::divisionByZero) != 0) text += "Z";
    if ((faults & extended_fault::overflow) != 0) text += "O";
    return text.empty() ? "-" : text;
}

bool sameBits(ExtendedFloat l, ExtendedFloat r) { return l == r; }
bool sameBits(double l, double r) { return std::bit_cast<std::uint64_t>(l) == std::bit_cast<std::uint64_t>(r); }
bool sameBits(float l, float r) { return std::bit_cast<std::uint32_t>(l) == std::bit_cast<std::uint32_t>(r); }
std::string describeValue(ExtendedFloat x) { return describe(x); }
std::string describeValue(double x) { return hexBits(x); }
std::string describeValue(float x) { return hexBits(x); }

class Comparison {
public:
    Comparison(const ExtendedArithmetic& left, const ExtendedArithmetic& right) : left_(left), right_(right) {}

    template <typename T>
    void check(const char* operation, const Faulted<T>& l, const Faulted<T>& r)
    {
        if (!difference_.empty()) return;
        if (sameBits(l.value, r.value) && l.faults == r.faults) return;
        difference_ = std::string(operation) + ": " + left_.name() + " " + describeValue(l.value) + " " +
                      describeFaults(l.faults) + ", " + right_.name() + " " + describeValue(r.value) + " " +
                      describeFaults(r.faults);
    }

    template <typename T>
    void check(const char* operation, T l, T r)
    {
        check(operation, Faulted<T>{l, 0}, Faulted<T>{r, 0});
    }

    // Runs an operation in both arithmetics on the left's operands (identical
    // so far, or a difference has been reported) and returns the left's result.
    template <typename Operation>
    auto both(const char* operation, Operation run)
    {
        auto l = run(left_);
        auto r = run(right_);
        check(operation, l, r);
        return l;
    }

    void note(const std::string& text)
    {
        if (difference_.empty()) difference_ = text;
    }

    const std::string& difference() const { return difference_; }

private:
    const ExtendedArithmetic& left_;
    const ExtendedArithmetic& right_;
    std::string difference_;
};

}  // namespace

float drawSingle(CaseRandom& random)
{
    const auto bits = static_cast<std::uint32_t>(random.next());
    switch (random.below(16)) {
    case 0:
    case 1:
    case 2:
    case 3: {
        // Any bit pattern but the infinities and NaNs.
        const std::uint32_t exponent = (bits >> 23) & 0xFF;
        return singleFromBits(exponent == 0xFF ? bits & 0xBFFFFFFFu : bits);
    }
    case 4: return singleFromBits(bits & 0x807FFFFFu);  // subnormal or zero
    case 5: {
        constexpr std::array<std::uint32_t, 12> extremes{0x00000000u, 0x80000000u, 0x7F7FFFFFu, 0xFF7FFFFFu,
                                                         0x00800000u, 0x00000001u, 0x007FFFFFu, 0x3F800000u,
                                                         0x42C80000u, 0xBF800000u, 0x7F7FFFFEu, 0x00800001u};
        return singleFromBits(extremes[random.below(extremes.size())]);
    }
    case 6: return static_cast<float>(random.between(-1000, 1000));
    case 7: return static_cast<float>(random.between(-100000, 100000)) / 100.0f;  // prices
    case 8:
    case 9: return singleFromBits(withExponent(bits, random.between(117, 147)));
    case 10:
    case 11: {
        // Few significant bits: exact quotients and ties of the differences.
        const auto odd = static_cast<std::uint32_t>(random.below(1u << random.between(1, 12))) | 1u;
        const float value = static_cast<float>(odd) * std::bit_cast<float>(withExponent(0, random.between(100, 150)));
        return (bits & 0x80000000u) != 0 ? -value : value;
    }
    default: return singleFromBits(withExponent(bits, random.between(100, 160)));
    }
}

ExtendedFloat drawExtended(CaseRandom& random)
{
    const bool negative = random.oneIn(2);
    const std::uint64_t s = random.next() | (std::uint64_t{1} << 63);
    const std::int64_t bias = ExtendedFloat::exponentBias;
    switch (random.below(10)) {
    case 0:
    case 1:
    case 2: return extended(s, bias + random.between(-70, 70), negative);
    case 3: return extended(s, random.between(1, 32766), negative);
    case 4: return extended(s, random.between(32700, 32766), negative);  // near overflow
    case 5: return extended(s, random.between(1, 70), negative);         // near underflow
    case 6: return extended(s >> random.between(1, 63), 0, negative);    // subnormal
    case 7: {
        const std::uint64_t odd = random.below(std::uint64_t{1} << random.between(1, 20)) | 1u;
        return extended(odd << std::countl_zero(odd), bias + random.between(-70, 70), negative);
    }
    case 8: {
        constexpr std::array<std::uint64_t, 4> patterns{std::uint64_t{1} << 63, ~std::uint64_t{0},
                                                        (std::uint64_t{1} << 63) | 1u, 0xC000000000000000u};
        const std::int64_t e = random.oneIn(2) ? bias + random.between(-3, 3) : random.between(0, 32766);
        const std::uint64_t p = patterns[random.below(patterns.size())];
        return extended(e == 0 ? p >> 1 : p, e, negative);
    }
    default: return extended(0, 0, negative);
    }
}

DifferentialCase differentialCase(std::uint64_t seed, std::uint64_t index)
{
    CaseRandom random(seed * 0xD1B54A32D192ED03u + index);
    DifferentialCase c;
    c.x = drawSingle(random);
    c.y = random.oneIn(2) ? drawSingleNear(random, c.x) : drawSingle(random);
    if (random.oneIn(2)) std::swap(c.x, c.y);
    c.a = drawExtended(random);
    c.b = random.oneIn(2) ? drawExtendedNear(random, c.a) : drawExtended(random);
    c.narrowing = drawNarrowing(random);
    drawTypedNumber(random, c.digits, c.power);
    return c;
}

std::string describe(ExtendedFloat x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04x:%016llx", static_cast<unsigned>(x.signExponent),
                  static_cast<unsigned long long>(x.significand));
    return text;
}

std::string describe(const DifferentialCase& c)
{
    return "x=" + hexBits(c.x) + " y=" + hexBits(c.y) + " a=" + describe(c.a) + " b=" + describe(c.b) +
           " n=" + describe(c.narrowing) + " digits=" + std::to_string(c.digits) + " power=" + std::to_string(c.power);
}

namespace {

// Every operation of the program on the case, in the order of a figure, a
// typed number and the narrowings. The runner decides what becomes of each
// outcome: the comparison runs it in two arithmetics and compares, the digest
// runs it in one and hashes it. An operation's operands are the outcomes of
// the operations before it, as the runner returns them.
template <typename Runner>
void runOperations(Runner& run, const DifferentialCase& c)
{
    using A = const ExtendedArithmetic&;

    // The singles, and the steps of the figures.
    const ExtendedFloat x = run("widen x", [&](A m) { return m.widen(c.x); });
    const ExtendedFloat y = run("widen y", [&](A m) { return m.widen(c.y); });
    const ExtendedFloat hundred = run("widen 100", [&](A m) { return m.widen(100.0f); });
    run("x * y", [&](A m) { return m.multiply(x, y); });
    run("x / y", [&](A m) { return m.divide(x, y); });
    run("x - y", [&](A m) { return m.subtract(x, y); });
    const auto product = run("x * 100", [&](A m) { return m.multiply(x, hundred); });
    const auto quotient = run("x * 100 / y", [&](A m) { return m.divide(product.value, y); });
    const auto difference = run("100 - quotient", [&](A m) { return m.subtract(hundred, quotient.value); });
    run("toDouble quotient", [&](A m) { return m.toDouble(quotient.value); });
    run("toSingle quotient", [&](A m) { return m.toSingle(quotient.value); });
    run("toSingle difference", [&](A m) { return m.toSingle(difference.value); });
    run.figure(c.x, c.y);
    run.figure(c.y, c.x);

    // Extended operands over the whole range.
    run("a * b", [&](A m) { return m.multiply(c.a, c.b); });
    run("a / b", [&](A m) { return m.divide(c.a, c.b); });
    run("b / a", [&](A m) { return m.divide(c.b, c.a); });
    run("a - b", [&](A m) { return m.subtract(c.a, c.b); });
    run("b - a", [&](A m) { return m.subtract(c.b, c.a); });
    run("toDouble a", [&](A m) { return m.toDouble(c.a); });
    run("toSingle a", [&](A m) { return m.toSingle(c.a); });

    // Narrowing at ties and limits, and the double back into the extended.
    const auto asDouble = run("toDouble n", [&](A m) { return m.toDouble(c.narrowing); });
    run("toSingle n", [&](A m) { return m.toSingle(c.narrowing); });
    const ExtendedFloat back = run("widen toDouble n", [&](A m) { return m.widen(asDouble.value); });
    run("toSingle widen toDouble n", [&](A m) { return m.toSingle(back); });

    // A typed number.
    run.typedNumber(c.digits, c.power);
}

// Runs each operation in both arithmetics on the left's operands (identical
// so far, or a difference has been reported) and keeps the first difference.
class ComparingRunner {
public:
    explicit ComparingRunner(Comparison& compare, const ExtendedArithmetic& left, const ExtendedArithmetic& right)
        : compare_(compare), left_(left), right_(right)
    {}

    template <typename Operation>
    auto operator()(const char* operation, Operation run)
    {
        return compare_.both(operation, run);
    }

    void figure(float p, float q)
    {
        const FigureOutcome l = computeFigure(left_, p, q);
        const FigureOutcome r = computeFigure(right_, p, q);
        if (!sameBits(l.value, r.value) || l.fault != r.fault || l.failedAt != r.failedAt)
            compare_.note("computeFigure(" + hexBits(p) + "," + hexBits(q) + "): " + hexBits(l.value) + " " +
                          std::to_string(errorNumberOf(l.fault)) + ", " + hexBits(r.value) + " " +
                          std::to_string(errorNumberOf(r.fault)));
    }

    void typedNumber(std::uint64_t digits, std::int32_t power)
    {
        const ScaledSingle l = scaleDecimal(left_, digits, power);
        const ScaledSingle r = scaleDecimal(right_, digits, power);
        if (!sameBits(l.value, r.value) || l.overflow != r.overflow)
            compare_.note("scaleDecimal(" + std::to_string(digits) + "E" + std::to_string(power) +
                          "): " + hexBits(l.value) + (l.overflow ? " overflow" : "") + ", " + hexBits(r.value) +
                          (r.overflow ? " overflow" : ""));
    }

private:
    Comparison& compare_;
    const ExtendedArithmetic& left_;
    const ExtendedArithmetic& right_;
};

// Runs each operation in one arithmetic and folds its outcome into the
// digest: the result's bits, the faults raised, and for the figures the
// error number and the place.
class DigestingRunner {
public:
    DigestingRunner(const ExtendedArithmetic& arithmetic, std::uint64_t& digest)
        : arithmetic_(arithmetic), digest_(digest)
    {}

    template <typename Operation>
    auto operator()(const char*, Operation run)
    {
        const auto outcome = run(arithmetic_);
        fold(outcome);
        return outcome;
    }

    void figure(float p, float q)
    {
        const FigureOutcome outcome = computeFigure(arithmetic_, p, q);
        mix(std::bit_cast<std::uint32_t>(outcome.value));
        // The number each fault is reported as, so that the digest is the one
        // measured before the faults had names of their own.
        mix(static_cast<std::uint64_t>(errorNumberOf(outcome.fault)));
        mix(static_cast<std::uint64_t>(outcome.failedAt));
    }

    void typedNumber(std::uint64_t digits, std::int32_t power)
    {
        const ScaledSingle scaled = scaleDecimal(arithmetic_, digits, power);
        mix(std::bit_cast<std::uint32_t>(scaled.value));
        mix(scaled.overflow ? 1 : 0);
    }

private:
    void fold(ExtendedFloat x)
    {
        mix(x.significand);
        mix(x.signExponent);
    }
    void fold(double x) { mix(std::bit_cast<std::uint64_t>(x)); }
    void fold(float x) { mix(std::bit_cast<std::uint32_t>(x)); }
    template <typename T>
    void fold(const Faulted<T>& outcome)
    {
        fold(outcome.value);
        mix(outcome.faults);
    }

    // Each word stirred in by the splitmix64 finaliser: a changed bit
    // anywhere changes the digest, wherever the word stands.
    void mix(std::uint64_t word)
    {
        std::uint64_t z = digest_ ^ (word + 0x9E3779B97F4A7C15u + (digest_ << 6) + (digest_ >> 2));
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        digest_ = z ^ (z >> 31);
    }

    const ExtendedArithmetic& arithmetic_;
    std::uint64_t& digest_;
};

}  // namespace

std::string compareArithmetics(const ExtendedArithmetic& left, const ExtendedArithmetic& right,
                               const DifferentialCase& c)
{
    Comparison compare(left, right);
    ComparingRunner runner(compare, left, right);
    runOperations(runner, c);
    return compare.difference();
}

std::uint64_t digestOutcomes(const ExtendedArithmetic& arithmetic, const DifferentialCase& c, std::uint64_t digest)
{
    DigestingRunner runner(arithmetic, digest);
    runOperations(runner, c);
    return digest;
}

}  // namespace kelvaro
