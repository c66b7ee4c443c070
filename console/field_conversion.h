#pragma once
// Reading an answer line as the one field the input statement expects.
#include <string_view>

namespace kelvaro {

enum class FieldKind { text, single };

struct FieldResult {
    enum class Outcome { accepted, refused, runTimeError };
    Outcome outcome = Outcome::refused;
    float single = 0;       // the value of an accepted single field
    std::string_view text;  // an accepted text field: a view into the answer line
    int errorNumber = 0;    // overflowErrorNumber or typeMismatchErrorNumber
};

// Changes nothing outside itself and allocates nothing; its run-time errors
// come back as values. A refused answer is one that does not form exactly one
// field of the kind: the statement answers it with "Redo from start". The
// text of an accepted text field lives as long as the line.
FieldResult convertField(std::string_view line, FieldKind kind);

}  // namespace kelvaro
