// The x87 as the arithmetic of the double-extended format: long double is
// that format on x86 and x86-64. The exceptions stay masked, so that the x87
// delivers its default results, and are read from the status word after each
// operation instead of trapping. Every operand and result passes through a
// volatile object, which keeps the compiler from folding an operation,
// moving it across the flag tests or keeping a value in another precision.
#include "arithmetic/extended_float.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cfenv>
#include <cfloat>
#include <cstring>

static_assert(LDBL_MANT_DIG == 64, "long double is the x87 double-extended format");

namespace kelvaro {
namespace {

// All exceptions masked; precision control 64 bits (bits 8-9 = 11); rounding
// to nearest (bits 10-11 = 00). This is the DOS program's 0x1332 with the
// three trapped exceptions reported by the flag tests instead.
constexpr std::uint16_t controlWord = 0x037F;

std::uint16_t readControlWord()
{
    std::uint16_t word = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
}

void loadControlWord(std::uint16_t word) { __asm__ __volatile__("fldcw %0" : : "m"(word)); }

long double toNative(ExtendedFloat x)
{
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &x.significand, sizeof x.significand);
    std::memcpy(bytes + sizeof x.significand, &x.signExponent, sizeof x.signExponent);
    long double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

ExtendedFloat fromNative(const volatile long double& value)
{
    const long double copy = value;
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &copy, sizeof bytes);
    ExtendedFloat x;
    std::memcpy(&x.significand, bytes, sizeof x.significand);
    std::memcpy(&x.signExponent, bytes + sizeof x.significand, sizeof x.signExponent);
    return x;
}

// The x87 status word's flags of the three trapped exceptions.
constexpr std::uint16_t invalidFlag = 0x01, divisionByZeroFlag = 0x04, overflowFlag = 0x08;
constexpr std::uint16_t trappedFlags = invalidFlag | divisionByZeroFlag | overflowFlag;

// The status word and the clearing of its flags straight from the x87: the
// operations here are x87 ones alone, so the SSE unit's flags, which the
// library's fetestexcept and feclearexcept read and load as well, play no
// part. The memory clobber keeps them in their place among the volatile
// operands.
std::uint16_t statusWord()
{
    std::uint16_t word;
    __asm__ __volatile__("fnstsw %0" : "=am"(word) : : "memory");
    return word;
}

// Before an operation; a raised flag is normally followed by the end of the
// program, so the clearing itself is rare.
void clearFlags()
{
    if ((statusWord() & trappedFlags) != 0) __asm__ __volatile__("fnclex" : : : "memory");
}

unsigned raisedFaults()
{
    const std::uint16_t raised = statusWord();
    unsigned faults = 0;
    if ((raised & invalidFlag) != 0) faults |= extended_fault::invalidOperation;
    if ((raised & divisionByZeroFlag) != 0) faults |= extended_fault::divisionByZero;
    if ((raised & overflowFlag) != 0) faults |= extended_fault::overflow;
    return faults;
}

class X87Arithmetic final : public ExtendedArithmetic {
public:
    X87Arithmetic() { reset(); }

    const char* name() const override { return "x87"; }

    void reset() const override
    {
        if (readControlWord() != controlWord) loadControlWord(controlWord);
        std::feclearexcept(FE_ALL_EXCEPT);
    }

    ExtendedFloat widen(float x) const override
    {
        const volatile float operand = x;
        const volatile long double result = operand;
        return fromNative(result);
    }

    ExtendedFloat widen(double x) const override
    {
        const volatile double operand = x;
        const volatile long double result = operand;
        return fromNative(result);
    }

    Faulted<ExtendedFloat> multiply(ExtendedFloat a, ExtendedFloat b) const override
    {
        const volatile long double x = toNative(a), y = toNative(b);
        clearFlags();
        const volatile long double result = x * y;
        return {fromNative(result), raisedFaults()};
    }

    Faulted<ExtendedFloat> divide(ExtendedFloat a, ExtendedFloat b) const override
    {
        const volatile long double x = toNative(a), y = toNative(b);
        clearFlags();
        const volatile long double result = x / y;
        return {fromNative(result), raisedFaults()};
    }

    Faulted<ExtendedFloat> subtract(ExtendedFloat a, ExtendedFloat b) const override
    {
        const volatile long double x = toNative(a), y = toNative(b);
        clearFlags();
        const volatile long double result = x - y;
        return {fromNative(result), raisedFaults()};
    }

    Faulted<double> toDouble(ExtendedFloat a) const override
    {
        const volatile long double x = toNative(a);
        clearFlags();
        const volatile double result = static_cast<double>(x);
        return {result, raisedFaults()};
    }

    Faulted<float> toSingle(ExtendedFloat a) const override
    {
        const volatile long double x = toNative(a);
        clearFlags();
        const volatile float result = static_cast<float>(x);
        return {result, raisedFaults()};
    }

    // The five steps in the x87's own registers and memory, without the
    // round trips through ExtendedFloat: the same instructions on the same
    // operands. The flags are sticky, so one look after the division holds
    // the product's and the quotient's faults, and one after the store the
    // difference's and the store's.
    FigureEvaluation figure(float x, float y) const override
    {
        const volatile float dividend = x, divisor = y;
        const volatile long double hundred = 100.0L;
        FigureEvaluation figure;
        clearFlags();
        const volatile long double product = dividend * hundred;
        const volatile long double quotient = product / static_cast<long double>(divisor);
        figure.divisionFaults = raisedFaults();
        if (figure.divisionFaults != 0) return figure;
        const volatile long double difference = hundred - quotient;
        const volatile float stored = static_cast<float>(difference);
        figure.storeFaults = raisedFaults();
        if (figure.storeFaults == 0) figure.value = stored;
        return figure;
    }
};

}  // namespace

const ExtendedArithmetic* hardwareExtendedArithmetic()
{
    static const X87Arithmetic arithmetic;
    return &arithmetic;
}

std::uint16_t x87ControlWord() { return readControlWord(); }

}  // namespace kelvaro

#else

namespace kelvaro {

const ExtendedArithmetic* hardwareExtendedArithmetic() { return nullptr; }

std::uint16_t x87ControlWord() { return 0; }

}  // namespace kelvaro

#endif
