#pragma once
// Tests run once in each extended arithmetic the processor offers: the
// program's own, and the x87 where there is one. Each test program still
// instantiates its suite itself:
//   INSTANTIATE_TEST_SUITE_P(Arithmetics, EachArithmetic, ::testing::ValuesIn(arithmetics()), arithmeticName);
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/extended_float.h"

namespace kelvaro {

inline std::vector<const ExtendedArithmetic*> arithmetics()
{
    std::vector<const ExtendedArithmetic*> all{&softwareExtendedArithmetic()};
    if (hardwareExtendedArithmetic() != nullptr) all.push_back(hardwareExtendedArithmetic());
    return all;
}

inline std::string arithmeticName(const testing::TestParamInfo<const ExtendedArithmetic*>& info)
{
    return info.param->name();
}

class EachArithmetic : public ::testing::TestWithParam<const ExtendedArithmetic*> {
protected:
    const ExtendedArithmetic& arithmetic() const { return *GetParam(); }
};

}  // namespace kelvaro
