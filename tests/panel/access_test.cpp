// Access levels and passwords: the password page's login and change
// dialogue and its keys, the level checks of pages 631..646, the password
// lock, and the settings file of the slot defaults.
//
// The slot defaults here come from a settings file the test writes with
// passwords of its own (the structure of the shipped file: slots 2 and 6
// without a default); the shipped file itself is checked for its form.
#include "panel/access.h"
#include "panel/families.h"
#include "panel/members.h"
#include "panel/panel.h"
#include "panel/passwords.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace orx {
namespace {

// The test's slot defaults ("" for a slot without one).
const std::array<std::string, kPasswordSlots> kDefaults = {
    "ZERO00", "ONE111", "", "THREE3", "FOUR44", "FIVE55", "", "SEVEN7",
};

// Sets (or with nullptr removes) an environment variable.
void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
    // On Windows an empty value removes the variable, so "" and nullptr have the same effect
    // there. Elsewhere "" leaves it set but empty.
    ASSERT_EQ(_putenv_s(name, value != nullptr ? value : ""), 0);
#else
    ASSERT_EQ(value != nullptr ? setenv(name, value, 1) : unsetenv(name), 0);
#endif
}

// A path in the temporary directory that no other test process uses (ctest
// runs the tests of this program in parallel processes).
std::string TempPath(const std::string& name) {
    // Drawn once per process, so the same name gives the same path for the whole run and a file
    // can be found again to be removed.
    static const std::string unique = std::to_string(std::random_device{}());
    return ::testing::TempDir() + "orx-access-" + unique + "-" + name;
}

void WriteFile(const std::string& path, const std::string& text) {
    // Binary mode keeps the bytes as given; text mode on Windows would turn each LF into CR LF.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A settings file with the test's defaults.
std::string TestSettings() {
    std::string text = "# test defaults\n";
    for (int slot = 0; slot < kPasswordSlots; ++slot) {
        // Stays empty for slots 2 and 6, which gives the settings line of a slot without a
        // default.
        Digest d{};
        if (!kDefaults[slot].empty()) {
            EXPECT_EQ(PasswordDigest(kDefaults[slot], d), kDigestMade);
        }
        text += PasswordSettingsLine(slot, d) + "\n";
    }
    return text;
}

class AccessTest : public ::testing::Test {
  protected:
    // The digests are computed once for the suite; each test then only loads the finished file.
    static void SetUpTestSuite() {
        settings_ = TempPath("settings");
        WriteFile(settings_, TestSettings());
    }
    static void TearDownTestSuite() { std::remove(settings_.c_str()); }
    void SetUp() override {
        // The settings must be loaded before the reset, because PanelReset puts the loaded
        // defaults back into the slots and so undoes password changes of an earlier test.
        ASSERT_EQ(PasswordSettingsLoad(settings_), kSettingsLoaded);
        ASSERT_EQ(PanelPlugFamilies(), 0);
        PanelReset();
    }
    void TearDown() override { PanelReset(); }

    // Stores into page 500's parameter 1 with the level test on, as a request does. The result is
    // either a refusal by the store itself or the code of the login or change step.
    static std::int16_t Enter(const std::string& password) {
        return PanelStorePrmt(500, 1, 2, password, true);
    }
    // Presses a key of page 500. Keys 0, 4 and 5 start a change of slot 2, 1 and 0; keys 8 to 11
    // empty slots or restore their defaults.
    static std::int16_t Key(int key) { return PanelPageFunction(500, key); }
    static std::int32_t Field(int field) { return PanelReadField(500, field, {}, 1); }
    static std::int32_t Selected() { return PanelReadPrmt(500, 0, {}, 1); }
    // With false the call only reads the level; with true it sets it, as some cases below do.
    static std::int32_t Level() { return PanelAccessLevel(0, false); }

    static inline std::string settings_;
};

// ---- login ---------------------------------------------------------------------

TEST_F(AccessTest, Login) {
    struct Case {
        const char* name;
        // Runs after the reset, so each case starts from the defaults and changes only what it
        // names.
        std::function<void()> prepare;
        std::string password;
        int result;
        std::int32_t level;  // AccessLevel after the entry
    };
    // Slot 2 has no default, so the cases that log in through it store this digest themselves.
    const Digest other = [] {
        Digest d{};
        EXPECT_EQ(PasswordDigest("TWO222", d), kDigestMade);
        return d;
    }();
    const std::vector<Case> cases = {
        {"slot 1 at load", [] {}, kDefaults[1], kLoginAccepted, 1},
        {"slot 7", [] {}, kDefaults[7], kLoginAccepted, 7},
        {"slot 0 keeps the level", [] { PanelAccessLevel(3, true); }, kDefaults[0], kLevel0Entered,
         3},
        {"no slot", [] {}, "NOSUCH", kNoUsableSlot, 0},
        {"case matters", [] {}, "one111", kNoUsableSlot, 0},
        {"empty slots match nothing", [] {}, "ABC", kNoUsableSlot, 0},
        {"slot 1 while locked", [] { ActiveConfig[11] = 1; }, kDefaults[1], kNoUsableSlot, 0},
        {"other slots while locked", [] { ActiveConfig[11] = 1; }, kDefaults[3], kLoginAccepted, 3},
        {"slot 1, switch on, level 0 selected",
         [] { ASSERT_EQ(PanelStorePrmt(400, 0, 3, "1", false), 0); }, kDefaults[1],
         kLoginRestricted, 0},
        {"slot 1, switch on, level 3 selected, switch level 2",
         [] {
             // Parameter 0 of page 400 turns the switch on, and level word 1 of that page, 2 here,
             // is the level it demands. Slot 1 gives only level 1, so the login is refused and the
             // selected level 3 stays.
             ASSERT_EQ(PanelStorePrmt(400, 0, 3, "1", false), 0);
             ASSERT_EQ(PanelStorePrmt(500, 0, 3, "3", false), 0);
         },
         kDefaults[1], kLoginRestricted, 3},
        {"slot 1, switch on, level 3 selected, switch level 1",
         [] {
             // With the demanded level lowered to 1, the same password and selection pass.
             ASSERT_EQ(PanelStorePrmt(400, 0, 3, "1", false), 0);
             ASSERT_EQ(PanelStorePrmt(500, 0, 3, "3", false), 0);
             *PanelLevelWord(400, 1) = 1;
         },
         kDefaults[1], kLoginAccepted, 1},
        {"slot 1, switch off", [] { *PanelLevelWord(400, 1) = 2; }, kDefaults[1], kLoginAccepted,
         1},
        {"slot 2, switch on, level 1 selected",
         [&] {
             PasswordSlotSet(2, other);
             ASSERT_EQ(PanelStorePrmt(400, 0, 3, "1", false), 0);
             ASSERT_EQ(PanelStorePrmt(500, 0, 3, "1", false), 0);
         },
         "TWO222", kLoginRestricted, 1},
        {"slot 2, switch on, level 2 selected",
         [&] {
             // Slot 2 meets the demanded level 2, and so does the selected level. In the case
             // before, the selected level was 1 and the same password was refused, so both levels
             // count.
             PasswordSlotSet(2, other);
             ASSERT_EQ(PanelStorePrmt(400, 0, 3, "1", false), 0);
             ASSERT_EQ(PanelStorePrmt(500, 0, 3, "2", false), 0);
         },
         "TWO222", kLoginAccepted, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelReset();
        c.prepare();
        EXPECT_EQ(Enter(c.password), c.result);
        // Checked for refused entries too: they must leave the level as it was.
        EXPECT_EQ(Level(), c.level);
        // The slot 0 case is left out because it sets level 3 through PanelAccessLevel, which does
        // not move the selected level.
        if (c.result == kLoginAccepted) {
            EXPECT_EQ(Selected(), c.level);
        }
        // Field 1 shows the same value as parameter 0, whatever the entry's result.
        EXPECT_EQ(Field(1), Selected());
        EXPECT_EQ(PageGetCall(0), 0);  // the page does not change
    }
}

TEST_F(AccessTest, TheStoreRefusesWrongLengthsBeforeTheCheck) {
    // Two characters are too short and nine too long. The three characters "ABC" in the login
    // cases do reach the password check, so the shortest accepted length is 3.
    EXPECT_EQ(Enter("AB"), 3);
    EXPECT_EQ(Enter("ABCDEFGHI"), 4);
    EXPECT_EQ(Enter(""), 13);
    // The password itself is right; the type is checked before it, so no login happens.
    EXPECT_EQ(PanelStorePrmt(500, 1, 4, kDefaults[1], true), 1);  // wrong type
    EXPECT_EQ(Level(), 0);
}

// The entered text never stays: parameter 1's buffer is all zero after every
// entry, and no read of the page returns a password.
TEST_F(AccessTest, NoPasswordIsKeptOrShown) {
    const PrmtRec* entered = PanelPrmtRecord(500, 1);
    ASSERT_NE(entered, nullptr);
    ASSERT_NE(entered->text.buf, nullptr);
    // One accepted, one refused and one slot 0 entry, since each ends the check in a different
    // way.
    for (const std::string& text : {kDefaults[1], std::string("NOSUCH"), kDefaults[0]}) {
        SCOPED_TRACE(text);
        (void)Enter(text);
        // The loop includes index size, because the buffer has one more byte for the terminator.
        for (std::size_t i = 0; i <= entered->text.size; ++i) EXPECT_EQ(entered->text.buf[i], 0);
        EXPECT_EQ(PanelPrmtText(500, 1), "");
    }
    EXPECT_EQ(Key(0), 0);
    // The page must remember the first entry to compare it with the second, yet it may not leave
    // it in the parameter's buffer.
    EXPECT_EQ(Enter("NEWONE"), kFirstEntryTaken);
    for (std::size_t i = 0; i <= entered->text.size; ++i) EXPECT_EQ(entered->text.buf[i], 0);
    for (int field : {3, 5, 7}) {
        SCOPED_TRACE(field);
        std::array<char, 32> text{};
        // Filled with 'x' so that an empty result proves the read wrote a terminator.
        text.fill('x');
        EXPECT_EQ(PanelReadField(500, field, text, 1), 0);
        EXPECT_STREQ(text.data(), "");
        EXPECT_EQ(PanelReadField(500, field, {}, 0), 2);
    }
}

// ---- change dialogue and keys ---------------------------------------------------

// A step of a dialogue: a key (key >= 0) or an entry, and its result.
struct Step {
    // The key number, or -1 for an entry; any value from 0 up is pressed as a key.
    int key;  // -1: enter `text`
    std::string text;
    int result;
};
// The result stays 0 and is not looked at: the loops expect 0 from each key on their own.
Step K(int key) {
    return {key, "", 0};
}
Step E(const std::string& text, int result) {
    return {-1, text, result};
}

TEST_F(AccessTest, ChangeDialogue) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::int32_t level;                  // AccessLevel at the end
        // Fields 2 and 4 become 1 once slot 2 or slot 1 has been changed. Field 6 is the running
        // mode: 1 after key 0, 3 after key 4, and 0 when no change is under way. A refusal with 22
        // keeps the mode, so the user can try another password.
        std::array<std::int32_t, 3> fields;  // fields 2, 4 and 6 at the end
    };
    // Results of the entries: 19 first entry taken, 21 confirmation differs, 22 password already
    // used by another slot; 20, 28 and 27 slot 2, 1 and 0 changed; 16 login accepted, 26 slot 0's
    // password entered, 17 no slot matches.
    const std::vector<Case> cases = {
        {"level 2 changed, then logged in",
         {K(0), E("NEWTWO", 19), E("NEWTWO", 20), E("NEWTWO", 16)},
         2,
         {1, 0, 0}},
        {"level 1 changed; the old one is gone",
         {K(4), E("NEWONE", 19), E("NEWONE", 28), E(kDefaults[1], 17), E("NEWONE", 16)},
         1,
         {0, 1, 0}},
        {"level 0 changed",
         {K(5), E("NEWZRO", 19), E("NEWZRO", 27), E("NEWZRO", 26), E(kDefaults[0], 17)},
         0,
         {0, 0, 0}},
        {"confirmation differs, then starts over",
         {K(4), E("FIRST1", 19), E("OTHER1", 21), E("OTHER1", 19), E("OTHER1", 28)},
         0,
         {0, 1, 0}},
        {"password used by slot 3", {K(4), E(kDefaults[3], 19), E(kDefaults[3], 22)}, 0, {0, 0, 3}},
        {"password used by slot 0", {K(0), E(kDefaults[0], 19), E(kDefaults[0], 22)}, 0, {0, 0, 1}},
        {"key 7 restarts the confirmation",
         {K(0), E("FIRST2", 19), K(7), E("OTHER2", 19), E("OTHER2", 20)},
         0,
         {1, 0, 0}},
        {"key 3 cancels: the next entry is a login",
         {K(0), E("FIRST3", 19), K(3), E("FIRST3", 17)},
         0,
         {0, 0, 0}},
        {"key 2 cancels and shows whether slot 2 was changed",
         {K(0), E("NEWTWO", 19), E("NEWTWO", 20), K(0), E("FIRST4", 19), K(2)},
         0,
         {1, 0, 0}},
        {"key 6 shows whether slot 1 was changed",
         {K(4), E("NEWONE", 19), E("NEWONE", 28), K(8), K(6)},
         0,
         {0, 0, 0}},
        {"a change starts again where a mode key left it",
         {K(0), E("FIRST5", 19), K(4), E("FIRST5", 28)},
         0,
         {0, 1, 0}},
    };
    // The last case shows that a mode key keeps the first entry: FIRST5 is entered for slot 2, key
    // 4 switches to slot 1, and the next FIRST5 already counts as the confirmation and gives 28.
    // Key 7, in contrast, drops the first entry. After a 21 the entry is dropped as well, so the
    // same text must be given twice more.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelReset();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            SCOPED_TRACE(i);
            if (s.key >= 0) {
                EXPECT_EQ(Key(s.key), 0);
            } else {
                EXPECT_EQ(Enter(s.text), s.result);
            }
        }
        // A finished change does not log in; the level rises only where a case ends with a login.
        EXPECT_EQ(Level(), c.level);
        EXPECT_EQ(Field(2), c.fields[0]);
        EXPECT_EQ(Field(4), c.fields[1]);
        EXPECT_EQ(Field(6), c.fields[2]);
    }
}

TEST_F(AccessTest, KeysOfTheSlots) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // An emptied slot refuses the password it held. The restoring keys bring back the default from
    // the settings, not the last password, so NEWONE is gone after key 9.
    const std::vector<Case> cases = {
        {"key 8 empties slot 1, key 9 brings its default back",
         {K(8), E(kDefaults[1], 17), K(9), E(kDefaults[1], 16)}},
        {"key 9 replaces a changed slot 1",
         {K(4), E("NEWONE", 19), E("NEWONE", 28), K(9), E("NEWONE", 17), E(kDefaults[1], 16)}},
        {"key 10 empties slot 0, key 11 brings its default back",
         {K(10), E(kDefaults[0], 17), K(11), E(kDefaults[0], 26)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases leave slots emptied or changed, and the reset refills them.
        PanelReset();
        for (const Step& s : c.steps) {
            if (s.key >= 0) {
                EXPECT_EQ(Key(s.key), 0);
            } else {
                EXPECT_EQ(Enter(s.text), s.result);
            }
        }
    }
}

// A mode the page does not know (the handler writes field 6): the change
// takes no slot and ends with 21.
TEST_F(AccessTest, UnknownModeEndsTheChange) {
    ASSERT_EQ(PanelSetField(500, 6, 5), 0);
    EXPECT_EQ(Enter("NEWPW9"), kFirstEntryTaken);
    // Both entries are the same, so the result comes from the missing slot and not from the text.
    EXPECT_EQ(Enter("NEWPW9"), kConfirmDiffers);
    EXPECT_EQ(Field(6), 0);
    // The mode is back at 0, so this entry is a login, and it fails because no slot took the
    // password.
    EXPECT_EQ(Enter("NEWPW9"), kNoUsableSlot);
}

TEST_F(AccessTest, LogOutAndCancelSetTheSelectedLevel) {
    ASSERT_EQ(Enter(kDefaults[3]), kLoginAccepted);
    EXPECT_EQ(Key(1), 0);  // log out
    EXPECT_EQ(Level(), 0);
    EXPECT_EQ(Selected(), 0);
    // A second log-out must succeed as well and leave the level at 0.
    EXPECT_EQ(Key(1), 0);  // at level 0: nothing to log out of
    EXPECT_EQ(Level(), 0);

    ASSERT_EQ(Enter(kDefaults[3]), kLoginAccepted);
    // Selecting a lower level gives up the higher one: the access level itself drops from 3 to 1.
    ASSERT_EQ(PanelStorePrmt(500, 0, 3, "1", true), 0);  // down to level 1 by selection
    EXPECT_EQ(Level(), 1);
    *PanelPrmtWord(500, 0) = 6;  // the handler shows another level
    // The direct write changed only the shown selection. The key sets it back from the access
    // level, which is still 1, and key 6 below does the same.
    EXPECT_EQ(Key(2), 0);
    EXPECT_EQ(Selected(), 1);
    *PanelPrmtWord(500, 0) = 6;
    EXPECT_EQ(Key(6), 0);
    EXPECT_EQ(Selected(), 1);
}

// The selected level (parameter 0): a request may not select above its level;
// the handler's value is taken as it comes.
TEST_F(AccessTest, SelectedLevel) {
    struct Case {
        const char* name;
        std::int32_t start;
        const char* text;
        // True for a request, which is held to the current level; false for the handler, whose 5
        // raises level 0 to 5.
        bool testLevel;
        int result;
        std::int32_t level;
        std::int32_t selected;
    };
    // An 8 at level 7 is both out of range and above the level. It gives 4 and not 2, so the range
    // is checked before the level.
    const Case cases[] = {
        {"above the level", 1, "3", true, 2, 1, 0}, {"at the level", 3, "3", true, 0, 3, 3},
        {"below the level", 3, "0", true, 0, 0, 0}, {"from the handler", 0, "5", false, 0, 5, 5},
        {"outside 0..7", 7, "8", true, 4, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelReset();
        // Sets the access level only. The selected level stays 0 after the reset, which is what
        // the refused cases expect to find.
        PanelAccessLevel(c.start, true);
        EXPECT_EQ(PanelStorePrmt(500, 0, 3, c.text, c.testLevel), c.result);
        EXPECT_EQ(Level(), c.level);
        EXPECT_EQ(Selected(), c.selected);
    }
}

// ---- password lock -------------------------------------------------------------

TEST_F(AccessTest, OperatorLockEmptiesSlotOneAndUnlockBringsItsDefaultBack) {
    // Slot 1 gets a password of its own first, so that the unlock below can show which of the two
    // comes back.
    ASSERT_EQ(Key(4), 0);
    ASSERT_EQ(Enter("NEWONE"), kFirstEntryTaken);
    ASSERT_EQ(Enter("NEWONE"), kLevel1Changed);

    // MachineConfig holds the setting to come; it takes effect when page 810's key 0 copies it to
    // the active configuration.
    MachineConfig[11] = 1;
    ASSERT_EQ(PanelPageFunction(810, 0), 0);  // make active: the lock holds
    ASSERT_EQ(PanelActiveConfig(11), 1);
    EXPECT_EQ(Enter("NEWONE"), kNoUsableSlot);
    // Clearing the flag directly skips the unlock step, so slot 1 is not refilled and a refusal
    // can only come from its being empty.
    ActiveConfig[11] = 0;  // even where the login would count slot 1, it is empty
    EXPECT_EQ(Enter("NEWONE"), kNoUsableSlot);
    EXPECT_EQ(Enter(kDefaults[1]), kNoUsableSlot);

    // Unlocking through page 810 refills slot 1 with the settings file's default; the password
    // chosen before the lock is lost.
    MachineConfig[11] = 0;
    ASSERT_EQ(PanelPageFunction(810, 0), 0);    // the lock no longer holds
    EXPECT_EQ(Enter("NEWONE"), kNoUsableSlot);  // the changed password was replaced
    EXPECT_EQ(Enter(kDefaults[1]), kLoginAccepted);
}

// ---- level-setting pages ----------------------------------------------------------

TEST_F(AccessTest, LevelChecks) {
    struct Case {
        const char* name;
        bool locked;
        std::int16_t page;
        int index;
        const char* text;
        int result;
        // Pairs of page and word index. One parameter can set words on several pages, and all of
        // them must hold the expected value.
        std::vector<std::pair<std::int16_t, int>> words;  // level words that must hold
        std::int32_t expected;
    };
    // Page 633's parameters go to page 103's word of the same index and also to page 141: 0 to
    // word 0, then shifted by one, 5 to word 4 and 11 to word 10. On page 646 the lock refuses
    // level 1 with 17 and the word goes back to 2, while level 0 is still accepted.
    const std::vector<Case> cases = {
        {"level 1 while locked comes back", true, 646, 0, "1", 17, {{600, 0}}, 2},
        {"level 1 unlocked", false, 646, 0, "1", 0, {{600, 0}}, 1},
        {"level 0 while locked", true, 646, 6, "0", 0, {{601, 0}}, 0},
        {"page 201 and the pages that follow it",
         false,
         644,
         0,
         "2",
         0,
         {{201, 0},
          {202, 0},
          {203, 0},
          {204, 0},
          {205, 0},
          {206, 0},
          {401, 0},
          {402, 0},
          {403, 0},
          {460, 0},
          {470, 0},
          {471, 0},
          {480, 0}},
         2},
        {"page 103's word 0 into page 141's word 0",
         false,
         633,
         0,
         "2",
         0,
         {{103, 0}, {141, 0}},
         2},
        {"page 103's word 5 into page 141's word 4",
         false,
         633,
         5,
         "0",
         0,
         {{103, 5}, {141, 4}},
         0},
        {"page 103's word 11 into page 141's word 10",
         false,
         633,
         11,
         "2",
         0,
         {{103, 11}, {141, 10}},
         2},
        {"page 131's entry level into page 132's", false, 639, 13, "0", 0, {{131, 0}, {132, 0}}, 0},
        {"page 127's words are page 110's", false, 641, 2, "0", 0, {{110, 2}, {127, 1}}, 0},
        {"above 2", false, 631, 0, "3", 4, {{101, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelReset();
        // Written straight to the active configuration, so only the store's check sees the lock
        // and the slots are left alone.
        ActiveConfig[11] = c.locked ? 1 : 0;
        *PanelLevelWord(600, 0) = 2;
        EXPECT_EQ(PanelStorePrmt(c.page, c.index, 4, c.text, true), c.result);
        for (const auto& [page, word] : c.words) {
            SCOPED_TRACE(page);
            EXPECT_EQ(PanelLevelWord(page, word)->load(), c.expected);
        }
    }
    // Page 633's parameter 1 copies nothing: page 141's word 1 stays.
    PanelReset();
    // By the shift of one, parameter 1 would fall on word 0, which parameter 0 already fills, so
    // it must change page 141 nowhere.
    const std::int32_t before = PanelLevelWord(141, 1)->load();
    ASSERT_EQ(PanelStorePrmt(633, 1, 4, "0", true), 0);
    EXPECT_EQ(PanelLevelWord(141, 1)->load(), before);
}

// While the operator lock holds, page 645's parameters 1..11 and 14 can only be 2.
TEST_F(AccessTest, LockedLimitsOfPage645) {
    MachineConfig[11] = 1;
    ASSERT_EQ(PanelPageFunction(810, 0), 0);
    // Both ends of the range 1 to 11, and 14, which stands alone.
    for (int index : {1, 11, 14}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(PanelStorePrmt(645, index, 4, "1", true), 3);
        EXPECT_EQ(PanelStorePrmt(645, index, 4, "0", true), 3);
        EXPECT_EQ(PanelStorePrmt(645, index, 4, "2", true), 0);
    }
    // Parameter 0 is outside the locked set and still takes 0.
    EXPECT_EQ(PanelStorePrmt(645, 0, 4, "0", true), 0);
    // Parameter 12 keeps its normal limits but refuses level 1 with the same code as page 646
    // does.
    EXPECT_EQ(PanelStorePrmt(645, 12, 4, "1", true), kNoUsableSlot);
}

// ---- settings file -------------------------------------------------------------------

TEST(PasswordSettings, Parse) {
    Digest d{};
    ASSERT_EQ(PasswordDigest("ABCDEF", d), kDigestMade);
    // The digest is text that ends at its first NUL, so the unused rest of the array does not get
    // into the string.
    const std::string digest(d.data());
    // Even slots get the digest and odd ones none. Slot n stands on line n + 1, which is where the
    // expected line numbers below come from.
    std::string all;
    for (int slot = 0; slot < kPasswordSlots; ++slot)
        all += "slot " + std::to_string(slot) + (slot % 2 == 0 ? " " + digest : " empty") + "\n";
    // The same digest with another cost, and one that is cut short.
    std::string otherCost = digest;
    // Only the cost text changes. A digest must carry exactly the cost the program uses, even when
    // its form is otherwise right.
    otherCost.replace(otherCost.find("t=3"), 3, "t=4");
    const std::string cut = digest.substr(0, digest.size() - 5);
    std::string bad = digest;
    // Falls inside the last part of the digest; '-' is not in the standard base64 alphabet.
    bad[bad.size() - 10] = '-';

    struct Case {
        const char* name;
        std::string text;
        int result;
        int line;
    };
    // Works on a copy of the good text and keeps the newline, so the other slots stay on their
    // lines and only the replaced one can cause the refusal.
    auto replaceLine = [&](int slot, const std::string& line) {
        std::string text = all;
        const std::size_t at = text.find("slot " + std::to_string(slot));
        text.replace(at, text.find('\n', at) - at, line);
        return text;
    };
    const std::vector<Case> cases = {
        {"all slots", all, kSettingsParsed, 0},
        {"comments, blanks, CR LF, tabs",
         "# defaults\r\n\r\n   \n" + replaceLine(3, "\tslot\t3   empty  \r"), kSettingsParsed, 0},
        {"empty text", "", kSettingsMalformed, 0},
        {"a slot missing", replaceLine(5, "# gone"), kSettingsMalformed, 0},
        {"a slot twice", all + "slot 4 empty\n", kSettingsMalformed, 9},
        {"slot 8", replaceLine(7, "slot 8 empty"), kSettingsMalformed, 8},
        {"slot -1", replaceLine(0, "slot -1 empty"), kSettingsMalformed, 1},
        {"slot 10", replaceLine(0, "slot 10 empty"), kSettingsMalformed, 1},
        {"no digest", replaceLine(2, "slot 2"), kSettingsMalformed, 3},
        {"not a slot line", replaceLine(2, "slots 2 empty"), kSettingsMalformed, 3},
        {"text after the digest", replaceLine(2, "slot 2 " + digest + " x"), kSettingsMalformed, 3},
        {"a password instead of a digest", replaceLine(2, "slot 2 ABCDEF"), kSettingsMalformed, 3},
        {"another cost", replaceLine(2, "slot 2 " + otherCost), kSettingsMalformed, 3},
        {"cut short", replaceLine(2, "slot 2 " + cut), kSettingsMalformed, 3},
        {"one character more", replaceLine(2, "slot 2 " + digest + "A"), kSettingsMalformed, 3},
        {"a character outside base64", replaceLine(2, "slot 2 " + bad), kSettingsMalformed, 3},
        {"another algorithm", replaceLine(2, "slot 2 $argon2i$v=19$m=2048,t=3,p=1$AAAA$BBBB"),
         kSettingsMalformed, 3},
        {"NUL", replaceLine(1, std::string("slot 1 empty\0", 13)), kSettingsMalformed, 2},
        {"too large", all + std::string(kPasswordSettingsMaxBytes, '#'), kSettingsMalformed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PasswordDefaults out;
        // A leftover mark: after a refused text slot 0 must be empty, so the parser has to clear
        // what the caller passed in.
        out.slots[0][0] = 'x';
        SettingsProblem problem;
        EXPECT_EQ(PasswordSettingsParse(c.text, out, problem), c.result);
        EXPECT_EQ(problem.line, c.line);
        for (int slot = 0; slot < kPasswordSlots; ++slot) {
            const bool set = out.slots[static_cast<std::size_t>(slot)][0] != '\0';
            // Parsing is all or nothing: one bad line leaves every slot without a digest,
            // including those read before it.
            EXPECT_EQ(set, c.result == kSettingsParsed && slot % 2 == 0) << slot;
        }
    }
}

// A digest made once by the Linux build's digest tool (for "ABCDEF") is
// recognised by every build: settings files travel between them, and the
// shipped file is made on Linux.
TEST(PasswordDigests, ADigestMadeOnLinuxVerifiesOnEveryBuild) {
    const std::string text =
        "$argon2id$v=19$m=2048,t=3,p=1$Wn4taQ9ElC9LMqEE4k5OdA$"
        "H7WFMeOcnbFF3IJXbj86EDy/liawVMGuCZQegknyNFg";
    // Strictly smaller, so that the zeroed array still holds a terminating NUL after the copy.
    ASSERT_LT(text.size(), kDigestSize);
    EXPECT_TRUE(PasswordDigestUsable(text));
    Digest made{};
    std::copy(text.begin(), text.end(), made.begin());
    EXPECT_TRUE(PasswordMatches(made, "ABCDEF"));
    EXPECT_FALSE(PasswordMatches(made, "ABCDEG"));
}

// The shipped file: six slots with a digest, slots 2 and 6 without; it is
// what the module and the programs that link the panel find beside them.
TEST(PasswordSettings, ShippedFile) {
    PasswordDefaults out;
    SettingsProblem problem;
    // Read in binary so that the comparison with the installed copy below is byte for byte.
    std::ifstream in(ORX_SHIPPED_PASSWORDS, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(PasswordSettingsParse(text, out, problem), kSettingsParsed) << problem.what;
    for (int slot = 0; slot < kPasswordSlots; ++slot)
        EXPECT_EQ(out.slots[static_cast<std::size_t>(slot)][0] == '\0', slot == 2 || slot == 6)
            << slot;

    // The variable would take precedence over the file beside the program, so it is removed before
    // the path is asked for.
    SetEnv(kPasswordSettingsVariable, nullptr);
    const std::string beside = PasswordSettingsPath();
    EXPECT_TRUE(beside.ends_with("/ORX.passwords") || beside.ends_with("\\ORX.passwords"))
        << beside;
    std::ifstream copy(beside, std::ios::binary);
    const std::string copied((std::istreambuf_iterator<char>(copy)),
                             std::istreambuf_iterator<char>());
    // The copy beside the program must be the shipped file unchanged, not just one that parses.
    EXPECT_EQ(copied, text);
    EXPECT_EQ(PasswordSettingsLoad(beside), kSettingsLoaded);
}

// Where the settings come from, and what a missing or malformed file does:
// no slot has a default, so nothing is accepted; stderr says so in one line
// that holds no digest.
TEST(PasswordSettings, MissingOrMalformedFileAcceptsNoPassword) {
    // This test does not use the fixture, so it has to plug in the page families itself.
    ASSERT_EQ(PanelPlugFamilies(), 0);
    const std::string good = TempPath("good");
    WriteFile(good, TestSettings());
    const std::string bad = TempPath("bad");
    WriteFile(bad, TestSettings() + "slot 1 empty\n");
    const std::string missing = TempPath("missing");
    std::remove(missing.c_str());
    // Neither a FIFO nor a device is read, nor does either block the load.
    const std::string fifo = TempPath("fifo");
    // mkfifo fails if the path exists. No process ever opens this FIFO for writing, so a plain
    // blocking open for reading would hang the test.
    std::remove(fifo.c_str());
#ifndef _WIN32
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
#endif

    struct Case {
        const char* name;
        std::string path;
        int result;
        // Text that stderr must contain, with %s standing for the path; nullptr means that nothing
        // may be said.
        const char* said;
    };
    const Case cases[] = {
        {"good", good, kSettingsLoaded, nullptr},
        {"missing", missing, kSettingsMissing, "no password settings at '%s' (it does not exist)"},
        {"malformed", bad, kSettingsRefused, "line 10: slot given twice"},
#ifdef _WIN32  // the system does not open a folder as a file at all
        {"a directory", ::testing::TempDir(), kSettingsMissing, "no password settings"},
#else
        {"a directory", ::testing::TempDir(), kSettingsMissing, "(it is a directory)"},
        {"a FIFO", fifo, kSettingsMissing, "(it is a FIFO (named pipe), not a regular file)"},
        {"a device", "/dev/zero", kSettingsMissing, "(it is a device, not a regular file)"},
#endif
    };
    // The good file comes first, so the failing loads after it also prove that a failed load drops
    // the defaults loaded earlier.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(PasswordSettingsLoad(c.path), c.result);
        const std::string said = ::testing::internal::GetCapturedStderr();
        // Brings the slots in line with the load just made and clears the login and any change
        // from the case before.
        PanelReset();
        if (c.said == nullptr) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(PanelStorePrmt(500, 1, 2, kDefaults[1], true), kLoginAccepted);
            continue;
        }
        std::string expected = c.said;
        if (const auto at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, c.path);
        EXPECT_NE(said.find(expected), std::string::npos) << said;
        EXPECT_NE(said.find(c.path), std::string::npos) << said;
        EXPECT_EQ(said.find("$argon2id$"), std::string::npos) << said;
        // Exactly one newline, so the report is a single finished line.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
        for (int slot = 0; slot < kPasswordSlots; ++slot)
            EXPECT_EQ(PasswordSlots()[static_cast<std::size_t>(slot)][0], '\0');
        for (const std::string& password : kDefaults) {
            // An empty text would be refused by the store with 13 before the password check and
            // prove nothing about the slots.
            if (!password.empty()) {
                EXPECT_EQ(PanelStorePrmt(500, 1, 2, password, true), kNoUsableSlot);
            }
        }
        // A password set by a change still works.
        EXPECT_EQ(PanelPageFunction(500, 0), 0);
        // Slot 2 takes the new password although no settings are loaded; the next case's reset
        // empties it again.
        EXPECT_EQ(PanelStorePrmt(500, 1, 2, "NEWTWO", true), kFirstEntryTaken);
        EXPECT_EQ(PanelStorePrmt(500, 1, 2, "NEWTWO", true), kLevel2Changed);
        EXPECT_EQ(PanelStorePrmt(500, 1, 2, "NEWTWO", true), kLoginAccepted);
    }

    SetEnv(kPasswordSettingsVariable, good.c_str());
    EXPECT_EQ(PasswordSettingsPath(), good);
    // Removes the variable on Windows and leaves it empty elsewhere. Either way the path must fall
    // back to a usable default instead of an empty one.
    SetEnv(kPasswordSettingsVariable, "");
    EXPECT_NE(PasswordSettingsPath(), "");
    // The environment belongs to the whole process, so the variable is removed again for the tests
    // that follow.
    SetEnv(kPasswordSettingsVariable, nullptr);
    PanelReset();
    std::remove(good.c_str());
    std::remove(bad.c_str());
    std::remove(fifo.c_str());
}

// Logins and changes on one thread while the operator lock comes and goes on
// another (the sanitizer watches the slots).
TEST_F(AccessTest, LoginWhileTheLockChanges) {
    std::thread lock([] {
        for (int i = 0; i < 20; ++i) {
            // Odd rounds set the lock and press key 9 or 11, which restore a default; even rounds
            // release it and press 8 or 10, which empty a slot.
            MachineConfig[11] = i % 2;
            (void)PanelPageFunction(810, 0);
            (void)PanelPageFunction(500, 8 + i % 4);
        }
    });
    for (int i = 0; i < 6; ++i) {
        const int r = Enter(kDefaults[1]);
        // Slot 1 holds either its default or nothing, so both results are right depending on
        // timing. Any other code would mean that the login saw a half-written state.
        EXPECT_TRUE(r == kLoginAccepted || r == kNoUsableSlot) << r;
    }
    // The thread must end before TearDown resets the panel it works on.
    lock.join();
}

}  // namespace
}  // namespace orx
