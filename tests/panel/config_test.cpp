// Page 810 (machine configuration), the operator lock and page 602's options.
#include "panel/members.h"
#include "panel/panel.h"

#include <gtest/gtest.h>

#include <vector>

namespace orx {
namespace {

// Drives the configuration words through checked stores, page keys and direct writes, then looks
// at what follows from them: active flags, level words, limits, kind-page members and the option
// list. A checked store also runs the word's check routine, while a direct write only sets up
// state that a later key press or page entry has to pick up. The fixture resets the panel around
// each test and plugs in a recorder, so the password lock calls can be compared in order.
std::vector<bool> passwordLockCalls;
void RecordPasswordLock(bool on) {
    passwordLockCalls.push_back(on);
}

class ConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PanelReset();
        passwordLockCalls.clear();
        PanelPlugPasswordLock(RecordPasswordLock);
    }
    void TearDown() override {
        // Unplugged before the reset, so nothing the reset does can reach the recorder.
        PanelPlugPasswordLock(nullptr);
        PanelReset();
    }
    // The mode 0 read returns the parameter's type, which is handed back to the store so that its
    // type test passes; the level is not tested.
    static std::int16_t StoreConfig(int word, const char* text) {
        return PanelStorePrmt(810, word, PanelReadPrmt(810, word, {}, 0), text, false);
    }
    static std::int32_t Level(std::int16_t page, int word) {
        return PanelLevelWord(page, word)->load();
    }
};

TEST_F(ConfigTest, MakeActiveThresholds) {
    struct Case {
        std::int32_t word3, word4, active3, active4;
    };
    // Both thresholds are exclusive: -300 and 1250 (-30.0 and 125.0) stay inactive, and one tenth
    // further, -301 and 1251, turns the words active.
    for (const Case& c : {Case{-300, 1250, 0, 0}, Case{-301, 1251, 1, 1}, Case{-550, 1500, 1, 1}}) {
        SCOPED_TRACE(c.word3);
        MachineConfig[3] = c.word3;
        MachineConfig[4] = c.word4;
        // Cleared each round, so the 1 found after key 0 must have been set by that key.
        MachineConfig[23] = 0;
        MachineConfig[7] = 1;
        EXPECT_EQ(PageFncCall(810, 0), 0);
        EXPECT_EQ(PanelActiveConfig(3), c.active3);
        EXPECT_EQ(PanelActiveConfig(4), c.active4);
        EXPECT_EQ(MachineConfig[23].load(), 1);
        EXPECT_EQ(PanelActiveConfig(23), 1);
        EXPECT_EQ(PanelActiveConfig(7), 1);
    }
    EXPECT_EQ(PanelActiveConfig(34), 0);
    EXPECT_EQ(PanelActiveConfig(-1), 0);
}

TEST_F(ConfigTest, ConfigurationPageNeedsLevelFive) {
    PanelAccessLevel(4, true);
    EXPECT_EQ(PanelEnterPage(810), 2);
    EXPECT_EQ(PanelStorePrmt(810, 0, 3, "1", true), 2);
    PanelAccessLevel(5, true);
    EXPECT_EQ(PanelEnterPage(810), 0);
    EXPECT_EQ(PanelStorePrmt(810, 0, 3, "1", true), 0);
    EXPECT_EQ(MachineConfig[0].load(), 1);
    // -55.1 falls below the minimum and gives 3; 60.0 is accepted and stored in tenths as 600.
    EXPECT_EQ(PanelStorePrmt(810, 3, 9, "-55.1", true), 3);
    EXPECT_EQ(PanelStorePrmt(810, 3, 9, "60.0", true), 0);
    EXPECT_EQ(MachineConfig[3].load(), 600);
}

// Only level words holding 1 go up to 2; a 0 stays 0 and a 2 stays 2. The lock's limit on page 645
// is lifted when it goes off, but the raised levels remain.
TEST_F(ConfigTest, OperatorLockRaisesOnesAndLeavesThem) {
    // At load: page 101 word 0 is 0, word 1 is 1, word 5 is 2; page 201 is 0.
    *PanelLevelWord(201, 0) = 1;
    *PanelLevelWord(400, 1) = 0;
    ASSERT_EQ(Level(101, 0), 0);
    ASSERT_EQ(Level(101, 1), 1);
    EXPECT_EQ(StoreConfig(11, "1"), 0);  // the check of word 11 applies the lock
    EXPECT_EQ(Level(101, 0), 0);
    EXPECT_EQ(Level(101, 1), 2);
    EXPECT_EQ(Level(101, 5), 2);
    EXPECT_EQ(Level(103, 12), 2);
    EXPECT_EQ(Level(111, 9), 0);  // not a raised word
    EXPECT_EQ(Level(111, 10), 2);
    EXPECT_EQ(Level(127, 0), 2);  // page 110's word 1
    // Page 201 raised: the pages that follow it take its level.
    for (std::int16_t page : {201, 202, 206, 401, 403, 460, 470, 471, 480})
        EXPECT_EQ(Level(page, 0), 2) << page;
    // The unconditional group, and page 645's shared limit pair.
    EXPECT_EQ(Level(400, 1), 2);
    // With the lock on, 1 is below the shared minimum; the same store succeeds once the lock is
    // off.
    EXPECT_EQ(PanelStorePrmt(645, 1, 4, "1", false), 3);
    EXPECT_EQ(PanelStorePrmt(645, 12, 4, "1", false), 0);  // 645.12 has limits of its own
    EXPECT_EQ(passwordLockCalls, std::vector<bool>{true});
    // Switching the lock off lowers nothing again.
    EXPECT_EQ(StoreConfig(11, "0"), 0);
    EXPECT_EQ(Level(101, 1), 2);
    EXPECT_EQ(Level(202, 0), 2);
    EXPECT_EQ(PanelStorePrmt(645, 1, 4, "1", false), 0);
    EXPECT_EQ(passwordLockCalls, (std::vector<bool>{true, false}));
}

// Key 2 returns 0 while the status bit is set but word 11 is still 0, and 1 after key 1 has
// brought word 11 up to 1.
TEST_F(ConfigTest, StatusBitHoldsTheLockAndKeyOneSettlesIt) {
    EXPECT_FALSE(OperatorLockCondition());
    EXPECT_EQ(PanelSetField(0, 2, 32), 0);
    EXPECT_TRUE(OperatorLockCondition());
    EXPECT_EQ(PageFncCall(810, 2), 0);
    EXPECT_EQ(PageFncCall(810, 1), 0);
    EXPECT_EQ(MachineConfig[11].load(), 1);
    EXPECT_EQ(PageFncCall(810, 2), 1);
    EXPECT_EQ(PageFncCall(810, 0), 0);  // make active applies the lock
    EXPECT_EQ(Level(102, 1), 2);
    PanelSetField(0, 2, 0);
    // The bit and the word are cleared separately, since clearing the bit does not by itself reset
    // word 11.
    MachineConfig[11] = 0;
    EXPECT_EQ(PageFncCall(810, 1), 0);
    EXPECT_EQ(PageFncCall(810, 2), 0);
}

TEST_F(ConfigTest, WordTwentyOneSwitchesMemberTwoOfTheKindPages) {
    EXPECT_EQ(StoreConfig(21, "1"), 0);
    for (std::int16_t page : {130, 131, 132})
        EXPECT_EQ(PanelMemberWord(page, 2)->load(), 2) << page;
    EXPECT_EQ(StoreConfig(21, "0"), 0);
    for (std::int16_t page : {130, 131, 132})
        EXPECT_EQ(PanelMemberWord(page, 2)->load(), 3) << page;
}

// Entering page 602 builds the list from the configuration words. Fourteen words are set but nine
// codes result, so not every word adds a code of its own.
TEST_F(ConfigTest, OptionListAppendsCodesInOrder) {
    for (int w : {0, 1, 2, 5, 9, 11, 12, 15, 22, 23, 24, 33}) MachineConfig[w] = 1;
    MachineConfig[3] = -301;
    MachineConfig[4] = 1251;
    // Filled with 99 so that leftovers would show: entries after the ninth must read 0.
    for (Word& w : OptionList) w = 99;
    PanelAccessLevel(2, true);
    ASSERT_EQ(PanelEnterPage(602), 0);
    const std::vector<std::int32_t> want = {1, 2, 3, 4, 10, 14, 21, 22, 31};
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(PfldGetCall(602, static_cast<std::int16_t>(i), nullptr, 0, 1),
                  i < static_cast<int>(want.size()) ? want[static_cast<std::size_t>(i)] : 0);
    }
}

TEST_F(ConfigTest, CatchAllChecksAcceptEveryValue) {
    for (std::int16_t page : {310, 350, 351, 352}) {
        SCOPED_TRACE(page);
        const std::int32_t type = PanelReadPrmt(page, 1, {}, 0);
        EXPECT_EQ(PanelStorePrmt(page, 1, type, "20", false), 0);
    }
}

}  // namespace
}  // namespace orx
