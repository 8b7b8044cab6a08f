// The routines of pages 109, 127 and 140 (page 601's enter routine is tested
// end to end with the handler's announcement, download_e2e.cpp).
#include "datamgr/datamgr.h"
#include "panel/panel.h"

#include <gtest/gtest.h>

namespace orx {
namespace {

class PageRoutines : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(DatamgrInstall(), 0);
        PanelReset();
    }
    void TearDown() override { PanelReset(); }
    static std::int32_t Value(std::int16_t page, int index) {
        return PanelPrmtWordValue(page, index);
    }
};

// Entering page 109: the maximum of 109.0 follows the sort mode 106.1.
TEST_F(PageRoutines, Page109FollowsTheSortMode) {
    struct Case {
        std::int32_t mode, value;
        std::int32_t after, max;
    };
    // Modes 2 and 5 allow values up to 5, the other modes up to 3. A value within the maximum
    // stays. One above it is not simply clamped: under maximum 3, 5 becomes 3 but 4 becomes 1.
    const Case cases[] = {
        {3, 5, 3, 3}, {3, 4, 1, 3}, {3, 3, 3, 3}, {0, 2, 2, 3}, {1, 0, 0, 3},
        {2, 5, 5, 5}, {5, 5, 5, 5}, {5, 4, 4, 5}, {4, 5, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mode << " " << c.value);
        *PanelPrmtWord(106, 1) = c.mode;
        *PanelPrmtWord(109, 0) = c.value;
        EXPECT_EQ(PanelEnterPage(109), 0);
        EXPECT_EQ(Value(109, 0), c.after);
        EXPECT_EQ(PanelPrmtMaximum(109, 0)->load(), c.max);
    }
    *PanelPrmtWord(106, 1) = 3;
    // The maximum set on entry also binds later stores, so 4 is refused with answer 4, above the
    // maximum.
    ASSERT_EQ(PanelEnterPage(109), 0);
    EXPECT_EQ(PanelStorePrmt(109, 0, 3, "4", false), 4);
}

// Setting 127.0 puts the whole page back to its load values.
TEST_F(PageRoutines, Page127ResetsToItsLoadValues) {
    const int count = PanelPrmtCount(127);
    ASSERT_EQ(count, 108);
    // Fills the page with values that differ from load values such as 127.4's 3. Index 0 is left
    // out because storing it is what triggers the reset.
    for (int i = 1; i < count; ++i) *PanelPrmtWord(127, i) = (i % 3 == 0) ? 0 : 2;
    for (const char* text : {"2", "0", "3"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(PanelStorePrmt(127, 0, 3, text, false), 0);
        // Index 0 is included: the stored 2 or 3 does not stay either, since the reset also puts
        // 127.0 back to 0.
        for (int i = 0; i < count; ++i) EXPECT_EQ(Value(127, i), PanelPrmtLoadValue(127, i)) << i;
    }
    EXPECT_EQ(Value(127, 0), 0);
    EXPECT_EQ(Value(127, 4), 3);
    // Other parameters of the page have no routine.
    EXPECT_EQ(PanelStorePrmt(127, 5, 3, "0", false), 0);
    EXPECT_EQ(Value(127, 5), 0);
}

TEST_F(PageRoutines, Page140Commands) {
    // Each of the words 5 to 14 holds its own index, so a cleared word (-1) and an untouched one
    // can be told apart.
    auto preset = [] {
        *PanelPrmtWord(140, 3) = 1;
        *PanelPrmtWord(140, 4) = 6;
        for (int i = 5; i <= 14; ++i) *PanelPrmtWord(140, i) = i;
    };
    auto cleared = [] {
        for (int i = 5; i <= 14; ++i)
            if (PanelPrmtWordValue(140, i) != -1) return false;
        return true;
    };
    auto untouched = [] {
        for (int i = 5; i <= 14; ++i)
            if (PanelPrmtWordValue(140, i) != i) return false;
        return true;
    };
    preset();
    EXPECT_EQ(PanelStorePrmt(140, 3, 3, "1", false), 0);
    EXPECT_TRUE(untouched());
    EXPECT_EQ(Value(140, 4), 6);

    // Storing 0 in 140.3 clears the ten words and sets 140.4 to 0, while storing 1 changes
    // neither.
    EXPECT_EQ(PanelStorePrmt(140, 3, 3, "0", false), 0);
    EXPECT_TRUE(cleared());
    EXPECT_EQ(Value(140, 4), 0);
    // Field numbers run 3 behind parameter numbers here: field 1 shows 140.4 and field 11 shows
    // 140.14.
    EXPECT_EQ(PanelReadField(140, 1, {}, 1), 0);    // 140.4
    EXPECT_EQ(PanelReadField(140, 11, {}, 1), -1);  // 140.14

    // 140.4 is a command: a store runs its check only (nothing to send).
    preset();
    EXPECT_EQ(PanelStorePrmt(140, 4, 1, "1", false), -1);
    EXPECT_TRUE(untouched());  // 140.4 holds 6
    *PanelPrmtWord(140, 4) = 0;
    // The same text is stored both times. What decides is the value 140.4 already holds: 6 leaves
    // the words alone, 0 clears them.
    EXPECT_EQ(PanelStorePrmt(140, 4, 1, "1", false), -1);
    EXPECT_TRUE(cleared());

    preset();
    EXPECT_EQ(PanelPageFunction(140, 0), 0);
    EXPECT_TRUE(cleared());
    EXPECT_EQ(Value(140, 4), 0);
    // The key clears like a stored 0 but leaves 140.3 as it was.
    EXPECT_EQ(Value(140, 3), 1);
}

}  // namespace
}  // namespace orx
