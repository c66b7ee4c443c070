#pragma once
// The double-extended format of the figures: a 64-bit significand with an
// explicit integer bit and a 15-bit exponent, as the x87 keeps it in its
// registers. Two arithmetics compute in it: the x87 itself, where there is
// one, and the program's own integer arithmetic, which gives the same bits on
// any processor. Both round to nearest with ties to even, deliver subnormal
// results and underflow to zero silently, and report the three exceptions
// that the program traps: invalid operation, division by zero and overflow.
// Denormal operands, underflow and inexact results are never reported.
#include <cstdint>

namespace kelvaro {

struct ExtendedFloat {
    std::uint64_t significand = 0;   // bit 63 is the explicit integer bit
    std::uint16_t signExponent = 0;  // bit 15 the sign, bits 14..0 the biased exponent

    static constexpr int exponentBias = 16383;
    static constexpr std::uint16_t maxBiasedExponent = 0x7FFF;

    bool negative() const { return (signExponent & 0x8000u) != 0; }
    int biasedExponent() const { return signExponent & 0x7FFF; }
    bool isZero() const { return biasedExponent() == 0 && significand == 0; }
    friend bool operator==(const ExtendedFloat&, const ExtendedFloat&) = default;
};

// The trapped exceptions, as a set of bits.
namespace extended_fault {
constexpr unsigned invalidOperation = 1u;
constexpr unsigned divisionByZero = 2u;
constexpr unsigned overflow = 4u;
}  // namespace extended_fault

// The result of one operation and the trapped exceptions it raised. Where an
// exception is reported the value is the IEEE 754 default (an infinity or the
// x87's indefinite NaN); the program never uses it, since the fault ends it.
template <typename T>
struct Faulted {
    T value{};
    unsigned faults = 0;
};

// A figure, 100 - (x * 100) / y, and the trapped exceptions raised at its two
// places: the division (the product before it cannot fault) and the store
// into a single (nor can the difference before it).
struct FigureEvaluation {
    float value = 0;              // the stored single, when neither place faulted
    unsigned divisionFaults = 0;  // the evaluation stops here when these are raised
    unsigned storeFaults = 0;
};

// One arithmetic of the double-extended format. The operands are finite
// values (normal, subnormal or zero), which is all the program ever hands
// over: every chain of operations stops at its first fault.
class ExtendedArithmetic {
public:
    virtual ~ExtendedArithmetic() = default;
    virtual const char* name() const = 0;
    // The start-up state: no exception flags left, the environment loaded.
    virtual void reset() const = 0;

    // Exact.
    virtual ExtendedFloat widen(float x) const = 0;
    virtual ExtendedFloat widen(double x) const = 0;
    // Rounded to 64 bits.
    virtual Faulted<ExtendedFloat> multiply(ExtendedFloat a, ExtendedFloat b) const = 0;
    virtual Faulted<ExtendedFloat> divide(ExtendedFloat a, ExtendedFloat b) const = 0;
    virtual Faulted<ExtendedFloat> subtract(ExtendedFloat a, ExtendedFloat b) const = 0;
    // Rounded to 53 and to 24 bits; overflow when the rounded magnitude
    // would reach 2^1024 or 2^128.
    virtual Faulted<double> toDouble(ExtendedFloat x) const = 0;
    virtual Faulted<float> toSingle(ExtendedFloat x) const = 0;

    // A figure by the five steps: widen, multiply by 100, divide by the
    // widened y, subtract from 100, store into a single; the operations above
    // give its bits and faults. An arithmetic may evaluate it in one go
    // instead, to the same bits and faults, since a figure is what the
    // program computes.
    virtual FigureEvaluation figure(float x, float y) const;
};

// The figure's steps in any arithmetic; with the concrete type the calls are
// direct.
template <typename Arithmetic>
FigureEvaluation figureBySteps(const Arithmetic& arithmetic, float x, float y);

// The program's own arithmetic; present on every processor.
const ExtendedArithmetic& softwareExtendedArithmetic();
// The x87, or nullptr where the processor has none.
const ExtendedArithmetic* hardwareExtendedArithmetic();

// The x87 control word in force, or 0 where the processor has no x87.
std::uint16_t x87ControlWord();

// An unsigned integer in the extended format; exact, since it has at most 64 bits.
ExtendedFloat extendedFromInteger(std::uint64_t n);
// 100, the figures' constant: exact, the bits of the single 100 widened.
constexpr ExtendedFloat extendedHundred{std::uint64_t{100} << 57, ExtendedFloat::exponentBias + 6};

template <typename Arithmetic>
FigureEvaluation figureBySteps(const Arithmetic& arithmetic, float x, float y)
{
    FigureEvaluation figure;
    const auto product = arithmetic.multiply(arithmetic.widen(x), extendedHundred);
    const auto quotient = arithmetic.divide(product.value, arithmetic.widen(y));
    figure.divisionFaults = product.faults | quotient.faults;
    if (figure.divisionFaults != 0) return figure;
    const auto difference = arithmetic.subtract(extendedHundred, quotient.value);
    const auto stored = arithmetic.toSingle(difference.value);
    figure.storeFaults = difference.faults | stored.faults;
    if (figure.storeFaults == 0) figure.value = stored.value;
    return figure;
}

// The largest power for which 10^n is finite in the extended format.
constexpr std::uint32_t maxExtendedPowerOfTen = 4932;
// 10^n correctly rounded to 64 significant bits, ties to even; n is at most
// maxExtendedPowerOfTen.
ExtendedFloat extendedPowerOfTen(std::uint32_t n);

}  // namespace kelvaro
