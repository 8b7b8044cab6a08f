// clang-format off
// (the catalogue is laid out as its tables are, one run a line)
// Field tables: the display-only fields of pages 0, 1, 20, 106, 112, 130,
// 131, 140, 351, 490..495, 500, 601, 602 and 667.
//
// Each line is one run: indexes, type, where the value lives when it is
// shared (F page.field, P page.parameter, named words), and for text fields
// the size in characters and the text at load ("blank": filled with blanks).
#include "panel/catalogue.h"

namespace orx::cat {
namespace {

// 0: top page. 2 is the handler's status byte (bit 5: operator lock);
// 3 and 5 are page 610's parameters 0 and 4.
constexpr PfldRun f0[] = {
    {0, 0, T3},
    {1, 1, T3},
    {2, 2, T3},
    {3, 3, T4, P(610, 0)},
    {4, 4, T3},
    {5, 5, T3, P(610, 4)},
};

// 1: status page; 9 takes AccessLevel on entering; 18 and 189 one word.
constexpr PfldRun f1[] = {
    {0, 3, T2, {}, 20, nullptr, true},
    {4, 4, T3},
    {5, 6, T9},
    {7, 8, T3},
    {9, 9, T4},
    {10, 13, T3},
    {14, 17, T4},
    {18, 18, T3},
    {19, 19, T4, {}, 0, nullptr, false, 1},
    {20, 20, T3},
    {21, 22, T2, {}, 8, nullptr, true},
    {23, 23, T0},
    {24, 87, T3},
    {88, 88, T2, {}, 22, nullptr, true},
    {89, 89, T0},
    {90, 90, T2, {}, 29, "1   2   3   4   5   6   7   8"},
    {91, 91, T2, {}, 2, " 8"},
    {92, 92, T2, {}, 2, " 7"},
    {93, 93, T2, {}, 2, " 6"},
    {94, 94, T2, {}, 2, " 5"},
    {95, 95, T2, {}, 2, " 4"},
    {96, 96, T2, {}, 2, " 3"},
    {97, 97, T2, {}, 2, " 2"},
    {98, 98, T2, {}, 2, " 1"},
    {99, 99, T0},
    {100, 104, T2, {}, 3},
    {105, 119, T3},
    {120, 128, T4},
    {129, 132, T3},
    {133, 137, T4},
    {138, 138, T0},
    {139, 144, T2, {}, 3},
    {145, 186, T4},
    {187, 187, T0},
    {188, 188, T2, {}, 10, nullptr, true},
    {189, 189, T3, F(1, 18)},
    {190, 190, T2, {}, 10, nullptr, true},
};

constexpr PfldRun f20[] = {
    {0, 3, T4},
};

// 106: the slot capacity (parameter 2's and 41's maximum).
constexpr PfldRun f106[] = {
    {0, 0, T4, Sh(&SlotCapacity)},
};

// 112: 1 when the setpoint lies outside 40.0..90.0.
constexpr PfldRun f112[] = {
    {0, 0, T3},
};

// 130: the kind names (page 131's parameters 83..102).
constexpr PfldRun f130[] = {
    {0, 19, T2, Kind(0), kKindNameSize},
};

// 131: the registered kind, and a word that stays 0.
constexpr PfldRun f131[] = {
    {0, 0, T4, Sh(&RegisteredKind)},
    {1, 1, T4},
};

// 140: parameters 3..14.
constexpr PfldRun f140[] = {
    {0, 0, T3, P(140, 3)},
    {1, 11, T4, P(140, 4)},
};

constexpr PfldRun f351[] = {
    {0, 0, T4},
};

constexpr PfldRun f490[] = {
    {0, 4, T4},
};
constexpr PfldRun f491[] = {
    {0, 5, T4},
};
constexpr PfldRun f492[] = {
    {0, 7, T4},
};
constexpr PfldRun f493[] = {
    {0, 5, T4},
};
constexpr PfldRun f494[] = {
    {0, 5, T4},
};
constexpr PfldRun f495[] = {
    {0, 0, T4},
};

// 500: 0 written by the handler; 1 the selected level (parameter 0);
// 2 level-2 password changed; 4 level-1 password changed; 6 change mode;
// 3, 5 and 7 stand for password slots 2, 1 and 0 and always read empty.
constexpr PfldRun f500[] = {
    {0, 0, T3},
    {1, 1, T3, P(500, 0)},
    {2, 2, T3},
    {3, 3, T2, {}, 0},
    {4, 4, T3},
    {5, 5, T2, {}, 0},
    {6, 6, T3},
    {7, 7, T2, {}, 0},
};

// 601: three announcement texts, and page 0's field 1.
constexpr PfldRun f601[] = {
    {0, 2, T2, {}, 15, "0000"},
    {3, 3, T3, F(0, 1)},
};

// 602: the option list; field 40 is an empty slot.
constexpr PfldRun f602[] = {
    {0, 39, T4, Arr(OptionList)},
    {40, 40, T0},
};

constexpr PfldRun f667[] = {
    {0, 0, T4},
};

constexpr PageTable<PfldRun> kFieldTables[] = {
    {0, f0},     {1, f1},     {20, f20},   {106, f106}, {112, f112}, {130, f130},
    {131, f131}, {140, f140}, {351, f351}, {490, f490}, {491, f491}, {492, f492},
    {493, f493}, {494, f494}, {495, f495}, {500, f500}, {601, f601}, {602, f602},
    {667, f667},
};

}  // namespace

std::span<const PageTable<PfldRun>> FieldTables() { return kFieldTables; }

}  // namespace orx::cat
