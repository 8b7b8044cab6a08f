// Transfer preparation: each repair rule, its edge cases, the load state
// passing through unchanged but for page 107's limit, and idempotence.
#include "datamgr/prepare.h"
#include "model_fixture.h"
#include "panel/sort.h"

#include <atomic>
#include <thread>

namespace orx::test {
namespace {

using PrepareTest = ModelTest;

// Parentheses pick vector's count-and-value constructor, so Repeat(3, 0) is {0, 0, 0}; braces
// would ask for a two-element list. n must not be negative, because the cast to size_t would turn
// it into a huge length.
std::vector<std::int32_t> Repeat(int n, std::int32_t v) {
    return std::vector<std::int32_t>(static_cast<std::size_t>(n), v);
}

TEST_F(PrepareTest, LoadStateChangesOnlyTheLimitOfPage107) {
    const std::vector<std::int32_t> before = Image();
    TransferPrepare();
    EXPECT_EQ(Max(107, 0), 1);  // 103.0 is 0: 107.0 may be 0..1
    // The image is compared as a whole, so the one permitted change is put back first; a
    // difference in another word of the image then fails the test.
    PageWords(107).Max(0) = 0;  // the catalogue's 0..0 at load
    EXPECT_EQ(Image(), before);
}

// MachineConfig[22] is not set here, so layout 6 is refused: 102.2 falls back to 0, page 113's
// words go from 4 to 10, and 121.1 keeps its 1. The next test sets the word and expects the
// opposite for each of these three.
TEST_F(PrepareTest, LayoutSixWithoutItsConfigurationWord) {
    Set(102, 2, 6);
    SetAll(105, 0, 127, 0);
    SetAll(113, 0, 127, 4);
    Set(121, 1, 1);
    TransferPrepare();
    EXPECT_EQ(Value(102, 2), 0);
    std::vector<std::int32_t> sites = Repeat(128, 0);
    // These are the 64 sites of layout 0, the value 102.2 has after the repair; sites 64 to 127
    // stay off although layout 6 was stored at the start.
    std::fill(sites.begin(), sites.begin() + 64, 1);
    EXPECT_EQ(Values(105, 0, 127), sites);
    EXPECT_EQ(Values(113, 0, 127), Repeat(128, 10));
    EXPECT_EQ(Value(121, 1), 1);
}

TEST_F(PrepareTest, LayoutSixWithItsConfigurationWord) {
    MachineConfig[22] = 1;
    Set(102, 2, 6);
    SetAll(105, 0, 63, 0);  // site 100 alone on: one of the 128 rows
    SetAll(105, 64, 127, 0);
    // Site 100 counts as enabled under layout 6, so no site is switched on. A check that stopped
    // at row 63 would find none and turn on site 0, which the look at 105.0 below would catch.
    Set(105, 100, 1);
    SetAll(113, 0, 127, 4);
    Set(121, 1, 1);
    TransferPrepare();
    EXPECT_EQ(Value(102, 2), 6);
    EXPECT_EQ(Value(121, 1), 0);
    EXPECT_EQ(Value(105, 100), 1);
    EXPECT_EQ(Value(105, 0), 0);
    EXPECT_EQ(Values(113, 0, 127), Repeat(128, 4));
}

// The check and the repair use different ranges. An enabled site is looked for in 64 rows, but the
// repair switches on as many sites as the layout has: 8 for layout 5, 16 for layout 2, 64 for
// layout 0. Site 63 therefore satisfies layout 5 although it lies beyond those 8.
TEST_F(PrepareTest, NoSiteOnEnablesTheLayoutsSites) {
    struct Case {
        const char* name;
        std::int32_t layout;
        int on;        // one enabled site, or -1
        int expectOn;  // sites 0..expectOn-1 on afterwards, -1: unchanged
    };
    for (const Case& c : {Case{"layout 5, none on", 5, -1, 8},
                          Case{"layout 0, site 64 on (past the 64 rows)", 0, 64, 64},
                          Case{"layout 5, site 63 on (within the 64 rows)", 5, 63, -1},
                          Case{"layout 2, none on", 2, -1, 16}}) {
        SCOPED_TRACE(c.name);
        PanelReset();
        Set(102, 2, c.layout);
        SetAll(105, 0, 127, 0);
        if (c.on >= 0) Set(105, c.on, 1);
        const std::vector<std::int32_t> before = Values(105, 0, 127);
        TransferPrepare();
        if (c.expectOn < 0) {
            EXPECT_EQ(Values(105, 0, 127), before);
        } else {
            std::vector<std::int32_t> sites = Repeat(128, 0);
            // The repair writes the whole site range and does not merely add sites: in the layout
            // 0 case site 64 was on and has to be off afterwards.
            std::fill(sites.begin(), sites.begin() + c.expectOn, 1);
            EXPECT_EQ(Values(105, 0, 127), sites);
        }
    }
}

// With MachineConfig[11] at 1 the preparation turns level words of 1 into 2, but only a fixed
// number of leading words on a listed page. On page 101 these are words 0 to 7; later words, if
// the page has them, stay 1.
TEST_F(PrepareTest, OperatorLockRaisesLevelWordsOfOneToTwo) {
    // Page and the number of its level words the rule reaches.
    struct Reach {
        std::int16_t page;
        int words;
    };
    constexpr Reach kReach[] = {
        {101, 8},  {102, 8}, {103, 14}, {104, 9},  {105, 5}, {106, 6}, {107, 8},
        {109, 10}, {110, 3}, {111, 12}, {112, 14}, {113, 5}, {114, 2}, {116, 6},
        {117, 5},  {118, 6}, {121, 4},  {122, 6},  {123, 4}, {124, 7}, {130, 2},
        {131, 1},  {132, 1}, {140, 5},  {152, 2},  {200, 2},
    };
    // The level words past the reach start at 1 as well, so a raise that goes one word too far
    // shows as a 2 where 1 is expected.
    for (const Reach& r : kReach) {
        for (int w = 0; w < PanelLevelCount(r.page); ++w) *PanelLevelWord(r.page, w) = 1;
    }
    *PanelLevelWord(103, 2) = 0;  // words of 0 and 3 stay
    *PanelLevelWord(103, 3) = 3;
    *PanelLevelWord(141, 1) = 1;  // page 141 is not in the list
    MachineConfig[11] = 1;
    TransferPrepare();
    for (const Reach& r : kReach) {
        SCOPED_TRACE(r.page);
        for (int w = 0; w < PanelLevelCount(r.page); ++w) {
            if (r.page == 103 && (w == 2 || w == 3)) continue;
            EXPECT_EQ(PanelLevelWord(r.page, w)->load(), w < r.words ? 2 : 1) << "word " << w;
        }
    }
    EXPECT_EQ(PanelLevelWord(103, 2)->load(), 0);
    EXPECT_EQ(PanelLevelWord(103, 3)->load(), 3);
    EXPECT_EQ(PanelLevelWord(141, 1)->load(), 1);

    // The first run left this level word of page 101 at 2, so it is set back to 1; otherwise the
    // last check could not tell a new raise from the old value.
    MachineConfig[11] = 0;  // without the lock nothing is raised
    *PanelLevelWord(101, 1) = 1;
    TransferPrepare();
    EXPECT_EQ(PanelLevelWord(101, 1)->load(), 1);
}

TEST_F(PrepareTest, IntervalOfZeroBecomesOne) {
    Set(610, 0, 0);
    TransferPrepare();
    EXPECT_EQ(Value(610, 0), 1);
}

TEST_F(PrepareTest, FailingGeometryResetsBothSetsLinked) {
    // In quantity order, with pitches in hundredths and sizes in tenths. The defaults fit: 5 x
    // 20.00 = 100.00 is below 135.8 in X, and 11 x 25.10 = 276.10 is below 315.8 in Y.
    const std::vector<std::int32_t> defaults = {2000, 2510, 59, 5000, 13810, 1358, 3158, 6, 12};
    struct Case {
        const char* name;
        int set;  // 1: page 103, 2: page 141
        int quantity;
        std::int32_t value;
        std::int32_t independent;  // 103.0
        bool repaired;
    };
    // Quantities: 0 pitch X, 1 pitch Y, 5 size X, 6 size Y, 7 count X, 8 count Y.
    for (const Case& c : {
             // Six pockets at pitch 20.00 span 100.00, so size 100.0 fails and 100.1 passes: the
             // size must exceed the span. In Y, 40 pockets at the default pitch of 25.10 would
             // span 978.90, far beyond 315.8.
             Case{"set 1 pockets overlap in X", 1, 5, 1000, 1, true},  // size 100.0
             Case{"set 1 X just fits", 1, 5, 1001, 1, false},
             Case{"set 2 pockets overlap in Y", 2, 8, 40, 1, true},
             Case{"linked sets differ", 2, 4, 100, 0, true},
             Case{"independent sets differ", 2, 4, 100, 1, false},
         }) {
        SCOPED_TRACE(c.name);
        PanelReset();
        Set(103, 0, c.independent);
        Set(103, 1, 2000);  // pitch X 20.00 with count X 6: 5 x 2000 = 10000
        Set(141, 0, 2000);
        if (c.set == 1) {
            // Set 1 sits one word later on page 103 than set 2 does on page 141, because 103.0 is
            // the linking word: quantity 5 is 103.6 but 141.5.
            Set(103, 1 + c.quantity, c.value);
        } else {
            Set(141, c.quantity, c.value);
        }
        HandlerKind = 2;  // capacity 865 / 59 = 14 after a repair
        // 20 lies above the repaired capacity of 14, so the lowering is visible; in the accepted
        // cases it has to stay 20.
        Set(106, 2, 20);
        const std::vector<std::int32_t> set1 = Values(103, 1, 9);
        const std::vector<std::int32_t> set2 = Values(141, 0, 8);
        TransferPrepare();
        if (c.repaired) {
            EXPECT_EQ(Value(103, 0), 0);
            EXPECT_EQ(Values(103, 1, 9), defaults);
            EXPECT_EQ(Values(141, 0, 8), defaults);
            EXPECT_EQ(Value(106, 2), 14);
            EXPECT_EQ(SlotCapacity.load(), 14);
        } else {
            EXPECT_EQ(Value(103, 0), c.independent);
            EXPECT_EQ(Values(103, 1, 9), set1);
            EXPECT_EQ(Values(141, 0, 8), set2);
            EXPECT_EQ(Value(106, 2), 20);
        }
    }
}

// With word 25 at 1, 151.8 and 151.9 are rewritten: mode 2 with choice 3 gives 0 and 3, mode 1
// with choice 2 gives 1 and 0. With word 25 at 0 they are left alone, and a choice of 3 falls back
// to 0 while 2 stays. 151.10 equals word 25 in all four cases.
TEST_F(PrepareTest, DerivedFlagsFollowConfigurationWord25) {
    struct Case {
        std::int32_t word25, mode1510, choice1118;
        std::int32_t flag8, flag9, flag10, choiceAfter;
    };
    for (const Case& c : {Case{1, 2, 3, 0, 3, 1, 3}, Case{1, 1, 2, 1, 0, 1, 2},
                          Case{0, 2, 3, 5, 5, 0, 0}, Case{0, 1, 2, 5, 5, 0, 2}}) {
        SCOPED_TRACE(testing::Message() << c.word25 << " " << c.mode1510 << " " << c.choice1118);
        MachineConfig[25] = c.word25;
        Set(151, 0, c.mode1510);
        Set(111, 8, c.choice1118);
        // 5 is none of the values expected from the rule, so a word still at 5 was not touched.
        Set(151, 8, 5);
        Set(151, 9, 5);
        Set(151, 10, 5);
        TransferPrepare();
        EXPECT_EQ(Value(151, 8), c.flag8);
        EXPECT_EQ(Value(151, 9), c.flag9);
        EXPECT_EQ(Value(151, 10), c.flag10);
        EXPECT_EQ(Value(111, 8), c.choiceAfter);
    }
}

// What matters is whether a slot that counts holds category 10. Main slot 0 counts without
// MachineConfig[2], buffer slot 11 only with it, and slot 14 not even then.
TEST_F(PrepareTest, SlotTableWithoutDefaultCategoryIsRebuilt) {
    struct Case {
        const char* name;
        std::int32_t config2;
        int defaultAt;  // output slot holding 10, or -1
        bool rebuilt;
    };
    for (const Case& c :
         {Case{"no slot holds 10", 0, -1, true}, Case{"main slot 0 holds 10", 0, 0, false},
          Case{"buffer slot 11 holds 10, no config 2", 0, 11, true},
          Case{"buffer slot 11 holds 10 with config 2", 1, 11, false},
          Case{"slot 14 is never looked at", 1, 14, true}}) {
        SCOPED_TRACE(c.name);
        PanelReset();
        MachineConfig[2] = c.config2;
        // The first entries are overwritten so that no 10 left from the load state can stand in
        // for the missing default.
        for (int s = 0; s < 18; ++s) SlotFirst[s] = 3;
        for (int s = 0; s < 14; ++s) SlotSecond[s] = 4;
        if (c.defaultAt >= 0) SlotFirst[c.defaultAt] = 10;
        Set(106, 0, 2);
        Set(106, 1, 3);
        for (int b = 0; b < 5; ++b) {
            BufferSlotMode(b) = 1;
            BufferSlotFirst(b) = 5;
            BufferSlotSecond(b) = 6;
        }
        TransferPrepare();
        if (c.rebuilt) {
            // Slot 0 gets 106, slots 1 to 7 the default 10, slot 8 gets 112, and slots 9 to 13 get
            // -1.
            const std::vector<std::int32_t> first = {106, 10,  10, 10, 10, 10, 10,
                                                     10,  112, -1, -1, -1, -1, -1};
            const std::vector<std::int32_t> second = {106, -1, -1, -1, -1, -1, -1,
                                                      -1,  -1, -1, -1, -1, -1, -1};
            EXPECT_EQ(Values(123, 55, 68), first);  // SlotFirst 0..13
            EXPECT_EQ(Values(123, 76, 89), second);
            EXPECT_EQ(Value(106, 0), 0);
            EXPECT_EQ(Value(106, 1), 0);
            // Page 124 holds the five buffer modes in words 0 to 4, the first categories in 5 to 9
            // and the second ones in 10 to 14, so a rebuild leaves five zeros and ten times -1.
            EXPECT_EQ(Values(124, 0, 14), (std::vector<std::int32_t>{0, 0, 0, 0, 0, -1, -1, -1, -1,
                                                                     -1, -1, -1, -1, -1, -1}));
        } else {
            EXPECT_EQ(Value(106, 1), 3);
            EXPECT_EQ(Value(124, 5), 5);
        }
    }
}

TEST_F(PrepareTest, ResetRequestOfPage152) {
    struct Case {
        std::int32_t setup;
        bool reset;
    };
    for (const Case& c : {Case{1, true}, Case{3, false}, Case{0, false}}) {
        SCOPED_TRACE(c.setup);
        PanelReset();
        Set(152, 0, c.setup);
        // The words prepared here hold something other than their reset values, so a skipped word
        // is noticed: 107.3, for example, starts at 5000 and must become 10000.
        Set(103, 10, 2);
        Set(141, 9, 3);
        Set(104, 1, 0);
        Set(104, 7, 2);
        Set(140, 0, 1);
        Set(140, 18, 1);
        Set(111, 0, 1);
        Set(111, 8, 2);
        Set(111, 18, 1);
        Set(109, 0, 3);
        Set(109, 7, 1);
        SetAll(105, 0, 127, 0);
        // One enabled site keeps the no-site rule from acting, so without a reset 105.0 is still 0
        // at the end.
        Set(105, 3, 1);
        Set(107, 1, 2);
        Set(107, 3, 5000);
        Set(107, 4, 200);
        Set(107, 5, 1);
        for (int b = 0; b < 5; ++b) {
            BufferSlotMode(b) = 2;
            BufferSlotSecond(b) = 7;
            // Second entries 9 to 13 belong to the same five buffer slots. They are read back as
            // 123.85 to 123.89, since the second entries begin at 123.76.
            SlotSecond[9 + b] = 7;
        }
        TransferPrepare();
        if (c.reset) {
            EXPECT_EQ(Value(103, 10), 0);
            EXPECT_EQ(Value(141, 9), 0);
            EXPECT_EQ(Value(104, 1), 1);
            EXPECT_EQ(Value(104, 7), 1);
            EXPECT_EQ(Value(140, 0), 0);
            EXPECT_EQ(Value(140, 18), 1);  // page 152's own check clears it; this rule does not
            EXPECT_EQ(Values(111, 0, 0), std::vector<std::int32_t>{0});
            EXPECT_EQ(Value(111, 8), 0);
            EXPECT_EQ(Value(111, 18), 0);
            EXPECT_EQ(Value(109, 0), 0);
            EXPECT_EQ(Value(109, 7), 0);
            EXPECT_EQ(Values(105, 0, 127), Repeat(128, 1));
            EXPECT_EQ(Values(107, 1, 5), (std::vector<std::int32_t>{1, 0, 10000, 0, 0}));
            EXPECT_EQ(Values(124, 0, 4), Repeat(5, 0));
            EXPECT_EQ(Values(124, 10, 14), Repeat(5, -1));
            EXPECT_EQ(Values(123, 85, 89), Repeat(5, -1));
        } else {
            EXPECT_EQ(Value(104, 7), 2);
            EXPECT_EQ(Value(105, 0), 0);
            EXPECT_EQ(Value(124, 0), 2);
        }
    }
}

TEST_F(PrepareTest, Page107FollowsPage103AndItsEnableCheck) {
    // 103.0 set: 107.0 becomes 0 with limits 0..0.
    Set(103, 0, 1);
    Set(141, 0, 2000);  // the independent sets may differ
    Set(107, 0, 1);
    TransferPrepare();
    EXPECT_EQ(Value(107, 0), 0);
    EXPECT_EQ(Min(107, 0), 0);
    EXPECT_EQ(Max(107, 0), 0);

    // A dual slot whose categories are enabled differently (key 0 answers
    // 50): page 107's rules and enables are cleared, the default stays on.
    PanelReset();
    Set(107, 0, 1);
    Set(107, 1, 2);
    Set(107, 2, 1);
    // DualMode(0) belongs to slot 5, whose categories are 2 and 3 here. The enables start at
    // 107.6, so clearing 107.9 switches off category 3 and leaves 2 on, which is the mismatch.
    DualMode(0) = 1;
    SlotFirst[5] = 2;
    SlotSecond[5] = 3;
    SetAll(107, 6, 23, 1);
    Set(107, 6 + 3, 0);
    // Confirms that the page's own check reports the mismatch before the repair of it is judged.
    ASSERT_EQ(Key(107, 0), 50);
    TransferPrepare();
    EXPECT_EQ(Values(107, 0, 2), Repeat(3, 0));
    std::vector<std::int32_t> enables = Repeat(18, 0);
    enables[10] = 1;
    EXPECT_EQ(Values(107, 6, 23), enables);

    // Consistent enables stay as they are.
    PanelReset();
    Set(107, 0, 1);
    DualMode(0) = 1;
    SlotFirst[5] = 2;
    SlotSecond[5] = 3;
    SetAll(107, 6, 23, 1);
    TransferPrepare();
    EXPECT_EQ(Value(107, 0), 1);
    EXPECT_EQ(Values(107, 6, 23), Repeat(18, 1));
}

// Word 27 takes precedence and gives option 2 with or without word 18. Word 18 alone gives 1, and
// with neither the stored 7 stays. Word 26 shows up in 102.4.
TEST_F(PrepareTest, OptionWords) {
    struct Case {
        std::int32_t word18, word27, word26;
        std::int32_t option, flag;
    };
    for (const Case& c :
         {Case{1, 1, 0, 2, 0}, Case{1, 0, 0, 1, 0}, Case{0, 1, 0, 2, 0}, Case{0, 0, 1, 7, 1}}) {
        SCOPED_TRACE(testing::Message() << c.word18 << c.word27 << c.word26);
        PanelReset();
        MachineConfig[18] = c.word18;
        MachineConfig[27] = c.word27;
        MachineConfig[26] = c.word26;
        Set(717, 12, 7);
        TransferPrepare();
        EXPECT_EQ(Value(717, 12), c.option);
        EXPECT_EQ(Value(102, 4), c.flag);
    }
}

// No repair may leave behind something that another rule would change on the next run, so the
// image after one run must equal the image after two.
TEST_F(PrepareTest, SecondRunChangesNothing) {
    // Every rule has something to repair.
    Set(102, 2, 6);
    MachineConfig[11] = 1;
    MachineConfig[2] = 1;
    MachineConfig[25] = 1;
    MachineConfig[18] = 1;
    Set(610, 0, 0);
    Set(103, 9, 40);
    SetAll(105, 0, 127, 0);
    for (int s = 0; s < 14; ++s) SlotFirst[s] = 2;
    Set(152, 0, 1);
    Set(107, 0, 1);
    // Slot 6 is made dual with category 4 enabled and 5 disabled, the kind of mismatch that clears
    // page 107's rules.
    DualMode(1) = 1;
    SlotFirst[6] = 4;
    SlotSecond[6] = 5;
    Set(107, 6 + 4, 1);
    Set(107, 6 + 5, 0);
    TransferPrepare();
    const std::vector<std::int32_t> once = Image();
    TransferPrepare();
    EXPECT_EQ(Image(), once);
}

// The handler may ask for a transfer (the link thread prepares the list)
// while the hosting program's thread changes sort and site pages: every
// word is read and written whole, so neither thread sees a torn value.
TEST_F(PrepareTest, PreparesBesideTheHostsChanges) {
    // Declared before the thread, which reads it by reference until the join below.
    std::atomic<bool> stop{false};
    std::thread link([&] {
        while (!stop.load()) TransferPrepare();
    });
    // Results are discarded because the link thread may change the same words at any moment; the
    // state after the join is what gets judged.
    for (int i = 0; i < 300; ++i) {
        (void)Store(106, 1, i % 6);
        (void)Store(123, 9, i % 18);
        (void)Store(124, 5 + i % 5, i % 18);
        (void)Key(105, i % 2);
        (void)Key(152, i % 3);
        (void)Store(102, 2, i % 6);
    }
    stop = true;
    link.join();
    // The last host change may have come after the link thread's last run, so one more preparation
    // settles the state before two images are compared.
    TransferPrepare();
    const std::vector<std::int32_t> once = Image();
    TransferPrepare();
    EXPECT_EQ(Image(), once);
}

}  // namespace
}  // namespace orx::test
