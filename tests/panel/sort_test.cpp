// The sort assignment pages 106, 107, 123 and 124: slot layouts, reserved
// categories, lists and their limits, slot and buffer checks, enables, and
// every refusal code of these pages.
#include "panel/families.h"
#include "panel/page_words.h"
#include "panel/panel.h"
#include "panel/sort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orx {
namespace {

// Conflicts between slots, lists, reservations and enables are built up in the sort words, then
// provoked by a store, a page entry or a key, and the result code and resulting words are
// compared. The pages are views of shared words: 123.55 onwards shows SlotFirst, 123.76 onwards
// SlotSecond, and the buffers of page 124 are output slots 9 to 13. A change made through one page
// therefore has to appear in, or be refused because of, another. Direct writes run no checks and
// can create states a store would refuse. In slots and lists -1 means empty, and category 10 is
// the default that the rules treat specially.
class SortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PanelReset();
        ASSERT_EQ(PanelPlugFamilies(), 0);
    }
    void TearDown() override { PanelReset(); }
};

// The number travels as text together with the current reading, as an entered value does, so
// limits, the page's own check and its follow-up work all take part.
std::int16_t Store(std::int16_t page, int index, std::int32_t value) {
    return PanelStorePrmt(page, index, PanelReadPrmt(page, index, {}, 0), std::to_string(value),
                          false);
}
std::int32_t Value(std::int16_t page, int index) {
    return PageWords{page}[index].load();
}
// A raw write runs neither limits nor checks and rebuilds nothing, which is what lets a test
// prepare a conflict or leave stale data behind.
void Set(std::int16_t page, int index, std::int32_t value) {
    PageWords{page}[index] = value;
}
// Both ends are included, so 3 to 12 gives the ten reserved categories.
std::vector<std::int32_t> Values(std::int16_t page, int first, int last) {
    std::vector<std::int32_t> out;
    for (int i = first; i <= last; ++i) out.push_back(Value(page, i));
    return out;
}
// N comes from the array itself, so the whole array is compared by default; a smaller count takes
// a prefix, such as SlotFirst 0 to 8 without the buffer slots.
template <std::size_t N>
std::vector<std::int32_t> Words(const Word (&words)[N], int count = N) {
    std::vector<std::int32_t> out;
    for (int i = 0; i < count; ++i) out.push_back(words[i].load());
    return out;
}
void SetEnables(std::int32_t v) {
    for (int c = 0; c < 18; ++c) CategoryEnable(c) = v;
}

// ---------------------------------------------------------------------------
// Page 107: the mode limit and the enable check of key 0
// ---------------------------------------------------------------------------

TEST_F(SortTest, Page107ModeFollowsPage103) {
    struct Case {
        std::int32_t independent;  // 103.0
        std::int32_t max, after;
    };
    // 103.0 at 1 pins 107.0 to 0..0, so the 1 set before entry drops to 0; at 0 the mode may be 0
    // or 1 and keeps its 1. The minimum is spoiled with 5 first to show that entry writes it too.
    for (const Case& c : {Case{1, 0, 0}, Case{0, 1, 1}}) {
        SCOPED_TRACE(c.independent);
        Set(103, 0, c.independent);
        Set(107, 0, 1);
        PageWords{107}.Min(0) = 5;
        ASSERT_EQ(PanelEnterPage(107), 0);
        EXPECT_EQ(Value(107, 0), c.after);
        EXPECT_EQ(PageWords{107}.Min(0).load(), 0);
        EXPECT_EQ(PageWords{107}.Max(0).load(), c.max);
    }
}

TEST_F(SortTest, Page107Key0ChecksEnablesBeforeARun) {
    // Sort mode 3: list A holds 0..9 and 11..17, list B holds 10. Categories
    // 2 and 3 (entries 2 and 3 of list A) and 12 (entry 11) are placed.
    struct Case {
        const char* name;
        std::int32_t mode107;  // 107.0
        std::int32_t e2, e3, e10, e12;
        // Slot 5 dual with first category 4 (enabled) and this second
        // category (5: not enabled), or 0 for no dual slot.
        std::int32_t dualSecond;
        int key0;
    };
    // With split lists, the placed categories of the active side must all be on and the other side
    // off. Turning 3 off while 2 is on gives 18, and so does turning 10 on beside 2 and 3.
    // Category 12 is off in the first row and on in the fourth, and the key returns 0 both times.
    for (const Case& c : {
             Case{"consistent", 1, 1, 1, 0, 0, 0, 0},
             Case{"list A partly enabled", 1, 1, 0, 0, 0, 0, 18},
             Case{"both lists enabled", 1, 1, 1, 1, 0, 0, 18},
             Case{"entry 11 of list A is not looked at", 1, 1, 1, 0, 1, 0, 0},
             Case{"107.0 at 0 checks nothing", 0, 1, 0, 1, 0, 5, 0},
             Case{"a dual slot enabled differently", 1, 1, 1, 0, 0, 5, 50},
             Case{"a dual slot without its second compares nothing", 1, 1, 1, 0, 0, -1, 0},
         }) {
        SCOPED_TRACE(c.name);
        PanelReset();
        ASSERT_EQ(Store(106, 1, 3), 0);
        // The slots are written after the sort mode is stored, because that store rebuilds slots 0
        // to 8 and would overwrite them.
        SlotFirst[1] = 2;
        SlotFirst[2] = 3;
        SlotFirst[3] = 12;
        SetEnables(0);
        CategoryEnable(2) = c.e2;
        CategoryEnable(3) = c.e3;
        CategoryEnable(10) = c.e10;
        CategoryEnable(12) = c.e12;
        if (c.dualSecond != 0) {
            SortMode() = 0;  // no lists looked at
            // DualMode counts from slot 5, so index 0 makes slot 5 dual. Category 4 is on and 5 is
            // off, which gives 50; a second of -1 leaves nothing to compare.
            DualMode(0) = 1;
            SlotFirst[5] = 4;
            SlotSecond[5] = c.dualSecond;
            CategoryEnable(4) = 1;
        }
        Set(107, 0, c.mode107);
        EXPECT_EQ(PanelPageFunction(107, 0), c.key0);
        // The page key and the direct call must agree, and running the check once must not alter
        // what the second run finds.
        EXPECT_EQ(SortEnableKey(), c.key0);
    }
}

// ---------------------------------------------------------------------------
// Every refusal of the sort pages
// ---------------------------------------------------------------------------

// A sort mode with split lists: list A 0..9, 11..17, list B 10 alone.
void SplitLists() {
    // This has to be a store, since storing the mode is what fills both lists. ASSERT_EQ returns
    // from the function on failure, so it can only stand in one that returns void.
    ASSERT_EQ(Store(106, 1, 3), 0);
}

struct Refusal {
    const char* name;
    // A lambda without captures converts to this plain pointer. Null means that the state after
    // the reset already holds the conflict.
    void (*setup)();
    std::int16_t page;
    int index;  // a store of `value` into page.index, or -1 for a key
    std::int32_t value;
    int key;
    int code;
};

constexpr int kStore = -1;
constexpr int kNoKey = -1;

// Many rows lean on the load state: slots 1, 5 and 6 hold category 1 and slot 7 holds the default
// 10. Where a setup moves one of them to another category, it does so to keep a different rule
// from answering first.
const Refusal kRefusals[] = {
    {"106: a reserved value from outside data", [] { Set(106, 5, 25); }, 106, 3, 4, kNoKey, 6},
    {"106: reserved category in main slot 2", [] { SlotFirst[2] = 4; }, 106, 4, 4, kNoKey, 18},
    {"106: reserved category first in a buffer slot, config 2",
     [] {
         // Word 2 at 1 makes buffer slots count as placements; with 0 the same category in slot 9
         // would not stand in the way.
         MachineConfig[2] = 1;
         SlotFirst[9] = 4;
     },
     106, 4, 4, kNoKey, 19},
    {"106: reserved category second in a buffer slot, config 2",
     [] {
         MachineConfig[2] = 1;
         // The first category is a different one, so only the second can match the reserved 4.
         SlotFirst[9] = 3;
         SlotSecond[9] = 4;
     },
     106, 4, 4, kNoKey, 19},
    {"106: reserved category second in dual slot 6", [] { SlotSecond[6] = 4; }, 106, 4, 4, kNoKey,
     21},
    {"106: reserved category in the list without 10", SplitLists, 106, 4, 2, kNoKey, 20},
    {"106 key 2: dual slot 5 without its second", [] { DualMode(0) = 1; }, 106, kStore, 0, 2, -1},
    {"123: reserved categories in both lists",
     [] {
         SplitLists();
         // The order matters: reserving 2 while it is still in list A would be refused with 20.
         // With 2, 3 and 10 together in list B both reservations pass, and taking 2 out of the
         // active list then leaves reserved categories on both sides.
         ASSERT_EQ(Store(123, 9, 2), 0);   // active list 2, 10: list B
         ASSERT_EQ(Store(123, 10, 3), 0);  // 2, 3, 10
         ASSERT_EQ(Store(106, 4, 2), 0);   // reserve 2 and 3
         ASSERT_EQ(Store(106, 5, 3), 0);
     },
     123, 8, -1, kNoKey, 18},  // 2 leaves the active list for list A
    {"123: the lists no longer fit dual slot 5",
     [] {
         SplitLists();
         // Storing sort mode 3 left 10 as the first category of slot 5. That is in list B while 3
         // is in list A, so the pair straddles the lists when the next list change is checked.
         SlotSecond[5] = 3;
     },
     123, 9, 4, kNoKey, 28},
    {"123 first: first and second in different lists",
     [] {
         SplitLists();
         // 10 is in list B, so 3 from list A cannot become the first category beside it.
         SlotSecond[5] = 10;
     },
     123, 60, 3, kNoKey, 19},
    {"123 first: reserved category", [] { ASSERT_EQ(Store(106, 4, 4), 0); }, 123, 56, 4, kNoKey,
     20},
    {"123 first: in a buffer slot, config 2",
     [] {
         MachineConfig[2] = 1;
         SlotFirst[9] = 3;
     },
     123, 56, 3, kNoKey, 21},
    {"123 first: already first of dual slot 5", [] { DualMode(0) = 1; }, 123, 56, 1, kNoKey, 23},
    {"123 first: dual slot 5 meets dual slot 6",
     [] {
         DualMode(0) = 1;
         DualMode(1) = 1;
     },
     123, 60, 1, kNoKey, 25},
    {"123 first: dual slot 5 meets single slot 6", [] { DualMode(0) = 1; }, 123, 60, 1, kNoKey, 26},
    {"123 first: dual slot 5 takes the category of slot 1",
     [] {
         DualMode(0) = 1;
         // Slot 6 holds 1 at load and would already cause this code, as in the row before. Giving
         // it 2 leaves slot 1 as the placement that conflicts.
         SlotFirst[6] = 2;
     },
     123, 60, 1, kNoKey, 26},
    {"123 second: second and first in different lists",
     [] {
         SplitLists();
         SlotFirst[5] = 3;
     },
     123, 81, 10, kNoKey, 19},
    {"123 second: first of dual slot 6",
     [] {
         DualMode(1) = 1;
         // Slot 5's own first category is moved away from 1; otherwise the single slot 5 would be
         // a conflict as well, which has code 26 instead of 25.
         SlotFirst[5] = 2;
     },
     123, 81, 1, kNoKey, 25},
    {"123 second: second of slot 6",
     [] {
         SlotFirst[5] = 2;
         SlotSecond[6] = 4;
     },
     123, 81, 4, kNoKey, 25},
    {"123 second: first of single slot 5", nullptr, 123, 81, 1, kNoKey, 26},
    {"123 second: first of main slot 3",
     [] {
         SlotFirst[3] = 2;
         // Slot 5 gets a first category other than 2, so the match comes from main slot 3 and not
         // from the slot being filled.
         SlotFirst[5] = 3;
     },
     123, 81, 2, kNoKey, 26},
    {"123 second: reserved category", [] { ASSERT_EQ(Store(106, 4, 4), 0); }, 123, 81, 4, kNoKey,
     27},
    {"123 second: in a buffer slot, config 2",
     [] {
         MachineConfig[2] = 1;
         SlotSecond[11] = 3;
     },
     123, 81, 3, kNoKey, 21},
    {"123 key 2: no slot for the default category", [] { SlotFirst[7] = 1; }, 123, kStore, 0, 2,
     22},
    {"123 key 2: dual slot 5 lacks its second", [] { DualMode(0) = 1; }, 123, kStore, 0, 2, 24},
    {"123 key 2: default in main slot 3 and dual slot 5",
     [] {
         DualMode(0) = 1;
         SlotFirst[5] = 2;
         // The second category must be filled in, or the key could stop with 24 as in the row
         // above. It is also the first of the two places for the default; slot 3 is the other.
         SlotSecond[5] = 10;
         SlotFirst[3] = 10;
     },
     123, kStore, 0, 2, 23},
    {"123 key 2: default in dual slots 5 and 7",
     [] {
         DualMode(0) = 1;
         DualMode(2) = 1;
         SlotFirst[5] = 2;
         SlotSecond[5] = 10;
         // Slot 7 has the default as its first category from the load state. Its second is filled
         // because a dual slot without one is a refusal of its own.
         SlotSecond[7] = 3;
     },
     123, kStore, 0, 2, 25},
    {"123 key 2: default in single slot 7 and dual slot 5",
     [] {
         DualMode(0) = 1;
         SlotFirst[5] = 2;
         // The other place for the default is slot 7, which is left single and still holds 10 from
         // the load state.
         SlotSecond[5] = 10;
     },
     123, kStore, 0, 2, 26},
    {"124 first: already first of another active buffer",
     [] {
         // The mode goes in before the category, because a new mode clears the buffer's
         // categories.
         ASSERT_EQ(Store(124, 0, 1), 0);
         ASSERT_EQ(Store(124, 5, 3), 0);
         // Buffer 1 is switched on as well. That is the difference from the next row, where the
         // same category goes into a single buffer and gets 23 instead of 19.
         ASSERT_EQ(Store(124, 1, 1), 0);
     },
     124, 6, 3, kNoKey, 19},
    {"124 first: single buffer, category of an active buffer",
     [] {
         ASSERT_EQ(Store(124, 0, 1), 0);
         ASSERT_EQ(Store(124, 5, 3), 0);
     },
     124, 7, 3, kNoKey, 23},
    {"124 first: reserved category", [] { ASSERT_EQ(Store(106, 4, 4), 0); }, 124, 5, 4, kNoKey, 20},
    {"124 first: in a main slot, config 2", [] { MachineConfig[2] = 1; }, 124, 5, 1, kNoKey, 21},
    {"124 second: on a single buffer", nullptr, 124, 10, 5, kNoKey, 22},
    {"124 second: first of a buffer",
     [] {
         ASSERT_EQ(Store(124, 0, 1), 0);
         // The conflicting first category belongs to the same buffer, so a buffer cannot hold one
         // category twice either.
         ASSERT_EQ(Store(124, 5, 3), 0);
     },
     124, 10, 3, kNoKey, 19},
    {"124 second: reserved category",
     [] {
         ASSERT_EQ(Store(106, 4, 4), 0);
         ASSERT_EQ(Store(124, 0, 1), 0);
     },
     124, 10, 4, kNoKey, 20},
    {"124 second: in a main slot, config 2",
     [] {
         MachineConfig[2] = 1;
         ASSERT_EQ(Store(124, 0, 1), 0);
     },
     124, 10, 1, kNoKey, 21},
    {"124 key 0: active buffer without categories, config 2",
     [] {
         MachineConfig[2] = 1;
         ASSERT_EQ(Store(124, 0, 1), 0);
     },
     124, kStore, 0, 0, 18},
    {"107 key 0: a dual slot enabled differently",
     [] {
         Set(107, 0, 1);
         DualMode(0) = 1;
         SlotSecond[5] = 3;
         // Slot 5 keeps its first category 1 from the load state. Only that one is enabled, so the
         // pair with 3 disagrees.
         CategoryEnable(1) = 1;
     },
     107, kStore, 0, 0, 50},
    {"107 key 1: 107.0, 107.2 and 104.7 set",
     [] {
         Set(107, 0, 1);
         Set(107, 2, 1);
         Set(104, 7, 1);
     },
     107, kStore, 0, 1, 17},
    {"107 key 1: 104.1 at 0 and 104.2 below 2",
     [] {
         Set(104, 1, 0);
         Set(104, 2, 1);
     },
     107, kStore, 0, 1, 17},
};

TEST_F(SortTest, EveryRefusal) {
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.name);
        PanelReset();
        if (r.setup != nullptr) r.setup();
        // A key has no stored value to take back, so only its code is compared.
        if (r.index == kStore) {
            EXPECT_EQ(PanelPageFunction(r.page, r.key), r.code);
            continue;
        }
        // The whole state of the sort words comes back with the old value.
        const std::int32_t before = Value(r.page, r.index);
        const std::vector<std::int32_t> lists = Words(CategoryListA);
        const std::vector<std::int32_t> listsB = Words(CategoryListB);
        const std::vector<std::int32_t> active = Words(ActiveList);
        const std::vector<std::int32_t> reserved = Values(106, 3, 12);
        const std::vector<std::int32_t> buffers = Values(124, 0, 14);
        // One store can touch far more than its own word: a change of the active list rebuilds
        // both lists, and a reservation re-sorts its whole list. Restoring just the addressed word
        // would leave the rest changed, hence the snapshots of all of them.
        EXPECT_EQ(Store(r.page, r.index, r.value), r.code);
        EXPECT_EQ(Value(r.page, r.index), before);
        EXPECT_EQ(Words(CategoryListA), lists);
        EXPECT_EQ(Words(CategoryListB), listsB);
        EXPECT_EQ(Words(ActiveList), active);
        EXPECT_EQ(Values(106, 3, 12), reserved);
        EXPECT_EQ(Values(124, 0, 14), buffers);
    }
}

// The same stores are accepted once the conflict is gone.
TEST_F(SortTest, RefusedStoresPassWithoutTheirConflict) {
    EXPECT_EQ(Store(106, 4, 4), 0);  // nothing places 4
    PanelReset();
    MachineConfig[2] = 0;
    SlotFirst[9] = 4;
    EXPECT_EQ(Store(106, 4, 4), 0);  // a buffer slot counts only with config 2
    PanelReset();
    EXPECT_EQ(Store(123, 56, 3), 0);
    EXPECT_EQ(SlotFirst[1].load(), 3);
    EXPECT_EQ(PanelPageFunction(123, 2), 0);  // the load state has the default in slot 7
    // These keys also appear in the refusal table; without a prepared conflict they return 0.
    EXPECT_EQ(PanelPageFunction(106, 2), 0);
    EXPECT_EQ(PanelPageFunction(124, 0), 0);
    EXPECT_EQ(PanelPageFunction(107, 1), 0);
}

// ---------------------------------------------------------------------------
// Page 106
// ---------------------------------------------------------------------------

TEST_F(SortTest, SlotLayoutFromFixedCountAndSortMode) {
    struct Case {
        std::int32_t fixed, mode;
        std::vector<std::int32_t> first;  // SlotFirst 0..8
    };
    // Codes from 106 upwards fill slot 0 and one further slot for each fixed slot, so a count of 2
    // gives 106, 107 and 108. Modes 1 and 4 then add 114, modes 2 and 5 add 115, and modes 0 and 3
    // add nothing there. The last slots depend on the mode alone, for example 117 and 118 for
    // modes 3 and 5. What remains between holds the default 10.
    const Case cases[] = {
        {0, 0, {106, 10, 10, 10, 10, 10, 10, 10, 112}},
        {2, 1, {106, 107, 108, 114, 10, 10, 10, 10, 116}},
        {3, 2, {106, 107, 108, 109, 115, 10, 10, 10, 113}},
        {0, 3, {106, 10, 10, 10, 10, 10, 10, 117, 118}},
        {1, 4, {106, 107, 114, 10, 10, 10, 10, 116, 118}},
        {3, 5, {106, 107, 108, 109, 115, 10, 10, 117, 118}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fixed << "/" << c.mode);
        PanelReset();
        // Left over from before: all of it is rebuilt.
        ASSERT_EQ(Store(106, 4, 4), 0);
        // Second categories, buffers, output slots and a dual mode are all littered on purpose, so
        // a word the rebuild forgot would show up below.
        SlotSecond[6] = 3;
        for (int b = 0; b < 5; ++b) {
            BufferSlotMode(b) = 1;
            BufferSlotFirst(b) = b;
            SlotFirst[9 + b] = b;
        }
        DualMode(1) = 2;
        // The mode is first set to something other than what the row wants, so the final store is
        // a real change in each row, mode 0 included.
        ASSERT_EQ(Store(106, 1, c.mode == 0 ? 1 : 0), 0);
        ASSERT_EQ(Store(106, 0, c.fixed), 0);
        ASSERT_EQ(Store(106, 1, c.mode), 0);
        EXPECT_EQ(Words(SlotFirst, 9), c.first);
        EXPECT_EQ(Values(123, 81, 83), std::vector<std::int32_t>(3, -1));  // SlotSecond 5..7
        EXPECT_EQ(Values(106, 3, 12),
                  (std::vector<std::int32_t>{10, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
        // Only the default is left reserved, and its flag must agree with the list.
        std::vector<std::int32_t> flags(18, 0);
        flags[10] = 1;
        EXPECT_EQ(Words(ReservedFlag), flags);
        EXPECT_EQ(Values(124, 0, 14), (std::vector<std::int32_t>{0, 0, 0, 0, 0, -1, -1, -1, -1, -1,
                                                                 -1, -1, -1, -1, -1}));
        EXPECT_EQ(Values(123, 64, 68), std::vector<std::int32_t>(5, -1));  // SlotFirst 9..13
        EXPECT_EQ(Values(106, 38, 40), std::vector<std::int32_t>(3, 0));
    }
}

TEST_F(SortTest, SortModeThreeSplitsTheLists) {
    ASSERT_EQ(Store(106, 1, 3), 0);
    std::vector<std::int32_t> a;
    for (int c = 0; c < 18; ++c) {
        if (c != 10) a.push_back(c);
    }
    // Seventeen categories are left without 10; the remaining two of the 19 places are empty.
    a.resize(19, -1);
    std::vector<std::int32_t> b(19, -1);
    b[0] = 10;
    EXPECT_EQ(Words(CategoryListA), a);
    EXPECT_EQ(Words(CategoryListB), b);
    // List B is the selected one after the split, so the active list shows just the default, and
    // 123.16 shows the same selection.
    EXPECT_EQ(ListSelect.load(), 1);
    EXPECT_EQ(Value(123, 16), 1);
    EXPECT_EQ(Words(ActiveList), (std::vector<std::int32_t>{10, -1, -1, -1, -1, -1, -1, -1}));
    // Below mode 3 both lists are empty and the active list with them.
    ASSERT_EQ(Store(106, 1, 2), 0);
    EXPECT_EQ(Words(CategoryListA), std::vector<std::int32_t>(19, -1));
    EXPECT_EQ(Words(CategoryListB), std::vector<std::int32_t>(19, -1));
    EXPECT_EQ(Words(ActiveList), std::vector<std::int32_t>(8, -1));
}

TEST_F(SortTest, SortModeKeepsPage109sChoiceWithinItsModes) {
    struct Case {
        int parameter;  // 0 FixedSlotCount, 1 SortMode
        std::int32_t value, before, after;
    };
    // Storing sort mode 3 turns a choice of 4 into 1 and 5 into 3. Modes 0, 2 and 5 keep the
    // choices tried here, and the fixed slot count leaves the choice alone.
    for (const Case& c : {Case{1, 3, 4, 1}, Case{1, 3, 5, 3}, Case{1, 0, 3, 3}, Case{1, 2, 5, 5},
                          Case{1, 5, 4, 4}, Case{0, 1, 4, 4}}) {
        SCOPED_TRACE(testing::Message() << c.parameter << " " << c.value << " " << c.before);
        PanelReset();
        Set(109, 0, c.before);
        ASSERT_EQ(Store(106, c.parameter, c.value), 0);
        EXPECT_EQ(Value(109, 0), c.after);
    }
}

TEST_F(SortTest, ReservedCategoriesAreSortedWithTheDefaultLast) {
    // The first store replaces 10 by 5, and 10 is put back behind it. The second overwrites that
    // 10 with another 5; the duplicate is dropped and 10 added again. The third finds its place
    // empty, and 12 is sorted in before the default, giving 5, 12, 10.
    ASSERT_EQ(Store(106, 3, 5), 0);
    ASSERT_EQ(Store(106, 4, 5), 0);
    ASSERT_EQ(Store(106, 5, 12), 0);
    EXPECT_EQ(Values(106, 3, 12),
              (std::vector<std::int32_t>{5, 12, 10, -1, -1, -1, -1, -1, -1, -1}));
    std::vector<std::int32_t> flags(18, 0);
    flags[5] = flags[10] = flags[12] = 1;
    EXPECT_EQ(Words(ReservedFlag), flags);
    EXPECT_EQ(Value(106, 19), 0);  // 19 and 20 both show flag 0
    EXPECT_EQ(Value(106, 25), 1);  // flag 5

    EXPECT_EQ(Store(106, 6, 18), 4);   // the limits refuse before the check
    EXPECT_EQ(Store(106, 15, 17), 0);  // a spare word takes every value
    EXPECT_EQ(Value(106, 15), 17);

    // Ten distinct categories leave no room for 10.
    PanelReset();
    const std::int32_t ten[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 11};  // none placed
    // The list is laid down in descending order without any check. Storing 11 where 11 already
    // stands then triggers the sort, and since all ten places are taken the default is left out
    // and loses its flag.
    for (int i = 0; i < 10; ++i) Set(106, 3 + i, ten[9 - i]);
    ASSERT_EQ(Store(106, 3, 11), 0);
    EXPECT_EQ(Values(106, 3, 12), (std::vector<std::int32_t>{0, 2, 3, 4, 5, 6, 7, 8, 9, 11}));
    EXPECT_EQ(ReservedFlag[10].load(), 0);
}

// Slot 2 already holds 4, which normally blocks reserving it. Key 0 of page 117 sets the switch
// that lets the reservation through, and key 1 makes the conflict count again.
TEST_F(SortTest, Page117SwitchSkipsTheSlotConflicts) {
    SlotFirst[2] = 4;
    EXPECT_EQ(PanelPageFunction(117, 0), 0);
    EXPECT_EQ(ReservationSwitch.load(), 1);
    EXPECT_EQ(Store(106, 4, 4), 0);
    EXPECT_EQ(PanelPageFunction(117, 1), 0);
    EXPECT_EQ(Store(106, 5, 6), 18);  // every category of the list is tested again
    // The sorted list is 4, 10, so entry 3 is the blocked category; emptying it removes the
    // conflict. Reserving 4 again then runs into slot 2.
    EXPECT_EQ(Store(106, 3, -1), 0);
    EXPECT_EQ(Store(106, 4, 4), 18);
}

TEST_F(SortTest, DualModeTakesTheDefaultCategory) {
    SlotSecond[6] = 3;
    SlotFirst[6] = 4;
    // 106.39 is the dual mode of slot 6. Switching it on discards both categories, leaving 10
    // first and no second, so key 2 returns -1 until a second is set.
    ASSERT_EQ(Store(106, 39, 1), 0);
    EXPECT_EQ(SlotFirst[6].load(), 10);
    EXPECT_EQ(SlotSecond[6].load(), -1);
    EXPECT_EQ(PanelPageFunction(106, 2), -1);
    SlotSecond[6] = 3;
    EXPECT_EQ(PanelPageFunction(106, 2), 0);
    EXPECT_EQ(PanelPageFunction(106, 1), 0);
}

// ---------------------------------------------------------------------------
// Page 123
// ---------------------------------------------------------------------------

TEST_F(SortTest, ListLimitsIncludingTheSecondViewOfListBsLastEntry) {
    // At load the lists take -M..17 and 123.54 its own -M..M.
    EXPECT_EQ(Store(123, 20, -5), 0);
    EXPECT_EQ(Store(123, 54, 200), 0);
    struct Case {
        const char* name;
        int key;  // -1: enter the page
        std::int32_t max;
    };
    // Key 1 comes before key 0 so that the maximum has to rise to 255 and fall back to 17. 123.54
    // started with wider limits of its own and must follow the others from entry on.
    for (const Case& c : {Case{"enter", -1, 17}, Case{"key 1", 1, 255}, Case{"key 0", 0, 17}}) {
        SCOPED_TRACE(c.name);
        if (c.key < 0) {
            ASSERT_EQ(PanelEnterPage(123), 0);
        } else {
            ASSERT_EQ(PanelPageFunction(123, c.key), 0);
        }
        for (int index : {19, 36, 37, 53, 54, 55, 75, 76, 89}) {
            SCOPED_TRACE(index);
            EXPECT_EQ(PageWords{123}.Min(index).load(), -1);
            EXPECT_EQ(PageWords{123}.Max(index).load(), c.max);
        }
        // One above the maximum and one below -1 are refused, so -1 and the maximum are the
        // outermost values.
        EXPECT_EQ(Store(123, 54, c.max + 1), 4);
        EXPECT_EQ(Store(123, 53, -2), 3);
    }
}

TEST_F(SortTest, EnterCutsTheListsAndRebuildsTheActiveList) {
    // The -1 in fourth place ends the list, so 7, 8 and the 9 in the last place are all removed on
    // entry.
    const std::int32_t a[] = {3, 10, 5, -1, 7, 8};
    for (int i = 0; i < 6; ++i) CategoryListA[i] = a[i];
    CategoryListA[18] = 9;
    ASSERT_EQ(PanelEnterPage(123), 0);
    std::vector<std::int32_t> cut(19, -1);
    cut[0] = 3;
    cut[1] = 10;
    cut[2] = 5;
    EXPECT_EQ(Words(CategoryListA), cut);
    // List A keeps its own order 3, 10, 5, while the active list made from it is ascending with
    // the default last.
    EXPECT_EQ(Words(ActiveList), (std::vector<std::int32_t>{3, 5, 10, -1, -1, -1, -1, -1}));
    EXPECT_EQ(PanelRefreshPage(123), 0);

    // At most eight are kept: the default goes when eight others come first.
    const std::int32_t b[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10};
    for (int i = 0; i < 10; ++i) CategoryListB[i] = b[i];
    // List B becomes the source. Its ten entries exceed the eight places, so 8 and the default,
    // which comes last, fall away.
    ListSelect = 1;
    ASSERT_EQ(PanelEnterPage(123), 0);
    EXPECT_EQ(Words(ActiveList), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(SortTest, ListSelectMovesTheActiveCategories) {
    // Gaps, wrong order and a number that is no category are all tolerated: only 4 and 2 are
    // picked up, and they come out sorted.
    ActiveList[0] = 4;
    ActiveList[3] = 2;
    ActiveList[5] = 99;  // not a category
    // The active categories go to the newly selected list B, and the other sixteen go to list A.
    // Selecting list A again swaps the two contents, so the active list stays the same.
    ASSERT_EQ(Store(123, 17, 1), 0);
    std::vector<std::int32_t> b(19, -1);
    b[0] = 2;
    b[1] = 4;
    std::vector<std::int32_t> a;
    for (int c = 0; c < 18; ++c) {
        if (c != 2 && c != 4) a.push_back(c);
    }
    a.resize(19, -1);
    EXPECT_EQ(Words(CategoryListB), b);
    EXPECT_EQ(Words(CategoryListA), a);
    EXPECT_EQ(Words(ActiveList), (std::vector<std::int32_t>{2, 4, -1, -1, -1, -1, -1, -1}));
    ASSERT_EQ(Store(123, 17, 0), 0);
    EXPECT_EQ(Words(CategoryListA), b);
    EXPECT_EQ(Words(CategoryListB), a);
}

TEST_F(SortTest, ActiveListIsRewrittenAscendingWithTheDefaultLast) {
    // The list is rewritten after each store: 10 alone, then 7, 10. The last store goes into the
    // eighth place, and the gap before it closes to give 3, 7, 10.
    ASSERT_EQ(Store(123, 8, 10), 0);
    ASSERT_EQ(Store(123, 9, 7), 0);
    ASSERT_EQ(Store(123, 15, 3), 0);
    EXPECT_EQ(Words(ActiveList), (std::vector<std::int32_t>{3, 7, 10, -1, -1, -1, -1, -1}));
    EXPECT_EQ(Values(123, 0, 2), (std::vector<std::int32_t>{3, 7, 10}));    // the other view
    EXPECT_EQ(Values(123, 19, 21), (std::vector<std::int32_t>{3, 7, 10}));  // list A selected
}

// ---------------------------------------------------------------------------
// Page 124
// ---------------------------------------------------------------------------

TEST_F(SortTest, BufferSlotsShowTheirOutputSlotsNormalised) {
    // Entry copies slots 9 to 13 to page 124. Values from -1 to 17 pass unchanged, and anything
    // outside, such as 113, 18 or -7, becomes the default 10.
    const std::int32_t first[] = {4, 10, 113, -1, 17};
    const std::int32_t second[] = {-1, 18, 0, -7, 10};
    for (int b = 0; b < 5; ++b) {
        SlotFirst[9 + b] = first[b];
        SlotSecond[9 + b] = second[b];
    }
    ASSERT_EQ(PanelEnterPage(124), 0);
    EXPECT_EQ(Values(124, 5, 9), (std::vector<std::int32_t>{4, 10, 10, -1, 17}));
    EXPECT_EQ(Values(124, 10, 14), (std::vector<std::int32_t>{-1, 10, 0, 10, 10}));
    EXPECT_EQ(PanelRefreshPage(124), 0);
}

TEST_F(SortTest, BufferSlotsMirrorIntoOutputSlots) {
    // Buffer 1 belongs to output slot 10. Its mode is stored first, because a second category is
    // refused on a single buffer.
    ASSERT_EQ(Store(124, 1, 2), 0);
    ASSERT_EQ(Store(124, 6, 3), 0);
    ASSERT_EQ(Store(124, 11, 4), 0);
    EXPECT_EQ(SlotFirst[10].load(), 3);
    EXPECT_EQ(SlotSecond[10].load(), 4);
    EXPECT_EQ(Value(123, 65), 3);  // SlotFirst 10 on page 123
    EXPECT_EQ(Value(123, 86), 4);
    // Emptying a place is mirrored too, so the output slot does not keep a category the buffer has
    // given up.
    ASSERT_EQ(Store(124, 11, -1), 0);
    EXPECT_EQ(SlotSecond[10].load(), -1);
    ASSERT_EQ(Store(124, 6, -1), 0);
    EXPECT_EQ(SlotFirst[10].load(), -1);
    ASSERT_EQ(Store(124, 6, 3), 0);
    ASSERT_EQ(Store(124, 11, 4), 0);
    // A new mode clears the buffer and its output slot.
    ASSERT_EQ(Store(124, 1, 1), 0);
    EXPECT_EQ(Values(124, 6, 6), std::vector<std::int32_t>{-1});
    EXPECT_EQ(Value(124, 11), -1);
    EXPECT_EQ(SlotFirst[10].load(), -1);
    EXPECT_EQ(SlotSecond[10].load(), -1);
}

// ---------------------------------------------------------------------------
// Page 107
// ---------------------------------------------------------------------------

TEST_F(SortTest, EnableLimitsFollowTheSlotsAndTheActiveList) {
    // Placed: 1 (main slots), 3 (second of dual slot 5), 6 (buffer slot 9 with
    // config 2), 10. Reserved: 3. Active list: 1 and 10.
    SlotSecond[5] = 3;
    SlotFirst[9] = 6;
    MachineConfig[2] = 1;
    ReservedFlag[3] = 1;
    ActiveList[0] = 1;
    ActiveList[1] = 10;
    struct Case {
        const char* name;
        std::int32_t p0, p1, p2;
        // value and limits (min = max when fixed, -1: free 0..1) for 1, 3, 6 and 0
        std::int32_t c1, c3, c6, c0;
    };
    // A fixed enable has minimum and maximum equal to its value. Category 0 is placed nowhere and
    // is fixed at 1, and so is the default. Category 1 is placed and active, so it stays free.
    // Categories 3 and 6 are placed but not active, so they are free only while 107.0 is 0.
    for (const Case& c : {
             Case{"107.0 at 0: only unplaced categories are fixed", 0, 0, 0, -1, -1, -1, 1},
             Case{"107.0 set: placed categories outside the active list off", 1, 0, 0, -1, 0, 0, 1},
             Case{"buffer categories off with 107.1 and 107.2", 1, 1, 1, -1, 0, 0, 1},
         }) {
        SCOPED_TRACE(c.name);
        // All enables start at 0, so a 1 read for category 0 or 10 must come from the page and not
        // from an earlier row.
        SetEnables(0);
        Set(107, 0, 0);
        Set(107, 1, c.p1);
        Set(107, 2, c.p2);
        ASSERT_EQ(PanelEnterPage(107), 0);  // 103.0 is 0: 107.0 may be 0..1
        // Entry first opens 107.0 to 0..1, then this store recalculates the enables and their
        // limits for the wanted mode.
        ASSERT_EQ(Store(107, 0, c.p0), 0);
        const struct {
            int category;
            std::int32_t want;
        } expect[] = {{1, c.c1}, {3, c.c3}, {6, c.c6}, {0, c.c0}, {10, 1}};
        for (const auto& e : expect) {
            SCOPED_TRACE(e.category);
            // Enables begin at 107.6, so category 3 is parameter 9.
            const int index = 6 + e.category;
            if (e.want < 0) {
                EXPECT_EQ(PageWords{107}.Min(index).load(), 0);
                EXPECT_EQ(PageWords{107}.Max(index).load(), 1);
            } else {
                EXPECT_EQ(Value(107, index), e.want);
                EXPECT_EQ(PageWords{107}.Min(index).load(), e.want);
                EXPECT_EQ(PageWords{107}.Max(index).load(), e.want);
            }
        }
    }
}

TEST_F(SortTest, EnableCheckSetsTheSortState) {
    // In modes 3 and 5 the state depends on which list is enabled: list A alone gives 5, list B
    // alone 6, both 3, and nothing on also 6. Modes 1 and 4 give 2, mode 2 gives 1 and mode 0
    // gives 0 with both categories on.
    struct Case {
        const char* name;
        std::int32_t mode;
        std::int32_t e2, e10;
        std::int32_t state;
    };
    // Sort mode 3 or 5: categories 2 (list A) and 10 (list B) placed.
    for (const Case& c :
         {Case{"mode 3, list A on", 3, 1, 0, 5}, Case{"mode 5, list B on", 5, 0, 1, 6},
          Case{"mode 3, both lists on", 3, 1, 1, 3}, Case{"mode 3, nothing on", 3, 0, 0, 6},
          Case{"mode 1", 1, 1, 1, 2}, Case{"mode 4", 4, 1, 1, 2}, Case{"mode 2", 2, 1, 1, 1},
          Case{"mode 0", 0, 1, 1, 0}}) {
        SCOPED_TRACE(c.name);
        PanelReset();
        ASSERT_EQ(Store(106, 1, c.mode), 0);
        // Category 2 is placed after the mode is stored, since the store refills the slots.
        SlotFirst[1] = 2;
        CategoryEnable(2) = c.e2;
        CategoryEnable(10) = c.e10;
        // Any enable's check runs it; the store is accepted whatever it finds.
        EXPECT_EQ(Store(107, 6 + 17, 1), 0);
        EXPECT_EQ(SortState().load(), c.state);
        EXPECT_EQ(Value(107, 25), c.state);
    }
}

TEST_F(SortTest, Page107KeepsItsFactorAboveItsPart) {
    Set(107, 4, 6000);
    Set(107, 3, 5000);
    // The raw writes trigger nothing, so the follow-up step is called directly. 5000 is below the
    // 6000 in 107.4 and is raised to it; 7000 is above and stays.
    EXPECT_EQ(PanelRunAfterChange(107, 3), 0);
    EXPECT_EQ(Value(107, 3), 6000);
    Set(107, 3, 7000);
    EXPECT_EQ(PanelRunAfterChange(107, 3), 0);
    EXPECT_EQ(Value(107, 3), 7000);
}

TEST_F(SortTest, Page107KeysThreeToFiveMaskThePlacedCategories) {
    // Every slot is emptied first, as the categories placed at load would add bits of their own.
    for (Word& w : SlotFirst) w = -1;
    for (Word& w : SlotSecond) w = -1;
    SlotFirst[0] = 106;  // a fixed code
    SlotFirst[1] = 0;
    SlotFirst[4] = 7;
    SlotSecond[6] = 9;
    SlotFirst[13] = 15;
    SlotSecond[12] = 17;
    SlotFirst[14] = 3;  // beyond slot 13
    // Each key returns one byte of the mask with one bit per placed category. Categories 0 and 7
    // give 0x01 + 0x80 = 0x81; 9 and 15 are bits 1 and 7 of the next byte, 0x82; 17 is bit 1 of
    // the third, 0x2. The code 106 is no category, and the 3 in slot 14 would have added 0x08 if
    // that slot counted.
    EXPECT_EQ(PanelPageFunction(107, 3), 0x81);
    EXPECT_EQ(PanelPageFunction(107, 4), 0x82);
    EXPECT_EQ(PanelPageFunction(107, 5), 0x2);
    EXPECT_EQ(PanelPageFunction(107, 2), 0);
}

}  // namespace
}  // namespace orx
