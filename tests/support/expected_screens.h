#pragma once
// What the dialogue's screens hold, line by line as a terminal row reads
// back (blanks at a line's end dropped), for the tests that check them.
#include <string>
#include <vector>

namespace kelvaro::test {

// Title screen lines 1 to 17: down to the first question, before its prompt.
const std::vector<std::string>& titleScreenLines();

// Title screen lines 18 to 24 once the fourth answer is typed: each answer
// after its "? ", and the next question below it.
std::vector<std::string> titleAnswerLines(const std::string& name, const std::string& presentValue,
                                          const std::string& high, const std::string& low);

// The two figure lines, for a number as the report prints it (" 20").
std::string figure1Line(const std::string& number);
std::string figure2Line(const std::string& number);

// Report screen lines 4 to 25: the name line down to the repeat question.
std::vector<std::string> reportScreenLines(const std::string& nameLine, const std::string& figure1,
                                           const std::string& figure2);

// The same for ACME at 80 with a HIGH of 100 and a LOW of 20.
std::vector<std::string> acmeReportLines();

// Screen lines 1 to 7 when the first figure divides by a HIGH of zero: the
// report screen's three blank lines, the error report below an empty line,
// an empty line and the key pause.
const std::vector<std::string>& divisionByZeroReportLines();

}  // namespace kelvaro::test
