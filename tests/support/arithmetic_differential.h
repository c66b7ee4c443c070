#pragma once
// The comparison of two extended arithmetics: random cases drawn to stress
// the rounding (random bit patterns, near-ties, near-equal pairs, subnormals,
// the limits of each format) and every operation of the program run on them
// in both. Case i of a seed is always the same case, so that a long run can
// be split among threads and any difference reproduced from its index.
#include <cstdint>
#include <string>

#include "arithmetic/extended_float.h"

namespace kelvaro {

class CaseRandom {
public:
    explicit CaseRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    std::uint64_t below(std::uint64_t n) { return next() % n; }
    std::int64_t between(std::int64_t low, std::int64_t high);  // inclusive
    bool oneIn(std::uint64_t n) { return below(n) == 0; }

private:
    std::uint64_t state_;
};

struct DifferentialCase {
    float x = 0;  // the two singles of a figure
    float y = 0;
    ExtendedFloat a;  // two extended operands
    ExtendedFloat b;
    ExtendedFloat narrowing;   // a value near a tie or a limit of the double or the single
    std::uint64_t digits = 0;  // a typed number: digits times ten to the power
    std::int32_t power = 0;
};

float drawSingle(CaseRandom& random);
ExtendedFloat drawExtended(CaseRandom& random);
DifferentialCase differentialCase(std::uint64_t seed, std::uint64_t index);

// Runs every operation of the case in both arithmetics and describes the
// first result or fault that differs; empty when all agree bit for bit.
std::string compareArithmetics(const ExtendedArithmetic& left, const ExtendedArithmetic& right,
                               const DifferentialCase& c);

// Folds every outcome of the same operations in one arithmetic (the bits of
// each result, its faults, each figure's error number and place) into a
// running digest and returns it: equal digests over a run of cases on two
// machines mean equal outcomes, without carrying the outcomes between them.
std::uint64_t digestOutcomes(const ExtendedArithmetic& arithmetic, const DifferentialCase& c, std::uint64_t digest);

std::string describe(ExtendedFloat x);
std::string describe(const DifferentialCase& c);

}  // namespace kelvaro
