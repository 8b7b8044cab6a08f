// The panel model's operations, for the control, the dialogue, the data
// manager and the page routines.
//
// Pages are addressed by number (signed 16-bit); parameters and fields by
// (page, index), the index counting from 0 over the page's table (empty
// slots count). An unknown page number is served by page 1's record and
// tables. Results are panel result codes unless a function says otherwise:
//    0  accepted
//   -1  accepted in the control only (type 1 and type 12): nothing to send
//    1  type differs (also: the page has no parameter table)
//    2  access level too low
//    3  below the minimum, or text too short
//    4  above the maximum, or text too long
//   13  no text
//   16 and up: reasons given by check, enter and key routines
//   kPanelNotBuilt: a catalogued function key whose routine is not built yet
//
// Sections
//   1. lookups and reads
//   2. stores and field writes
//   3. pages, keys, access level, configuration
//   4. plugging routines in
//   5. direct word access for page routines
//   6. load state
#pragma once

#include "panel/model.h"
#include "panel/text_slots.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orx {

// The answer of a function key the catalogue gives a routine that no area
// has plugged in yet (never a result of a built routine).
inline constexpr std::int16_t kPanelNotBuilt = 0x7FFF;

// ---------------------------------------------------------------------------
// 1. lookups and reads
// ---------------------------------------------------------------------------

// The directory: entries 0..kDirectoryEntries-1, then the end entry (no
// record). Page 127 occurs twice; both entries name one record.
const PageEntry* PanelDirectory() noexcept;

// The record serving `page` (page 1's for an unknown number). Never nullptr.
const PageRec* PanelFindPage(std::int16_t page) noexcept;
// True when `page` has its own directory entry.
bool PanelPageExists(std::int16_t page) noexcept;

// Table sizes of the page serving `page` (entries before the end entry).
int PanelFieldCount(std::int16_t page) noexcept;
int PanelPrmtCount(std::int16_t page) noexcept;

// The record read for (page, index): entry 0 for a negative index, the
// stand-by record at or past the end, nullptr when the page has no table.
const PrmtRec* PanelPrmtRecord(std::int16_t page, int index) noexcept;
const PfldRec* PanelFieldRecord(std::int16_t page, int index) noexcept;

// Read parameter / read field. Mode 0: the type code, `text` untouched.
// Otherwise the value: types 0 and 1 give 0 and no text; type 2 copies the
// text (cut to text.size() - 1 characters, NUL-terminated) and gives the
// text's full length, however much of it was copied; type 3 the signed low byte; the other types
// the word, with a decimal or fixed-point text. An empty `text` means no
// buffer: only the result is given. A page without the table gives 0 and
// leaves `text` unchanged.
std::int32_t PanelReadPrmt(std::int16_t page, int index, std::span<char> text, int mode) noexcept;
std::int32_t PanelReadField(std::int16_t page, int index, std::span<char> text, int mode) noexcept;

// Convenience forms: the value text as a string ("" when there is none).
std::string PanelPrmtText(std::int16_t page, int index);
std::string PanelFieldText(std::int16_t page, int index);

// The stored 32-bit word of a numeric parameter (no low-byte reading for
// type 3); 0 when the parameter has no value word.
std::int32_t PanelPrmtWordValue(std::int16_t page, int index) noexcept;

// ---------------------------------------------------------------------------
// 2. stores and field writes
// ---------------------------------------------------------------------------

// Store parameter from text: 13 for an empty text; 2 when `testLevel` is set
// and AccessLevel is below the parameter's level word; 1 when the record's
// type is not `expectedType` (or the page has no parameter table); text
// length or value against the limit words (3, 4; fixed-point limits in the
// scaled unit); then the check routine, which sees `testLevel` through
// PanelStoreContext(): a nonzero result puts the old value back and is
// returned. Success gives -1 for types 1 and 12, otherwise 0.
[[nodiscard]] std::int16_t PanelStorePrmt(std::int16_t page, int index, std::int32_t expectedType,
                                          std::string_view text, bool testLevel) noexcept;

// The store running on this thread, as its check routine sees it.
struct StoreContext {
    std::int16_t page = 0;
    int index = 0;
    bool testLevel = false;
    bool active = false;  // false outside a store
};
StoreContext PanelStoreContext() noexcept;

// Runs the parameter's after-change routine: its result, or 0 without one.
int PanelRunAfterChange(std::int16_t page, int index) noexcept;

// Set field: numeric fields (types 3..12) take `value` as the whole word;
// text fields take `text`, cut to the field's size. No limits, no routines.
// Returns 0 when written; 1 when the index is past the end of the table, the
// page has no field table, or the field's type does not take that form.
int PanelSetField(std::int16_t page, int index, std::int32_t value) noexcept;
int PanelSetFieldText(std::int16_t page, int index, std::string_view text) noexcept;

// ---------------------------------------------------------------------------
// 3. pages, keys, access level, configuration
// ---------------------------------------------------------------------------

// Enter page: 2 when AccessLevel is below the page's entry level; the enter
// routine's nonzero result; otherwise the page becomes current and 0.
[[nodiscard]] int PanelEnterPage(std::int16_t page) noexcept;
// Refresh page: the refresh routine's result when `page` is the current
// page and has one; otherwise 0.
int PanelRefreshPage(std::int16_t page) noexcept;
// PreviousPage := CurrentPage; CurrentPage := page.
void PanelSetCurrentPage(std::int16_t page) noexcept;
// 0: CurrentPage, 1: PreviousPage, anything else 0.
std::int16_t PanelPageGet(int which) noexcept;
// Member word 1, 2 or 3 of the current page's record; anything else 0.
std::int16_t PanelPageMember(int which) noexcept;
// Function key `key` of `page` (a negative key runs key 0); 0 when the page
// has no keys, the key is at or past the end, or an empty entry is met.
// Every catalogued key has a routine from load (see PanelPlugRoutine), so
// the walk from entry 1 meets an empty entry only at the end of the list; the
// selected entry is empty only for page 131's key 0.
std::int16_t PanelPageFunction(std::int16_t page, int key) noexcept;

// Access level operation: with `set` and a level within 0..7 the level is
// replaced. Returns AccessLevel after the call.
std::int32_t PanelAccessLevel(std::int32_t level, bool set) noexcept;

// ActiveConfig word 0..33 (0 for any other index).
std::int32_t PanelActiveConfig(int word) noexcept;

// The operator lock (page 810's key 0 and the check of MachineConfig word
// 11 run it; transfer preparation raises level words the same way).
void OperatorLock() noexcept;
// True when bit 5 of page 0's field 2 is set or MachineConfig word 11 is not 0.
bool OperatorLockCondition() noexcept;
// Pages 202..206, 401..403, 460, 470, 471 and 480 take page 201's entry level
// (the operator lock when it raises page 201, and page 644's level check).
void FollowPage201Level() noexcept;

// ---------------------------------------------------------------------------
// 4. plugging routines in
// ---------------------------------------------------------------------------

enum class RoutineKind { Enter, Refresh, Check, AfterChange, Key };

// Plugs `fn` into a routine the catalogue gives the page (`key` only for
// Key). Returns 0, or 1 when the page has no such routine. A check routine
// serves every parameter of the page flagged for one; it finds the
// parameter through PanelStoreContext(). A key holds from load a routine of
// the catalogue's: 0 for a key that does nothing, kPanelNotBuilt for any
// other; plugging nullptr into a key puts that routine back.
int PanelPlugRoutine(std::int16_t page, RoutineKind kind, int key, Routine fn) noexcept;
// One line of an area's table of routines to plug in.
struct RoutinePlug {
    std::int16_t page;
    RoutineKind kind;
    int key;  // Key only
    Routine fn;
};
// Plugs every line of `plugs`; returns how many found no such routine.
int PanelPlugRoutines(std::span<const RoutinePlug> plugs) noexcept;
// The common after-change routine of device parameters (the change marker).
void PanelPlugChangeMarker(Routine fn) noexcept;
// The level-1 password lock: called with true while the operator lock holds
// (slot 1 emptied) and false when it does not (slot 1 back to its default).
using PasswordLockRoutine = void (*)(bool lockOn);
void PanelPlugPasswordLock(PasswordLockRoutine fn) noexcept;

// ---------------------------------------------------------------------------
// 5. direct word access for page routines (nullptr when there is none)
// ---------------------------------------------------------------------------

Word* PanelPrmtWord(std::int16_t page, int index) noexcept;
Word* PanelPrmtMinimum(std::int16_t page, int index) noexcept;
Word* PanelPrmtMaximum(std::int16_t page, int index) noexcept;
Word* PanelFieldWord(std::int16_t page, int index) noexcept;
Word* PanelLevelWord(std::int16_t page, int word) noexcept;
int PanelLevelCount(std::int16_t page) noexcept;
std::atomic<std::uint16_t>* PanelMemberWord(std::int16_t page, int which) noexcept;

// Text of a text parameter / field copied in or out under the model's text
// lock (a slot-backed text goes through TextSlots). Results as for reads and
// set field: characters copied, or -1 when the record holds no text.
int PanelTextGet(const TextRef& ref, std::span<char> out) noexcept;
int PanelTextSet(const TextRef& ref, std::string_view text) noexcept;

// Kind names (page 130's fields 0..19, page 131's parameters 83..102).
int KindNameGet(int kind, std::span<char> out) noexcept;
std::string KindNameText(int kind);
int KindNameSet(int kind, std::string_view text) noexcept;

// ---------------------------------------------------------------------------
// 6. load state
// ---------------------------------------------------------------------------

// The catalogue's load value of a numeric parameter (0 when none is listed).
std::int32_t PanelPrmtLoadValue(std::int16_t page, int index) noexcept;

// Puts the whole model back to its load state: values, texts, limits, level
// and member words, text slots, current pages, access level, ActiveConfig,
// the option list and the password slots. Plugged routines stay plugged.
// For tests.
void PanelReset() noexcept;

}  // namespace orx
