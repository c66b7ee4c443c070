#include "support/exact_conversion.h"

#include <gmp.h>

#include <climits>
#include <cmath>

namespace kelvaro::exact {
namespace {

// A non-negative binary number m × 2^q, kept exact.
class Binary {
public:
    Binary() { mpz_init(m_); }
    ~Binary() { mpz_clear(m_); }
    Binary(const Binary&) = delete;
    Binary& operator=(const Binary&) = delete;

    mpz_t& mantissa() { return m_; }
    long& exponent() { return q_; }
    bool isZero() const { return mpz_sgn(m_) == 0; }
    // True when the value is at least 2^power.
    bool reaches(long power) const {
        return !isZero() && static_cast<long>(mpz_sizeinbase(m_, 2)) - 1 + q_ >= power;
    }

private:
    mpz_t m_;
    long q_ = 0;
};

// No lower limit on the quantum: the value keeps every significant bit.
constexpr long unbounded = LONG_MIN / 4;

// Rounds num / den (both positive, or num zero) to `bits` significant bits,
// with quanta no finer than 2^minQuantum, ties to even.
void roundRational(const mpz_t num, const mpz_t den, int bits, long minQuantum, Binary& out) {
    if (mpz_sgn(num) == 0) {
        mpz_set_ui(out.mantissa(), 0);
        out.exponent() = 0;
        return;
    }
    // e = floor(log2(num / den))
    long e = static_cast<long>(mpz_sizeinbase(num, 2)) - static_cast<long>(mpz_sizeinbase(den, 2));
    mpz_t a, b, r;
    mpz_inits(a, b, r, nullptr);
    // num >= den × 2^e ?
    if (e >= 0) {
        mpz_mul_2exp(b, den, static_cast<mp_bitcnt_t>(e));
        if (mpz_cmp(num, b) < 0) --e;
    } else {
        mpz_mul_2exp(a, num, static_cast<mp_bitcnt_t>(-e));
        if (mpz_cmp(a, den) < 0) --e;
    }
    long q = e - bits + 1;
    if (q < minQuantum) q = minQuantum;
    // a / b = num / den / 2^q
    if (q <= 0) {
        mpz_mul_2exp(a, num, static_cast<mp_bitcnt_t>(-q));
        mpz_set(b, den);
    } else {
        mpz_set(a, num);
        mpz_mul_2exp(b, den, static_cast<mp_bitcnt_t>(q));
    }
    mpz_fdiv_qr(out.mantissa(), r, a, b);
    mpz_mul_2exp(r, r, 1);
    int half = mpz_cmp(r, b);
    if (half > 0 || (half == 0 && mpz_odd_p(out.mantissa()))) mpz_add_ui(out.mantissa(), out.mantissa(), 1);
    out.exponent() = q;
    mpz_clears(a, b, r, nullptr);
}

// Rounds a binary number again, to fewer bits.
void roundBinary(Binary& in, int bits, long minQuantum, Binary& out) {
    mpz_t num, den;
    mpz_inits(num, den, nullptr);
    mpz_set_ui(den, 1);
    if (in.exponent() >= 0)
        mpz_mul_2exp(num, in.mantissa(), static_cast<mp_bitcnt_t>(in.exponent()));
    else {
        mpz_set(num, in.mantissa());
        mpz_mul_2exp(den, den, static_cast<mp_bitcnt_t>(-in.exponent()));
    }
    roundRational(num, den, bits, minQuantum, out);
    mpz_clears(num, den, nullptr);
}

constexpr long extendedLimit = 16384;   // 2^16384 overflows the 64-bit format
constexpr long doubleLimit = 1024;
constexpr long singleLimit = 128;
constexpr long doubleQuantum = -1074;   // the smallest subnormal double
constexpr long singleQuantum = -149;    // the smallest subnormal single
// 10^4933 is beyond the 64-bit format: P overflows there, so a positive power
// overflows and a negative one divides by it down to zero.
constexpr long powerBeyondExtended = 4933;

}  // namespace

DecimalSingle decimalToSingle(std::uint64_t digits, std::int32_t power) {
    DecimalSingle result;
    long n = power < 0 ? -static_cast<long>(power) : power;
    if (digits == 0) return result;
    if (n >= powerBeyondExtended) {
        result.overflow = power > 0;
        return result;
    }
    mpz_t num, den, ten;
    mpz_inits(num, den, ten, nullptr);
    mpz_ui_pow_ui(ten, 10, static_cast<unsigned long>(n));
    mpz_set_ui(den, 1);
    Binary p, x, d, s;
    roundRational(ten, den, 64, unbounded, p);
    // p as a rational a / b
    mpz_t pa, pb;
    mpz_inits(pa, pb, nullptr);
    mpz_set_ui(pb, 1);
    if (p.exponent() >= 0)
        mpz_mul_2exp(pa, p.mantissa(), static_cast<mp_bitcnt_t>(p.exponent()));
    else {
        mpz_set(pa, p.mantissa());
        mpz_mul_2exp(pb, pb, static_cast<mp_bitcnt_t>(-p.exponent()));
    }
    mpz_set_ui(num, 0);
    mpz_import(num, 1, -1, sizeof digits, 0, 0, &digits);
    if (power >= 0) {
        mpz_mul(num, num, pa);
        mpz_set(den, pb);
    } else {
        mpz_mul(num, num, pb);
        mpz_set(den, pa);
    }
    roundRational(num, den, 64, unbounded, x);
    if (x.reaches(extendedLimit)) result.overflow = true;
    if (!result.overflow) {
        roundBinary(x, 53, doubleQuantum, d);
        if (d.reaches(doubleLimit)) result.overflow = true;
    }
    if (!result.overflow) {
        roundBinary(d, 24, singleQuantum, s);
        if (s.reaches(singleLimit)) result.overflow = true;
        else if (!s.isZero())
            result.value = static_cast<float>(
                std::ldexp(static_cast<double>(mpz_get_ui(s.mantissa())), static_cast<int>(s.exponent())));
    }
    mpz_clears(num, den, ten, pa, pb, nullptr);
    return result;
}

}  // namespace kelvaro::exact
