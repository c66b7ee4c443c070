// Arbitrary answer lines, read as both kinds of field. The input statement
// relies on these: an accepted text lies within the answer line, an accepted
// single is finite, and an error number comes exactly with a run-time error,
// and then only 6 or 13. Blanks before the field, and blanks after a number,
// change nothing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/error_numbers.h"
#include "console/field_conversion.h"

namespace {

// The answer line holds at most 255 characters.
constexpr std::size_t answerLineLimit = 255;

void check(bool condition)
{
    if (!condition) std::abort();
}

void checkResult(const kelvaro::FieldResult& r, std::string_view line, kelvaro::FieldKind kind)
{
    using Outcome = kelvaro::FieldResult::Outcome;
    bool isError = r.outcome == Outcome::runTimeError;
    check(isError ==
          (r.errorNumber == kelvaro::overflowErrorNumber || r.errorNumber == kelvaro::typeMismatchErrorNumber));
    check(isError || r.errorNumber == 0);
    if (r.outcome != Outcome::accepted) return;
    if (kind == kelvaro::FieldKind::single) {
        check(std::isfinite(r.single));
    } else {
        check(r.text.data() >= line.data());
        check(r.text.data() + r.text.size() <= line.data() + line.size());
    }
}

bool sameResult(const kelvaro::FieldResult& a, const kelvaro::FieldResult& b)
{
    return a.outcome == b.outcome && a.errorNumber == b.errorNumber &&
           std::memcmp(&a.single, &b.single, sizeof a.single) == 0 && a.text == b.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > answerLineLimit) return 0;
    std::string_view line(reinterpret_cast<const char*>(data), size);
    // The same line with a blank before it, and with a blank after it.
    char padded[answerLineLimit + 2];
    padded[0] = ' ';
    if (size > 0) std::memcpy(padded + 1, data, size);
    padded[size + 1] = ' ';
    std::string_view blankBefore(padded, size + 1);
    std::string_view blankAfter(padded + 1, size + 1);
    for (kelvaro::FieldKind kind : {kelvaro::FieldKind::text, kelvaro::FieldKind::single}) {
        kelvaro::FieldResult r = kelvaro::convertField(line, kind);
        checkResult(r, line, kind);
        kelvaro::FieldResult before = kelvaro::convertField(blankBefore, kind);
        checkResult(before, blankBefore, kind);
        check(sameResult(r, before));
        if (kind == kelvaro::FieldKind::single) {
            kelvaro::FieldResult after = kelvaro::convertField(blankAfter, kind);
            checkResult(after, blankAfter, kind);
            check(sameResult(r, after));
        }
    }
    return 0;
}
