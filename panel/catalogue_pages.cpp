// clang-format off
// (the catalogue is laid out as its tables are, one run a line)
// The page directory and the page lists of the catalogue: groups, entry
// levels, member words, level arrays and the pages that have routines.
#include "panel/catalogue.h"

namespace orx::cat {

// The directory in its order; page 127 occurs twice (one record).
const std::array<std::int16_t, kDirectoryEntries> kDirectoryOrder = {
    0,   1,   2,   3,   4,   10,  11,  12,  15,  20,  21,  22,  30,  31,  50,  51,  52,  53,  70,  99,
    100, 101, 102, 103, 104, 105, 106, 123, 124, 127, 107, 109, 110, 111, 112, 113, 114, 115, 116, 117,
    118, 119, 121, 122, 127, 130, 131, 132, 133, 140, 141, 151, 152, 154, 170, 200, 201, 202, 203, 204,
    205, 206, 209, 210, 301, 302, 303, 304, 305, 310, 311, 312, 313, 314, 315, 316, 317, 318, 319, 320,
    321, 322, 323, 324, 325, 350, 351, 352, 360, 361, 362, 363, 400, 401, 402, 403, 410, 411, 412, 414,
    416, 417, 418, 419, 420, 421, 422, 423, 424, 425, 426, 427, 428, 429, 430, 431, 432, 440, 441, 442,
    443, 444, 445, 450, 451, 452, 453, 455, 456, 457, 460, 461, 467, 470, 471, 480, 490, 491, 492, 493,
    494, 495, 496, 499, 500, 58,  600, 601, 602, 61,  62,  610, 611, 620, 621, 622, 623, 624, 630, 631,
    632, 633, 634, 635, 636, 637, 638, 639, 640, 641, 642, 643, 644, 645, 646, 660, 661, 670, 671, 680,
    681, 690, 691, 700, 704, 710, 711, 712, 713, 714, 715, 716, 717, 718, 720, 730, 740, 750, 760, 770,
    771, 772, 773, 774, 775, 776, 800, 810, 811, 830, 153, 6,   155, 156, 108, 171, 120, 157, 60,  158,
    129, 667, 692, 41,  42,  43,
};

namespace {

// PageGroup: which local export takes a page's parameters (17: none).
constexpr PageRange kGroup11[] = {
    {11, 11},   {101, 114}, {116, 116}, {120, 124}, {127, 127}, {129, 129}, {130, 130}, {133, 133},
    {140, 140}, {141, 141}, {151, 158}, {170, 170}, {171, 171}, {209, 209}, {310, 310}, {350, 350},
    {352, 352}, {610, 610}, {620, 622}, {624, 624}, {631, 646}, {660, 660}, {661, 661}, {667, 667},
    {681, 681}, {690, 692}, {710, 717}, {720, 720}, {730, 730}, {760, 760},
};
constexpr PageRange kGroup12[] = {{131, 132}, {360, 363}};
constexpr PageRange kGroup13[] = {{810, 811}};
constexpr GroupRow kGroups[] = {{11, kGroup11}, {12, kGroup12}, {13, kGroup13}};

// Entry levels at load (word 0 of each level array); every other page 0.
constexpr PageRange kEntry2[] = {
    {121, 121}, {127, 127}, {130, 130}, {131, 131}, {132, 132}, {301, 305}, {442, 442}, {443, 443},
    {450, 450}, {455, 455}, {490, 490}, {499, 499}, {600, 600}, {602, 602}, {610, 610}, {620, 620},
    {622, 622}, {630, 630}, {660, 660}, {661, 661}, {670, 670}, {671, 671}, {680, 680}, {681, 681},
    {690, 690}, {720, 720},
};
constexpr PageRange kEntry4[] = {{700, 700}};
constexpr PageRange kEntry5[] = {{800, 800}, {810, 810}, {811, 811}, {830, 830}};
constexpr EntryLevelRow kEntryLevels[] = {{2, kEntry2}, {4, kEntry4}, {5, kEntry5}};

// Member words PageMem1/PageMem2/PageMem3 at load.
constexpr PageRange kMem101[] = {
    {1, 1},     {15, 15},   {53, 53},   {70, 70},   {100, 100}, {101, 101}, {103, 103}, {104, 104},
    {109, 112}, {120, 122}, {133, 133}, {140, 140}, {141, 141}, {151, 157}, {170, 170}, {171, 171},
    {200, 206}, {209, 209}, {400, 400}, {401, 401}, {403, 403}, {410, 410}, {440, 440}, {442, 442},
    {443, 443}, {460, 460}, {461, 461}, {470, 470}, {480, 480}, {600, 602}, {610, 610}, {661, 661},
    {670, 670}, {671, 671}, {691, 691}, {692, 692}, {700, 700}, {704, 704}, {710, 718}, {720, 720},
    {730, 730}, {740, 740}, {750, 750}, {800, 800}, {810, 810}, {811, 811}, {830, 830},
};
constexpr PageRange kMem111[] = {
    {301, 305}, {310, 325}, {350, 352}, {360, 363}, {471, 471}, {690, 690},
};
constexpr PageRange kMem121[] = {
    {99, 99},   {102, 102}, {105, 105}, {107, 107}, {108, 108}, {115, 115}, {127, 127},
    {411, 411}, {412, 412}, {414, 414}, {416, 432}, {441, 441},
};
constexpr PageRange kMem011[] = {
    {60, 60},   {114, 114}, {117, 117}, {118, 118}, {129, 129}, {450, 453}, {455, 457},
    {467, 467}, {490, 496}, {760, 760}, {770, 770}, {771, 771},
};
constexpr PageRange kMem131[] = {{130, 130}, {132, 132}, {630, 646}, {680, 680}};
constexpr PageRange kMem001[] = {
    {11, 11},   {12, 12},   {58, 58},   {61, 61},   {62, 62},   {158, 158},
    {402, 402}, {499, 499}, {611, 611}, {660, 660}, {681, 681}, {772, 776},
};
constexpr PageRange kMem021[] = {
    {106, 106}, {113, 113}, {119, 119}, {123, 123}, {124, 124}, {444, 444}, {445, 445}, {620, 624},
};
constexpr PageRange kMem031[] = {{0, 0}, {4, 4}, {6, 6}, {116, 116}, {131, 131}, {210, 210}, {667, 667}};
constexpr PageRange kMem000[] = {{2, 2}, {3, 3}, {10, 10}, {20, 20}, {31, 31}, {51, 51}, {52, 52}};
constexpr PageRange kMem100[] = {{21, 21}, {22, 22}, {42, 42}, {43, 43}};
constexpr PageRange kMem020[] = {{30, 30}, {50, 50}};
constexpr PageRange kMem032[] = {{500, 500}};
constexpr PageRange kMem110[] = {{41, 41}};
constexpr MemberRow kMembers[] = {
    {1, 0, 1, kMem101}, {1, 1, 1, kMem111}, {1, 2, 1, kMem121}, {0, 1, 1, kMem011},
    {1, 3, 1, kMem131}, {0, 0, 1, kMem001}, {0, 2, 1, kMem021}, {0, 3, 1, kMem031},
    {0, 0, 0, kMem000}, {1, 0, 0, kMem100}, {0, 2, 0, kMem020}, {0, 3, 2, kMem032},
    {1, 1, 0, kMem110},
};

// Level arrays. Word 0 is the entry level (list above); the words after it
// are listed here with their values at load. The parameter runs name the
// word each parameter refers to. Words edited by the level-setting pages
// 631..646 carry those pages' values at load; the arrays are at least as
// long as the transfer preparation's raise reaches (101: 8, 103: 14, ...).
template <class... W>
constexpr LevelRow L(std::int16_t page, W... words) {
  return LevelRow{page, static_cast<std::uint8_t>(sizeof...(words) + 1), {0, static_cast<std::int8_t>(words)...}};
}

constexpr LevelRow kLevelRows[] = {
    L(11, 0),
    L(12, 0),
    L(50, 0),
    L(70, 0, 2),
    L(101, 1, 1, 1, 1, 2, 2, 0),
    L(102, 1, 1, 1, 1, 0, 1, 1),
    L(103, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0),
    L(104, 2, 2, 2, 2, 2, 2, 2, 2),
    L(105, 2, 0, 0, 0),
    L(106, 2, 2, 2, 2, 2),
    L(107, 2, 2, 2, 2, 2, 2, 2),
    L(108, 2),
    L(109, 2, 2, 2, 2, 2, 2, 2, 2, 0),
    L(110, 2, 2),  // words 1 and 2 are page 127's words 0 and 1
    L(111, 2, 2, 2, 2, 2, 2, 2, 2, 0, 2, 0),
    L(112, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0),
    L(113, 2, 0, 0, 0),
    L(114, 2),
    L(116, 2, 2, 2, 0, 2),
    L(117, 0, 2, 2, 2),
    L(118, 2, 2, 2, 2, 5),
    L(120, 0, 2, 2, 2),
    L(121, 2, 2, 0),
    L(122, 2, 2, 2, 2, 2),
    L(123, 2, 2, 2),
    L(124, 2, 2, 2, 2, 2, 2),
    L(129, 2),
    L(130, 0, 2),
    L(131, 2),
    L(132, 2),
    L(140, 2, 2, 2, 2),
    L(141, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1),
    L(151, 2, 0),
    L(152, 2),
    L(153, 2),
    L(154, 2),
    L(155, 2),
    L(156, 2),
    L(157, 2),
    L(158, 2),
    L(170, 2, 0),
    L(171, 2),
    L(200, 0),
    L(209, 0),
    L(303, 0),
    L(310, 0),
    L(311, 0), L(312, 0), L(313, 0), L(314, 0), L(315, 0), L(316, 0), L(317, 0), L(318, 0),
    L(319, 0), L(320, 0), L(321, 0), L(322, 0), L(323, 0), L(324, 0), L(325, 0),
    L(350, 0),
    L(351, 0),
    L(352, 0),
    L(360, 0), L(361, 0), L(362, 0), L(363, 0),
    L(400, 2, 0, 2),
    L(426, 0),
    L(444, 0),
    L(445, 0),
    L(467, 2),
    L(471, 2, 2, 0, 0),
    L(490, 0),
    L(492, 0),
    L(495, 0),
    L(500, 0),
    L(610, 0),
    L(620, 0),
    L(623, 0),
    L(624, 0),
    L(631, 0), L(632, 0), L(633, 0), L(634, 0), L(635, 0), L(636, 0), L(637, 0), L(638, 0),
    L(639, 0), L(640, 0), L(641, 0), L(642, 0), L(643, 0), L(644, 0), L(645, 0), L(646, 0),
    L(660, 0),
    L(667, 2),
    L(680, 0),
    L(681, 3),
    L(690, 0), L(691, 0), L(692, 0),
    L(710, 0), L(711, 0), L(712, 0), L(713, 0), L(714, 0), L(715, 0), L(716, 0),
    L(717, 0, 3),
    L(720, 0),
    L(730, 0),
    L(770, 0),
    L(771, 0),
    L(810, 5),
};

// Pages with routines: E enter, R refresh, K function keys (entries in the
// list), C check routines, A an after-change routine of its own. The slots
// are in the records from load; the routines of this model are plugged in
// when it is built (marked "built"), every other slot stays empty until the
// area named beside it plugs its routine in (PanelPlugRoutine), and an empty
// slot behaves as no routine. Key entries are never empty: a key the
// catalogue says does nothing (the last column, bit k for key k) answers 0,
// any other key answers kPanelNotBuilt until its area plugs its routine in.
// Only the end of a list, and page 131's entry 0, are empty.
constexpr RoutineRow kRoutineRows[] = {
    {1, 1, kE | kR},                              // built: status page
    {10, 10, kK, 1},                              // temperature and service pages
    {12, 12, kK, 1},                              // temperature and service pages
    {50, 50, kK, 1},                              // temperature and service pages
    {101, 101, kE | kChk},                        // device, tray and site pages
    {102, 102, kE | kK | kChk, 2},                // device, tray and site pages
    {103, 103, kK | kChk, 2},                     // device, tray and site pages
    {105, 105, kK, 2},                            // data manager: test site selection
    {106, 106, kE | kR | kK | kChk, 3, false, 0x02}, // sort assignment pages; key 1 idle
    {107, 107, kE | kK | kChk | kAft, 6, false, 0x04}, // sort assignment pages; key 2 idle
    {108, 108, kK, 1},                            // device, tray and site pages
    {109, 109, kE},                               // data manager: page routines
    {111, 111, kChk},                             // temperature and service pages
    {112, 112, kE | kK | kChk, 20},               // temperature pages; keys 1..19 device-kind table
    {117, 117, kK, 2},                            // device, tray and site pages
    {121, 121, kE | kR},                          // device, tray and site pages
    {123, 123, kE | kR | kK | kChk, 3},           // sort assignment pages
    {124, 124, kE | kR | kK | kChk, 1},           // sort assignment pages
    {127, 127, kChk},                             // data manager: page routines
    {130, 130, kK | kChk, 20},                    // data manager: device-kind table
    {131, 131, kE | kR | kK | kChk, 13, true},    // device-kind table; keys 1..12, entry 0 empty
    {132, 132, kE | kR | kK | kChk, 1},           // data manager: device-kind table
    {140, 140, kK | kChk, 1},                     // data manager: page routines
    {141, 141, kE | kK | kChk, 8, false, 0x33},   // device, tray and site pages; keys 0, 1, 4, 5 idle
    {151, 151, kK, 2},                            // device, tray and site pages
    {152, 152, kK | kChk, 3},                     // device, tray and site pages
    {310, 310, kChk},                             // built: accepts every value
    {350, 352, kChk},                             // built: accept every value
    {467, 467, kChk},                             // temperature and service pages
    {500, 500, kK | kChk, 12},                    // access levels and passwords
    {601, 601, kE},                               // data manager: page routines
    {602, 602, kE},                               // built: option list
    {620, 620, kE | kK | kChk, 2},                // temperature and service pages
    {631, 646, kChk},                             // access levels: level checks
    {660, 660, kK, 3},                            // temperature and service pages
    {680, 680, kE},                               // temperature and service pages
    {717, 717, kK, 1},                            // temperature and service pages
    {810, 810, kK | kChk, 3},                     // built: machine configuration
};

}  // namespace

std::span<const GroupRow> Groups() { return kGroups; }
std::int16_t DefaultGroup() { return 17; }
std::span<const EntryLevelRow> EntryLevels() { return kEntryLevels; }
std::span<const MemberRow> Members() { return kMembers; }
std::span<const LevelRow> LevelRows() { return kLevelRows; }
std::span<const RoutineRow> RoutineRows() { return kRoutineRows; }

}  // namespace orx::cat
