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

class SortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PanelReset();
        ASSERT_EQ(PanelPlugFamilies(), 0);
    }
    void TearDown() override { PanelReset(); }
};

std::int16_t Store(std::int16_t page, int index, std::int32_t value) {
    return PanelStorePrmt(page, index, PanelReadPrmt(page, index, {}, 0), std::to_string(value),
                          false);
}
std::int32_t Value(std::int16_t page, int index) {
    return PageWords{page}[index].load();
}
void Set(std::int16_t page, int index, std::int32_t value) {
    PageWords{page}[index] = value;
}
[[maybe_unused]] std::vector<std::int32_t> Values(std::int16_t page, int first, int last) {
    std::vector<std::int32_t> out;
    for (int i = first; i <= last; ++i) out.push_back(Value(page, i));
    return out;
}
template <std::size_t N>
[[maybe_unused]] std::vector<std::int32_t> Words(const Word (&words)[N], int count = N) {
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
        bool dual;  // slot 5 dual with categories 4 and 5, enabled 1 and 0
        int key0;
    };
    for (const Case& c : {
             Case{"consistent", 1, 1, 1, 0, 0, false, 0},
             Case{"list A partly enabled", 1, 1, 0, 0, 0, false, 18},
             Case{"both lists enabled", 1, 1, 1, 1, 0, false, 18},
             Case{"entry 11 of list A is not looked at", 1, 1, 1, 0, 1, false, 0},
             Case{"107.0 at 0 checks nothing", 0, 1, 0, 1, 0, true, 0},
             Case{"a dual slot enabled differently", 1, 1, 1, 0, 0, true, 50},
         }) {
        SCOPED_TRACE(c.name);
        PanelReset();
        ASSERT_EQ(Store(106, 1, 3), 0);
        SlotFirst[1] = 2;
        SlotFirst[2] = 3;
        SlotFirst[3] = 12;
        SetEnables(0);
        CategoryEnable(2) = c.e2;
        CategoryEnable(3) = c.e3;
        CategoryEnable(10) = c.e10;
        CategoryEnable(12) = c.e12;
        if (c.dual) {
            SortMode() = 0;  // no lists looked at
            DualMode(0) = 1;
            SlotFirst[5] = 4;
            SlotSecond[5] = 5;
            CategoryEnable(4) = 1;
        }
        Set(107, 0, c.mode107);
        EXPECT_EQ(PanelPageFunction(107, 0), c.key0);
        EXPECT_EQ(SortEnableKey(), c.key0);
    }
}

}  // namespace
}  // namespace orx
