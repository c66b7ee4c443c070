// The 128-bit integers against GMP's exact integers: every operator on all
// pairs of edge values (the carries and borrows between the 32- and 64-bit
// halves, the largest and smallest quotients) and on random values made of
// runs of ones and zeros, every shift amount, and the 128-by-64-bit
// division. The portable type is checked on every machine, the compiler's
// own beside it where it has one: both must give the same exact results.
#include "arithmetic/uint128.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "support/arithmetic_differential.h"

namespace kelvaro {
namespace {

// A GMP integer that cleans up after itself.
class Integer {
public:
    Integer() { mpz_init(z_); }
    Integer(const Integer& other) : Integer() { mpz_set(z_, other.z_); }
    Integer& operator=(const Integer&) = delete;
    ~Integer() { mpz_clear(z_); }
    mpz_ptr get() { return z_; }
    mpz_srcptr get() const { return z_; }

private:
    mpz_t z_;
};

Integer exact(std::uint64_t high, std::uint64_t low)
{
    const std::uint64_t words[2] = {low, high};
    Integer n;
    mpz_import(n.get(), 2, -1, sizeof words[0], 0, 0, words);
    return n;
}

template <typename T>
Integer exact(T n)
{
    return exact(high64(n), low64(n));
}

// Reduced modulo 2^128, as the fixed-width types wrap.
Integer wrapped(Integer n)
{
    mpz_fdiv_r_2exp(n.get(), n.get(), 128);
    return n;
}

std::string hex(const Integer& n)
{
    char* text = mpz_get_str(nullptr, 16, n.get());
    std::string s = text;
    void (*release)(void*, std::size_t);
    mp_get_memory_functions(nullptr, nullptr, &release);
    release(text, s.size() + 1);
    return s;
}

template <typename T>
std::string hex(T n)
{
    return hex(exact(n));
}

template <typename T>
T fromHalves(std::uint64_t high, std::uint64_t low)
{
    return (T{high} << 64) | T{low};
}

// The halves that make carries and borrows cross each 32-bit boundary, and
// the extremes of each width.
const std::vector<std::uint64_t> edgeHalves = {0,
                                               1,
                                               2,
                                               0x7FFFFFFFu,
                                               0x80000000u,
                                               0xFFFFFFFFu,
                                               0x100000000u,
                                               0x100000001u,
                                               0xFFFFFFFF00000000u,
                                               0x7FFFFFFFFFFFFFFFu,
                                               0x8000000000000000u,
                                               0x8000000000000001u,
                                               0xFFFFFFFFFFFFFFFEu,
                                               0xFFFFFFFFFFFFFFFFu,
                                               0x123456789ABCDEF0u};

template <typename T>
std::vector<T> edgeValues()
{
    std::vector<T> values;
    for (std::uint64_t high :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{0x80000000u}, std::uint64_t{0xFFFFFFFFu},
          std::uint64_t{0x8000000000000000u}, std::uint64_t{0xFFFFFFFFFFFFFFFFu}})
        for (std::uint64_t low : edgeHalves) values.push_back(fromHalves<T>(high, low));
    return values;
}

// Runs of ones and zeros of random lengths, cut to a random width: the
// patterns where a quotient digit's estimate is too large, where carries
// run far, and values of every size.
std::uint64_t runsOfBits(CaseRandom& random)
{
    std::uint64_t bits = 0;
    for (int filled = 0; filled < 64;) {
        const int run = 1 + static_cast<int>(random.below(random.oneIn(2) ? 4 : 40));
        bits = run >= 64 ? 0 : bits << run;
        if (random.oneIn(2)) bits |= run >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << run) - 1;
        filled += run;
    }
    return bits;
}

template <typename T>
T randomValue(CaseRandom& random)
{
    const std::uint64_t high = random.oneIn(3) ? runsOfBits(random) : random.next();
    const std::uint64_t low = random.oneIn(3) ? runsOfBits(random) : random.next();
    const T value = fromHalves<T>(high, low);
    const int width = static_cast<int>(random.below(129));
    return width == 128 ? value : value & ((T{1} << width) - 1);
}

template <typename T>
class Uint128Test : public ::testing::Test {};

#if defined(__SIZEOF_INT128__)
using Types = ::testing::Types<PortableUint128, NativeUint128>;
#else
using Types = ::testing::Types<PortableUint128>;
#endif
class TypeNames {
public:
    template <typename T>
    static std::string GetName(int)
    {
        return std::is_same_v<T, PortableUint128> ? "Portable" : "Native";
    }
};
TYPED_TEST_SUITE(Uint128Test, Types, TypeNames);

// Every operator of one pair against the exact integers; the first
// difference is described.
template <typename T>
std::string compare(T a, T b)
{
    const Integer x = exact(a), y = exact(b);
    std::string faults;
    const auto expect = [&](const char* op, T got, const Integer& want) {
        if (mpz_cmp(exact(got).get(), want.get()) != 0)
            faults += hex(a) + " " + op + " " + hex(b) + " = " + hex(got) + ", not " + hex(want) + "\n";
    };
    Integer r;
    mpz_add(r.get(), x.get(), y.get());
    expect("+", a + b, wrapped(r));
    mpz_sub(r.get(), x.get(), y.get());
    expect("-", a - b, wrapped(r));
    mpz_mul(r.get(), x.get(), y.get());
    expect("*", a * b, wrapped(r));
    mpz_and(r.get(), x.get(), y.get());
    expect("&", a & b, r);
    mpz_ior(r.get(), x.get(), y.get());
    expect("|", a | b, r);
    mpz_xor(r.get(), x.get(), y.get());
    expect("^", a ^ b, r);
    if (b != 0) {
        Integer q;
        mpz_tdiv_qr(q.get(), r.get(), x.get(), y.get());
        expect("/", a / b, q);
        expect("%", a % b, r);
    }
    const int order = mpz_cmp(x.get(), y.get());
    if ((a == b) != (order == 0) || (a != b) != (order != 0) || (a < b) != (order < 0) || (a > b) != (order > 0) ||
        (a <= b) != (order <= 0) || (a >= b) != (order >= 0))
        faults += hex(a) + " and " + hex(b) + " compared wrongly\n";
    return faults;
}

TYPED_TEST(Uint128Test, EveryOperatorIsExactOnEdgeAndRandomPairs)
{
    using T = TypeParam;
    const std::vector<T> edges = edgeValues<T>();
    for (T a : edges)
        for (T b : edges) ASSERT_EQ(compare(a, b), "");
    CaseRandom random(128);
    for (int i = 0; i < 100000; ++i) {
        const T a = randomValue<T>(random);
        // A divisor just below, at or just above the dividend's size too.
        const T b = i % 4 == 0 ? a >> static_cast<int>(random.below(70)) : randomValue<T>(random);
        ASSERT_EQ(compare(a, b + (i % 8 == 1 ? 1 : 0)), "");
    }
}

TYPED_TEST(Uint128Test, EveryShiftAmountIsExact)
{
    using T = TypeParam;
    std::vector<T> values = edgeValues<T>();
    CaseRandom random(64);
    for (int i = 0; i < 200; ++i) values.push_back(randomValue<T>(random));
    for (T value : values) {
        const Integer x = exact(value);
        for (int places = 0; places < 128; ++places) {
            Integer want;
            mpz_mul_2exp(want.get(), x.get(), static_cast<mp_bitcnt_t>(places));
            ASSERT_EQ(hex(value << places), hex(wrapped(want))) << hex(value) << " << " << places;
            mpz_tdiv_q_2exp(want.get(), x.get(), static_cast<mp_bitcnt_t>(places));
            ASSERT_EQ(hex(value >> places), hex(want)) << hex(value) << " >> " << places;
            T shifted = value;
            shifted <<= places;
            shifted >>= places;
            ASSERT_EQ(hex(shifted), hex(value & (~T{0} >> places)));
        }
    }
}

// The division the arithmetic uses: a quotient of 64 bits, for every size
// of divisor, the dividend's high half anything below it.
TYPED_TEST(Uint128Test, DivisionToSixtyFourBitsIsExact)
{
    using T = TypeParam;
    CaseRandom random(6464);
    std::vector<std::uint64_t> divisors = edgeHalves;
    divisors.erase(divisors.begin());  // not by zero
    for (int i = 0; i < 2000; ++i) divisors.push_back(std::max<std::uint64_t>(1, low64(randomValue<T>(random))));
    for (std::uint64_t divisor : divisors) {
        std::vector<T> numerators;
        for (std::uint64_t low : edgeHalves) {
            numerators.push_back(fromHalves<T>(0, low));
            numerators.push_back(fromHalves<T>(divisor - 1, low));
            numerators.push_back(fromHalves<T>(divisor / 2, low));
        }
        for (int i = 0; i < 40; ++i) numerators.push_back(fromHalves<T>(random.below(divisor), runsOfBits(random)));
        for (T numerator : numerators) {
            std::uint64_t remainder = 0;
            const std::uint64_t quotient = divideTo64(numerator, divisor, remainder);
            Integer q, r;
            mpz_tdiv_qr(q.get(), r.get(), exact(numerator).get(), exact(std::uint64_t{0}, divisor).get());
            ASSERT_EQ(hex(exact(std::uint64_t{0}, quotient)), hex(q)) << hex(numerator) << " / " << divisor;
            ASSERT_EQ(hex(exact(std::uint64_t{0}, remainder)), hex(r)) << hex(numerator) << " % " << divisor;
        }
    }
}

// Conversions as the built-in ones: a negative number wraps around, a
// narrower type takes the low bits, zero alone is false.
TYPED_TEST(Uint128Test, ConversionsWrapAndTruncateAsBuiltInOnes)
{
    using T = TypeParam;
    const T minusOne = -1;
    EXPECT_EQ(high64(minusOne), ~std::uint64_t{0});
    EXPECT_EQ(low64(minusOne), ~std::uint64_t{0});
    const T minusTwoToThe40 = std::int64_t{-1} << 40;
    EXPECT_EQ(hex(minusTwoToThe40), "ffffffffffffffffffffff0000000000");
    const T fromUnsigned = 0xFFFFFFFFu;
    EXPECT_EQ(high64(fromUnsigned), 0u);
    const T big = fromHalves<T>(0x0123456789ABCDEFu, 0xFEDCBA9876543210u);
    EXPECT_EQ(static_cast<std::uint64_t>(big), 0xFEDCBA9876543210u);
    EXPECT_EQ(static_cast<std::uint32_t>(big), 0x76543210u);
    EXPECT_EQ(static_cast<std::uint8_t>(big), 0x10u);
    EXPECT_TRUE(static_cast<bool>(fromHalves<T>(1, 0)));
    EXPECT_FALSE(static_cast<bool>(T{0}));
    T counter = ~std::uint64_t{0};
    EXPECT_EQ(hex(++counter), "10000000000000000");
    EXPECT_EQ(hex(counter--), "10000000000000000");
    EXPECT_EQ(hex(counter), "ffffffffffffffff");
    EXPECT_EQ(hex(-T{1}), hex(minusOne));
    EXPECT_EQ(hex(~T{0}), hex(minusOne));
}

// The display form builds its tables at compile time with it.
constexpr PortableUint128 largestSquare = PortableUint128{~std::uint64_t{0}} * ~std::uint64_t{0};
static_assert(high64(largestSquare) == 0xFFFFFFFFFFFFFFFEu && low64(largestSquare) == 1);
static_assert((PortableUint128{1} << 127) / 3 == PortableUint128::fromHalves(0x2AAAAAAAAAAAAAAAu, 0xAAAAAAAAAAAAAAAAu));
static_assert((PortableUint128{1} << 127) % 3 == 2);

}  // namespace
}  // namespace kelvaro
