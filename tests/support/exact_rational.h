#pragma once
// Exact rationals (GMP) as the reference for the extended arithmetic: the
// exact value of an operand, the exact result of an operation, and the
// correct rounding of a rational to the extended, double and single formats.
#include <gmp.h>

#include <cstdint>

#include "arithmetic/extended_float.h"

namespace kelvaro {

class Rational {
public:
    Rational() { mpq_init(q_); }
    Rational(const Rational& other) : Rational() { mpq_set(q_, other.q_); }
    Rational& operator=(const Rational& other)
    {
        mpq_set(q_, other.q_);
        return *this;
    }
    ~Rational() { mpq_clear(q_); }

    mpq_ptr get() { return q_; }
    mpq_srcptr get() const { return q_; }
    int sign() const { return mpq_sgn(q_); }

    friend Rational operator*(const Rational& a, const Rational& b);
    friend Rational operator/(const Rational& a, const Rational& b);  // b not zero
    friend Rational operator-(const Rational& a, const Rational& b);
    friend bool operator==(const Rational& a, const Rational& b) { return mpq_equal(a.q_, b.q_) != 0; }

private:
    mpq_t q_;
};

Rational exactValue(ExtendedFloat x);  // x finite
Rational exactValue(float x);
Rational exactValue(double x);
Rational exactInteger(std::uint64_t n);
Rational exactPowerOfTen(std::uint32_t n);

template <typename T>
struct ReferenceRounding {
    T value{};
    bool overflow = false;
};

// Correct rounding to nearest with ties to even, subnormals included; an
// overflow gives the signed infinity. A zero is given the sign negativeZero.
ReferenceRounding<ExtendedFloat> roundToExtended(const Rational& q, bool negativeZero = false);
ReferenceRounding<double> roundToDouble(const Rational& q, bool negativeZero = false);
ReferenceRounding<float> roundToSingle(const Rational& q, bool negativeZero = false);

}  // namespace kelvaro
