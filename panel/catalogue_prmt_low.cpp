// clang-format off
// (the catalogue is laid out as its tables are, one run a line)
// Parameter tables of pages 11 to 171 (and 108, 120, 129, 153, 155..158,
// which the directory lists later).
//
// Each line is one run: indexes, type, level at load, level word, limits at
// load, flags (A change marker, C check routine, X own after-change routine,
// W one level word per parameter), then where the values live when they are
// shared (P page.index, F field, Lv level word, Arr/Sh named words, Slot text
// slot, Kind kind names) and shared limit words.
#include "panel/catalogue.h"

namespace orx::cat {
namespace {

constexpr std::int32_t M = kM;

// 11: commands, then 22 colour words.
constexpr PrmtRun k11[] = {
    {0, 0, T1, 0, 1},
    {1, 3, T1, 0, 1},
    {4, 25, T4, 0, 1, 0, 268435455},
};

// 12: a time stamp.
constexpr PrmtRun k12[] = {
    {0, 0, T4, 0, 1, 0, M},
};

// 50: a counter.
constexpr PrmtRun k50[] = {
    {0, 0, T4, 0, 1, 0, 50000},
};

// 70: device-data changed flag, handler name, a flag.
constexpr PrmtRun k70[] = {
    {0, 0, T3, 0, 1, 0, 1},
    {1, 1, T2, 2, 2, 3, 8, 0, Slot(7)},
    {2, 2, T3, 0, 1, 0, 1},
};

// 101: device family, number, device code (3 and 4 one word).
constexpr PrmtRun k101[] = {
    {0, 0, T3, 1, 1, 0, 8, kAC},
    {1, 1, T3, 1, 1, 0, 0, kAC},
    {2, 2, T3, 1, 2, 0, 1},
    {3, 4, T4, 1, 3, 0, 256, 0, One()},
    {5, 5, T3, 1, 4, 0, 1},
    {6, 7, T3, 2, 5, 0, 1, kA | kW},
};

// 102: site arrangement and layout; rows are 6, 8 and 11, columns 7, 9 and 10.
constexpr PrmtRun k102[] = {
    {0, 1, T3, 1, 1, 0, 3, kAC},
    {2, 2, T3, 1, 2, 0, 7, kAC},
    {3, 3, T3, 1, 3, 0, 0},
    {4, 5, T3, 1, 4, 0, 1},
    {6, 7, T4, 0, 5, -M, M},
    {8, 8, T4, 0, 5, -M, M, 0, P(102, 6)},
    {9, 9, T4, 0, 5, -M, M, 0, P(102, 7)},
    {10, 10, T4, 1, 6, -M, M, 0, P(102, 7)},
    {11, 11, T4, 1, 6, -M, M, 0, P(102, 6)},
    {12, 12, T3, 1, 7, -M, M, kC},
};

// 103: geometry set 1.
constexpr PrmtRun k103[] = {
    {0, 0, T3, 1, 1, 0, 1, kA},
    {1, 1, T7, 1, 2, 600, 5000, kA},
    {2, 2, T7, 1, 3, 0, 33000, kA},
    {3, 3, T6, 1, 4, 30, 120, kAC},
    {4, 4, T7, 1, 5, 600, 7000, kA},
    {5, 5, T7, 1, 6, 0, 33000, kA},
    {6, 6, T6, 1, 7, 1000, 1400, kAC},
    {7, 7, T6, 1, 8, 2050, 3300, kAC},
    {8, 8, T4, 1, 9, 3, 16, kA},
    {9, 9, T4, 1, 10, 1, 40, kA},
    {10, 10, T3, 1, 11, 0, 3},
    {11, 11, T3, 1, 12, 0, 1},
};

constexpr PrmtRun k104[] = {
    {0, 0, T3, 2, 1, 0, 1},
    {1, 1, T3, 2, 2, 0, 1, kA},
    {2, 2, T3, 2, 3, 0, 3, kA},
    {3, 6, T3, 2, 4, 0, 1, kW},
    {7, 7, T3, 2, 8, 0, 2, kA},
};

// 105: site enables.
constexpr PrmtRun k105[] = {
    {0, 127, T3, 2, 1, 0, 1},
};

// 106: fixed slot count, sort mode, capacity-bounded values, reserved
// categories (3..12) and spares (13..18), reserved flags (19 and 20 both
// flag 0), dual modes.
constexpr PrmtRun k106[] = {
    {0, 0, T3, 2, 1, 0, 3, kAC},
    {1, 1, T3, 2, 2, 0, 5, kAC},
    {2, 2, T4, 2, 3, 1, 21, 0, {}, {}, Sh(&SlotCapacity)},
    {3, 18, T4, 2, 4, -1, 17, kAC},
    {19, 19, T4, 2, 4, 0, 1, 0, Arr(ReservedFlag)},
    {20, 37, T4, 2, 4, 0, 1, 0, Arr(ReservedFlag)},
    {38, 40, T3, 2, 5, 0, 2, kAC},
    {41, 41, T4, 2, 3, 0, 21, 0, {}, {}, Sh(&SlotCapacity)},
};

// 123: active list (0..7 and 8..15 one set of words), list select (16..18
// one word), category lists A and B, first and second categories of the
// output slots.
constexpr Ref kListMin = Sh(&Page123ListLimits[0]);
constexpr Ref kListMax = Sh(&Page123ListLimits[1]);
constexpr Ref kSlotMin = Sh(&Page123SlotLimits[0]);
constexpr Ref kSlotMax = Sh(&Page123SlotLimits[1]);
constexpr PrmtRun k123[] = {
    {0, 7, T4, 2, 1, -1, 17, kA, Arr(ActiveList)},
    {8, 15, T4, 2, 1, -1, 17, kAC, Arr(ActiveList)},
    {16, 16, T3, 2, 1, 0, 1, 0, Sh(&ListSelect)},
    {17, 17, T3, 2, 1, 0, 1, kAC, Sh(&ListSelect)},
    {18, 18, T3, 2, 1, 0, 1, 0, Sh(&ListSelect)},
    {19, 35, T4, 2, 2, -M, 17, 0, Arr(CategoryListA), kListMin, kListMax},
    {36, 36, T4, 2, 2, -M, 17, 0, Sh(&CategoryListA[16]), kListMin, kListMax},
    {37, 53, T4, 2, 2, -M, 17, 0, Arr(CategoryListB), kListMin, kListMax},
    {54, 54, T4, 2, 2, -M, M, 0, Sh(&CategoryListB[16])},
    {55, 62, T4, 2, 3, -1, 17, kAC, Arr(SlotFirst), kSlotMin, kSlotMax},
    {63, 68, T4, 2, 3, -1, 17, 0, Arr(SlotFirst + 8), kSlotMin, kSlotMax},
    {69, 70, T4, 2, 3, -1, 17, 0, Sh(&SlotFirst[14]), kSlotMin, kSlotMax},
    {71, 72, T4, 2, 3, -1, 17, 0, Sh(&SlotFirst[15]), kSlotMin, kSlotMax},
    {73, 74, T4, 2, 3, -1, 17, 0, Sh(&SlotFirst[16]), kSlotMin, kSlotMax},
    {75, 75, T4, 2, 3, -1, 17, 0, Sh(&SlotFirst[17]), kSlotMin, kSlotMax},
    {76, 80, T4, 2, 3, -1, 17, 0, Arr(SlotSecond), kSlotMin, kSlotMax},
    {81, 83, T4, 2, 3, -1, 17, kAC, Arr(SlotSecond + 5), kSlotMin, kSlotMax},
    {84, 89, T4, 2, 3, -1, 17, 0, Arr(SlotSecond + 8), kSlotMin, kSlotMax},
};

// 124: buffer slots: modes, first and second categories.
constexpr PrmtRun k124[] = {
    {0, 4, T3, 2, 1, 0, 2, kAC | kW},
    {5, 14, T4, 2, 6, -1, 17, kAC},
};

// 127: 108 words; its level array begins at page 110's word 1.
constexpr PrmtRun k127[] = {
    {0, 0, T3, 2, 1, 0, 3, kC},
    {1, 107, T3, 2, 1, 0, 3},
};

// 107: enable rules; 4's maximum is 3's value; 24 and 25 one word.
constexpr PrmtRun k107[] = {
    {0, 0, T3, 2, 1, 0, 0, kAC},
    {1, 1, T3, 2, 2, 0, 2, kAC},
    {2, 2, T3, 2, 3, 0, 1, kAC},
    {3, 3, T7, 2, 4, 1, 10000, kX},
    {4, 4, T7, 2, 4, 0, 10000, 0, {}, {}, P(107, 3)},
    {5, 5, T3, 2, 5, 0, 1},
    {6, 23, T3, 2, 6, 0, 1, kC},
    {24, 25, T3, 2, 7, -M, M, 0, One()},
    {26, 26, T3, 2, 7, 0, 1, kA},
};

constexpr PrmtRun k109[] = {
    {0, 0, T3, 2, 1, 0, 5},
    {1, 3, T3, 2, 2, 0, 1, kW},
    {4, 4, T3, 2, 5, 0, 3},
    {5, 6, T3, 2, 6, 0, 2, kW},
    {7, 7, T3, 2, 8, 0, 1},
};

constexpr PrmtRun k110[] = {
    {0, 0, T3, 2, 1, 0, 2},
    {1, 1, T3, 2, 2, 0, 1},
};

// 111: ... 20..26 the clock (year, month, day, weekday, hour, minute, second).
constexpr PrmtRun k111[] = {
    {0, 0, T3, 2, 1, 0, 1},
    {1, 7, T4, 2, 2, -1, 17},
    {8, 8, T3, 2, 3, 0, 3},
    {9, 15, T4, 2, 4, -1, 17},
    {16, 16, T4, 2, 5, 1, 99},
    {17, 18, T3, 2, 6, 0, 1},
    {19, 19, T4, 2, 7, 0, 999},
    {20, 20, T4, 2, 8, 1993, 2089},
    {21, 21, T4, 2, 8, 1, 12},
    {22, 22, T4, 2, 8, 1, 31},
    {23, 23, T3, 2, 8, 0, 6},
    {24, 24, T4, 2, 8, 0, 23},
    {25, 25, T4, 2, 8, 0, 59},
    {26, 26, T4, 2, 8, 0, 59, kC},
    {27, 27, T1, 2, 10},
    {28, 30, T3, 0, 9, 0, 1},
};

// 112: setpoint mode, setpoint, step value, ... 11 the setpoint state.
constexpr PrmtRun k112[] = {
    {0, 0, T3, 2, 1, 0, 2, kC},
    {1, 1, T9, 2, 2, -300, 1250, kC},
    {2, 2, T4, 2, 3, 2, 7, kC},
    {3, 4, T4, 2, 4, 0, 1800},
    {5, 5, T6, 2, 5, 150, 450},
    {6, 6, T4, 2, 6, 2, 7},
    {7, 8, T4, 2, 7, 30, 90},
    {9, 10, T3, 2, 8, 0, 1},
    {11, 11, T3, 0, 13, 0, 3},
    {12, 12, T4, 0, 13, 0, 1},
    {13, 13, T3, 2, 9, 0, 1},
    {14, 14, T4, 2, 10, 0, 180},
    {15, 15, T3, 2, 11, 0, 1},
    {16, 16, T4, 2, 12, 0, 180},
    {17, 17, T3, 2, 12, 0, 1},
};

// 113: a category per site.
constexpr PrmtRun k113[] = {
    {0, 127, T4, 2, 1, 0, 17},
};

constexpr PrmtRun k114[] = {
    {0, 1, T3, 2, 1, 0, 1},
    {2, 2, T4, 2, 1, 0, 90},
};

// 116: file, lot and device names (text slots 0, 5, 6), a text of its own,
// and a type-12 word with text limits.
constexpr PrmtRun k116[] = {
    {0, 0, T2, 2, 1, 3, 8, 0, Slot(0)},
    {1, 1, T2, 2, 2, 3, 8, 0, Slot(5)},
    {2, 2, T2, 2, 3, 3, 8, 0, Slot(6)},
    {3, 3, T2, 0, 4, 3, 8},
    {4, 4, T12, 2, 5, 3, 8},
};

constexpr PrmtRun k121[] = {
    {0, 0, T3, 2, 1, 0, 3, kA},
    {1, 1, T3, 2, 2, 0, 1, kA},
    {2, 2, T4, 0, 3, 0, 16},
    {3, 3, T4, 0, 3, 0, 64},
    {4, 4, T4, 0, 3, 0, 3},
};

constexpr PrmtRun k122[] = {
    {0, 4, T4, 2, 1, 0, 9, kW},
};

// 130: registered kind; commands 1..20 select kinds 0..19.
constexpr PrmtRun k130[] = {
    {0, 0, T4, 0, 1, 0, 19, kC, Sh(&RegisteredKind)},
    {1, 20, T1, 2, 2, 0, 0, kC},
};

// 131: selected kind, kind-name field, working copies of values 0..39 (base
// kind, selected kind), the spare word, kind names, and the whole kind
// table (kind k's value v at 103 + 80k + v). Value limits: page 131's pair.
constexpr Ref kKind131Min = Sh(&KindLimits[0][0]);
constexpr Ref kKind131Max = Sh(&KindLimits[0][1]);
constexpr PrmtRun k131[] = {
    {0, 0, T4, 2, 1, 0, 19, kC, Sh(&SelectedKind)},
    {1, 1, T2, 2, 1, 3, 8, kC, Slot(8)},
    {2, 41, T6, 2, 1, -199, 199, kC, Arr(BaseWork), kKind131Min, kKind131Max},
    {42, 81, T6, 2, 1, -199, 199, kC, Arr(KindWork), kKind131Min, kKind131Max},
    {82, 82, T6, 2, 1, -199, 199, 0, Sh(&KindSpare), kKind131Min, kKind131Max},
    {83, 102, T2, 2, 1, 3, 8, kC, Kind(0)},
    {103, 1702, T12, 2, 1, -199, 199, 0, KindVal(0), kKind131Min, kKind131Max},
};

// 132: the same words for values 40..79; 82 the spare word as a kind number.
constexpr Ref kKind132Min = Sh(&KindLimits[1][0]);
constexpr Ref kKind132Max = Sh(&KindLimits[1][1]);
constexpr PrmtRun k132[] = {
    {0, 0, T4, 2, 1, 0, 19, kC, Sh(&SelectedKind)},
    {1, 1, T2, 2, 1, 3, 8, 0, Slot(8)},
    {2, 41, T6, 2, 1, -199, 199, kC, Arr(BaseWork + 40), kKind132Min, kKind132Max},
    {42, 81, T6, 2, 1, -199, 199, kC, Arr(KindWork + 40), kKind132Min, kKind132Max},
    {82, 82, T4, 2, 1, 0, 19, kC, Sh(&KindSpare)},
};

// 140: 4..14 are commands that hold a value (shown by fields 1..11).
constexpr PrmtRun k140[] = {
    {0, 0, T3, 2, 1, 0, 1, kA},
    {1, 1, T3, 2, 1, 0, 1},
    {2, 2, T4, 2, 1, 0, 99},
    {3, 3, T3, 2, 2, 0, 1, kC},
    {4, 4, T1, 2, 2, 0, 0, kC, Own()},
    {5, 14, T1, 2, 3, 0, 0, 0, Own()},
    {15, 16, T3, 2, 4, 0, 1, kA},
    {17, 18, T3, 2, 4, 0, 1},
    {19, 19, T4, 2, 4, 0, 60},
};

// 141: geometry set 2.
constexpr PrmtRun k141[] = {
    {0, 0, T7, 1, 1, 600, 5000, kAC},
    {1, 1, T7, 1, 2, 0, 33000, kAC},
    {2, 2, T6, 1, 3, 30, 120, kAC},
    {3, 3, T7, 1, 4, 600, 7000, kAC},
    {4, 4, T7, 1, 5, 0, 33000, kAC},
    {5, 5, T6, 1, 6, 1000, 1400, kAC},
    {6, 6, T6, 1, 7, 2050, 3300, kAC},
    {7, 7, T4, 1, 8, 3, 16, kAC},
    {8, 8, T4, 1, 9, 1, 40, kAC},
    {9, 9, T3, 1, 10, 0, 7},
};

constexpr PrmtRun k151[] = {
    {0, 0, T3, 2, 1, 0, 2},
    {1, 1, T4, 2, 1, 10, 100},
    {2, 2, T3, 2, 1, 0, 17},
    {3, 3, T3, 2, 1, 0, 1},
    {4, 4, T4, 2, 1, 10, 90},
    {5, 5, T4, 2, 1, 0, 90},
    {6, 7, T3, 2, 1, 0, 1},
    {8, 8, T3, 0, 2, 0, 1},
    {9, 9, T3, 0, 2, 0, 7},
    {10, 10, T3, 0, 2, 0, 1},
    {11, 11, T3, 2, 1, 0, 1},
};

constexpr PrmtRun k152[] = {
    {0, 0, T3, 2, 1, 0, 3, kAC},
    {1, 1, T3, 2, 1, 0, 4, kAC},
    {2, 2, T4, 2, 1, 1, 128, kA},
    {3, 3, T3, 2, 1, 0, 3, kA},
    {4, 4, T4, 2, 1, 1, 128, kA},
    {5, 5, T4, 2, 1, 0, 128, kA},
};

constexpr PrmtRun k154[] = {
    {0, 0, T4, 2, 1, 0, 100, kA},
    {1, 2, T4, 2, 1, 0, 100},
    {3, 4, T4, 2, 1, 0, 120},
    {5, 5, T4, 2, 1, 0, 20},
    {6, 7, T3, 2, 1, 0, 1, kA},
    {8, 8, T4, 2, 1, 0, 50},
    {9, 9, T4, 2, 1, 0, 60},
    {10, 10, T3, 2, 1, 0, 1},
    {11, 11, T4, 2, 1, 0, 7},
};

constexpr PrmtRun k170[] = {
    {0, 0, T3, 2, 1, 0, 1},
    {1, 1, T3, 0, 2, -M, M},
    {2, 3, T3, 2, 1, 0, 1},
    {4, 4, T3, 2, 1, 0, 3},
};

constexpr PrmtRun k209[] = {
    {0, 1, T3, 0, 1, 0, 1},
};

constexpr PrmtRun k153[] = {
    {0, 0, T3, 2, 1, 0, 2},
};

constexpr PrmtRun k155[] = {
    {0, 1, T3, 2, 1, 0, 1, kA},
};

constexpr PrmtRun k156[] = {
    {0, 1, T3, 2, 1, 0, 1, kA},
};

constexpr PrmtRun k108[] = {
    {0, 0, T3, 2, 1, 0, 2},
    {1, 1, T3, 2, 1, 0, 1},
    {2, 2, T4, 2, 1, 0, 99},
    {3, 3, T4, 2, 1, 0, 10},
    {4, 4, T4, 2, 1, 0, 17},
    {5, 5, T4, 2, 1, 0, 128},
};

constexpr PrmtRun k171[] = {
    {0, 1, T3, 2, 1, 0, 1},
    {2, 2, T4, 2, 1, 2, 10},
    {3, 3, T4, 2, 1, 0, 17},
    {4, 4, T3, 2, 1, 0, 1},
    {5, 12, T4, 2, 1, 0, 17},
    {13, 13, T4, 2, 1, 0, 1},
};

constexpr PrmtRun k120[] = {
    {0, 0, T3, 2, 2, 0, 1, kA},
    {1, 1, T3, 2, 3, 0, 2, kA},
    {2, 3, T3, 2, 4, 0, 1},
};

constexpr PrmtRun k157[] = {
    {0, 0, T3, 2, 1, 0, 1},
    {1, 1, T3, 2, 1, 0, 6},
    {2, 4, T3, 2, 1, 0, 1},
};

constexpr PrmtRun k158[] = {
    {0, 3, T3, 2, 1, 0, 1, kA},
};

constexpr PrmtRun k129[] = {
    {0, 17, T3, 2, 1, 0, 1, kA},
    {18, 18, T3, 2, 1, 0, 1},
};

}  // namespace

extern const PageTable<PrmtRun> kPrmtTablesLow[];
extern const std::size_t kPrmtTablesLowCount;

const PageTable<PrmtRun> kPrmtTablesLow[] = {
    {11, k11},   {12, k12},   {50, k50},   {70, k70},   {101, k101}, {102, k102}, {103, k103},
    {104, k104}, {105, k105}, {106, k106}, {123, k123}, {124, k124}, {127, k127}, {107, k107},
    {109, k109}, {110, k110}, {111, k111}, {112, k112}, {113, k113}, {114, k114}, {116, k116},
    {121, k121}, {122, k122}, {130, k130}, {131, k131}, {132, k132}, {140, k140}, {141, k141},
    {151, k151}, {152, k152}, {154, k154}, {170, k170}, {209, k209}, {153, k153}, {155, k155},
    {156, k156}, {108, k108}, {171, k171}, {120, k120}, {157, k157}, {158, k158}, {129, k129},
};
const std::size_t kPrmtTablesLowCount = std::size(kPrmtTablesLow);

}  // namespace orx::cat
