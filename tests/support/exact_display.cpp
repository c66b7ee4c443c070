// Every quantity is a fraction of two GMP integers, kept without reducing:
// the value of the single, f = |v| / 10^k, f + b with b = 922 / 2^64, and the
// sixteen digits as floor((f + b) × 10^16). The digits are then handled as a
// decimal string, exactly as one would by hand.
#include "support/exact_display.h"

#include <gmp.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kelvaro::exact {
namespace {

class Integer {
public:
    Integer() { mpz_init(z_); }
    ~Integer() { mpz_clear(z_); }
    Integer(const Integer&) = delete;
    Integer& operator=(const Integer&) = delete;
    mpz_ptr get() { return z_; }
    mpz_srcptr get() const { return z_; }

private:
    mpz_t z_;
};

std::string toDecimal(mpz_srcptr z)
{
    std::string s(mpz_sizeinbase(z, 10) + 2, '\0');
    mpz_get_str(s.data(), 10, z);
    s.resize(s.find('\0'));
    return s;
}

// Reused per thread, so that the checks do not spend their time allocating.
class Workspace {
public:
    ExactDisplay display(float value)
    {
        ExactDisplay result;
        if (value == 0.0f) {
            result.numberText = " 0";
            result.sixteenDigits.assign(1, '0');
            return result;
        }
        const char sign = value < 0.0f ? '-' : ' ';
        setMagnitude(value);

        // The power of ten: the one k with 0.1 <= f + b < 1.
        int k = static_cast<int>(mpz_sizeinbase(numerator_.get(), 10)) -
                static_cast<int>(mpz_sizeinbase(denominator_.get(), 10));
        while (sumAtLeast(k, 1, 1)) ++k;
        while (!sumAtLeast(k, 1, 10)) --k;
        result.place = k;
        result.placeChoices = 1 + (placeFits(k - 1) ? 1 : 0) + (placeFits(k + 1) ? 1 : 0);

        // Sixteen digits, cut off.
        sumAt(k);
        mpz_mul(scaled_.get(), top_.get(), power(10, 16));
        mpz_fdiv_qr(digits_.get(), remainder_.get(), scaled_.get(), bottom_.get());
        mpz_sub(other_.get(), bottom_.get(), remainder_.get());
        const double near = std::min(mpz_get_d(remainder_.get()), mpz_get_d(other_.get()));
        result.cutMargin = near / mpz_get_d(bottom_.get());
        std::string s = toDecimal(digits_.get());
        if (s.size() != 16) throw std::logic_error("sixteen digits expected: " + s);
        result.sixteenDigits = s;
        dropTrailingZeros(s);

        // Seven digits, halves away from zero. The value is now 0.s × 10^k.
        if (s.size() > 7) {
            const char eighth = s[7];
            s.resize(7);
            if (eighth >= '5') {
                int i = 6;
                while (i >= 0 && s[static_cast<std::size_t>(i)] == '9') s[static_cast<std::size_t>(i--)] = '0';
                if (i < 0) {
                    s = std::string("1").append(s);  // 0.9999999 + 0.0000001 = 0.10000000 × 10^1
                    ++k;
                } else {
                    ++s[static_cast<std::size_t>(i)];
                }
            }
        }
        dropTrailingZeros(s);
        const int n = static_cast<int>(s.size());
        const int e = k - n;  // the place of the last digit
        result.numberText = std::string(1, sign).append(digitsText(s, n, e));
        return result;
    }

    std::string decimalValue(float value)
    {
        if (value == 0.0f) return std::signbit(value) ? "-0" : "0";
        setMagnitude(value);
        // The denominator is a power of two 2^j; |v| = numerator × 5^j / 10^j.
        const auto j = static_cast<unsigned long>(mpz_sizeinbase(denominator_.get(), 2) - 1);
        mpz_ui_pow_ui(scaled_.get(), 5, j);
        mpz_mul(scaled_.get(), scaled_.get(), numerator_.get());
        std::string s = toDecimal(scaled_.get());
        if (j > 0) {
            if (s.size() <= j) s = std::string(j + 1 - s.size(), '0').append(s);
            s = s.substr(0, s.size() - j).append(1, '.').append(s, s.size() - j);
        }
        return value < 0.0f ? std::string("-").append(s) : s;
    }

private:
    void setMagnitude(float value)
    {
        mpq_t q;
        mpq_init(q);
        mpq_set_d(q, std::fabs(static_cast<double>(value)));  // exact: every single is a double
        mpz_set(numerator_.get(), mpq_numref(q));
        mpz_set(denominator_.get(), mpq_denref(q));
        mpq_clear(q);
    }

    mpz_srcptr power(unsigned long base, unsigned long exponent)
    {
        mpz_ui_pow_ui(power_.get(), base, exponent);
        return power_.get();
    }

    // f + b = top / bottom for the power of ten k.
    void sumAt(int k)
    {
        if (k >= 0) {
            mpz_set(fNumerator_.get(), numerator_.get());
            mpz_mul(fDenominator_.get(), denominator_.get(), power(10, static_cast<unsigned long>(k)));
        } else {
            mpz_mul(fNumerator_.get(), numerator_.get(), power(10, static_cast<unsigned long>(-k)));
            mpz_set(fDenominator_.get(), denominator_.get());
        }
        // top / bottom = fNumerator / fDenominator + 922 / 2^64
        mpz_mul_2exp(top_.get(), fNumerator_.get(), 64);
        mpz_addmul_ui(top_.get(), fDenominator_.get(), 922);
        mpz_mul_2exp(bottom_.get(), fDenominator_.get(), 64);
    }

    // f + b >= p / q at the power of ten k.
    bool sumAtLeast(int k, unsigned long p, unsigned long q)
    {
        sumAt(k);
        mpz_mul_ui(scaled_.get(), top_.get(), q);
        mpz_mul_ui(other_.get(), bottom_.get(), p);
        return mpz_cmp(scaled_.get(), other_.get()) >= 0;
    }

    bool placeFits(int k) { return sumAtLeast(k, 1, 10) && !sumAtLeast(k, 1, 1); }

    static void dropTrailingZeros(std::string& s)
    {
        while (s.size() > 1 && s.back() == '0') s.pop_back();
    }

    // The digits text of the value s × 10^e, s holding n digits.
    static std::string digitsText(const std::string& s, int n, int e)
    {
        std::string text;
        if (std::abs(e) <= 7 && n + e <= 7) {
            if (e >= 0) {
                text.append(s).append(static_cast<std::size_t>(e), '0');
            } else if (n + e > 0) {
                const auto whole = static_cast<std::size_t>(n + e);
                text.append(s, 0, whole).append(1, '.').append(s, whole);
            } else {
                text.append(1, '.').append(static_cast<std::size_t>(-(n + e)), '0').append(s);
            }
            return text;
        }
        const int x = e + n - 1;
        text.append(s, 0, 1);
        if (n > 1) text.append(1, '.').append(s, 1);
        text.append(1, 'E').append(1, x < 0 ? '-' : '+');
        if (std::abs(x) < 10) text.append(1, '0');
        return text.append(std::to_string(std::abs(x)));
    }

    Integer numerator_, denominator_;
    Integer fNumerator_, fDenominator_, top_, bottom_;
    Integer scaled_, other_, digits_, remainder_, power_;
};

Workspace& workspace()
{
    thread_local Workspace w;
    return w;
}

}  // namespace

ExactDisplay exactDisplay(float value) { return workspace().display(value); }

std::string exactNumberText(float value) { return workspace().display(value).numberText; }

std::string exactDecimalValue(float value) { return workspace().decimalValue(value); }

}  // namespace kelvaro::exact
