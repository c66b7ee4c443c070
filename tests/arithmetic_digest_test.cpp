// The digest that stands for the arithmetic's outcomes across machines must
// change whenever a single outcome does: one bit of one operation's result,
// or one fault it reports.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "arithmetic/extended_float.h"
#include "support/arithmetic_differential.h"

namespace kelvaro {
namespace {

// Checks that the digest over a run of cases reacts to a change in the outcomes of a single
// operation. A wrapper around the software arithmetic alters one chosen operation on every call
// and passes the others through. A helper folds a fixed series of cases into one number, and the
// first test compares each wrapper's number with the one from the unaltered arithmetic. The second
// test swaps two cases to show that their order counts.
enum class Operation { multiply, divide, subtract, toDouble, toSingle, widenSingle };
enum class Change { lowestBit, fault };

// The software arithmetic with one operation's outcomes changed on every call.
class ChangedArithmetic final : public ExtendedArithmetic {
public:
    ChangedArithmetic(Operation operation, Change change) : operation_(operation), change_(change) {}
    const char* name() const override { return "changed"; }
    void reset() const override { base().reset(); }

    // This overload returns a bare value with no faults beside it, so the kind of change is not
    // consulted: choosing widenSingle flips the bit either way.
    ExtendedFloat widen(float x) const override
    {
        ExtendedFloat r = base().widen(x);
        if (operation_ == Operation::widenSingle) r.significand ^= 1;
        return r;
    }
    // No Operation stands for this overload, so it gives the same result in every variant.
    ExtendedFloat widen(double x) const override { return base().widen(x); }
    Faulted<ExtendedFloat> multiply(ExtendedFloat a, ExtendedFloat b) const override
    {
        return changed(Operation::multiply, base().multiply(a, b));
    }
    Faulted<ExtendedFloat> divide(ExtendedFloat a, ExtendedFloat b) const override
    {
        return changed(Operation::divide, base().divide(a, b));
    }
    Faulted<ExtendedFloat> subtract(ExtendedFloat a, ExtendedFloat b) const override
    {
        return changed(Operation::subtract, base().subtract(a, b));
    }
    Faulted<double> toDouble(ExtendedFloat x) const override
    {
        Faulted<double> r = base().toDouble(x);
        if (operation_ == Operation::toDouble) {
            // The fault is toggled, not set, so the outcome differs even where the conversion did
            // overflow. The other branch flips the last bit of the encoding: 1.0,
            // 0x3FF0000000000000, becomes 0x3FF0000000000001. Adding a small amount instead could
            // be lost in rounding.
            if (change_ == Change::fault)
                r.faults ^= extended_fault::overflow;
            else
                r.value = std::bit_cast<double>(std::bit_cast<std::uint64_t>(r.value) ^ 1);
        }
        return r;
    }
    Faulted<float> toSingle(ExtendedFloat x) const override
    {
        Faulted<float> r = base().toSingle(x);
        if (operation_ == Operation::toSingle) {
            if (change_ == Change::fault)
                r.faults ^= extended_fault::overflow;
            else
                r.value = std::bit_cast<float>(std::bit_cast<std::uint32_t>(r.value) ^ 1);
        }
        return r;
    }

private:
    // The reference digest comes from this same arithmetic, so a variant can differ from it only
    // through the chosen change.
    static const ExtendedArithmetic& base() { return softwareExtendedArithmetic(); }
    Faulted<ExtendedFloat> changed(Operation operation, Faulted<ExtendedFloat> r) const
    {
        // The three callers each pass their own operation, and only the one chosen at construction
        // gets past this line.
        if (operation != operation_) return r;
        if (change_ == Change::fault)
            r.faults ^= extended_fault::divisionByZero;
        else
            r.value.significand ^= 1;
        return r;
    }

    Operation operation_;
    Change change_;
};

std::uint64_t digestOf(const ExtendedArithmetic& arithmetic, std::uint64_t cases)
{
    // Each case's digest is the starting value for the next, so the result depends on the whole
    // series. With no cases it stays 0.
    std::uint64_t digest = 0;
    for (std::uint64_t i = 0; i < cases; ++i) digest = digestOutcomes(arithmetic, differentialCase(7, i), digest);
    return digest;
}

TEST(ArithmeticDigest, ChangesWithAnyOneOutcome)
{
    constexpr std::uint64_t cases = 200;
    const std::uint64_t reference = digestOf(softwareExtendedArithmetic(), cases);
    EXPECT_EQ(reference, digestOf(softwareExtendedArithmetic(), cases)) << "the same outcomes, the same digest";
    // The shorter run covers cases 0 to 198 and so lacks only the last one.
    EXPECT_NE(reference, digestOf(softwareExtendedArithmetic(), cases - 1)) << "one case fewer";
    const struct {
        Operation operation;
        Change change;
        const char* what;
    } changes[] = {
        {Operation::multiply, Change::lowestBit, "product bit"},
        {Operation::multiply, Change::fault, "product fault"},
        {Operation::divide, Change::lowestBit, "quotient bit"},
        {Operation::divide, Change::fault, "quotient fault"},
        {Operation::subtract, Change::lowestBit, "difference bit"},
        {Operation::subtract, Change::fault, "difference fault"},
        {Operation::toDouble, Change::lowestBit, "double bit"},
        {Operation::toDouble, Change::fault, "double fault"},
        {Operation::toSingle, Change::lowestBit, "single bit"},
        {Operation::toSingle, Change::fault, "single fault"},
        {Operation::widenSingle, Change::lowestBit, "widened single"},
    };
    // widenSingle has one row because it reports no faults; the other five operations have two
    // each.
    for (const auto& c : changes) {
        const ChangedArithmetic changed(c.operation, c.change);
        EXPECT_NE(reference, digestOf(changed, cases)) << c.what;
    }
}

TEST(ArithmeticDigest, DependsOnTheOrderOfTheCases)
{
    const ExtendedArithmetic& software = softwareExtendedArithmetic();
    // The inner call runs first, so this folds in case 0 and then case 1. Both directions start
    // from 0 with the same two cases, which leaves the order as the only difference.
    const std::uint64_t forward =
        digestOutcomes(software, differentialCase(7, 1), digestOutcomes(software, differentialCase(7, 0), 0));
    const std::uint64_t backward =
        digestOutcomes(software, differentialCase(7, 0), digestOutcomes(software, differentialCase(7, 1), 0));
    EXPECT_NE(forward, backward);
}

}  // namespace
}  // namespace kelvaro
