// points.cpp: the I/O point lookups.
#include "datamgr/points.h"

#include "panel/panel.h"
#include "panel/value_text.h"

#include <algorithm>

namespace orx {
namespace {

// What a configuration-dependent point needs to be present ("word" is an
// ActiveConfig word).
enum class Needs : std::uint8_t {
    Word0Set,      // word 0 is not 0
    Word2Set,      // word 2 is not 0
    Word1Is0Or1,   // word 1 is 0 or 1
    Word1Is1Or2,   // word 1 is 1 or 2
    Word5,         // word 5 is 1
    Word15,        // word 15 is 1
    Word22,        // word 22 is 1
    Words24And5,   // word 24 is 1 and word 5 is 1
    Page426Prmt0,  // page 426 parameter 0 is 1
    Page426Prmt1,  // page 426 parameter 1 is 1
};

// The points that depend on the configuration, as lists of codes and code
// ranges ("B372..B383"); every other point is present.
struct PresenceRow {
    std::string_view points;  // "" ends the table
    Needs needs;
};

// clang-format off
constexpr PresenceRow kPresence[] = {
    {"A289, A291, A293",                                     Needs::Word2Set},
    {"A216, A217",                                           Needs::Words24And5},
    {"B372..B383, B409..B411",                               Needs::Word2Set},
    {"B292, B298, B304, B310, B316, B436, B442, B448, B454", Needs::Word1Is0Or1},
    {"B293, B299, B305, B311, B317, B437, B443, B449, B455", Needs::Word1Is1Or2},
    {"B084",                                                 Needs::Word22},
    {"B468, B469",                                           Needs::Word15},
    {"B216, B218",                                           Needs::Word5},
    {"B215, B217",                                           Needs::Words24And5},
    {"B133, B134",                                           Needs::Page426Prmt1},
    {"B136, B137",                                           Needs::Page426Prmt0},
    {"C270..C275",                                           Needs::Word2Set},
    {"D028, D055..D058, D073..D075",                         Needs::Word0Set},
    {"",                                                     Needs::Word0Set},
};
// clang-format on

// The number of the code at the start of `text` ("B372"): its three digits.
constexpr int CodeNumber(std::string_view code) {
    return (code[1] - '0') * 100 + (code[2] - '0') * 10 + (code[3] - '0');
}

// True when `points` ("A289, A291" or "B372..B383, ...") names the point.
constexpr bool Names(std::string_view points, char letter, int number) {
    while (!points.empty()) {
        const std::size_t comma = points.find(", ");
        const std::string_view item = points.substr(0, comma);
        points = comma == std::string_view::npos ? std::string_view{} : points.substr(comma + 2);
        const int first = CodeNumber(item);
        const int last = item.size() > 4 ? CodeNumber(item.substr(6)) : first;
        if (item[0] == letter && number >= first && number <= last) return true;
    }
    return false;
}
static_assert(Names("B372..B383, B409..B411", 'B', 383) &&
              Names("B372..B383, B409..B411", 'B', 409));
static_assert(!Names("B372..B383, B409..B411", 'B', 384) && !Names("A289, A291", 'B', 289));
static_assert(Names("D028, D055..D058", 'D', 28) && Names("D028, D055..D058", 'D', 57));

bool Holds(Needs needs) noexcept {
    auto word = [](int w) { return PanelActiveConfig(w); };
    switch (needs) {
        case Needs::Word0Set:
            return word(0) != 0;
        case Needs::Word2Set:
            return word(2) != 0;
        case Needs::Word1Is0Or1:
            return word(1) == 0 || word(1) == 1;
        case Needs::Word1Is1Or2:
            return word(1) == 1 || word(1) == 2;
        case Needs::Word5:
            return word(5) == 1;
        case Needs::Word15:
            return word(15) == 1;
        case Needs::Word22:
            return word(22) == 1;
        case Needs::Words24And5:
            return word(24) == 1 && word(5) == 1;
        case Needs::Page426Prmt0:
            return PanelReadPrmt(426, 0, {}, 1) == 1;
        case Needs::Page426Prmt1:
            return PanelReadPrmt(426, 1, {}, 1) == 1;
    }
    return false;
}

struct Code {
    char letter;
    int number;
};
// The letter, and the decimal value of the text after it. An empty code has
// the letter 0, which names no family.
Code Parse(std::string_view code) noexcept {
    if (code.empty()) return {0, 0};
    return {code[0], DecimalValue(code.substr(1))};
}

bool Present(Code c) noexcept {
    for (const PresenceRow* row = kPresence; !row->points.empty(); ++row)
        if (Names(row->points, c.letter, c.number)) return Holds(row->needs);
    return true;
}

}  // namespace

bool PointPresent(std::string_view code) noexcept {
    return Present(Parse(code));
}

bool PointValid(std::string_view code) noexcept {
    const Code c = Parse(code);
    if (!Present(c)) return false;
    switch (c.letter) {
        case 'A':
        case 'B':
        case 'C':
        case 'D':
            return PointTableEntry(c.letter, c.number).exists;
        case 'H':
        case 'I':
        case 'Q':
            return c.number >= 0 && c.number <= 999;
        case 'R':
            return c.number >= 0 && c.number <= 910;
        default:
            return false;
    }
}

PointNameText PointName(std::string_view code) noexcept {
    PointNameText text;
    text.fill(' ');
    const Code c = Parse(code);
    if (!Present(c)) return text;
    const std::string_view name = PointTableEntry(c.letter, c.number).name;
    std::copy_n(name.begin(), std::min(name.size(), text.size()), text.begin());
    return text;
}

}  // namespace orx
