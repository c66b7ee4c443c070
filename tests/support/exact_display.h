#pragma once
// The display form of singles by exact rational arithmetic, step by step as
// the rules read: slow, independent of the production code, for checks only.
#include <string>

namespace kelvaro::exact {

struct ExactDisplay {
    std::string numberText;     // sign position and digits text
    int place = 0;              // the power of ten k of f = |v| / 10^k
    std::string sixteenDigits;  // floor((f + b) × 10^16) before any zeros are dropped; "0" for zero
    // How many powers of ten k give 0.1 <= |v| / 10^k + b < 1. The rule needs
    // exactly one; zero counts as one.
    int placeChoices = 1;
    // How far (|v| / 10^k + b) × 10^16 lies from the nearest whole number:
    // the closer, the harder the cut after the sixteenth digit.
    double cutMargin = 0.5;
};

// The number text of a finite single, with the facts about how it was made.
ExactDisplay exactDisplay(float value);

// Just the number text.
std::string exactNumberText(float value);

// The exact value of a finite single in plain decimal ("-0.5", "16777216").
std::string exactDecimalValue(float value);

}  // namespace kelvaro::exact
