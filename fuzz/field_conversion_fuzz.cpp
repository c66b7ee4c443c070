// Arbitrary answer lines, read as both kinds of field. The input statement
// relies on these: an accepted text lies within the answer line, an accepted
// single is finite, and an error number comes exactly with a run-time error,
// and then only 6 or 13.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/field_conversion.h"

namespace {

// The answer line holds at most 255 characters.
constexpr std::size_t answerLineLimit = 255;

void check(bool condition) {
    if (!condition) std::abort();
}

void checkResult(const kelvaro::FieldResult& r, std::string_view line, kelvaro::FieldKind kind) {
    using Outcome = kelvaro::FieldResult::Outcome;
    bool isError = r.outcome == Outcome::runTimeError;
    check(isError == (r.errorNumber == 6 || r.errorNumber == 13));
    check(isError || r.errorNumber == 0);
    if (r.outcome != Outcome::accepted) return;
    if (kind == kelvaro::FieldKind::single) {
        check(std::isfinite(r.single));
    } else {
        check(r.text.data() >= line.data());
        check(r.text.data() + r.text.size() <= line.data() + line.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > answerLineLimit) return 0;
    std::string_view line(reinterpret_cast<const char*>(data), size);
    for (kelvaro::FieldKind kind : {kelvaro::FieldKind::text, kelvaro::FieldKind::single})
        checkResult(kelvaro::convertField(line, kind), line, kind);
    return 0;
}
