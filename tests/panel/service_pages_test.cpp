// The temperature and service pages: setpoint limits from the machine
// configuration, page 112's state and step rules, page 620's forced values
// and switches, page 660's and 467's limits, and the small keys.
#include "panel/families.h"
#include "panel/panel.h"
#include "panel/service_pages.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace orx {
namespace {

// Each test sets configuration words or parameter words in memory, then drives a page through text
// stores, page entry or page keys, and reads back values and limits. The panel is process-wide
// state, so the families are plugged in and the panel is reset before each test, and rows that
// would disturb each other reset it again. A store answers 0 when accepted, 3 below the minimum
// and 4 above the maximum. A changed configuration word takes effect on a page through a key, an
// entry or a store, so such a step follows each write.
class ServicePages : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(PanelPlugFamilies(), 0);
        PanelReset();
    }
    void TearDown() override { PanelReset(); }

    // A store as the handler makes it (no level test).
    static std::int16_t Store(std::int16_t page, int index, const std::string& text) {
        // The current reading is taken first and handed over with the new text, so the store knows
        // what was there before.
        return PanelStorePrmt(page, index, PanelReadPrmt(page, index, {}, 0), text, false);
    }
    static std::int32_t Value(std::int16_t page, int index) {
        return PanelPrmtWordValue(page, index);
    }
    static std::int32_t Min(std::int16_t page, int index) {
        return PanelPrmtMinimum(page, index)->load();
    }
    static std::int32_t Max(std::int16_t page, int index) {
        return PanelPrmtMaximum(page, index)->load();
    }
};

TEST_F(ServicePages, SetpointLimitsFromTheConfiguration) {
    struct Case {
        std::int32_t c0, c3, c4;
        std::int32_t min, max;
    };
    // Values are in tenths. With word 0 at 1, a word 3 below -300 widens the minimum to -550 and a
    // word 4 above 1250 widens the maximum to 1400; -300 and 1250 themselves do not, while -301
    // and 1251 do. Word 0 at 0 pins the minimum to 500 and still follows word 4. Word 0 at 2
    // ignores both words and gives -300..1250.
    const Case cases[] = {
        {1, -350, 1300, -550, 1400}, {1, -300, 1250, -300, 1250}, {1, -301, 1251, -550, 1400},
        {0, -550, 1250, 500, 1250},  {0, 0, 1251, 500, 1400},     {2, -550, 1500, -300, 1250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.c0 << " " << c.c3 << " " << c.c4);
        PanelReset();
        MachineConfig[0] = c.c0;
        MachineConfig[3] = c.c3;
        MachineConfig[4] = c.c4;
        EXPECT_EQ(PanelPageFunction(112, 0), 0);
        EXPECT_EQ(Min(112, 1), c.min);
        EXPECT_EQ(Max(112, 1), c.max);
        // The refusal must recur on each row, so the reset also has to drop the access level that
        // the previous row granted.
        ASSERT_EQ(PanelEnterPage(680), 2);  // entry level 2
        PanelAccessLevel(2, true);
        EXPECT_EQ(PanelEnterPage(680), 0);
        // With word 0 at 2, entry leaves page 680 at its loaded limits, so its minimum is 50
        // although page 112 just received -300.
        EXPECT_EQ(Min(680, 0), c.c0 == 2 ? 50 : c.min);  // page 680's pair starts at 5.0..125.0
        EXPECT_EQ(Max(680, 9), c.c0 == 2 ? 1250 : c.max);
    }
    // The next store follows the new limits.
    PanelReset();
    MachineConfig[0] = 1;
    MachineConfig[3] = -350;
    ASSERT_EQ(PanelPageFunction(112, 0), 0);
    // The limits are inclusive: -55.0 is -550, exactly the minimum, and passes, while -55.1 is one
    // tenth below it.
    EXPECT_EQ(Store(112, 1, "-55.0"), 0);
    EXPECT_EQ(Store(112, 1, "-55.1"), 3);
}

TEST_F(ServicePages, Page680RaisesLowSetpointsWhenWordZeroIsZero) {
    for (const std::int32_t c0 : {0, 1}) {
        SCOPED_TRACE(c0);
        PanelReset();
        MachineConfig[0] = c0;
        *PanelPrmtWord(680, 3) = 30;   // 3.0
        *PanelPrmtWord(680, 4) = 800;  // 80.0
        PanelAccessLevel(2, true);
        // Entry does the raising, so the words are set beforehand. With word 0 at 0, 3.0 and the
        // loaded -30.0 both become 50.0, and 80.0 is above that floor and stays.
        ASSERT_EQ(PanelEnterPage(680), 0);
        EXPECT_EQ(Value(680, 3), c0 == 0 ? 500 : 30);
        EXPECT_EQ(Value(680, 1), c0 == 0 ? 500 : -300);  // -30.0 at load
        EXPECT_EQ(Value(680, 4), 800);
    }
}

// Parameter 11 from the mode and the setpoint against page 710's thresholds
// (16.0 and 40.0 at load); the step value's limits and field 0 from the setpoint.
TEST_F(ServicePages, Page112StateAndStep) {
    struct Case {
        const char* mode;
        const char* setpoint;
        std::int32_t state;
        std::int32_t outside;  // field 0
        std::int32_t stepMin;
    };
    // In mode 2 a setpoint below 16.0 gives state 2, from 16.0 up to just under 40.0 state 3, and
    // from 40.0 state 1; modes 0 and 1 give state 0 at the setpoints tried. Field 0 is independent
    // of the mode: 40.0 and 90.0 still count as inside, 90.1 is outside and raises the smallest
    // step from 2 to 3.
    const Case cases[] = {
        {"2", "30.0", 3, 1, 3}, {"2", "45.0", 1, 0, 2}, {"2", "10.0", 2, 1, 3},
        {"2", "16.0", 3, 1, 3}, {"2", "40.0", 1, 0, 2}, {"1", "45.0", 0, 0, 2},
        {"0", "95.0", 0, 1, 3}, {"2", "90.0", 1, 0, 2}, {"2", "90.1", 1, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mode << " " << c.setpoint);
        PanelReset();
        ASSERT_EQ(Store(112, 0, c.mode), 0);
        ASSERT_EQ(Store(112, 1, c.setpoint), 0);
        EXPECT_EQ(Value(112, 11), c.state);
        EXPECT_EQ(PanelReadField(112, 0, {}, 1), c.outside);
        EXPECT_EQ(Min(112, 2), c.stepMin);
        EXPECT_EQ(Max(112, 2), 7);
        EXPECT_EQ(Value(112, 2), c.stepMin == 3 ? 3 : 2);  // a step of 2 (load) becomes 3 outside
    }
    // A step of 2 stored while the setpoint is outside is accepted as 3.
    PanelReset();
    ASSERT_EQ(Store(112, 1, "95.0"), 0);
    // The 3 compared here is the store's return code for a value below the minimum, not the step
    // itself.
    EXPECT_EQ(Store(112, 2, "2"), 3);  // the limits are 3..7 now
    ASSERT_EQ(Store(112, 1, "50.0"), 0);
    EXPECT_EQ(Store(112, 2, "2"), 0);
    // The step of 2 was valid at 50.0; moving the setpoint outside has to pull the stored step up
    // with its new minimum.
    ASSERT_EQ(Store(112, 1, "95.0"), 0);
    EXPECT_EQ(Value(112, 2), 3);
}

TEST_F(ServicePages, Page112EnterReadsTheThresholds) {
    ASSERT_EQ(Store(112, 0, "2"), 0);
    ASSERT_EQ(Store(112, 1, "30.0"), 0);
    ASSERT_EQ(Value(112, 11), 3);
    ASSERT_EQ(Store(710, 4, "30.0"), 0);  // the upper threshold comes down to the setpoint
    // Entry derives parameter 11 again from page 710. The setpoint of 30.0 now equals the upper
    // threshold, and equality counts as reached, so state 3 becomes 1.
    EXPECT_EQ(PanelEnterPage(112), 0);
    EXPECT_EQ(Value(112, 11), 1);
    *PanelPrmtWord(112, 1) = 100;  // written without a check
    // 10.0 lies under the lower threshold of 16.0, so entry must find state 2 and set field 0
    // without any store having run.
    EXPECT_EQ(PanelEnterPage(112), 0);
    EXPECT_EQ(Value(112, 11), 2);
    EXPECT_EQ(PanelReadField(112, 0, {}, 1), 1);
}

TEST_F(ServicePages, Page620EntryNeedsWordEight) {
    PanelAccessLevel(2, true);
    PanelSetCurrentPage(5);
    // A closed page must not become the current one: page 5 stays current until word 8 opens the
    // entry.
    EXPECT_EQ(PanelEnterPage(620), kPage620Closed);
    EXPECT_EQ(PanelPageGet(0), 5);
    MachineConfig[8] = 1;
    EXPECT_EQ(PanelEnterPage(620), 0);
    EXPECT_EQ(PanelPageGet(0), 620);
    // Parameter 9 at 0: parameter 8 is held at 1.
    EXPECT_EQ(Value(620, 8), 1);
    EXPECT_EQ(Min(620, 8), 1);
    EXPECT_EQ(Max(620, 8), 1);
    EXPECT_EQ(Max(620, 9), 1);
    // Keys 0 and 1 open parameter 8's minimum and give the kept one back.
    EXPECT_EQ(PanelPageFunction(620, 0), 0);
    EXPECT_EQ(Min(620, 8), 0);
    EXPECT_EQ(Store(620, 8, "0"), 0);
    // Key 1 restores the minimum of 1 after 0 was accepted, so the same store that passed a moment
    // ago now fails with 3.
    EXPECT_EQ(PanelPageFunction(620, 1), 0);
    EXPECT_EQ(Min(620, 8), 1);
    EXPECT_EQ(Store(620, 8, "0"), 3);
}

TEST_F(ServicePages, Page620ForcedByWordSeventeen) {
    struct Case {
        int index;
        const char* text;
        std::int32_t forced;
    };
    const Case cases[] = {
        {0, "100", 0}, {1, "2.0", 5}, {2, "20.0", 100}, {3, "80", 45},
        {4, "1", 45},  {5, "0", 3},   {6, "6", 4},
    };
    for (const bool on : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << on << " " << c.index);
            PanelReset();
            MachineConfig[17] = on ? 1 : 0;
            // The store returns 0 in both modes, so its code does not show that word 17 replaced
            // the value, for example 80 by 45. With the word off, the text must come back exactly
            // as entered, decimals included.
            EXPECT_EQ(Store(620, c.index, c.text), 0);
            if (on) {
                EXPECT_EQ(Value(620, c.index), c.forced);
            } else {
                EXPECT_EQ(PanelPrmtText(620, c.index), c.text);
            }
        }
    }
}

TEST_F(ServicePages, Page620Switches) {
    MachineConfig[8] = 1;
    PanelAccessLevel(2, true);
    ASSERT_EQ(PanelEnterPage(620), 0);  // parameter 9's limits 0..1

    // Parameter 7 at 1 locks parameters 9 and 11: switching either on gives the page's own code
    // and leaves it at 0. Once 7 is back at 0 both are accepted, and 11 being on does not hinder
    // 9.
    ASSERT_EQ(Store(620, 7, "1"), 0);
    EXPECT_EQ(Store(620, 9, "1"), kPage620Switched);
    EXPECT_EQ(Value(620, 9), 0);
    EXPECT_EQ(Store(620, 11, "1"), kPage620Switched);
    EXPECT_EQ(Value(620, 11), 0);
    ASSERT_EQ(Store(620, 7, "0"), 0);
    EXPECT_EQ(Store(620, 11, "1"), 0);

    EXPECT_EQ(Store(620, 9, "1"), 0);  // maxima, parameter 8 free
    EXPECT_EQ(Value(620, 1), 100);
    EXPECT_EQ(Value(620, 2), 250);
    EXPECT_EQ(Value(620, 3), 120);
    EXPECT_EQ(Value(620, 4), 120);
    EXPECT_EQ(Value(620, 5), 5);
    EXPECT_EQ(Min(620, 8), 0);
    EXPECT_EQ(Max(620, 8), 1);

    EXPECT_EQ(Store(620, 9, "0"), 0);  // the fixed values, parameter 8 held at 1
    // These are the same numbers that word 17 forces on parameters 1 to 5.
    const std::int32_t fixed[] = {5, 100, 45, 45, 3};
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(Value(620, i), fixed[i - 1]) << i;
    EXPECT_EQ(Value(620, 8), 1);
    EXPECT_EQ(Min(620, 8), 1);

    MachineConfig[17] = 1;  // parameter 9 cannot be switched on
    // The store is accepted but parameter 9 falls back to 0, so the maxima are not loaded and
    // parameter 1 keeps 5 instead of 100.
    EXPECT_EQ(Store(620, 9, "1"), 0);
    EXPECT_EQ(Value(620, 9), 0);
    EXPECT_EQ(Value(620, 1), 5);
    EXPECT_EQ(Value(620, 8), 1);
}

TEST_F(ServicePages, Page660Keys) {
    EXPECT_EQ(PanelPageFunction(660, 0), 0);
    EXPECT_EQ(Min(660, 1), 0);
    EXPECT_EQ(Min(660, 2), 0);
    EXPECT_EQ(PanelPageFunction(660, 1), 0);
    for (int i : {3, 4}) EXPECT_EQ(Max(660, i), 180);
    for (int i : {5, 6}) EXPECT_EQ(Max(660, i), 125);
    EXPECT_EQ(Store(660, 3, "180"), 0);
    // Key 2 takes back the wider maxima of key 1, so after 180 was accepted even 61 is too high
    // for parameter 3.
    EXPECT_EQ(PanelPageFunction(660, 2), 0);
    for (int i : {3, 4}) EXPECT_EQ(Max(660, i), 60);
    for (int i : {5, 6}) EXPECT_EQ(Max(660, i), 100);
    EXPECT_EQ(Store(660, 3, "61"), 4);
}

TEST_F(ServicePages, Page467PointNumbers) {
    struct Case {
        const char* selector;
        const char* point;
        int result;
        std::int32_t max;
    };
    // The selector picks the maximum. Under selector 0 a second test works inside 1..999: 399, 920
    // and 931 pass, while 500 and 932 are refused with 3 although the limits would admit them.
    // 1000 exceeds the maximum and gets 4.
    const Case cases[] = {
        {"0", "500", 3, 999}, {"0", "920", 0, 999}, {"0", "399", 0, 999},  {"0", "931", 0, 999},
        {"0", "932", 3, 999}, {"1", "461", 0, 461}, {"1", "462", 4, 461},  {"2", "30", 0, 30},
        {"3", "25", 4, 24},   {"4", "28", 0, 28},   {"0", "1000", 4, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.selector << " " << c.point);
        PanelReset();
        *PanelPrmtWord(467, 1) = 7;
        // The point was preset to 7, so reading 1 afterwards proves that storing the selector
        // resets it; an old point could lie beyond the new maximum.
        ASSERT_EQ(Store(467, 0, c.selector), 0);
        EXPECT_EQ(Value(467, 1), 1);
        EXPECT_EQ(Min(467, 1), 1);
        EXPECT_EQ(Max(467, 1), c.max);
        EXPECT_EQ(Store(467, 1, c.point), c.result);
        EXPECT_EQ(Value(467, 1), c.result == 0 ? std::stoi(c.point) : 1);
    }
}

TEST_F(ServicePages, SmallKeysAndTheClock) {
    // Parameter 26 answers 30 with code 1 and reads 59 afterwards, while parameter 25 takes the
    // same 30.
    EXPECT_EQ(Store(111, 26, "30"), 1);
    EXPECT_EQ(Value(111, 26), 59);
    EXPECT_EQ(Store(111, 25, "30"), 0);

    PanelSetCurrentPage(3);
    // The key opens page 10 and keeps the page it came from, 3, as the previous one.
    EXPECT_EQ(PanelPageFunction(10, 0), 0);
    EXPECT_EQ(PanelPageGet(0), 10);
    EXPECT_EQ(PanelPageGet(1), 3);

    // The clock may tick during the key, so the stored second is bracketed by two readings instead
    // of compared with one.
    const auto before = static_cast<std::int32_t>(std::time(nullptr));
    EXPECT_EQ(PanelPageFunction(12, 0), 0);
    const auto after = static_cast<std::int32_t>(std::time(nullptr));
    EXPECT_GE(Value(12, 0), before);
    EXPECT_LE(Value(12, 0), after);

    ASSERT_EQ(Store(50, 0, "1234"), 0);
    EXPECT_EQ(PanelPageFunction(50, 0), 0);
    EXPECT_EQ(Value(50, 0), 0);

    EXPECT_EQ(PanelPageFunction(717, 0), 0);
    EXPECT_EQ(Value(717, 12), 2);
}

}  // namespace
}  // namespace orx
