// clang-format off
// (the catalogue is laid out as its tables are, one run a line)
// Parameter tables of pages 303 to 810 and 667, 692.
//
// Each line is one run: indexes, type, level at load, level word, limits at
// load, flags (A change marker, C check routine, W one level word per
// parameter), then where values and limits live when they are shared.
#include "panel/catalogue.h"

namespace orx::cat {
namespace {

// 303
constexpr PrmtRun k303[] = {
    {0, 0, T4, 0, 1, 0, 100},
};

// 310: 1480 values in groups of four; the last group is kept in the control.
constexpr PrmtRun k310[] = {
    {0, 1475, T7, 0, 1, 0, 9999, kC},
    {1476, 1479, T12, 0, 1, 0, 9999, kC},
};

// 311..325: a mode and a flag each.
constexpr PrmtRun k31x[] = {
    {0, 0, T3, 0, 1, 0, 3},
    {1, 1, T3, 0, 1, 0, 1},
};

// 350, 351: groups of four; 350's last two groups are kept in the control.
constexpr Limits k350Group[4] = {{10, 40000}, {10, 300000}, {1, 2000}, {10, 15000}};
// Differs from k350Group in the first and last pair: 10000 takes the place of the maxima 40000 and
// 15000, so the two pages cannot share one group.
constexpr Limits k351Group[4] = {{10, 10000}, {10, 300000}, {1, 2000}, {10, 10000}};
// The fields are positional, so three empty ones stand before the group limits. The runs meet on a
// group boundary: 0 to 127 are 32 groups of four, 128 to 135 two more. A moved split must stay on
// a multiple of four.
constexpr PrmtRun k350[] = {
    {0, 127, T4, 0, 1, 0, 0, kC, {}, {}, {}, k350Group},
    {128, 135, T12, 0, 1, 0, 0, kC, {}, {}, {}, k350Group},
};
constexpr PrmtRun k351[] = {
    {0, 127, T4, 0, 1, 0, 0, kC, {}, {}, {}, k351Group},
};

// Limits and flag are the same in both runs; only the type differs, and a run carries one type, so
// the 66 values need two lines.
constexpr PrmtRun k352[] = {
    {0, 63, T7, 0, 1, 0, 9999, kC},
    {64, 65, T12, 0, 1, 0, 9999, kC},
};

constexpr PrmtRun k360[] = {
    {0, 49, T10, 0, 1, -500, 500},
};

constexpr PrmtRun k361[] = {
    {0, 109, T10, 0, 1, -500, 500},
};

constexpr PrmtRun k362[] = {
    {0, 0, T3, 0, 1, -500, 500},
    {1, 35, T10, 0, 1, -500, 500},
};

constexpr PrmtRun k363[] = {
    {0, 5, T4, 0, 1, -125, 125},
};

// 400: 0 the login restriction switch (its level word is word 1).
constexpr PrmtRun k400[] = {
    {0, 0, T3, 2, 1, 0, 1},
    {1, 2, T3, 0, 2, 0, 1},
    {3, 3, T3, 2, 3, 0, 1},
};

constexpr PrmtRun k426[] = {
    {0, 1, T12, 0, 1, 0, 1},
};

constexpr PrmtRun k444[] = {
    {0, 23, T4, 0, 1, 1, 76},
};

constexpr PrmtRun k445[] = {
    {0, 11, T4, 0, 1, 1, 76},
};

// 467: point table selector and point number.
constexpr PrmtRun k467[] = {
    {0, 0, T3, 2, 1, 0, 4, kC},
    {1, 1, T4, 2, 1, 1, 999, kC},
    {2, 2, T3, 2, 1, 0, 35},
    {3, 3, T4, 2, 1, 0, 99999999},
    {4, 4, T3, 2, 1, 0, 4},
    {5, 5, T3, 2, 1, 0, 1},
    {6, 6, T3, 2, 1, 0, 3},
};

// With kW the first run has one level word per parameter, starting at word 1: parameter 0 has word
// 1 and parameter 1 word 2. The next runs therefore go on at 3 and 4, and parameters 3 and 4 share
// word 4.
constexpr PrmtRun k471[] = {
    {0, 1, T1, 2, 1, 0, 0, kW},
    {2, 2, T1, 0, 3},
    {3, 4, T1, 0, 4},
};

// 490, 492, 495: commands without routines.
constexpr PrmtRun k490[] = {
    {0, 4, T1, 0, 1},
};
constexpr PrmtRun k492[] = {
    {0, 5, T1, 0, 1},
};
constexpr PrmtRun k495[] = {
    {0, 4, T1, 0, 1},
};

// 500: selected level and entered password.
constexpr PrmtRun k500[] = {
    {0, 0, T3, 0, 1, 0, 7, kC},
    {1, 1, T2, 0, 1, 3, 8, kC},
};

// Parameters 2 to 4 have the same type and limits; 3 and 4 stand apart only because they carry the
// change marker. Joining the runs would mark parameter 2 as well.
constexpr PrmtRun k610[] = {
    {0, 0, T4, 0, 1, 1, 30},
    {1, 1, T4, 0, 1, 1, 60},
    {2, 2, T3, 0, 1, 0, 1},
    {3, 4, T3, 0, 1, 0, 1, kA},
    {5, 5, T4, 0, 1, 0, 999},
    {6, 7, T3, 0, 1, 0, 1},
};

// Parameter 10 is the one here without a check routine, which keeps it out of the neighbouring
// runs. 8 and 9 load with limits 0 to 0, which admit 0 alone.
constexpr PrmtRun k620[] = {
    {0, 0, T4, 0, 1, 0, 32767, kC},
    {1, 1, T6, 0, 1, 1, 100, kC},
    {2, 2, T6, 0, 1, 2, 250, kC},
    {3, 4, T4, 0, 1, 1, 120, kC},
    {5, 5, T4, 0, 1, 0, 31, kC},
    {6, 6, T3, 0, 1, 0, 6, kC},
    {7, 7, T3, 0, 1, 0, 1, kC},
    {8, 9, T3, 0, 1, 0, 0, kC},
    {10, 10, T3, 0, 1, 0, 7},
    {11, 11, T3, 0, 1, 0, 1, kC},
};

constexpr PrmtRun k623[] = {
    {0, 0, T4, 0, 1, 0, 32767},
    {1, 1, T4, 0, 1, 1, 120},
    {2, 4, T4, 0, 1, 1, 240},
    {5, 5, T4, 0, 1, 1, 120},
    {6, 6, T3, 0, 1, 0, 1},
    {7, 7, T4, 0, 1, 5000, 8000},
    {8, 8, T4, 0, 1, 0, 30},
};

constexpr PrmtRun k624[] = {
    {0, 1, T0},
    {2, 2, T4, 0, 1, 0, 1},
};

// Level-setting pages: each parameter's value word is a level word of
// another page (Lv page.word).
constexpr PrmtRun k631[] = {
    {0, 6, T4, 0, 1, 0, 2, kC, Lv(101, 0)},
    {7, 9, T4, 0, 1, 0, 2, kC, Lv(120, 2)},
};
constexpr PrmtRun k632[] = {
    {0, 4, T4, 0, 1, 0, 2, kC, Lv(102, 0)},
    {5, 5, T4, 0, 1, 0, 2, kC, Lv(121, 0)},
};
constexpr PrmtRun k633[] = {
    {0, 12, T4, 0, 1, 0, 2, kC, Lv(103, 0)},
};
constexpr PrmtRun k634[] = {
    {0, 8, T4, 0, 1, 0, 2, kC, Lv(104, 0)},
};
constexpr PrmtRun k635[] = {
    {0, 1, T4, 0, 1, 0, 2, kC, Lv(105, 0)},
};
// Parameters 6, 7 and 8 take words 0, 3 and 1 of page 123. These are not consecutive, so each
// needs its own line; one run from 123.0 would not keep this order.
constexpr PrmtRun k636[] = {
    {0, 5, T4, 0, 1, 0, 2, kC, Lv(106, 0)},
    {6, 6, T4, 0, 1, 0, 2, kC, Lv(123, 0)},
    {7, 7, T4, 0, 1, 0, 2, kC, Lv(123, 3)},
    {8, 8, T4, 0, 1, 0, 2, kC, Lv(123, 1)},
};
constexpr PrmtRun k637[] = {
    {0, 7, T4, 0, 1, 0, 2, kC, Lv(107, 0)},
};
constexpr PrmtRun k638[] = {
    {0, 8, T4, 0, 1, 0, 2, kC, Lv(111, 0)},
    {9, 9, T4, 0, 1, 0, 2, kC, Lv(12, 0)},
    {10, 10, T4, 0, 1, 0, 2, kC, Lv(111, 10)},
    {11, 11, T4, 0, 1, 0, 2, kC, Lv(151, 1)},
};
// Parameter 14 returns to page 112 at word 12, the word after the twelve of the first run (0 to
// 11). It has its own run because 12 and 13 lie between, on pages 130 and 131.
constexpr PrmtRun k639[] = {
    {0, 11, T4, 0, 1, 0, 2, kC, Lv(112, 0)},
    {12, 12, T4, 0, 1, 0, 2, kC, Lv(130, 0)},
    {13, 13, T4, 0, 1, 0, 2, kC, Lv(131, 0)},
    {14, 14, T4, 0, 1, 0, 2, kC, Lv(112, 12)},
};
// The source page cannot be worked out from the page number: 631 to 637 start at 101 to 107, but
// 638 starts at 111 and this page at 109.
constexpr PrmtRun k640[] = {
    {0, 8, T4, 0, 1, 0, 2, kC, Lv(109, 0)},
};
constexpr PrmtRun k641[] = {
    {0, 2, T4, 0, 1, 0, 2, kC, Lv(110, 0)},
};
constexpr PrmtRun k642[] = {
    {0, 1, T4, 0, 1, 0, 2, kC, Lv(113, 0)},
};
constexpr PrmtRun k643[] = {
    {0, 1, T4, 0, 1, 0, 2, kC, Lv(114, 0)},
    {2, 6, T4, 0, 1, 0, 2, kC, Lv(117, 0)},
    {7, 12, T4, 0, 1, 0, 2, kC, Lv(118, 0)},
};
// The last run covers four parameters from 471.1 on, and k471 uses the four level words 1 to 4.
// Renumbering them there has to be matched here.
constexpr PrmtRun k644[] = {
    {0, 0, T4, 0, 1, 0, 2, kC, Lv(201, 0)},
    {1, 1, T4, 0, 1, 0, 2, kC, Lv(209, 1)},
    {2, 5, T4, 0, 1, 0, 2, kC, Lv(471, 1)},
};
// 645: parameters 1..11 and 14 share one limit pair (2..2 under the lock).
constexpr Ref k645Min = Sh(&Page645Limits[0]);
// Both references take addresses in Page645Limits, minimum first, so one change of the pair
// reaches all twelve parameters that name it.
constexpr Ref k645Max = Sh(&Page645Limits[1]);
// Parameters 0, 12 and 13 name no shared limits and keep their own 0 to 2, whatever the shared
// pair holds. Parameter 1 sets the level of the login restriction switch, because 400.1 is that
// switch's level word.
constexpr PrmtRun k645[] = {
    {0, 0, T4, 0, 1, 0, 2, kC, Lv(400, 0)},
    {1, 1, T4, 0, 1, 0, 2, kC, Lv(400, 1), k645Min, k645Max},
    {2, 2, T4, 0, 1, 0, 2, kC, Lv(400, 3), k645Min, k645Max},
    {3, 3, T4, 0, 1, 0, 2, kC, Lv(301, 0), k645Min, k645Max},
    {4, 4, T4, 0, 1, 0, 2, kC, Lv(302, 0), k645Min, k645Max},
    {5, 5, T4, 0, 1, 0, 2, kC, Lv(303, 0), k645Min, k645Max},
    {6, 6, T4, 0, 1, 0, 2, kC, Lv(305, 0), k645Min, k645Max},
    {7, 7, T4, 0, 1, 0, 2, kC, Lv(450, 0), k645Min, k645Max},
    {8, 8, T4, 0, 1, 0, 2, kC, Lv(455, 0), k645Min, k645Max},
    {9, 9, T4, 0, 1, 0, 2, kC, Lv(442, 0), k645Min, k645Max},
    {10, 10, T4, 0, 1, 0, 2, kC, Lv(443, 0), k645Min, k645Max},
    {11, 11, T4, 0, 1, 0, 2, kC, Lv(490, 0), k645Min, k645Max},
    {12, 12, T4, 0, 1, 0, 2, kC, Lv(410, 0)},
    {13, 13, T4, 0, 1, 0, 2, kC, Lv(440, 0)},
    {14, 14, T4, 0, 1, 0, 2, kC, Lv(304, 0), k645Min, k645Max},
};
// Each parameter takes word 0 of a different page, so no two can be joined in a run. The pages are
// not in ascending order: 601 and 602 follow 670.
constexpr PrmtRun k646[] = {
    {0, 0, T4, 0, 1, 0, 2, kC, Lv(600, 0)},
    {1, 1, T4, 0, 1, 0, 2, kC, Lv(610, 0)},
    {2, 2, T4, 0, 1, 0, 2, kC, Lv(620, 0)},
    {3, 3, T4, 0, 1, 0, 2, kC, Lv(630, 0)},
    {4, 4, T4, 0, 1, 0, 2, kC, Lv(660, 0)},
    {5, 5, T4, 0, 1, 0, 2, kC, Lv(670, 0)},
    {6, 6, T4, 0, 1, 0, 2, kC, Lv(601, 0)},
    {7, 7, T4, 0, 1, 0, 2, kC, Lv(602, 0)},
    {8, 8, T4, 0, 1, 0, 2, kC, Lv(680, 0)},
    {9, 9, T4, 0, 1, 0, 2, kC, Lv(690, 0)},
    {10, 10, T4, 0, 1, 0, 2, kC, Lv(720, 0)},
};

constexpr PrmtRun k660[] = {
    {0, 0, T3, 0, 1, 0, 1},
    {1, 2, T4, 0, 1, 15, 1500},
    {3, 4, T4, 0, 1, 10, 60},
    {5, 6, T4, 0, 1, 60, 100},
    {7, 9, T3, 0, 1, 0, 1},
};

// 680: ten setpoints with one limit pair.
constexpr PrmtRun k680[] = {
    {0, 9, T9, 0, 1, 50, 1250, 0, {}, Sh(&Page680Limits[0]), Sh(&Page680Limits[1])},
    {10, 19, T4, 0, 1, 0, 999},
    {20, 20, T4, 0, 1, 1, 10},
};

constexpr PrmtRun k681[] = {
    {0, 0, T3, 3, 1, 0, 3},
    {1, 1, T3, 3, 1, 0, 1},
    {2, 3, T3, 3, 1, 0, 9},
    {4, 4, T3, 3, 1, 2, 8},
    {5, 5, T3, 3, 1, 0, 9},
    {6, 13, T3, 3, 1, 0, 4},
    {14, 29, T3, 3, 1, 0, 8},
    {30, 63, T3, 3, 1, 0, 0},
};

constexpr PrmtRun k690[] = {
    {0, 4, T10, 0, 1, 0, 999},
    {5, 5, T4, 0, 1, 0, 10},
    {6, 6, T4, 0, 1, 3, 10},
    {7, 7, T4, 0, 1, 0, 999},
    {8, 10, T10, 0, 1, 0, 999},
    {11, 11, T4, 0, 1, 0, 999},
};

constexpr PrmtRun k691[] = {
    {0, 6, T10, 0, 1, 0, 999},
};

// 710: 3 and 4 are the state thresholds of page 112.
constexpr PrmtRun k710[] = {
    {0, 0, T4, 0, 1, 15, 300},
    {1, 2, T4, 0, 1, 30, 90},
    {3, 3, T9, 0, 1, 0, 250},
    {4, 4, T9, 0, 1, 251, 500},
    {5, 8, T9, 0, 1, -300, 0},
    {9, 12, T4, 0, 1, 1, 60},
    {13, 13, T4, 0, 1, 50, 130},
    {14, 14, T4, 0, 1, 0, 1},
    {15, 18, T4, 0, 1, 1, 60},
};

constexpr PrmtRun k711[] = {
    {0, 2, T9, 0, 1, 160, 400},
    {3, 10, T9, 0, 1, 1, 1000},
    {11, 11, T4, 0, 1, 0, 1},
    {12, 12, T9, 0, 1, 0, 100},
    {13, 13, T4, 0, 1, 0, 60},
    {14, 15, T9, 0, 1, 0, 100},
    {16, 16, T4, 0, 1, 0, 60},
    {17, 18, T9, 0, 1, 0, 100},
    {19, 19, T4, 0, 1, 0, 60},
    {20, 20, T9, 0, 1, 0, 100},
};

constexpr PrmtRun k712[] = {
    {0, 7, T4, 0, 1, 30, 120},
    {8, 8, T4, 0, 1, 0, 1},
};

constexpr PrmtRun k713[] = {
    {0, 3, T4, 0, 1, 1, 120},
    {4, 7, T4, 0, 1, 0, 30},
    {8, 11, T4, 0, 1, 1, 120},
    {12, 14, T4, 0, 1, 1, 60},
    {15, 15, T4, 0, 1, 0, 1},
};

constexpr PrmtRun k714[] = {
    {0, 31, T9, 0, 1, 0, 1000},
    {32, 32, T4, 0, 1, 0, 1},
};

// Laid out like 714, 32 values and then a 0 or 1, but the minimum is 1, so 0 is outside the limits
// of the first 32.
constexpr PrmtRun k715[] = {
    {0, 31, T9, 0, 1, 1, 10000},
    {32, 32, T4, 0, 1, 0, 1},
};

constexpr PrmtRun k716[] = {
    {0, 31, T9, 0, 1, 1, 10000},
    {32, 32, T4, 0, 1, 0, 1},
    {33, 34, T9, 0, 1, 1, 10000},
};

// Parameter 11 loads at level 3 and has level word 2, so its level can be changed without touching
// the others, which share word 1.
constexpr PrmtRun k717[] = {
    {0, 10, T9, 0, 1, 1, 1000},
    {11, 11, T4, 3, 2, 0, 1},
    {12, 12, T3, 0, 1, 0, 2},
};

constexpr PrmtRun k720[] = {
    {0, 8, T3, 0, 1, 0, 1},
};

constexpr PrmtRun k730[] = {
    {0, 0, T4, 0, 1, 1, 10},
    {1, 2, T4, 0, 1, 1, 60},
    {3, 4, T3, 0, 1, 0, 1},
    {5, 6, T4, 0, 1, 0, 60},
};

constexpr PrmtRun k770[] = {
    {0, 448, T4, 0, 1, 0, 65535},
};

constexpr PrmtRun k771[] = {
    {0, 448, T12, 0, 1, 0, 65535},
};

// 810: the machine configuration words.
constexpr PrmtRun k810[] = {
    {0, 0, T3, 5, 1, 0, 1, kA, Arr(MachineConfig)},
    {1, 1, T3, 5, 1, 0, 2, kA, Arr(MachineConfig + 1)},
    {2, 2, T3, 5, 1, 0, 1, kA, Arr(MachineConfig + 2)},
    {3, 3, T9, 5, 1, -550, 600, kA, Arr(MachineConfig + 3)},
    {4, 4, T9, 5, 1, 1000, 1500, kA, Arr(MachineConfig + 4)},
    {5, 10, T3, 5, 1, 0, 1, kA, Arr(MachineConfig + 5)},
    {11, 11, T3, 5, 1, 0, 1, kAC, Arr(MachineConfig + 11)},
    {12, 20, T3, 5, 1, 0, 1, kA, Arr(MachineConfig + 12)},
    {21, 21, T3, 5, 1, 0, 1, kAC, Arr(MachineConfig + 21)},
    {22, 33, T3, 5, 1, 0, 1, kA, Arr(MachineConfig + 22)},
};

constexpr PrmtRun k667[] = {
    {0, 0, T3, 2, 1, 0, 1},
};

constexpr PrmtRun k692[] = {
    {0, 8, T10, 0, 1, 0, 999},
};

}  // namespace

// A const at namespace scope is private to its file unless it is first declared extern; this
// declaration and the next let other files link to the table and its count.
extern const PageTable<PrmtRun> kPrmtTablesHigh[];
extern const std::size_t kPrmtTablesHighCount;

// Pages may share a run array: 311 to 325 all use k31x, so an edit there changes fifteen pages.
// 667 and 692 stand after 810, so the table is not sorted and a binary search would not work on
// it.
const PageTable<PrmtRun> kPrmtTablesHigh[] = {
    {303, k303}, {310, k310}, {311, k31x}, {312, k31x}, {313, k31x}, {314, k31x}, {315, k31x},
    {316, k31x}, {317, k31x}, {318, k31x}, {319, k31x}, {320, k31x}, {321, k31x}, {322, k31x},
    {323, k31x}, {324, k31x}, {325, k31x}, {350, k350}, {351, k351}, {352, k352}, {360, k360},
    {361, k361}, {362, k362}, {363, k363}, {400, k400}, {426, k426}, {444, k444}, {445, k445},
    {467, k467}, {471, k471}, {490, k490}, {492, k492}, {495, k495}, {500, k500}, {610, k610},
    {620, k620}, {623, k623}, {624, k624}, {631, k631}, {632, k632}, {633, k633}, {634, k634},
    {635, k635}, {636, k636}, {637, k637}, {638, k638}, {639, k639}, {640, k640}, {641, k641},
    {642, k642}, {643, k643}, {644, k644}, {645, k645}, {646, k646}, {660, k660}, {680, k680},
    {681, k681}, {690, k690}, {691, k691}, {710, k710}, {711, k711}, {712, k712}, {713, k713},
    {714, k714}, {715, k715}, {716, k716}, {717, k717}, {720, k720}, {730, k730}, {770, k770},
    {771, k771}, {810, k810}, {667, k667}, {692, k692},
};
// Taken from the array itself, so a new page is counted without further work. Code that sees only
// the extern declaration has no length and needs this number.
const std::size_t kPrmtTablesHighCount = std::size(kPrmtTablesHigh);

}  // namespace orx::cat

namespace orx::cat {

extern const PageTable<PrmtRun> kPrmtTablesLow[];
extern const std::size_t kPrmtTablesLowCount;

// Searches the low table, then the high one, and returns the first entry with this page, or a null
// pointer if neither has it. The pointer leads into the static tables, so the caller must not free
// it.
const PageTable<PrmtRun>* FindPrmtTable(std::int16_t page) {
  for (std::size_t i = 0; i < kPrmtTablesLowCount; ++i) {
    if (kPrmtTablesLow[i].page == page) return &kPrmtTablesLow[i];
  }
  // Reached only if the low table has no match, so a page listed in both would be taken from the
  // low one.
  for (std::size_t i = 0; i < kPrmtTablesHighCount; ++i) {
    if (kPrmtTablesHigh[i].page == page) return &kPrmtTablesHigh[i];
  }
  return nullptr;
}

}  // namespace orx::cat
