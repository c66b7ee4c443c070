// Answer files for redirected input: many passes of random stocks, each
// answer in one of the forms the field conversion takes (refused ones
// followed by a good one, as the program asks again), and every session
// ending in one of the program's ends: a repeat answer other than Y or y, a
// fault at each of the four places of the figures, or the end of the input.
// Two builds given the same files must write the same bytes.
//
//   build/tests/batch_answers_tool SEED SESSIONS FOLDER
//
// Writes FOLDER/session_NNNNN.txt, lines ending in CR LF, and prints the
// number of sessions, passes and ends of each kind.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "arithmetic/arithmetic.h"
#include "console/field_conversion.h"
#include "support/arithmetic_differential.h"

namespace {

using kelvaro::CaseRandom;

template <std::size_t N>
const char* pick(CaseRandom& random, const std::array<const char*, N>& choices)
{
    return choices[random.below(N)];
}

// The pieces one after the other. The pieces of a braced list are made in
// their order, those of a + b in either, as each compiler and processor
// chooses: every answer drawn in several pieces is joined by this, so that
// the same seed gives the same files on every machine.
std::string joined(std::initializer_list<std::string_view> pieces)
{
    std::string text;
    for (std::string_view piece : pieces) text += piece;
    return text;
}

std::string digits(CaseRandom& random, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random.below(10));
    return text;
}

// A name or symbol: letters, digits, blanks, a few other printable codes and
// codes above 127; now and then quoted (a comma inside), long enough to move
// the report's text to the next row, or edited with a tab or a backspace.
std::string stockName(CaseRandom& random)
{
    static const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .-&'/";
    const std::size_t length = random.oneIn(10) ? random.between(40, 120) : random.between(0, 12);
    std::string name;
    for (std::size_t i = 0; i < length; ++i) {
        if (random.oneIn(40))
            name += static_cast<char>(random.between(128, 255));
        else
            name += letters[random.below(letters.size())];
    }
    if (random.oneIn(12)) return " \"" + name + ", Inc.\" ";
    // The editing keys act on the line as typed; outside quotes they cannot
    // make it refused.
    if (random.oneIn(8)) {
        const std::size_t at = random.below(name.size() + 1);
        name.insert(at, 1, random.oneIn(2) ? '\t' : '\b');
    }
    return name;
}

// A typed price that converts: plain, with places, blanks inside and
// around, signs, exponents of every letter and sign, radix forms, suffixes.
std::string goodPrice(CaseRandom& random)
{
    switch (random.below(16)) {
    case 0: return digits(random, static_cast<int>(random.between(1, 4)));
    case 1:
        return joined({digits(random, static_cast<int>(random.between(1, 5))), ".",
                       digits(random, static_cast<int>(random.between(1, 4)))});
    case 2: return joined({" ", digits(random, 3), " "});
    case 3: return joined({digits(random, 1), " ", digits(random, 3), ".", digits(random, 2)});
    case 4: return joined({random.oneIn(2) ? "-" : "+", random.oneIn(2) ? " " : "", digits(random, 2)});
    case 5:
        return joined({digits(random, static_cast<int>(random.between(1, 9))),
                       pick(random, std::array{"E", "e", "D", "d"}), pick(random, std::array{"", "+", "-"}),
                       digits(random, 1)});
    case 6: return joined({".", digits(random, static_cast<int>(random.between(1, 8)))});
    case 7: return digits(random, static_cast<int>(random.between(19, 30)));  // beyond 18 digits
    case 8:
        return joined({"0.", digits(random, static_cast<int>(random.between(18, 25))), "E",
                       std::to_string(random.between(-45, 38))});
    case 9: return pick(random, std::array{"", "-", "+", ".", "E5", "-0", "0.00E7", "12E", "12E+", "1 000", "1.5 E 2"});
    case 10: {
        static const char* hex = "0123456789ABCDEFabcdef";
        std::string text = pick(random, std::array{"&H", "&h", "&H-"});
        for (auto i = random.between(0, 8); i > 0; --i) text += hex[random.below(22)];
        return text + (random.oneIn(3) ? "&" : "");
    }
    case 11:
        return joined({pick(random, std::array{"&O", "&o", "&"}), random.oneIn(4) ? "-" : "",
                       std::to_string(random.below(8)), std::to_string(random.below(8)),
                       std::to_string(random.below(8))});
    case 12:
        return joined({digits(random, static_cast<int>(random.between(1, 4))),
                       pick(random, std::array{"!", "#", "%", "&", " !", " #"})});
    case 13:
        return pick(random,
                    std::array{"1E-40", "1E-46", "1E-50", "3.4028235E38", "1E38", "-3.4028235E+38", "1.17549435E-38"});
    case 14: return joined({std::to_string(random.between(-1000, 1000)), ".", digits(random, 2)});
    default:
        return joined({digits(random, static_cast<int>(random.between(1, 7))), ".",
                       digits(random, static_cast<int>(random.between(0, 7)))});
    }
}

// A typed price that the statement refuses: "Redo from start", "Overflow"
// or "Type mismatch".
std::string refusedPrice(CaseRandom& random)
{
    return pick(random,
                std::array{"abc",          "$12",         "12$",  "12 abc", "1.2.3",        "12,5",  "1,000",  "&H 1F",
                           "3.4028236E38", "3.5E38",      "1E40", "1E400",  "-1E39",        "12.5%", "40000%", "%",
                           "3000000000&",  "&HFFFFFFFF&", "12.%", "1E2%",   "&H1FFFFFFFFF", "\"12\""});
}

bool accepted(const std::string& typed, kelvaro::FieldKind kind);

struct Answers {
    std::string text;
    void line(const std::string& answer) { text += answer + "\r\n"; }
};

void price(CaseRandom& random, Answers& answers, const std::string& value)
{
    while (random.oneIn(6)) {
        const std::string refused = refusedPrice(random);
        if (accepted(refused, kelvaro::FieldKind::single)) {
            std::fprintf(stderr, "\"%s\" is not refused\n", refused.c_str());
            std::exit(1);
        }
        answers.line(refused);
    }
    answers.line(value);
}

enum class End {
    declined,
    figure1Division,
    figure1Invalid,
    figure1Store,
    figure2Division,
    figure2Invalid,
    figure2Store,
    endOfInput
};
constexpr std::array<const char*, 8> endNames{"declined",
                                              "figure 1 division by zero",
                                              "figure 1 invalid",
                                              "figure 1 store",
                                              "figure 2 division by zero",
                                              "figure 2 invalid",
                                              "figure 2 store",
                                              "end of input"};

std::string zero(CaseRandom& random) { return pick(random, std::array{"0", "-0", "", "1E-50", "0.00E7", "."}); }
std::string nonZero(CaseRandom& random)
{
    return joined({std::to_string(random.between(1, 9)), digits(random, static_cast<int>(random.between(0, 3)))});
}
std::string huge(CaseRandom& random) { return pick(random, std::array{"1E37", "-3E38", "2E36", "3.4028235E38"}); }
std::string small(CaseRandom& random) { return pick(random, std::array{"1E-40", "0.01", "1", "-0.5"}); }

bool accepted(const std::string& typed, kelvaro::FieldKind kind)
{
    return kelvaro::convertField(typed, kind).outcome == kelvaro::FieldResult::Outcome::accepted;
}
float valueOf(const std::string& typed) { return kelvaro::convertField(typed, kelvaro::FieldKind::single).single; }

// Where the figures of a pass end the program, if they do.
End endOf(float present, float high, float low)
{
    const auto place = [](const kelvaro::FigureOutcome& f, End division, End invalid, End store) {
        if (f.failedAt == kelvaro::FigureStep::store) return store;
        return f.fault == kelvaro::FigureFault::divisionByZero ? division : invalid;
    };
    const kelvaro::FigureOutcome figure1 = kelvaro::computeFigure(present, high);
    if (figure1.fault != kelvaro::FigureFault::none) return place(figure1, End::figure1Division, End::figure1Invalid, End::figure1Store);
    const kelvaro::FigureOutcome figure2 = kelvaro::computeFigure(low, present);
    if (figure2.fault != kelvaro::FigureFault::none) return place(figure2, End::figure2Division, End::figure2Invalid, End::figure2Store);
    return End::declined;
}

// The present value, high and low of a pass whose figures end the program
// at the given place, or compute without a fault for the other ends: drawn
// with that place in mind, then checked by converting them and computing
// the figures as the program does.
std::array<std::string, 3> figures(CaseRandom& random, End end)
{
    const End wanted = end == End::endOfInput ? End::declined : end;
    for (int attempt = 0; attempt < 10000; ++attempt) {
        std::array<std::string, 3> typed;
        switch (wanted) {
        case End::figure1Division: typed = {nonZero(random), zero(random), goodPrice(random)}; break;
        case End::figure1Invalid: typed = {zero(random), zero(random), goodPrice(random)}; break;
        case End::figure1Store: typed = {huge(random), small(random), goodPrice(random)}; break;
        case End::figure2Division: typed = {zero(random), nonZero(random), nonZero(random)}; break;
        case End::figure2Invalid: typed = {zero(random), nonZero(random), zero(random)}; break;
        case End::figure2Store: typed = {small(random), small(random), huge(random)}; break;
        default: typed = {goodPrice(random), goodPrice(random), goodPrice(random)}; break;
        }
        bool all = true;
        for (const std::string& t : typed) all = all && accepted(t, kelvaro::FieldKind::single);
        if (all && endOf(valueOf(typed[0]), valueOf(typed[1]), valueOf(typed[2])) == wanted) return typed;
    }
    std::fprintf(stderr, "no values found for the end \"%s\"\n", endNames[static_cast<std::size_t>(end)]);
    std::exit(1);
}

std::string repeatYes(CaseRandom& random) { return pick(random, std::array{"Y", "y", " Y", "y ", "\"Y\"", "\"y\""}); }
std::string repeatNo(CaseRandom& random)
{
    return pick(random, std::array{"N", "n", "", "YES", "yes", "\"Y \"", "no", "x"});
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: batch_answers_tool SEED SESSIONS FOLDER\n");
        return 2;
    }
    const std::uint64_t seed = std::strtoull(argv[1], nullptr, 10);
    const std::uint64_t sessions = std::strtoull(argv[2], nullptr, 10);
    const std::string folder = argv[3];
    std::uint64_t passes = 0;
    std::array<std::uint64_t, endNames.size()> ends{};
    for (std::uint64_t s = 0; s < sessions; ++s) {
        CaseRandom random(seed * 0x9E3779B97F4A7C15u + s);
        const auto end = static_cast<End>(random.below(endNames.size()));
        const auto count = random.between(1, 80);
        Answers answers;
        for (std::int64_t p = 1; p <= count; ++p) {
            const bool last = p == count;
            answers.line(stockName(random));
            const auto values = figures(random, last ? end : End::declined);
            for (const std::string& value : values) price(random, answers, value);
            if (!last)
                answers.line(repeatYes(random));
            else if (end == End::declined)
                answers.line(repeatNo(random));
            else if (end == End::endOfInput)
                answers.text += "Y";  // no line end: the input ends in the answer
            if (random.oneIn(10) && last && end == End::declined) answers.line("ignored after the end");
        }
        ++ends[static_cast<std::size_t>(end)];
        passes += static_cast<std::uint64_t>(count);
        char name[40];
        std::snprintf(name, sizeof name, "/session_%05llu.txt", static_cast<unsigned long long>(s));
        std::ofstream file(folder + name, std::ios::binary);
        file << answers.text;
        if (!file) {
            std::fprintf(stderr, "cannot write %s%s\n", folder.c_str(), name);
            return 1;
        }
    }
    std::printf("%llu sessions, %llu passes; ends:", static_cast<unsigned long long>(sessions),
                static_cast<unsigned long long>(passes));
    for (std::size_t i = 0; i < ends.size(); ++i)
        std::printf("%s %s %llu", i == 0 ? "" : ",", endNames[i], static_cast<unsigned long long>(ends[i]));
    std::printf("\n");
    return 0;
}
