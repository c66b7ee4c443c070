#pragma once
// Tests run once in each extended arithmetic the processor offers: the
// program's own, and the x87 where there is one. Each test program still
// instantiates its suite itself:
//   INSTANTIATE_TEST_SUITE_P(Arithmetics, EachArithmetic, ::testing::ValuesIn(arithmetics()), arithmeticName);
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arithmetic/extended_float.h"

namespace kelvaro {

// Where the processor has no x87 its place holds nullptr, so that its tests
// are reported as skipped rather than missing from the list.
inline std::vector<const ExtendedArithmetic*> arithmetics()
{
    return {&softwareExtendedArithmetic(), hardwareExtendedArithmetic()};
}

inline std::string arithmeticName(const testing::TestParamInfo<const ExtendedArithmetic*>& info)
{
    return info.param != nullptr ? info.param->name() : "x87";
}

class EachArithmetic : public ::testing::TestWithParam<const ExtendedArithmetic*> {
protected:
    void SetUp() override
    {
        if (GetParam() == nullptr) GTEST_SKIP() << "no x87 on this processor";
    }
    const ExtendedArithmetic& arithmetic() const { return *GetParam(); }
};

}  // namespace kelvaro
