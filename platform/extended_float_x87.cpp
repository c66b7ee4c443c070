// The x87 as the arithmetic of the double-extended format: long double is
// that format on x86 and x86-64. The exceptions stay masked, so that the x87
// delivers its default results, and are read from the status word after each
// operation instead of trapping. Every operand and result passes through a
// volatile object, which keeps the compiler from folding an operation,
// moving it across the flag tests or keeping a value in another precision.
#include "platform/extended_float.h"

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

std::uint16_t readControlWord() {
    std::uint16_t word = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
}

void loadControlWord(std::uint16_t word) { __asm__ __volatile__("fldcw %0" : : "m"(word)); }

long double toNative(ExtendedFloat x) {
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &x.significand, sizeof x.significand);
    std::memcpy(bytes + sizeof x.significand, &x.signExponent, sizeof x.signExponent);
    long double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

ExtendedFloat fromNative(const volatile long double& value) {
    const long double copy = value;
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &copy, sizeof bytes);
    ExtendedFloat x;
    std::memcpy(&x.significand, bytes, sizeof x.significand);
    std::memcpy(&x.signExponent, bytes + sizeof x.significand, sizeof x.signExponent);
    return x;
}

constexpr int trappedFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Clears the flags of the trapped exceptions before an operation. Clearing
// loads the whole floating-point environment, which costs far more than the
// operation itself; testing first makes it rare, since a raised flag is
// normally followed by the end of the program.
void clearFlags() {
    if (std::fetestexcept(trappedFlags) != 0) std::feclearexcept(trappedFlags);
}

unsigned raisedFaults() {
    const int raised = std::fetestexcept(trappedFlags);
    unsigned faults = 0;
    if ((raised & FE_INVALID) != 0) faults |= extended_fault::invalidOperation;
    if ((raised & FE_DIVBYZERO) != 0) faults |= extended_fault::divisionByZero;
    if ((raised & FE_OVERFLOW) != 0) faults |= extended_fault::overflow;
    return faults;
}

class X87Arithmetic final : public ExtendedArithmetic {
public:
    X87Arithmetic() { reset(); }

    const char* name() const override { return "x87"; }

    void reset() const override {
        if (readControlWord() != controlWord) loadControlWord(controlWord);
        std::feclearexcept(FE_ALL_EXCEPT);
    }

    ExtendedFloat widen(float x) const override {
        const volatile float operand = x;
        const volatile long double result = operand;
        return fromNative(result);
    }

    ExtendedFloat widen(double x) const override {
        const volatile double operand = x;
        const volatile long double result = operand;
        return fromNative(result);
    }

    Faulted<ExtendedFloat> multiply(ExtendedFloat a, ExtendedFloat b) const override {
        const volatile long double x = toNative(a), y = toNative(b);
        clearFlags();
        const volatile long double result = x * y;
        return {fromNative(result), raisedFaults()};
    }

    Faulted<ExtendedFloat> divide(ExtendedFloat a, ExtendedFloat b) const override {
        const volatile long double x = toNative(a), y = toNative(b);
        clearFlags();
        const volatile long double result = x / y;
        return {fromNative(result), raisedFaults()};
    }

    Faulted<ExtendedFloat> subtract(ExtendedFloat a, ExtendedFloat b) const override {
        const volatile long double x = toNative(a), y = toNative(b);
        clearFlags();
        const volatile long double result = x - y;
        return {fromNative(result), raisedFaults()};
    }

    Faulted<double> toDouble(ExtendedFloat a) const override {
        const volatile long double x = toNative(a);
        clearFlags();
        const volatile double result = static_cast<double>(x);
        return {result, raisedFaults()};
    }

    Faulted<float> toSingle(ExtendedFloat a) const override {
        const volatile long double x = toNative(a);
        clearFlags();
        const volatile float result = static_cast<float>(x);
        return {result, raisedFaults()};
    }
};

}  // namespace

const ExtendedArithmetic* hardwareExtendedArithmetic() {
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
