// The panel model: page directory, page, parameter and field records, and
// the words that routines of several areas share.
//
// Sections
//   1. value words, types and routines
//   2. records and the directory
//   3. model state (current page, access level, configuration words)
//   4. shared words named by the page routines (sort assignment, kind table)
//
// Threads. The model is module-wide static data used by the host thread
// (automation members) and the link thread (handler reports and remote
// parameter access). Every value, limit, level and member word is a
// std::atomic, so each read sees the old or the new word; text buffers are
// copied in and out under one short lock (panel/rules.cpp); multi-step
// operations (a store that puts the old value back, a page enter) are not
// made atomic as a whole. Records, tables and the directory are built once
// before first use and never change afterwards.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace orx {

// ---------------------------------------------------------------------------
// 1. value words, types and routines
// ---------------------------------------------------------------------------

// A signed 32-bit value, limit or level word of the model.
using Word = std::atomic<std::int32_t>;

// Parameter and field types. 4/5, 6/9, 7/10 and 8/11 are stored, read,
// parsed and limited alike; only the number tells them apart to the handler.
enum class PrmtType : std::int32_t {
    Empty = 0,    // empty slot: no value, no limits, no routines
    Command = 1,  // no value (page 140's commands hold one); a store runs the check only
    Text = 2,     // character buffer; minimum and maximum are text lengths
    Byte = 3,     // 32-bit word; reads give the signed low byte
    Int = 4,
    Int5 = 5,
    Fix1 = 6,  // value x 10
    Fix2 = 7,  // value x 100
    Fix3 = 8,  // value x 1000
    Fix1b = 9,
    Fix2b = 10,
    Fix3b = 11,
    Local = 12,  // integer kept in the control only: a store sends nothing
    End = 13,    // ends a parameter or field table (13 or more)
};

inline constexpr std::int32_t kTypeEnd = 13;

// Decimals of a fixed-point type (1, 2, 3), or 0 for any other type.
constexpr int TypeDecimals(std::int32_t type) noexcept {
    switch (type) {
        case 6:
        case 9:
            return 1;
        case 7:
        case 10:
            return 2;
        case 8:
        case 11:
            return 3;
        default:
            return 0;
    }
}

// Page routines take no arguments, work on the model directly and return a
// panel result code (0 accepted, 2 level, 3/4 limits, 16 and up reasons).
using Routine = int (*)();

// A place a routine plugs into. Empty (nullptr) means the record has no
// routine of that kind, or the area that owns it has not plugged it in yet.
struct HookSlot {
    std::atomic<Routine> fn{nullptr};
};

// Longest text a record holds (page 1's field 90 holds 29 characters); the
// catalogue validator keeps every text within it.
inline constexpr std::size_t kTextMax = 63;

// Reference to a text value: a buffer of the model, or a text slot.
struct TextRef {
    char* buf = nullptr;     // size + 1 bytes, NUL-terminated; nullptr for a slot
    std::uint16_t size = 0;  // most characters the text may hold
    std::int8_t slot = -1;   // TextSlots slot 0..8, or -1
};

// ---------------------------------------------------------------------------
// 2. records and the directory
// ---------------------------------------------------------------------------

// A display-only field: no level, no limits, no routines.
struct PfldRec {
    PrmtType type = PrmtType::End;
    Word* value = nullptr;  // numeric types
    TextRef text{};         // type 2
};

// A parameter. References may be shared with other records (and fields).
struct PrmtRec {
    Word* level = nullptr;  // lowest AccessLevel that may change it (level test)
    PrmtType type = PrmtType::End;
    Word* value = nullptr;      // numeric types; commands of page 140 hold one too
    TextRef text{};             // type 2
    Word* minimum = nullptr;    // type 2: shortest text
    Word* maximum = nullptr;    // type 2: longest text
    HookSlot* after = nullptr;  // run after a change was accepted (may be empty)
    HookSlot* check = nullptr;  // run right after the new value was stored
};

// The level words of one page: word 0 is the page's entry level; the
// parameters refer to later words. Page 127's array begins inside page 110's.
struct LevelArray {
    Word* words = nullptr;
    std::uint16_t count = 0;
};

struct PageRec {
    LevelArray levels;
    std::atomic<std::uint16_t> mem1{0};  // PageMem1: 0..1 in the catalogue
    std::atomic<std::uint16_t> mem2{0};  // PageMem2: 0..3
    std::atomic<std::uint16_t> mem3{0};  // PageMem3: 0..2
    const PfldRec* fields = nullptr;     // ends with an entry of type 13; nullptr: none
    std::uint16_t fieldCount = 0;        // entries before the end entry
    const PrmtRec* prmts = nullptr;      // ends with an entry of type 13; nullptr: none
    std::uint16_t prmtCount = 0;
    HookSlot* keys = nullptr;    // function keys; ends with an empty entry
    std::uint16_t keyCount = 0;  // entries before the end entry (entry 0 may be empty)
    HookSlot* enter = nullptr;   // nullptr: the page has no enter routine
    HookSlot* refresh = nullptr;
    HookSlot* check = nullptr;  // the page's check routine (its C parameters)
    HookSlot* after = nullptr;  // the page's own after-change routine (not the common one)
};

struct PageEntry {
    std::int16_t page = 0;
    std::int16_t group = 0;     // PageGroup: 11, 12, 13 or 17
    PageRec* record = nullptr;  // nullptr ends the directory
};

inline constexpr int kDirectoryEntries = 226;  // entries before the end entry

// ---------------------------------------------------------------------------
// 3. model state
// ---------------------------------------------------------------------------

inline constexpr int kConfigWords = 34;
inline constexpr int kOptionWords = 40;

extern std::atomic<std::int16_t> CurrentPage;   // 0 at load
extern std::atomic<std::int16_t> PreviousPage;  // 0 at load
extern Word AccessLevel;                        // 0..7, 0 at load
extern Word MachineConfig[kConfigWords];        // page 810's parameters 0..33
extern Word ActiveConfig[kConfigWords];         // copy made by page 810's key 0
extern Word OptionList[kOptionWords];           // page 602's fields 0..39

// ---------------------------------------------------------------------------
// 4. shared words named by the page routines
// ---------------------------------------------------------------------------

// Sort assignment (pages 106, 107, 123, 124). A category is 0..17, 10 the
// default category, -1 none; 105..109 and 112..118 in SlotFirst are fixed
// slot codes.
extern Word ReservedFlag[18];      // 106.19..37 (19 and 20 both show flag 0)
extern Word SlotCapacity;          // 106 field 0; maximum of 106.2 and 106.41
extern Word ActiveList[8];         // 123.0..7 and 123.8..15
extern Word ListSelect;            // 123.16..18
extern Word CategoryListA[19];     // 18 entries and an end word; 123.19..36 show 0..16
extern Word CategoryListB[19];     // 123.37..54 show 0..16
extern Word SlotFirst[18];         // 123.55..75
extern Word SlotSecond[14];        // 123.76..89
extern Word Page123ListLimits[2];  // minimum, maximum of 123.19..53
extern Word Page123SlotLimits[2];  // minimum, maximum of 123.55..89
extern Word HandlerKind;        // MachineConfig word 1 as the capacity rule last took it; 0 at load
extern Word ReservationSwitch;  // page 117's keys; 1: page 106 skips the slot conflict test

// Device and test-site pages: the site layout (102.2) and arrangement
// (102.0) remembered on entering page 102.
extern Word SiteLayoutSeen[2];  // [0] layout, [1] arrangement

// Level-setting page 645: the limit pair of its parameters 1..11 and 14
// (0..2, or 2..2 while the operator lock holds).
extern Word Page645Limits[2];
// Page 680: the limit pair shared by its setpoints 0..9.
extern Word Page680Limits[2];
// Page 620: the minimum limit of its parameter 8 kept by key 0 for key 1.
extern Word Page620KeptMinimum;

// Device-kind table (pages 130, 131, 132). Kind names are texts held by the
// model; use KindNameGet / KindNameSet (panel/panel.h).
inline constexpr int kKinds = 20;
inline constexpr int kKindValues = 80;
inline constexpr int kKindNameSize = 9;       // characters; 10-byte slots
extern Word KindValues[kKinds][kKindValues];  // 131.103 + 80k + v
extern Word BaseWork[kKindValues];            // 131.2..41, 132.2..41
extern Word KindWork[kKindValues];            // 131.42..81, 132.42..81
extern Word SelectedKind;                     // 131.0, 132.0
extern Word RegisteredKind;                   // 130.0, 131 field 0
extern Word KindSpare;                        // 131.82, 132.82
extern Word KindLimits[2][2];                 // [page 131, page 132][minimum, maximum]
extern Word KindSaved;                        // 1: no unsaved edits (1 at load); 0: edited since

}  // namespace orx
