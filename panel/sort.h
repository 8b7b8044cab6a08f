// sort.h: the sort assignment pages 106, 107, 123 and 124. They assign the
// categories 0..17 that the handler sorts by to its output slots (main slots
// 0..8, buffer slots 9..13) and keep that assignment consistent.
//
// A category is 0..17, 10 the default category, -1 none. In SlotFirst the
// values 105..109 and 112..118 are fixed slot codes, not categories.
//
// Sections
//   1. refusal codes
//   2. the words of these pages that are parameters of their own
//   3. operations other areas use (transfer preparation, pages 103, 141, 152)
//   4. plugging the routines in
#pragma once

#include "panel/model.h"

namespace orx {

// ---------------------------------------------------------------------------
// 1. refusal codes (panel result codes returned by the store or the key)
// ---------------------------------------------------------------------------

inline constexpr int kSortBadCategory = 6;  // a reserved category outside -1..17
// A reserved category in a main slot; reserved categories in both lists; a
// buffer lacking a category (page 124 key 0); inconsistent enables (page 107).
inline constexpr int kSortReservedPlaced = 18;
inline constexpr int kSortTwoPlaces = 19;  // two places, or first and second in different lists
inline constexpr int kSortReserved = 20;   // the category is reserved (or in the wrong list)
inline constexpr int kSortTakenElsewhere = 21;  // with config 2: already in a buffer or main slot
// A second category on a buffer in mode 0; no slot for the default category.
inline constexpr int kSortNoSlot = 22;
inline constexpr int kSortDualTaken = 23;       // already in a dual slot or an active buffer
inline constexpr int kSortDualIncomplete = 24;  // a dual slot lacks a category (page 123 key 2)
inline constexpr int kSortDualConflict = 25;    // conflicts with dual slots 5..7
inline constexpr int kSortDualConflictSingle = 26;
inline constexpr int kSortSecondReserved = 27;   // the second category is reserved
inline constexpr int kSortListsMisfit = 28;      // the lists no longer fit the dual slots
inline constexpr int kSortDualEnables = 50;      // a dual slot's categories enabled differently
inline constexpr int kSortDualLacksSecond = -1;  // page 106 key 2

// ---------------------------------------------------------------------------
// 2. words that are parameters of their own
// ---------------------------------------------------------------------------

Word& FixedSlotCount() noexcept;         // 106.0, 0..3
Word& SortMode() noexcept;               // 106.1, 0..5; 3..5 split the categories into two lists
Word& ReservedCategory(int i) noexcept;  // 106.3+i, i = 0..9
Word& DualMode(int k) noexcept;          // 106.38+k: mode of output slot 5+k, k = 0..2
Word& BufferSlotMode(int b) noexcept;    // 124.b, b = 0..4
Word& BufferSlotFirst(int b) noexcept;   // 124.5+b, mirrored into SlotFirst[9+b]
Word& BufferSlotSecond(int b) noexcept;  // 124.10+b, mirrored into SlotSecond[9+b]
Word& CategoryEnable(int c) noexcept;    // 107.6+c, c = 0..17 (own limit words)
Word& SortState() noexcept;              // 107.24 (and 107.25)

// ---------------------------------------------------------------------------
// 3. operations other areas use
// ---------------------------------------------------------------------------

// HandlerKind := MachineConfig word 1.
void SortTakeHandlerKind() noexcept;
// Page 106's capacity rule: capacity = 1365, 1225 or 865 (handler kind 0, 1,
// 2; 0 for any other kind) divided by the pocket pitch 103.3 (tenths); 106.2
// is lowered to the capacity when above it; the capacity becomes the maximum
// of 106.2 and 106.41 (and page 106's field 0).
void SortCapacityRule() noexcept;
// Page 107's enter routine, part (a): with 103.0 nonzero, 107.0 := 0 and its
// limits 0..0; otherwise its limits 0..1.
void SortLimitOfPage107() noexcept;
// Page 107's key 0 (the enable check before a run): 0, kSortReservedPlaced
// or kSortDualEnables.
int SortEnableKey() noexcept;
// Every buffer slot to mode 0 with no second category (mirrored into
// SlotSecond 9..13).
void SortBufferSlotsSingle() noexcept;

// ---------------------------------------------------------------------------
// 4. plugging
// ---------------------------------------------------------------------------

// Plugs the routines of pages 106, 107, 123 and 124 into their hooks.
// Returns the number that could not be plugged (0 when all were).
int PanelPlugSortPages() noexcept;

}  // namespace orx
