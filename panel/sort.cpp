// sort.cpp: the routines of the sort assignment pages 106, 107, 123 and 124.
//
// Every routine runs inside a store or a page-function operation: a check
// routine sees the new value already stored, and a nonzero result makes the
// store put the old value back (the routine itself puts back whatever else
// it changed first).
//
// Sections
//   1. categories, slots and lists
//   2. page 106
//   3. page 123
//   4. page 124
//   5. page 107
//   6. plugging, and the words and operations other areas use
#include "panel/sort.h"

#include "panel/page_words.h"
#include "panel/panel.h"

#include <algorithm>
#include <array>

namespace orx {
namespace {

// ---------------------------------------------------------------------------
// 1. categories, slots and lists
// ---------------------------------------------------------------------------

constexpr int kCategories = 18;        // 0..17
// Category 10 is treated apart: several single slots may hold it at once, it stands last in
// ActiveList and in the reserved list, and ReservedOther leaves it out.
constexpr std::int32_t kDefault = 10;  // the default category
// Marks both an empty slot and the end of a list, so a list cannot have a gap in it.
constexpr std::int32_t kNone = -1;
constexpr int kMainSlots = 9;     // output slots 0..8
constexpr int kOutputSlots = 14;  // 0..8 main, 9..13 buffer
constexpr int kFirstDual = 5;     // output slots 5..7 may take two categories
constexpr int kDuals = 3;
constexpr int kFirstBuffer = 9;
constexpr int kBuffers = 5;
// A list holding all 18 categories still has one word left for -1.
constexpr int kListWords = 19;    // 18 entries and an end word
constexpr int kListEntries = 18;  // entries 0..17
constexpr int kActiveWords = 8;
constexpr int kReservedWords = 10;  // 106.3..12
constexpr int kFirstReserved = 3;
constexpr int kFirstDualMode = 38;      // 106.38..40
constexpr int kFirstBufferFirst = 5;    // 124.5..9
constexpr int kFirstBufferSecond = 10;  // 124.10..14
constexpr int kFirstEnable = 6;         // 107.6..23
constexpr int kSlotKindMain = 16;
constexpr int kSlotKindBuffer = 64;

using List = Word[kListWords];

// Also the guard before a value is used as an index: -1 and the fixed slot codes from 105 up fail
// here.
bool IsCategory(std::int32_t v) {
    return v >= 0 && v < kCategories;
}

// Fixed slot codes stand in SlotFirst where a category could.
bool IsFixedCode(std::int32_t v) {
    // SlotLayout writes 106..109 and 112..118. All of these lie above 17, so no value is both a
    // fixed code and a category.
    return (v >= 105 && v <= 109) || (v >= 112 && v <= 118);
}

// Turns a slot word into a value for page 124: categories and -1 stay as they are, anything else
// becomes 10. For example 7 gives 7, while 112 gives 10.
std::int32_t Normalise(std::int32_t v) {
    if (IsCategory(v) && v != kDefault) return v;
    return v == kNone ? kNone : kDefault;
}

// Refresh routines, page 106's enter routine and keys that change nothing.
int NoEffect() {
    return 0;
}

// While this is off, the conflict tests between main and buffer slots are skipped and SlotKind
// does not look at buffer slots.
bool Config2() {
    return MachineConfig[2].load() != 0;
}

// A reserved category other than the default one.
bool ReservedOther(std::int32_t v) {
    // The range test must come first: slot words also hold -1 and codes such as 116, which would
    // index outside ReservedFlag.
    return IsCategory(v) && v != kDefault && ReservedFlag[v].load() != 0;
}

// Test this before DualOn when the slot may be a single one.
bool IsDual(int slot) {
    return slot >= kFirstDual && slot < kFirstDual + kDuals;
}

// Needs a slot from 5 to 7. The mode word is found by slot - 5, so slot 6 reads 106.39, while a
// lower slot would land on an unrelated parameter.
bool DualOn(int slot) {
    return DualMode(slot - kFirstDual).load() != 0;
}

// A list's entries are read from entry 0 up to the first -1.
bool InList(const List& list, std::int32_t v, int entries = kListEntries) {
    for (int i = 0; i < entries; ++i) {
        const std::int32_t e = list[i].load();
        // The end test stands before the match, so a search for -1 gives false. SplitRefuses
        // relies on this for empty slots.
        if (e == kNone) return false;
        if (e == v) return true;
    }
    return false;
}

// Returns the list itself, not a copy, so ListsFromActive writes through the result. Any nonzero
// ListSelect means list B.
List& SelectedList() {
    return ListSelect.load() != 0 ? CategoryListB : CategoryListA;
}

void Fill(List& list, std::int32_t v) {
    for (Word& w : list) w = v;
}

// Slot kind of category c: 16 in a main slot (or as second of a dual slot);
// with config 2, 64 in a buffer slot; otherwise 0.
int SlotKind(std::int32_t c) {
    // Main slots are searched first, so a category in both a main and a buffer slot counts as 16.
    for (int s = 0; s < kMainSlots; ++s) {
        if (SlotFirst[s].load() == c) return kSlotKindMain;
    }
    for (int s = kFirstDual; s < kFirstDual + kDuals; ++s) {
        if (SlotSecond[s].load() == c) return kSlotKindMain;
    }
    // With config 2 off, a category found only in a buffer slot falls through to 0, and
    // EnableLimits then treats it as not placed.
    if (Config2()) {
        for (int s = kFirstBuffer; s < kOutputSlots; ++s) {
            if (SlotFirst[s].load() == c || SlotSecond[s].load() == c) return kSlotKindBuffer;
        }
    }
    return 0;
}

// ActiveList from a list: its entries other than 10 in order, then 10 when
// it was among them; at most 8 are kept.
void ActiveFromList(const List& list) {
    // The result is gathered here first and written in one go. A list of 2, 10, 5, -1 gives 2, 5,
    // 10 and then -1 in the remaining words.
    std::array<std::int32_t, kActiveWords> out;
    out.fill(kNone);
    int n = 0;
    bool hasDefault = false;
    for (int i = 0; i < kListEntries; ++i) {
        const std::int32_t v = list[i].load();
        if (v == kNone) break;
        if (v == kDefault) {
            hasDefault = true;
        } else if (n < kActiveWords) {
            out[n++] = v;
        }
    }
    // With eight other categories there is no room left, and 10 is dropped.
    if (hasDefault && n < kActiveWords) out[n] = kDefault;
    for (int i = 0; i < kActiveWords; ++i) ActiveList[i] = out[i];
}

// The lists from ActiveList: its categories form the selected list, all
// others the other list (both ascending, ended by -1); ActiveList becomes
// its categories ascending with 10 last.
void ListsFromActive() {
    // One flag per category removes duplicates and order, and values outside 0..17 are ignored.
    // ActiveList has 8 words, so at most 8 flags are set and the rewrite at the end cannot overrun
    // it.
    std::array<bool, kCategories> active{};
    for (const Word& w : ActiveList) {
        if (const std::int32_t v = w.load(); IsCategory(v)) active[v] = true;
    }
    // The other list is found by address, so both lists are rewritten whichever one is selected.
    List& selected = SelectedList();
    List& other = &selected == &CategoryListA ? CategoryListB : CategoryListA;
    Fill(selected, kNone);
    Fill(other, kNone);
    // With ActiveList 10, 3, 7 the selected list becomes 3, 7, 10, the other list gets the
    // remaining 15 categories, and ActiveList becomes 3, 7, 10, -1 and so on.
    int s = 0;
    int o = 0;
    for (int c = 0; c < kCategories; ++c) {
        if (active[c]) {
            selected[s++] = c;
        } else {
            other[o++] = c;
        }
    }
    int n = 0;
    for (int c = 0; c < kCategories; ++c) {
        if (active[c] && c != kDefault) ActiveList[n++] = c;
    }
    if (active[kDefault]) ActiveList[n++] = kDefault;
    while (n < kActiveWords) ActiveList[n++] = kNone;
}

// Both lists and ActiveList, kept to be put back on a refusal.
struct ListsCopy {
    std::array<std::int32_t, kListWords> a{};
    std::array<std::int32_t, kListWords> b{};
    std::array<std::int32_t, kActiveWords> active{};

    // Must be called before ListsFromActive, which overwrites all three arrays. The copy then
    // already includes the newly stored word; undoing that one is the store's part.
    static ListsCopy Take() {
        ListsCopy c;
        for (int i = 0; i < kListWords; ++i) {
            c.a[i] = CategoryListA[i].load();
            c.b[i] = CategoryListB[i].load();
        }
        for (int i = 0; i < kActiveWords; ++i) c.active[i] = ActiveList[i].load();
        return c;
    }
    // Hands the code back unchanged so that a caller can restore and refuse in one return
    // statement.
    int PutBack(int code) const {
        for (int i = 0; i < kListWords; ++i) {
            CategoryListA[i] = a[i];
            CategoryListB[i] = b[i];
        }
        for (int i = 0; i < kActiveWords; ++i) ActiveList[i] = active[i];
        return code;
    }
};

// The one list of A and B that holds v (when it is in exactly one), else nullptr.
const List* OnlyListOf(std::int32_t v, bool& inBoth) {
    // Being in neither list and being in both give nullptr alike; inBoth tells the two apart.
    const bool inA = InList(CategoryListA, v);
    const bool inB = InList(CategoryListB, v);
    inBoth = inA && inB;
    if (inA == inB) return nullptr;
    return inA ? &CategoryListA : &CategoryListB;
}

// Split lists (sort mode 3 and up): v and its partner belong to one list.
bool SplitRefuses(std::int32_t v, std::int32_t partner) {
    // A value in neither list, such as -1 or a fixed code, is accepted, and so is an empty
    // partner. With 3 only in list A and its partner 7 only in list B, the pair is refused.
    bool inBoth = false;
    const List* list = OnlyListOf(v, inBoth);
    if (inBoth) return true;
    return list != nullptr && partner != kNone && !InList(*list, partner);
}

// ---------------------------------------------------------------------------
// 2. page 106
// ---------------------------------------------------------------------------

// Checks of FixedSlotCount and SortMode: a fresh slot layout.
int SlotLayout(bool sortModeChanged) {
    // The order matters: the reserved flags are reset first because the split lists are built from
    // them, and ActiveList comes after the lists because it is read from one of them.
    PageWords p106(106);
    for (int i = 0; i < kReservedWords; ++i) p106[kFirstReserved + i] = i == 0 ? kDefault : kNone;
    for (int c = 0; c < kCategories; ++c) ReservedFlag[c] = c == kDefault ? 1 : 0;

    for (int s = 0; s < kMainSlots; ++s) SlotFirst[s] = kDefault;
    for (int s = kFirstDual; s < kFirstDual + kDuals; ++s) SlotSecond[s] = kNone;
    // Holding the count to 0..3 keeps the slot after the fixed ones, n + 1, at 4 or below, clear
    // of the dual slots.
    const int n = std::clamp(FixedSlotCount().load(), 0, 3);
    const std::int32_t m = SortMode().load();
    // With a count of 2 and mode 4, slots 0..2 get 106, 107 and 108, slot 3 gets 114, slots 7 and
    // 8 get 116 and 118, and slots 4..6 keep category 10.
    SlotFirst[0] = 106;
    for (int i = 1; i <= n; ++i) SlotFirst[i] = 106 + i;  // 107, 108, 109
    if (m == 1 || m == 4) SlotFirst[n + 1] = 114;
    if (m == 2 || m == 5) SlotFirst[n + 1] = 115;
    // Modes 3 to 5 take slot 7 as well as slot 8. A mode outside 0..5 leaves both at category 10.
    switch (m) {
        case 0:
            SlotFirst[8] = 112;
            break;
        case 1:
            SlotFirst[8] = 116;
            break;
        case 2:
            SlotFirst[8] = 113;
            break;
        case 3:
            SlotFirst[7] = 117;
            SlotFirst[8] = 118;
            break;
        case 4:
            SlotFirst[7] = 116;
            SlotFirst[8] = 118;
            break;
        case 5:
            SlotFirst[7] = 117;
            SlotFirst[8] = 118;
            break;
        default:
            break;
    }

    // Below mode 3 both lists stay empty, so ActiveList becomes all -1 further down.
    Fill(CategoryListA, kNone);
    Fill(CategoryListB, kNone);
    // Only 10 is flagged reserved at this point, so list A receives the 17 other categories and
    // list B just 10.
    if (m >= 3) {
        int a = 0;
        int b = 0;
        for (int c = 0; c < kCategories; ++c) {
            if (ReservedFlag[c].load() == 0) {
                CategoryListA[a++] = c;
            } else {
                CategoryListB[b++] = c;
            }
        }
        // Selecting list B makes ActiveList start out with 10 alone.
        ListSelect = 1;
    }
    ActiveFromList(SelectedList());

    // The slot words and their page 124 counterparts are cleared together, because page 124's
    // checks treat the slot words as the last accepted state.
    for (int b = 0; b < kBuffers; ++b) {
        SlotFirst[kFirstBuffer + b] = kNone;
        SlotSecond[kFirstBuffer + b] = kNone;
        BufferSlotFirst(b) = kNone;
        BufferSlotSecond(b) = kNone;
        BufferSlotMode(b) = 0;
    }

    // A changed FixedSlotCount leaves the choice on page 109 alone.
    if (sortModeChanged && m != 2 && m != 5) {
        Word& choice = PageWords(109)[0];  // values 4 and 5 belong to modes 2 and 5
        if (choice.load() == 4) choice = 1;
        if (choice.load() == 5) choice = 3;
    }
    // Single mode goes with the second categories of slots 5..7, which were set to -1 above.
    for (int k = 0; k < kDuals; ++k) DualMode(k) = 0;
    return 0;
}

// The slot conflict test of a newly reserved category c (0 when none).
int ReservedSlotConflict(std::int32_t c) {
    for (int s = 0; s < kOutputSlots; ++s) {
        const std::int32_t first = SlotFirst[s].load();
        // A slot with a fixed code is passed over whole, its second word included.
        if (IsFixedCode(first)) continue;
        const bool placed = first != kDefault && first != kNone;
        // A main slot refuses at once. A buffer slot counts only with config 2; without it the
        // same category there is no conflict.
        if (placed && first == c) {
            if (s < kMainSlots) return kSortReservedPlaced;
            if (Config2()) return kSortTwoPlaces;
        }
        if (placed && Config2() && s >= kFirstBuffer && SlotSecond[s].load() == c)
            return kSortTwoPlaces;
        if (IsDual(s) && SlotSecond[s].load() == c) return kSortTakenElsewhere;
    }
    return 0;
}

// Check of ReservedCategories (106.3..12).
int ReservedCheck() {
    PageWords p106(106);
    std::array<std::int32_t, kReservedWords> copy{};
    // The copy holds the list as the operator left it, new value included. It is needed because
    // the words are sorted in place before the tests run, and a refusal has to undo that sorting.
    for (int i = 0; i < kReservedWords; ++i) copy[i] = p106[kFirstReserved + i].load();
    auto putBack = [&](int code) {
        for (int i = 0; i < kReservedWords; ++i) p106[kFirstReserved + i] = copy[i];
        return code;
    };

    // The valid categories, each once, ascending, then 10 when there is room.
    bool error = false;
    // For example 7, 10, 2, 7, -1 becomes 2, 7, 10 and then -1. Each category has one flag, so the
    // second 7 is not counted again.
    std::array<bool, kCategories> seen{};
    int count = 0;
    for (const std::int32_t v : copy) {
        // A bad value does not end the loop; the refusal comes after the sorted list is written,
        // through putBack.
        if (v < kNone || v >= kCategories) {
            error = true;
        } else if (IsCategory(v) && v != kDefault && !seen[v]) {
            seen[v] = true;
            ++count;
        }
    }
    std::array<std::int32_t, kReservedWords> list;
    list.fill(kNone);
    int n = 0;
    for (int c = 0; c < kCategories; ++c) {
        if (seen[c]) list[n++] = c;
    }
    // With ten other categories n is 10, one past the last entry, so this test also guards the
    // array.
    if (count < kReservedWords) list[n] = kDefault;
    for (int i = 0; i < kReservedWords; ++i) p106[kFirstReserved + i] = list[i];
    if (error) return putBack(kSortBadCategory);

    // With the switch at 1 the new list is taken without looking at slots or lists.
    if (ReservationSwitch.load() != 1) {
        for (const std::int32_t c : list) {
            // The other categories stand before 10, so reaching 10 or -1 means that all of them
            // have been tested.
            if (c == kNone || c == kDefault) break;
            if (const int r = ReservedSlotConflict(c); r != 0) return putBack(r);
        }
        if (SortMode().load() > 2) {
            // In modes 3 and up a reserved category may not stand in the list opposite to 10. With
            // 10 in list B, reserving a category that is in list A is refused.
            const bool defaultInA = InList(CategoryListA, kDefault);
            for (const std::int32_t c : list) {
                if (c == kNone) break;
                if ((!defaultInA && InList(CategoryListA, c)) ||
                    (defaultInA && InList(CategoryListB, c))) {
                    return putBack(kSortReserved);
                }
            }
        }
    }

    // The flags change only after every test has passed, so a refusal leaves them matching the old
    // list.
    for (Word& flag : ReservedFlag) flag = 0;
    for (const std::int32_t c : list) {
        if (c == kNone) break;
        ReservedFlag[c] = 1;
    }
    return 0;
}

int Page106Check() {
    const int index = PanelStoreContext().index;
    // Either of the first two parameters resets the whole layout; only a change of 106.1 also
    // adjusts the choice on page 109.
    if (index == 0 || index == 1) return SlotLayout(index == 1);
    if (index >= kFirstReserved && index < kFirstReserved + kReservedWords) return ReservedCheck();
    if (index >= kFirstDualMode && index < kFirstDualMode + kDuals) {
        // Switching a dual slot's mode either way empties it back to 10 and -1. For example index
        // 39 gives 5 + 39 - 38, slot 6.
        const int slot = kFirstDual + index - kFirstDualMode;
        SlotFirst[slot] = kDefault;
        SlotSecond[slot] = kNone;
    }
    return 0;  // the spare words 13..18 take every value
}

int Page106Capacity() {
    // This must run first: the capacity rule reads the handler kind that this call takes over from
    // the configuration.
    SortTakeHandlerKind();
    SortCapacityRule();
    return 0;
}

int Page106DualSeconds() {
    // Only the second category is looked at here; Page123Validate tests both.
    for (int slot = kFirstDual; slot < kFirstDual + kDuals; ++slot) {
        if (DualOn(slot) && SlotSecond[slot].load() == kNone) return kSortDualLacksSecond;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// 3. page 123
// ---------------------------------------------------------------------------

constexpr int kFirstActiveChecked = 8;  // 123.8..15
constexpr int kListSelectChecked = 17;
constexpr int kFirstSlotChecked = 55;    // 123.55..62: SlotFirst 0..7
// The base is the number slot 0 would have, so index minus 76 is the slot itself: 81 gives slot 5.
constexpr int kFirstSecondChecked = 76;  // 123.81..83: SlotSecond 5..7
constexpr int kListBLastView = 54;       // 123.54: CategoryListB entry 16, own limits

// The limits of the list and slot parameters, 123.54's own pair with them.
void SetListLimits(std::int32_t min, std::int32_t max) {
    Page123ListLimits[0] = min;
    Page123ListLimits[1] = max;
    Page123SlotLimits[0] = min;
    Page123SlotLimits[1] = max;
    PageWords p123(123);
    p123.Min(kListBLastView) = min;
    p123.Max(kListBLastView) = max;
}

int Page123Enter() {
    SetListLimits(kNone, 17);
    for (List* list : {&CategoryListA, &CategoryListB}) {
        // Words after the first -1 are cleared, so no old entry can come back when that end mark
        // is overwritten. For example 4, -1, 9 becomes 4, -1, -1.
        bool ended = false;
        for (Word& w : *list) {
            if (ended) {
                w = kNone;
            } else if (w.load() == kNone) {
                ended = true;
            }
        }
    }
    ActiveFromList(SelectedList());
    return 0;
}

// Takes the edited ActiveList as the wish, rebuilds both lists from it and only then tests the
// result. Every refusal goes through the copy, since the lists have already changed.
int ActiveListCheck() {
    const ListsCopy copy = ListsCopy::Take();
    ListsFromActive();
    // Reserved categories other than 10 must all end up in the same list. With 2 and 5 reserved,
    // making only 2 active puts them in different lists and is refused.
    bool reservedInA = false;
    bool reservedInB = false;
    for (int c = 0; c < kCategories; ++c) {
        if (!ReservedOther(c)) continue;
        reservedInA = reservedInA || InList(CategoryListA, c);
        reservedInB = reservedInB || InList(CategoryListB, c);
    }
    if (reservedInA && reservedInB) return copy.PutBack(kSortReservedPlaced);
    if (SortMode().load() >= 3) {
        // Moving one category can tear apart the pair of a dual slot, so all three pairs are
        // tested again.
        for (int s = kFirstDual; s < kFirstDual + kDuals; ++s) {
            if (SplitRefuses(SlotFirst[s].load(), SlotSecond[s].load()))
                return copy.PutBack(kSortListsMisfit);
        }
    }
    return 0;
}

// Check of SlotFirst[k], k = 0..7.
int SlotFirstCheck(int k) {
    const std::int32_t c = SlotFirst[k].load();
    const std::int32_t d = SlotSecond[k].load();
    if (SortMode().load() >= 3 && SplitRefuses(c, d)) return kSortTwoPlaces;
    if (ReservedOther(c)) return kSortReserved;
    // Category 10 is exempt: it may stand in a main and a buffer slot at the same time.
    if (c != kDefault && c != kNone && Config2()) {
        for (int s = kFirstBuffer; s < kOutputSlots; ++s) {
            if (SlotFirst[s].load() == c || SlotSecond[s].load() == c) return kSortTakenElsewhere;
        }
    }
    // Decides which code a clash gives, and whether a clash between two single slots matters at
    // all.
    const bool ownDual = IsDual(k) && DualOn(k);
    for (int j = kFirstDual; j < kFirstDual + kDuals; ++j) {
        const std::int32_t first = SlotFirst[j].load();
        // The second category is compared for slot k too, so one slot cannot pair a category with
        // itself in dual mode; the first is compared for other slots only. With slot 6 dual and
        // holding 3 and 4, storing 4 in slot 2 gives kSortDualTaken.
        const bool meets =
            (c != kNone && SlotSecond[j].load() == c) || (j != k && first != kNone && first == c);
        if (!meets) continue;
        if (ownDual) return DualOn(j) ? kSortDualConflict : kSortDualConflictSingle;
        if (DualOn(j)) return kSortDualTaken;
    }
    // The loop above covers slots 5..7 only, so a dual slot still has to be compared with slots
    // 0..4.
    if (ownDual && c != kNone) {
        for (int s = 0; s < kFirstDual; ++s) {
            if (SlotFirst[s].load() == c) return kSortDualConflictSingle;
        }
    }
    return 0;
}

// Check of SlotSecond[k], k = 5..7.
int SlotSecondCheck(int k) {
    const std::int32_t c = SlotFirst[k].load();
    const std::int32_t d = SlotSecond[k].load();
    // The new value is the second category, so it goes first here, the reverse of SlotFirstCheck.
    // Clearing it to -1 passes, as -1 is in no list.
    if (SortMode().load() >= 3 && SplitRefuses(d, c)) return kSortTwoPlaces;
    if (d == kNone) return 0;
    // This loop also visits slot k, so a second category equal to the slot's own first is caught
    // here.
    for (int j = kFirstDual; j < kFirstDual + kDuals; ++j) {
        if (SlotFirst[j].load() == d) {
            if (DualOn(j)) return kSortDualConflict;
            if (d != kDefault) return kSortDualConflictSingle;
            if (c == kDefault) return kSortDualConflict;
            // Reached for category 10 when slot j is single and slot k's first is another
            // category. The scan of main slots below then meets the same slot and returns
            // kSortDualConflictSingle.
            break;
        }
        if (j != k && SlotSecond[j].load() == d) return kSortDualConflict;
    }
    if (ReservedOther(d)) return kSortSecondReserved;
    // Covers all nine main slots, so a second category may not be the first of any of them.
    for (int s = 0; s < kMainSlots; ++s) {
        if (SlotFirst[s].load() == d) return kSortDualConflictSingle;
    }
    if (Config2()) {
        for (int s = kFirstBuffer; s < kOutputSlots; ++s) {
            if (SlotFirst[s].load() == d || SlotSecond[s].load() == d) return kSortTakenElsewhere;
        }
    }
    return 0;
}

int Page123Check() {
    const int index = PanelStoreContext().index;
    if (index >= kFirstActiveChecked && index < kFirstActiveChecked + kActiveWords)
        return ActiveListCheck();
    if (index == kListSelectChecked) {
        // ListSelect has changed but ActiveList has not, so the rebuild moves the active
        // categories into the newly selected list and the others into the opposite one.
        ListsFromActive();
        return 0;
    }
    if (index >= kFirstSlotChecked && index < kFirstSlotChecked + 8)
        return SlotFirstCheck(index - kFirstSlotChecked);
    if (index >= kFirstSecondChecked + kFirstDual && index < kFirstSecondChecked + 8)
        return SlotSecondCheck(index - kFirstSecondChecked);
    return 0;
}

int Page123NarrowLimits() {
    SetListLimits(kNone, 17);
    return 0;
}

int Page123WideLimits() {
    // The wider range lets in the fixed slot codes, which lie above 17. Page123Enter sets the
    // narrow range again.
    SetListLimits(kNone, 255);
    return 0;
}

// Key 2: validate the layout.
int Page123Validate() {
    // Completeness comes first, so the tests below meet no dual slot with an empty half.
    for (int j = kFirstDual; j < kFirstDual + kDuals; ++j) {
        if (DualOn(j) && (SlotFirst[j].load() == kNone || SlotSecond[j].load() == kNone))
            return kSortDualIncomplete;
    }
    bool defaultPlaced = false;
    for (int s = 0; s < kMainSlots; ++s) {
        if (SlotFirst[s].load() != kDefault) continue;
        defaultPlaced = true;
        for (int j = kFirstDual; j < kFirstDual + kDuals; ++j) {
            if (!DualOn(j)) continue;
            // Category 10 may fill several single slots, but once a dual slot holds it no other
            // slot may. With 10 in slot 2 and slot 6 dual with 10 and 4, the result is
            // kSortDualTaken.
            if ((SlotFirst[j].load() == kDefault && j != s) || SlotSecond[j].load() == kDefault) {
                if (!IsDual(s)) return kSortDualTaken;
                return DualOn(s) ? kSortDualConflict : kSortDualConflictSingle;
            }
        }
    }
    for (int j = kFirstDual; j < kFirstDual + kDuals; ++j) {
        // The second word counts whether or not the slot is in dual mode.
        if (SlotSecond[j].load() == kDefault) defaultPlaced = true;
    }
    return defaultPlaced ? 0 : kSortNoSlot;
}

// ---------------------------------------------------------------------------
// 4. page 124 (buffer slot b is output slot 9 + b)
// ---------------------------------------------------------------------------

int Page124Enter() {
    // The slot words are the source: whatever page 124 held before is overwritten on entry.
    for (int b = 0; b < kBuffers; ++b) {
        BufferSlotFirst(b) = Normalise(SlotFirst[kFirstBuffer + b].load());
        BufferSlotSecond(b) = Normalise(SlotSecond[kFirstBuffer + b].load());
    }
    return 0;
}

// Config 2: v is the first category of a main slot or the second of a dual slot.
bool InMainSlots(std::int32_t v) {
    // Category 10 gets no exemption: with config 2 on and 10 in a main slot, a buffer slot cannot
    // take 10.
    if (!Config2()) return false;
    for (int s = 0; s < kMainSlots; ++s) {
        if (SlotFirst[s].load() == v) return true;
    }
    for (int s = kFirstDual; s < kFirstDual + kDuals; ++s) {
        if (SlotSecond[s].load() == v) return true;
    }
    return false;
}

int BufferFirstCheck(int b) {
    const std::int32_t f = BufferSlotFirst(b).load();
    // The slot word still holds the last accepted category while the page word already has the new
    // one. It is written only when all tests pass, which lets a refusal restore the page word from
    // it.
    Word& mirror = SlotFirst[kFirstBuffer + b];
    if (f == kNone) {
        mirror = kNone;
        return 0;
    }
    auto refuse = [&](int code) {
        BufferSlotFirst(b) = Normalise(mirror.load());
        return code;
    };
    for (int j = 0; j < kBuffers; ++j) {
        const bool first = j != b && BufferSlotFirst(j).load() == f;
        const bool second = BufferSlotSecond(j).load() == f;
        // A dual buffer may share its category with no other place on page 124, its own second
        // included. A single buffer clashes only with another buffer in dual mode, so two single
        // buffers may both hold 4.
        if (BufferSlotMode(b).load() != 0) {
            if (first || second) return refuse(kSortTwoPlaces);
        } else if (j != b && BufferSlotMode(j).load() != 0 && (first || second)) {
            return refuse(kSortDualTaken);
        }
    }
    if (ReservedOther(f)) return refuse(kSortReserved);
    if (InMainSlots(f)) return refuse(kSortTakenElsewhere);
    mirror = f;
    return 0;
}

int BufferSecondCheck(int b) {
    const std::int32_t g = BufferSlotSecond(b).load();
    Word& mirror = SlotSecond[kFirstBuffer + b];
    if (g != kNone) {
        // A single buffer takes no second category. Clearing to -1 skips this and is accepted in
        // either mode.
        if (BufferSlotMode(b).load() == 0) return kSortNoSlot;
        auto refuse = [&](int code) {
            BufferSlotSecond(b) = Normalise(mirror.load());
            return code;
        };
        for (int j = 0; j < kBuffers; ++j) {
            // Unlike the first category's check, this refuses a match in any buffer, whatever that
            // buffer's mode.
            if (BufferSlotFirst(j).load() == g || (j != b && BufferSlotSecond(j).load() == g))
                return refuse(kSortTwoPlaces);
        }
        if (ReservedOther(g)) return refuse(kSortReserved);
        if (InMainSlots(g)) return refuse(kSortTakenElsewhere);
    }
    mirror = g;
    return 0;
}

int Page124Check() {
    const int index = PanelStoreContext().index;
    // A change of mode, either way, empties the buffer in both places, so page and slot words stay
    // equal.
    if (index >= 0 && index < kBuffers) {
        BufferSlotFirst(index) = kNone;
        BufferSlotSecond(index) = kNone;
        SlotFirst[kFirstBuffer + index] = kNone;
        SlotSecond[kFirstBuffer + index] = kNone;
        return 0;
    }
    if (index >= kFirstBufferFirst && index < kFirstBufferFirst + kBuffers)
        return BufferFirstCheck(index - kFirstBufferFirst);
    if (index >= kFirstBufferSecond && index < kFirstBufferSecond + kBuffers)
        return BufferSecondCheck(index - kFirstBufferSecond);
    return 0;
}

// Key 0: with config 2, an active buffer needs both categories.
int Page124Complete() {
    if (!Config2()) return 0;
    for (int b = 0; b < kBuffers; ++b) {
        if (BufferSlotMode(b).load() != 0 &&
            (BufferSlotFirst(b).load() == kNone || BufferSlotSecond(b).load() == kNone)) {
            return kSortReservedPlaced;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// 5. page 107
// ---------------------------------------------------------------------------

void SetEnable(PageWords& p107, int c, std::int32_t value, std::int32_t min, std::int32_t max) {
    // Equal limits pin the enable: 1, 1, 1 holds it on and 0, 0, 0 holds it off, leaving a store
    // no other value.
    p107[kFirstEnable + c] = value;
    p107.Min(kFirstEnable + c) = min;
    p107.Max(kFirstEnable + c) = max;
}

bool InActiveList(std::int32_t v) {
    // Reads all eight words without stopping at -1.
    return std::any_of(std::begin(ActiveList), std::end(ActiveList),
                       [v](const Word& w) { return w.load() == v; });
}

// The enable limits of the 18 categories.
void EnableLimits() {
    PageWords p107(107);
    const bool restricted = p107[0].load() != 0;
    const bool bufferOff = p107[1].load() != 0 && p107[2].load() != 0;
    std::array<int, kCategories> kind{};
    for (int c = 0; c < kCategories; ++c) {
        // Every enable is opened to 0..1 first because an earlier call may have pinned it; its
        // value is kept. The rules that follow then override one another in order.
        kind[c] = SlotKind(c);
        p107.Min(kFirstEnable + c) = 0;
        p107.Max(kFirstEnable + c) = 1;
    }
    for (int c = 0; c < kCategories; ++c) {
        // A category without a slot is pinned on, even when the page is unrestricted.
        if (kind[c] == 0) SetEnable(p107, c, 1, 1, 1);
        if (!restricted) continue;
        if (kind[c] == kSlotKindBuffer && bufferOff) SetEnable(p107, c, 0, 0, 0);
        // Stands after the buffer rule, so a reserved category in a switched-off buffer stays on.
        if (ReservedFlag[c].load() != 0) SetEnable(p107, c, 1, 1, 1);
    }
    if (restricted) {
        const bool defaultActive = InActiveList(kDefault);
        for (int c = 0; c < kCategories; ++c) {
            // Only placed categories on the same side as 10 remain free. With 3, 5 and 10 placed
            // and ActiveList 3, 10, category 5 is pinned off, even if it is reserved.
            if (kind[c] != 0 && defaultActive != InActiveList(c)) SetEnable(p107, c, 0, 0, 0);
        }
    }
    // Comes last so that 10 is on whatever the rules above decided.
    SetEnable(p107, kDefault, 1, 1, 1);
}

// Categories of nonzero slot kind among a list's first entries, and how
// many of those are enabled.
struct EnableCount {
    int placed = 0;
    int enabled = 0;
};

EnableCount CountEnables(const List& list, int entries) {
    EnableCount n;
    for (int i = 0; i < entries; ++i) {
        const std::int32_t c = list[i].load();
        if (c == kNone) break;
        // Categories without a slot are left out because EnableLimits pins them on; counting them
        // would make a list look partly enabled.
        if (!IsCategory(c) || SlotKind(c) == 0) continue;
        ++n.placed;
        if (CategoryEnable(c).load() != 0) ++n.enabled;
    }
    return n;
}

// Enabled categories in both lists, or a list only partly enabled.
bool EnablesInconsistent(int entries) {
    const EnableCount a = CountEnables(CategoryListA, entries);
    const EnableCount b = CountEnables(CategoryListB, entries);
    // What passes is one list fully enabled with the other fully off, or nothing enabled at all. A
    // with 3 of 3 and B with 0 of 4 passes; A with 2 of 3 does not.
    return (a.enabled != 0 && b.enabled != 0) || (a.enabled != 0 && a.enabled != a.placed) ||
           (b.enabled != 0 && b.enabled != b.placed);
}

// The enable check: sets SortState; 18 when it is 3.
int EnableCheck() {
    const std::int32_t m = SortMode().load();
    std::int32_t state = 0;
    if (m == 3 || m == 5) {
        if (EnablesInconsistent(kListEntries)) {
            state = 3;
        } else {
            // State 6 also covers the case where neither list has an enabled category.
            state = CountEnables(CategoryListA, kListEntries).enabled != 0 ? 5 : 6;
        }
    } else if (m == 1 || m == 4) {
        state = 2;
    } else if (m == 2) {
        state = 1;
    }
    // Written before the result is returned, so the state is up to date even when the check
    // reports an error.
    SortState() = state;
    return state == 3 ? kSortReservedPlaced : 0;
}

int Page107Enter() {
    // Must come first: it may force 107.0 to 0, and EnableLimits reads that word to choose between
    // restricted and free.
    SortLimitOfPage107();
    EnableLimits();
    (void)EnableCheck();  // only SortState is wanted here
    return 0;
}

int Page107Check() {
    const int index = PanelStoreContext().index;
    // These three parameters are the inputs of EnableLimits, so the limits are worked out again
    // when one changes.
    if (index >= 0 && index <= 2) {
        EnableLimits();
    } else if (index >= kFirstEnable && index < kFirstEnable + kCategories) {
        (void)EnableCheck();  // the store always accepts an enable
    }
    return 0;
}

// After-change of 107.3: it never stays below 107.4.
int Page107AfterLimit() {
    PageWords p107(107);
    // If 107.4 is 5 and 107.3 is set to 3, 107.3 becomes 5.
    if (p107[4].load() > p107[3].load()) p107[3] = p107[4].load();
    return 0;
}

int Page107Key0() {
    return SortEnableKey();
}

int Page107Key1() {
    PageWords p107(107);
    PageWords p104(104);
    // The two conditions are independent and share one code: either all three of these words are
    // nonzero, or 104.1 is 0 while 104.2 is below 2.
    if (p107[0].load() != 0 && p107[2].load() != 0 && p104[7].load() != 0) return 17;
    if (p104[1].load() == 0 && p104[2].load() < 2) return 17;
    return 0;
}

// Bit c - from for each category from..to placed in any output slot.
int PlacedMask(std::int32_t from, std::int32_t to) {
    int mask = 0;
    for (int s = 0; s < kOutputSlots; ++s) {
        for (const std::int32_t v : {SlotFirst[s].load(), SlotSecond[s].load()}) {
            // The range test drops -1 and fixed codes and keeps the shift at 0 or more. For 8..15,
            // placed categories 8 and 10 give 1 + 4 = 5.
            if (v >= from && v <= to) mask |= 1 << (v - from);
        }
    }
    return mask;
}

// Here the result is the mask itself, so a nonzero value is an answer. Keys 3, 4 and 5 together
// cover the 18 categories, at most eight bits each.
int Page107Key3() {
    return PlacedMask(0, 7);
}
int Page107Key4() {
    return PlacedMask(8, 15);
}
int Page107Key5() {
    return PlacedMask(16, 17);
}

// ---------------------------------------------------------------------------
// 6. plugging
// ---------------------------------------------------------------------------

constexpr RoutinePlug kPlugs[] = {
    {106, RoutineKind::Enter, 0, NoEffect},
    {106, RoutineKind::Refresh, 0, NoEffect},
    {106, RoutineKind::Check, 0, Page106Check},
    {106, RoutineKind::Key, 0, Page106Capacity},
    {106, RoutineKind::Key, 1, NoEffect},
    {106, RoutineKind::Key, 2, Page106DualSeconds},
    {107, RoutineKind::Enter, 0, Page107Enter},
    {107, RoutineKind::Check, 0, Page107Check},
    {107, RoutineKind::AfterChange, 0, Page107AfterLimit},
    {107, RoutineKind::Key, 0, Page107Key0},
    {107, RoutineKind::Key, 1, Page107Key1},
    {107, RoutineKind::Key, 2, NoEffect},
    {107, RoutineKind::Key, 3, Page107Key3},
    {107, RoutineKind::Key, 4, Page107Key4},
    {107, RoutineKind::Key, 5, Page107Key5},
    {123, RoutineKind::Enter, 0, Page123Enter},
    {123, RoutineKind::Refresh, 0, NoEffect},
    {123, RoutineKind::Check, 0, Page123Check},
    {123, RoutineKind::Key, 0, Page123NarrowLimits},
    {123, RoutineKind::Key, 1, Page123WideLimits},
    {123, RoutineKind::Key, 2, Page123Validate},
    {124, RoutineKind::Enter, 0, Page124Enter},
    {124, RoutineKind::Refresh, 0, NoEffect},
    {124, RoutineKind::Check, 0, Page124Check},
    {124, RoutineKind::Key, 0, Page124Complete},
};

}  // namespace

// This and the accessors below return the parameter's word itself, so assigning to the result
// changes the page.
Word& FixedSlotCount() noexcept {
    return PageWords(106)[0];
}
Word& SortMode() noexcept {
    return PageWords(106)[1];
}
// Takes 0..9 and does not test the range.
Word& ReservedCategory(int i) noexcept {
    return PageWords(106)[kFirstReserved + i];
}
// Takes the dual number 0..2, not the slot number: slot 5 is k = 0.
Word& DualMode(int k) noexcept {
    return PageWords(106)[kFirstDualMode + k];
}
Word& BufferSlotMode(int b) noexcept {
    return PageWords(124)[b];
}
Word& BufferSlotFirst(int b) noexcept {
    return PageWords(124)[kFirstBufferFirst + b];
}
Word& BufferSlotSecond(int b) noexcept {
    return PageWords(124)[kFirstBufferSecond + b];
}
Word& CategoryEnable(int c) noexcept {
    return PageWords(107)[kFirstEnable + c];
}
// Parameter 24 follows directly after the last enable, 107.23.
Word& SortState() noexcept {
    return PageWords(107)[24];
}

void SortTakeHandlerKind() noexcept {
    HandlerKind = MachineConfig[1].load();
}

void SortCapacityRule() noexcept {
    // Stays 0 for an unknown handler kind, which makes the capacity 0 as well.
    std::int32_t slots = 0;
    switch (HandlerKind.load()) {
        case 0:
            slots = 1365;
            break;
        case 1:
            slots = 1225;
            break;
        case 2:
            slots = 865;
            break;
        default:
            break;
    }
    // A pocket pitch of 0 or less (only from outside data) gives no capacity.
    const std::int32_t pitch = PageWords(103)[3].load();
    // The division rounds down: kind 1 with pitch 3 gives 1225 / 3 = 408.
    const std::int32_t capacity = pitch > 0 ? slots / pitch : 0;
    Word& value = PageWords(106)[2];
    // The value is only ever lowered. With capacity 408, a value of 500 becomes 408 and 300 stays.
    if (capacity < value.load()) value = capacity;
    SlotCapacity = capacity;  // field 0: the maximum of 106.2 and of 106.41
}

void SortLimitOfPage107() noexcept {
    PageWords p107(107);
    p107.Min(0) = 0;
    if (PageWords(103)[0].load() != 0) {
        // Value and maximum go to 0 together, so the value does not stand above its limit. When
        // the maximum opens again, the value stays until it is changed.
        p107[0] = 0;
        p107.Max(0) = 0;
    } else {
        p107.Max(0) = 1;
    }
}

int SortEnableKey() noexcept {
    // Only the first ten entries of each list count here, while EnableCheck goes through all 18.
    constexpr int kEntriesLooked = 10;
    // Without the restriction of 107.0 neither the lists nor the dual slots are tested.
    if (PageWords(107)[0].load() == 0) return 0;
    if (SortMode().load() >= 3 && EnablesInconsistent(kEntriesLooked)) return kSortReservedPlaced;
    // The two categories of a dual slot must be enabled or disabled together: a slot holding 3
    // enabled and 4 disabled gives kSortDualEnables.
    for (int j = kFirstDual; j < kFirstDual + kDuals; ++j) {
        if (!DualOn(j)) continue;
        const std::int32_t first = SlotFirst[j].load();
        const std::int32_t second = SlotSecond[j].load();
        // A slot lacking a category has nothing to compare (page 123 key 2 refuses it).
        if (IsCategory(first) && IsCategory(second) &&
            CategoryEnable(first).load() != CategoryEnable(second).load()) {
            return kSortDualEnables;
        }
    }
    return 0;
}

void SortBufferSlotsSingle() noexcept {
    // The first categories stay, unlike in Page124Check, which empties a buffer when its mode
    // changes. The second is cleared in the page word and the slot word alike to keep the two
    // equal.
    for (int b = 0; b < kBuffers; ++b) {
        BufferSlotMode(b) = 0;
        BufferSlotSecond(b) = kNone;
        SlotSecond[kFirstBuffer + b] = kNone;
    }
}

int PanelPlugSortPages() noexcept {
    return PanelPlugRoutines(kPlugs);
}

}  // namespace orx
