// The device, tray and test-site pages: device code, site arrangement and
// layout, the pocket geometry sets, and pages 108, 117, 121, 151 and 152.
#include "model_fixture.h"
#include "panel/sort.h"

namespace orx::test {
namespace {

using DeviceTest = ModelTest;

// ---------------------------------------------------------------------------
// Pocket geometry (pages 103 and 141)
// ---------------------------------------------------------------------------

// The geometry check as page 103's key 0 and page 141's keys 2, 3, 6 and 7
// answer it.
TEST_F(DeviceTest, GeometryCheckOnEveryKey) {
    // Page 103 holds the independent flag at 0, which moves each set 1 quantity one place up from
    // its index on page 141. Pitches are in hundredths and sizes in tenths.
    struct Case {
        const char* name;
        std::int16_t page;  // the set changed: 103 (quantity q at q + 1) or 141
        int quantity;       // 0 pitch X, 1 pitch Y, 5 size X, 6 size Y, 7 count X, 8 count Y
        std::int32_t value;
        std::int32_t independent;  // 103.0
        int result;
    };
    // The check fails with 17 when (count - 1) x pitch reaches the size. Set 2 with 7 pockets
    // spans 6 x 20.00 = 120.0, under 135.8; with 8 it spans 140.0. A count of 1 spans nothing.
    // Linked sets must also agree with each other.
    for (const Case& c : {
             Case{"load state", 103, 0, 2000, 0, 0},
             Case{"set 1: 5 x 20.00 reaches size X 100.0", 103, 5, 1000, 1, 17},
             Case{"set 1: size X 100.1 passes", 103, 5, 1001, 1, 0},
             Case{"set 1: Y, 11 x 25.10 reaches 276.1", 103, 6, 2761, 1, 17},
             Case{"set 1: Y, 11 x 25.10 under 276.2", 103, 6, 2762, 1, 0},
             Case{"set 2: count X 7 under size X 135.8", 141, 7, 7, 1, 0},
             Case{"set 2: count X 8 reaches 140.0", 141, 7, 8, 1, 17},
             Case{"set 2: count Y 1 never overlaps", 141, 8, 1, 1, 0},
             Case{"linked sets differ in the offset", 141, 3, 4000, 0, 17},
             Case{"independent sets may differ", 141, 3, 4000, 1, 0},
         }) {
        SCOPED_TRACE(c.name);
        PanelReset();
        Set(103, 0, c.independent);
        // Both pitches get the same value, so a linked case starts from equal sets and fails only
        // through the quantity changed next.
        Set(103, 1, 2000);  // pitch X 20.00 in both sets, count X 6
        Set(141, 0, 2000);
        Set(c.page, c.page == 103 ? c.quantity + 1 : c.quantity, c.value);
        // Page 103's key answers for both sets: the cases that change only page 141 expect 17 here
        // as well.
        EXPECT_EQ(Key(103, 0), c.result);
        for (int key : {2, 3, 6, 7}) EXPECT_EQ(Key(141, key), c.result) << "141 key " << key;
        for (int key : {0, 1, 4, 5}) EXPECT_EQ(Key(141, key), 0) << "141 key " << key;
    }
}

// A large count and pitch from outside data are compared without overflow.
TEST_F(DeviceTest, GeometryCheckWithoutOverflow) {
    // Independent sets keep the comparison between the sets out of the result, so 17 can come only
    // from the span. That is about 4.6e18, far beyond 32 bits but within a signed 64-bit product.
    Set(103, 0, 1);
    Set(103, 8, 2147483647);
    Set(103, 1, 2147483647);
    EXPECT_EQ(Key(103, 0), 17);
}

// ---------------------------------------------------------------------------
// Slot capacity (page 106 key 0 and the pocket pitch)
// ---------------------------------------------------------------------------

TEST_F(DeviceTest, CapacityRule) {
    // The capacity is a length chosen by the kind, divided by the pitch and rounded down: 1365 /
    // 59 gives 23. A value above the capacity is cut to it, as 20 becomes 11 at pitch 12.0. A
    // capacity of 0 leaves the value alone.
    struct Case {
        const char* name;
        std::int32_t kind;   // MachineConfig word 1
        std::int32_t pitch;  // 103.3 in tenths
        std::int32_t value;  // 106.2 before
        std::int32_t capacity;
        std::int32_t after;  // 106.2 after
    };
    for (const Case& c : {Case{"kind 0, 5.9: 1365 / 59", 0, 59, 20, 23, 20},
                          Case{"kind 0, 12.0: 1365 / 120", 0, 120, 20, 11, 11},
                          Case{"kind 1, 5.9: 1225 / 59", 1, 59, 21, 20, 20},
                          Case{"kind 2, 3.0: 865 / 30", 2, 30, 20, 28, 20},
                          Case{"kind 3 has no capacity", 3, 59, 20, 0, 0},
                          Case{"pitch 0 from outside data", 0, 0, 20, 0, 0}}) {
        SCOPED_TRACE(c.name);
        PanelReset();
        MachineConfig[1] = c.kind;
        Set(103, 3, c.pitch);
        Set(106, 2, c.value);
        EXPECT_EQ(Key(106, 0), 0);
        // The key also takes over the kind from the configuration, even kind 3, which has no
        // capacity.
        EXPECT_EQ(HandlerKind.load(), c.kind);
        EXPECT_EQ(Value(106, 2), c.after);
        EXPECT_EQ(Max(106, 2), c.capacity);
        EXPECT_EQ(Max(106, 41), c.capacity);
        EXPECT_EQ(PanelReadField(106, 0, {}, 1), c.capacity);
    }
}

TEST_F(DeviceTest, PocketPitchRunsTheCapacityRule) {
    // Page 103's pocket pitch takes the handler kind anew; page 141's uses
    // the kind last taken.
    MachineConfig[1] = 2;
    ASSERT_EQ(Store(103, 3, "10.0"), 0);
    EXPECT_EQ(HandlerKind.load(), 2);
    EXPECT_EQ(SlotCapacity.load(), 8);  // 865 / 100
    EXPECT_EQ(Value(106, 2), 8);
    // If page 141 took this new kind, the capacity below would be 1365 / 50 = 27 and not 17.
    MachineConfig[1] = 0;
    ASSERT_EQ(Store(141, 2, "5.0"), 0);  // linked: 103.3 becomes 5.0 too
    EXPECT_EQ(Value(103, 3), 50);
    EXPECT_EQ(HandlerKind.load(), 2);
    EXPECT_EQ(SlotCapacity.load(), 17);  // 865 / 50
    // The capacity rose from 8 to 17, but a value cut earlier is not raised again.
    EXPECT_EQ(Value(106, 2), 8);
}

TEST_F(DeviceTest, SizesBoundTheOffsets) {
    // Page 103: a size sets its offset's maximum (tenths to hundredths, halved).
    ASSERT_EQ(Store(103, 6, "120.1"), 0);
    // 120.1 is stored as 1201 tenths, which is 12010 hundredths, and half of that is 6005. This
    // page does not round to even tenths first.
    EXPECT_EQ(Max(103, 4), 6005);
    ASSERT_EQ(Store(103, 7, "300.0"), 0);
    EXPECT_EQ(Max(103, 5), 15000);

    // Page 141: an offset above half its size (rounded down to even tenths) is
    // refused, linked or not.
    struct Case {
        const char* name;
        std::int32_t independent;
        int offset;
        const char* size;
        const char* value;
        int result;
    };
    // For 100.1 the 1001 tenths round down to 1000, so the limit is 50.00 and 50.01 is refused.
    // For 260.1 it is 130.00 in the same way.
    for (const Case& c : {Case{"70.00 against 100.0", 0, 3, "100.0", "70.00", 17},
                          Case{"50.01 against 100.1", 1, 3, "100.1", "50.01", 17},
                          Case{"50.00 against 100.1", 0, 3, "100.1", "50.00", 0},
                          Case{"Y: 130.00 against 261.0", 1, 4, "261.0", "130.00", 0},
                          Case{"Y: 130.01 against 260.1", 0, 4, "260.1", "130.01", 17}}) {
        SCOPED_TRACE(c.name);
        PanelReset();
        Set(103, 0, c.independent);
        // On page 141 each size lies two places after its offset. It is stored first because the
        // offset is checked against it.
        ASSERT_EQ(Store(141, c.offset + 2, c.size), 0);
        const std::int32_t before = Value(141, c.offset);
        const std::int32_t set1 = Value(103, c.offset + 1);
        EXPECT_EQ(Store(141, c.offset, c.value), c.result);
        // A refused offset must leave both sets as they were, so nothing may be copied to set 1
        // before the check.
        if (c.result != 0) {
            EXPECT_EQ(Value(141, c.offset), before);
            EXPECT_EQ(Value(103, c.offset + 1), set1);
        }
    }
}

TEST_F(DeviceTest, LinkedSetsCopyBothWays) {
    // Linked: each value of set 2 goes to set 1; set 2's sizes leave its
    // offset limits alone.
    const struct {
        // The word is the text without its decimal point: two decimals for pitches and offsets,
        // one for sizes, none for counts.
        int index;
        const char* text;
        std::int32_t word;
    } linked[] = {{0, "21.00", 2100}, {1, "26.00", 2600}, {4, "140.00", 14000}, {5, "130.0", 1300},
                  {6, "300.0", 3000}, {7, "5", 5},        {8, "10", 10}};
    for (const auto& v : linked) {
        SCOPED_TRACE(v.index);
        ASSERT_EQ(Store(141, v.index, v.text), 0);
        EXPECT_EQ(Value(103, v.index + 1), v.word);
    }
    // The size of 130.0 stored above would have set this limit to 6500 if linked sizes bounded the
    // offsets.
    EXPECT_EQ(Max(141, 3), 7000);
    EXPECT_EQ(Key(103, 0), 0);

    // Independent: set 1 keeps its values; sizes bound set 2's offsets.
    Set(103, 0, 1);
    ASSERT_EQ(Store(141, 5, "120.0"), 0);
    EXPECT_EQ(Value(103, 6), 1300);
    EXPECT_EQ(Max(141, 3), 6000);
    ASSERT_EQ(Store(141, 6, "210.0"), 0);
    EXPECT_EQ(Max(141, 4), 10500);
    EXPECT_EQ(Value(103, 7), 3000);

    // Page 103 key 1 copies set 1 into set 2 only when linked.
    Set(103, 9, 20);
    EXPECT_EQ(Key(103, 1), 0);
    EXPECT_EQ(Value(141, 8), 10);
    Set(103, 0, 0);
    Set(103, 3, 120);  // 12.0: capacity 1365 / 120 = 11
    EXPECT_EQ(Key(103, 1), 0);
    // All nine values are copied, from 103.1 to 103.9 into 141.0 to 141.8, count Y of 20 included.
    EXPECT_EQ(Values(141, 0, 8), Values(103, 1, 9));
    EXPECT_EQ(SlotCapacity.load(), 11);
    EXPECT_EQ(Value(106, 2), 11);
    EXPECT_EQ(PanelEnterPage(141), 0);
}

// ---------------------------------------------------------------------------
// Page 101 (device code)
// ---------------------------------------------------------------------------

TEST_F(DeviceTest, DeviceCodeFromFamilyAndNumber) {
    // The code is the family's base plus the number, so family 1 covers 31 to 56. The ranges in
    // this table do not overlap, and each code belongs to one family and number.
    struct Case {
        std::int32_t family, most, base;
    };
    for (const Case& c :
         {Case{0, 13, 1}, Case{1, 25, 31}, Case{2, 7, 91}, Case{3, 12, 121}, Case{4, 15, 151},
          Case{5, 24, 167}, Case{6, 15, 192}, Case{7, 15, 208}, Case{8, 32, 224}}) {
        SCOPED_TRACE(c.family);
        PanelReset();
        ASSERT_EQ(Store(101, 0, c.family), 0);
        EXPECT_EQ(Min(101, 1), 0);
        EXPECT_EQ(Max(101, 1), c.most);
        // Storing the family already computes the code; with the number still 0 it equals the
        // base.
        EXPECT_EQ(Value(101, 3), c.base);
        ASSERT_EQ(Store(101, 1, c.most), 0);
        EXPECT_EQ(Value(101, 3), c.base + c.most);
        EXPECT_EQ(Value(101, 4), c.base + c.most);
        // The number's maximum follows the family, so one more is refused with 4.
        EXPECT_EQ(Store(101, 1, c.most + 1), 4);
    }
}

TEST_F(DeviceTest, NewFamilyResetsANumberOutsideItsLimits) {
    Set(101, 0, 1);
    // Set writes the word without running the page's rules; entering the page brings limits and
    // code in line with the family.
    ASSERT_EQ(PanelEnterPage(101), 0);
    ASSERT_EQ(Store(101, 1, 10), 0);
    EXPECT_EQ(Value(101, 3), 41);
    // Family 2 allows numbers up to 7, so the 10 is reset to 0 and the code becomes the bare base,
    // 91. Storing 10 again is then refused.
    ASSERT_EQ(Store(101, 0, 2), 0);
    EXPECT_EQ(Value(101, 1), 0);
    EXPECT_EQ(Value(101, 3), 91);
    EXPECT_EQ(Store(101, 1, 10), 4);
    // A family from outside data beyond the table leaves the code alone.
    Set(101, 0, 9);
    ASSERT_EQ(PanelEnterPage(101), 0);
    EXPECT_EQ(Value(101, 3), 91);
}

// ---------------------------------------------------------------------------
// Page 102 (site arrangement and layout) and page 121
// ---------------------------------------------------------------------------

TEST_F(DeviceTest, ArrangementSetsRowsColumnsAndAFittingLayout) {
    // Arrangements 1 and 3 halve the rows from 4 to 2, and 2 and 3 halve the columns from 16 to 8.
    // A layout that does not fit is replaced by 0, 3, 1 or 4 for arrangements 0 to 3; one that
    // fits is kept.
    struct Case {
        const char* name;
        std::int32_t word22;
        std::int32_t layout;  // before
        std::int32_t arrangement;
        std::int32_t columns, rows, layoutAfter, selectionMax;
    };
    for (const Case& c : {
             Case{"0 keeps layout 1", 0, 1, 0, 16, 4, 1, 4},
             Case{"0 turns layout 4 into 0", 0, 4, 0, 16, 4, 0, 2},
             Case{"0 keeps layout 7", 0, 7, 0, 16, 4, 7, 4},
             Case{"0 keeps layout 6 with word 22", 1, 6, 0, 16, 4, 6, 0},
             Case{"1 turns layout 0 into 3", 0, 0, 1, 16, 2, 3, 2},
             Case{"1 keeps layout 5", 0, 5, 1, 16, 2, 5, 4},
             Case{"2 turns layout 3 into 1", 0, 3, 2, 8, 4, 1, 2},
             Case{"2 keeps layout 2", 0, 2, 2, 8, 4, 2, 4},
             Case{"3 turns layout 7 into 4", 0, 7, 3, 8, 2, 4, 2},
             Case{"3 keeps layout 3", 0, 3, 3, 8, 2, 3, 1},
         }) {
        SCOPED_TRACE(c.name);
        PanelReset();
        MachineConfig[22] = c.word22;
        Set(102, 2, c.layout);
        ASSERT_EQ(PanelEnterPage(102), 0);
        // The selection starts at 4, the highest maximum in the table. It survives only where the
        // new maximum is still 4 and otherwise goes back to 0, not down to the maximum.
        Set(102, 3, 4);
        ASSERT_EQ(Store(102, 0, c.arrangement), 0);
        EXPECT_EQ(Value(102, 7), c.columns);
        EXPECT_EQ(Value(102, 10), c.columns);  // the other views of the same words
        EXPECT_EQ(Value(102, 6), c.rows);
        EXPECT_EQ(Value(102, 11), c.rows);
        EXPECT_EQ(Value(102, 2), c.layoutAfter);
        EXPECT_EQ(Max(102, 3), c.selectionMax);
        EXPECT_EQ(Value(102, 3), c.selectionMax >= 4 ? 4 : 0);
    }
}

// The maximum depends on all three values: layout 0 with 4 rows allows 2 at 16 columns and 1 at 8,
// but with 2 rows the maximum is 0. Layout 6 has 0 as well.
TEST_F(DeviceTest, SelectionFollowsLayoutRowsAndColumns) {
    struct Case {
        std::int32_t layout, rows, columns, most;
    };
    for (const Case& c : {Case{0, 4, 16, 2}, Case{0, 4, 8, 1}, Case{3, 2, 16, 2}, Case{1, 4, 16, 4},
                          Case{4, 2, 8, 2}, Case{7, 4, 8, 2}, Case{2, 4, 8, 4}, Case{5, 2, 16, 4},
                          Case{6, 4, 16, 0}, Case{0, 2, 16, 0}, Case{5, 4, 16, 0}}) {
        SCOPED_TRACE(testing::Message() << c.layout << " " << c.rows << " " << c.columns);
        PanelReset();
        // Without word 22 the store of layout 6 would be refused.
        MachineConfig[22] = 1;
        // Rows and columns are written directly, so combinations that no arrangement produces can
        // be tried too.
        Set(102, 6, c.rows);
        Set(102, 7, c.columns);
        // A selection of 1 stays wherever the maximum allows it and drops to 0 where the maximum
        // is 0.
        Set(102, 3, 1);
        ASSERT_EQ(Store(102, 2, c.layout), 0);
        EXPECT_EQ(Max(102, 3), c.most);
        EXPECT_EQ(Value(102, 3), c.most >= 1 ? 1 : 0);
    }
}

TEST_F(DeviceTest, LayoutResetsSitesOnlyWhenItDiffersFromTheEnteredOne) {
    // The 4 is a marker: a site reset writes 10 over it, so a surviving 4 shows that no reset ran.
    SetAll(113, 0, 127, 4);
    ASSERT_EQ(PanelEnterPage(102), 0);  // layout 0, arrangement 0 remembered
    EXPECT_EQ(Store(102, 2, 6), 10);    // 128 sites need word 22
    EXPECT_EQ(Value(102, 2), 0);
    ASSERT_EQ(Store(102, 2, 2), 0);
    std::vector<std::int32_t> sites(128, 0);
    // Layout 2 has 16 sites, so sites 0 to 15 are on and the rest off.
    std::fill(sites.begin(), sites.begin() + 16, 1);
    EXPECT_EQ(Values(105, 0, 127), sites);
    EXPECT_EQ(Values(113, 0, 127), std::vector<std::int32_t>(128, 10));
    // Back to the remembered layout: the enables stay as they are.
    SetAll(113, 0, 127, 4);
    // A reset for layout 0 would turn on 64 sites; the 16 from layout 2 remain because 0 is the
    // layout remembered on entry.
    ASSERT_EQ(Store(102, 2, 0), 0);
    EXPECT_EQ(Values(105, 0, 127), sites);
    EXPECT_EQ(Value(113, 0), 4);
    MachineConfig[22] = 1;
    ASSERT_EQ(Store(102, 2, 6), 0);
    EXPECT_EQ(Values(105, 0, 127), std::vector<std::int32_t>(128, 1));
}

TEST_F(DeviceTest, EnteringPage102WithLayoutSix) {
    // Without word 22 the layout falls back to 0 with its sites.
    Set(102, 2, 6);
    SetAll(113, 0, 127, 4);
    ASSERT_EQ(PanelEnterPage(102), 0);
    EXPECT_EQ(Value(102, 2), 0);
    std::vector<std::int32_t> sites(128, 0);
    // Layout 0 has 64 sites, so the fallback turns on the lower half and switches the upper half
    // off.
    std::fill(sites.begin(), sites.begin() + 64, 1);
    EXPECT_EQ(Values(105, 0, 127), sites);
    EXPECT_EQ(Values(113, 0, 127), std::vector<std::int32_t>(128, 10));
    // The layout is remembered after the fallback, so later stores are compared with 0 and not
    // with the refused 6.
    EXPECT_EQ(SiteLayoutSeen[0].load(), 0);

    // With it, page 121's switch goes off, there and on entering page 121.
    PanelReset();
    MachineConfig[22] = 1;
    Set(102, 2, 6);
    Set(102, 0, 1);
    Set(121, 1, 1);
    ASSERT_EQ(PanelEnterPage(102), 0);
    EXPECT_EQ(Value(102, 2), 6);
    EXPECT_EQ(Value(121, 1), 0);
    // The first entry remembers the layout and the second the arrangement set above.
    EXPECT_EQ(SiteLayoutSeen[0].load(), 6);
    EXPECT_EQ(SiteLayoutSeen[1].load(), 1);
    // The switch is turned on again to show that entering page 121 clears it by itself.
    Set(121, 1, 1);
    PanelAccessLevel(2, true);  // page 121's entry level
    ASSERT_EQ(PanelEnterPage(121), 0);
    EXPECT_EQ(Value(121, 1), 0);
    // A maximum of 0 also keeps the switch from being turned on by hand.
    EXPECT_EQ(Max(121, 1), 0);
    EXPECT_EQ(PanelRefreshPage(121), 0);
    // Clearing word 22 and entering again is enough to bring the maximum back to 1, with no store
    // to the layout in between.
    MachineConfig[22] = 0;
    ASSERT_EQ(PanelEnterPage(121), 0);
    EXPECT_EQ(Max(121, 1), 1);
}

TEST_F(DeviceTest, Page102KeysAndCopy) {
    ASSERT_EQ(Store(102, 1, 3), 0);
    EXPECT_EQ(Value(102, 12), 3);
    EXPECT_EQ(Store(102, 12, 77), 0);  // takes every value
    EXPECT_EQ(Key(102, 0), 0);
    EXPECT_EQ(Value(102, 4), 1);
    Set(102, 3, 2);
    EXPECT_EQ(Key(102, 1), 0);
    EXPECT_EQ(Value(102, 3), 2);  // 102.5 is 0
    // Key 1 clears the selection only while 102.5 is set; with it at 0 the 2 stayed.
    Set(102, 5, 1);
    EXPECT_EQ(Key(102, 1), 0);
    EXPECT_EQ(Value(102, 3), 0);
}

// ---------------------------------------------------------------------------
// Pages 108, 151 and 152
// ---------------------------------------------------------------------------

TEST_F(DeviceTest, Page108FollowsPage107) {
    // Key 0 keeps 108.0 while 107.0 is 1 and clears it when 107.0 is 0.
    Set(108, 0, 2);
    Set(107, 0, 1);
    EXPECT_EQ(Key(108, 0), 0);
    EXPECT_EQ(Value(108, 0), 2);
    Set(107, 0, 0);
    EXPECT_EQ(Key(108, 0), 0);
    EXPECT_EQ(Value(108, 0), 0);
}

// The key decides the minimum of 151.4 (2 or 10) and 151.10. Value 151.8 follows 111.8, on for 3
// and off for 2, while 151.9 becomes 3 only in the case with mode 1 and choice 3.
TEST_F(DeviceTest, Page151Keys) {
    struct Case {
        int key;
        std::int32_t mode, choice1118;
        std::int32_t min4, flag8, flag9, flag10;
    };
    for (const Case& c :
         {Case{0, 1, 3, 2, 1, 3, 1}, Case{0, 2, 2, 2, 0, 0, 1}, Case{1, 2, 3, 10, 1, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.mode << " " << c.choice1118);
        // There is no reset between the cases, so each key press must also overwrite what the
        // previous one left, such as the 3 in 151.9.
        Set(151, 0, c.mode);
        Set(111, 8, c.choice1118);
        EXPECT_EQ(Key(151, c.key), 0);
        EXPECT_EQ(Min(151, 4), c.min4);
        EXPECT_EQ(Value(151, 8), c.flag8);
        EXPECT_EQ(Value(151, 9), c.flag9);
        EXPECT_EQ(Value(151, 10), c.flag10);
    }
}

// The marker is a plain function without an argument for state, so its count lives at namespace
// scope and is cleared before use.
int markerRuns = 0;
int CountMarker() {
    // The comma expression counts the call and returns 0.
    return ++markerRuns, 0;
}

TEST_F(DeviceTest, Page152KeysSplitTheLayoutsSites) {
    PanelPlugChangeMarker(CountMarker);
    markerRuns = 0;
    // Key 0 turns on the first half of the layout's sites, key 1 the second half and key 2 all of
    // them. Layout 6 has 128 sites, so key 1 gives 64 to 127.
    struct Case {
        int key;
        std::int32_t layout;
        int first, last;  // sites on afterwards within the layout's n; the rest of n off
        int n;
    };
    for (const Case& c : {Case{0, 5, 0, 3, 8}, Case{1, 5, 4, 7, 8}, Case{2, 5, 0, 7, 8},
                          Case{1, 6, 64, 127, 128}, Case{0, 2, 0, 7, 16}}) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " layout " << c.layout);
        Set(102, 2, c.layout);
        // Sites beyond the layout start on and must stay on. Those within it start off except site
        // 3, so key 1 under layout 5 has to switch that one off as well as turn 4 to 7 on.
        SetAll(105, 0, 127, 1);
        SetAll(105, 0, c.n - 1, 0);
        SetAll(105, 3, 3, 1);
        EXPECT_EQ(Key(152, c.key), 0);
        for (int s = 0; s < 128; ++s) {
            const bool on = s >= c.n || (s >= c.first && s <= c.last);
            EXPECT_EQ(Value(105, s), on ? 1 : 0) << "site " << s;
        }
    }
    // One run for each of the five key presses.
    EXPECT_EQ(markerRuns, 5);
    // The marker is unplugged so that later tests in the same process do not call it.
    PanelPlugChangeMarker(nullptr);
}

TEST_F(DeviceTest, Page152SetupResetsAndDivisor) {
    // Setups 1 and 3 reset the listed values and setup 2 leaves them; of the three, only setup 1
    // turns site 50 on.
    struct Case {
        std::int32_t setup;
        bool reset, allSites;
    };
    for (const Case& c : {Case{1, true, true}, Case{3, true, false}, Case{2, false, false}}) {
        SCOPED_TRACE(c.setup);
        PanelReset();
        // Each starting value differs from its reset value, so a skipped reset cannot pass
        // unnoticed.
        SetAll(105, 0, 127, 0);
        Set(140, 18, 1);
        Set(104, 7, 2);
        Set(107, 3, 500);
        Set(124, 0, 2);
        Set(124, 10, 4);
        // This entry goes back to -1 together with 124.10, so both are given the same starting
        // value.
        SlotSecond[9] = 4;
        ASSERT_EQ(Store(152, 0, c.setup), 0);
        EXPECT_EQ(Value(140, 18), c.reset ? 0 : 1);
        EXPECT_EQ(Value(104, 7), c.reset ? 1 : 2);
        EXPECT_EQ(Value(107, 3), c.reset ? 10000 : 500);
        EXPECT_EQ(Value(124, 0), c.reset ? 0 : 2);
        EXPECT_EQ(Value(124, 10), c.reset ? -1 : 4);
        EXPECT_EQ(SlotSecond[9].load(), c.reset ? -1 : 4);
        EXPECT_EQ(Value(105, 50), c.allSites ? 1 : 0);
    }

    // Parameter 1 picks a divisor the layout's sites must exceed, under setup 1.
    struct Divisor {
        std::int32_t setup, layout, choice;
        int result;
    };
    // Layout 5 has 8 sites, which exceed the divisor of choice 2 but not that of choice 3. Choice
    // 4 is refused for the 16 sites of layout 2 and accepted for the 64 of layout 0. Setup 2 skips
    // the check.
    for (const Divisor& d : {Divisor{1, 5, 2, 0}, Divisor{1, 5, 3, 1}, Divisor{1, 2, 4, 1},
                             Divisor{1, 0, 4, 0}, Divisor{2, 5, 4, 0}}) {
        SCOPED_TRACE(testing::Message() << d.setup << " " << d.layout << " " << d.choice);
        PanelReset();
        // Setup and layout are written directly, so the resets of the setup do not run and only
        // the divisor rule is tested.
        Set(152, 0, d.setup);
        Set(102, 2, d.layout);
        EXPECT_EQ(Store(152, 1, d.choice), d.result);
        // A refused choice leaves the parameter at the 0 it had after the reset.
        EXPECT_EQ(Value(152, 1), d.result == 0 ? d.choice : 0);
    }
}

}  // namespace
}  // namespace orx::test
