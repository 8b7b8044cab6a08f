// The device-kind table: selecting, loading, editing, registering, the name
// and unsaved-edits checks, reloading, deleting and clearing kinds, through
// the stores and keys of pages 112, 130, 131 and 132.
#include "datamgr/datamgr.h"
#include "datamgr/kinds.h"
#include "panel/panel.h"
#include "panel/text_slots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orx {
namespace {

constexpr int kField = static_cast<int>(TextSlot::KindName);

// The routines under test work on shared words: the stored table KindValues, the working copies
// BaseWork and KindWork, and SelectedKind, RegisteredKind and KindSaved. The tests set these words
// directly, press page keys or store parameters, and read the words back. SetUp's reset matters
// because several tests count on the load state, for example kind 3 being named SOP.
class Kinds : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(DatamgrInstall(), 0);
        PanelReset();
        PanelAccessLevel(2, true);
    }
    void TearDown() override { PanelReset(); }

    // What PanelReadPrmt returns for the parameter is handed on as the store's third argument, so
    // callers need not know it. The final true keeps the access level test on; SelectingAKind
    // relies on that when level 1 gets answer 2.
    static std::int16_t Store(std::int16_t page, int index, const std::string& text) {
        return PanelStorePrmt(page, index, PanelReadPrmt(page, index, {}, 0), text, true);
    }
    static std::int16_t Key(std::int16_t page, int key) { return PanelPageFunction(page, key); }
    static std::string Field() { return TextSlotText(kField); }
    static std::int32_t Saved() { return KindSaved.load(); }

    // Kind k's stored values: value v = base + v.
    static void Fill(int kind, std::int32_t base) {
        // Different bases show which kind a copy came from: with base 300, value 5 must read 305.
        for (int v = 0; v < kKindValues; ++v) KindValues[kind][v] = base + v;
    }
    static bool Holds(const Word (&values)[kKindValues], std::int32_t base) {
        for (int v = 0; v < kKindValues; ++v)
            if (values[v].load() != base + v) return false;
        return true;
    }
    static bool AllZero(const Word (&values)[kKindValues]) {
        for (const Word& w : values)
            if (w.load() != 0) return false;
        return true;
    }
};

TEST_F(Kinds, LoadTheSelectedKind) {
    Fill(0, 100);
    Fill(3, 300);
    struct Case {
        const char* name;
        std::int16_t page;
        int index;
        const char* kind;
        std::int32_t workBase;  // -1: KindWork all 0
        const char* field;
    };
    const Case cases[] = {
        {"kind 3 by 131.0", 131, 0, "3", 300, "SOP"},
        {"kind 3 by 132.0", 132, 0, "3", 300, "SOP"},
        {"kind 0 by 131.0: no kind values", 131, 0, "0", -1, "88000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 9 occurs in none of the expected results, and KindSaved starts at 1, so the load itself
        // has to change both.
        for (Word& w : KindWork) w = 9;
        KindSaved = 1;
        EXPECT_EQ(Store(c.page, c.index, c.kind), 0);
        // Kind 0's row holds the base values, which are loaded whichever kind is chosen. Choosing
        // kind 0 does not copy that row into KindWork as well; KindWork becomes all zero.
        EXPECT_TRUE(Holds(BaseWork, 100));
        EXPECT_TRUE(c.workBase < 0 ? AllZero(KindWork) : Holds(KindWork, c.workBase));
        EXPECT_EQ(Field(), c.field);
        EXPECT_EQ(Saved(), 0);
    }
    // 132.82 (the spare word as a kind number) loads the selected kind too.
    SelectedKind = 3;
    // The stored 7 only lands in KindSpare. The values come from SelectedKind, so base 300 of kind
    // 3 is expected.
    for (Word& w : KindWork) w = 9;
    EXPECT_EQ(Store(132, 82, "7"), 0);
    EXPECT_TRUE(Holds(KindWork, 300));
    EXPECT_EQ(KindSpare.load(), 7);
}

TEST_F(Kinds, RegisterStoresTheWorkingCopy) {
    Fill(4, 400);
    Fill(5, 500);
    // The order matters: selecting a kind does not fill the working copy, and loading overwrites
    // it, so the edits below must come after the load.
    ASSERT_EQ(Key(130, 4), 0);         // select kind 4
    ASSERT_EQ(Store(131, 0, "4"), 0);  // load it
    // Texts have one decimal and the words hold tenths, so 1.5 becomes 15 and -19.9 becomes -199.
    // The value number is the parameter index minus 2 on both pages: 131.2 is base value 0 and
    // 132.81 is kind value 79.
    ASSERT_EQ(Store(131, 2, "1.5"), 0);
    ASSERT_EQ(Store(132, 81, "-19.9"), 0);
    ASSERT_EQ(Store(131, 1, "NEWKIND"), 0);
    EXPECT_EQ(Saved(), 0);
    EXPECT_EQ(Key(131, 1), 0);  // register
    EXPECT_EQ(Saved(), 1);
    EXPECT_EQ(RegisteredKind.load(), 4);
    // One register writes to two rows: page 131's edits go to row 0, page 132's to the selected
    // kind's row.
    EXPECT_EQ(KindValues[0][0].load(), 15);
    EXPECT_EQ(KindValues[4][79].load(), -199);
    // An unedited value comes back as loaded, 400 + 1.
    EXPECT_EQ(KindValues[4][1].load(), 401);
    EXPECT_EQ(KindNameText(4), "NEWKIND");
    EXPECT_EQ(PanelFieldText(130, 4), "NEWKIND");
    EXPECT_EQ(PanelReadField(131, 0, {}, 1), 4);
    EXPECT_TRUE(Holds(KindValues[5], 500));

    // With kind 0 selected only the base values are stored.
    PanelReset();
    PanelAccessLevel(2, true);
    // Loading kind 0 zeroes KindWork, so a register that also wrote kind 4's row would destroy
    // these values.
    Fill(4, 400);
    ASSERT_EQ(Store(131, 0, "0"), 0);
    ASSERT_EQ(Store(131, 3, "2.0"), 0);
    EXPECT_EQ(Key(131, 1), 0);
    EXPECT_EQ(KindValues[0][1].load(), 20);
    EXPECT_TRUE(Holds(KindValues[4], 400));
    EXPECT_EQ(KindNameText(0), "88000");
}

TEST_F(Kinds, NameEdits) {
    // Kind 0 selected: the field goes back to kind 0's name.
    EXPECT_EQ(Store(131, 1, "OTHER"), 0);
    EXPECT_EQ(Field(), "88000");
    EXPECT_EQ(PanelPrmtText(131, 1), "88000");
    // The refused edit does not count as a pending change.
    EXPECT_EQ(Saved(), 1);
    // Another kind selected: the edit stays and is unsaved.
    SelectedKind = 2;
    EXPECT_EQ(Store(131, 1, "OTHER"), 0);
    EXPECT_EQ(Field(), "OTHER");
    EXPECT_EQ(Saved(), 0);
    // Set back to 1 so that the drop to 0 can only come from the next store. That store changes
    // the name table at once, without a register, and still counts as unsaved.
    KindSaved = 1;
    EXPECT_EQ(Store(131, 88, "KIND5"), 0);  // kind 5's name
    EXPECT_EQ(KindNameText(5), "KIND5");
    EXPECT_EQ(Saved(), 0);
    // Two characters fall below the minimum length (answer 3) and nine exceed the maximum (answer
    // 4).
    EXPECT_EQ(Store(131, 1, "AB"), 3);  // the store's own length check
    EXPECT_EQ(Store(131, 1, "ABCDEFGHI"), 4);
}

TEST_F(Kinds, NameCheck) {
    struct Case {
        const char* name;
        int selected;
        const char* field;
        int result;
    };
    // The check compares the field with the names of the other kinds, so kind 3 may keep SOP but
    // not take SOJ. An empty field is reported as empty, not as taken, even where other kinds have
    // no name either.
    const Case cases[] = {
        {"its own name", 3, "SOP", 0},
        {"another kind's name", 3, "SOJ", kKindNameTaken},
        {"kind 0's name", 3, "88000", kKindNameTaken},
        {"a new name", 3, "NEWONE", 0},
        {"case matters", 3, "soj", 0},
        {"empty", 3, "", kKindNameEmpty},
        {"empty while names are empty", 7, "", kKindNameEmpty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectedKind = c.selected;
        TextSlotSet(kField, c.field);
        EXPECT_EQ(Key(131, 4), c.result);
    }
}

TEST_F(Kinds, UnsavedEditsCheck) {
    EXPECT_EQ(Key(131, 2), 0);
    ASSERT_EQ(Store(132, 2, "1.0"), 0);  // a value edit
    // Reporting the unsaved edit also acknowledges it, so the second press answers 0. Key 9
    // acknowledges without reporting.
    EXPECT_EQ(Key(131, 2), kKindUnsaved);
    EXPECT_EQ(Key(131, 2), 0);
    ASSERT_EQ(Store(131, 45, "1.0"), 0);
    EXPECT_EQ(Key(131, 9), 0);  // acknowledged
    EXPECT_EQ(Key(131, 2), 0);
}

TEST_F(Kinds, SelectingAKind) {
    struct Case {
        const char* name;
        int registered;
        int key;  // page 130's key; -1: store 130's command `command`
        int command;
        std::int32_t saved;
    };
    // Key k selects kind k, but command c selects kind c - 1, because 130.0 is the registered kind
    // number: command 20 selects kind 19. KindSaved ends at 1 only when the selected kind is the
    // registered one.
    const Case cases[] = {
        {"the registered kind", 5, 5, 0, 1},
        {"another kind", 5, 6, 0, 0},
        {"by command", 5, -1, 6, 1},  // command 6 selects kind 5
        {"another by command", 5, -1, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegisteredKind = c.registered;
        KindSaved = 1;
        for (Word& w : KindWork) w = 0;
        if (c.key >= 0) {
            EXPECT_EQ(Key(130, c.key), 0);
            EXPECT_EQ(SelectedKind.load(), c.key);
        } else {
            EXPECT_EQ(Store(130, c.command, "1"), -1);  // a command: nothing is sent
            EXPECT_EQ(SelectedKind.load(), c.command - 1);
        }
        EXPECT_EQ(Saved(), c.saved);
        EXPECT_TRUE(AllZero(KindWork));  // the working copy is not reloaded
    }
    // 130.0 registers a kind number and selects it.
    EXPECT_EQ(Store(130, 0, "9"), 0);
    EXPECT_EQ(RegisteredKind.load(), 9);
    EXPECT_EQ(SelectedKind.load(), 9);
    // Commands need level 2.
    PanelAccessLevel(1, true);
    EXPECT_EQ(Store(130, 3, "1"), 2);
}

TEST_F(Kinds, ReloadAndTheRegisteredKind) {
    Fill(0, 10);
    Fill(2, 200);
    Fill(6, 600);
    KindNameSet(6, "SIX");
    // Registered and selected kind differ, and the field holds a text that neither owns, so each
    // key below shows which kind it reads and whether it touches the field.
    RegisteredKind = 6;
    SelectedKind = 2;
    TextSlotSet(kField, "EDITED");

    EXPECT_EQ(Key(131, 6), 0);  // the registered kind's values only
    EXPECT_TRUE(Holds(BaseWork, 10));
    EXPECT_TRUE(Holds(KindWork, 600));
    EXPECT_EQ(Field(), "EDITED");
    EXPECT_EQ(SelectedKind.load(), 2);
    EXPECT_EQ(Saved(), 1);

    EXPECT_EQ(Key(131, 8), 0);  // the selected kind's name, the registered kind's values
    EXPECT_EQ(Field(), "TSOP2");
    EXPECT_TRUE(Holds(KindWork, 600));

    EXPECT_EQ(Key(131, 11), 0);  // the registered kind completely
    EXPECT_EQ(Field(), "SIX");
    EXPECT_EQ(SelectedKind.load(), 2);

    EXPECT_EQ(Key(131, 3), 0);  // reload kind 2: not the registered one
    EXPECT_TRUE(Holds(KindWork, 200));
    EXPECT_EQ(Field(), "TSOP2");
    EXPECT_EQ(Saved(), 0);

    // Both keys move the selection back to the registered kind, so key 3 afterwards reloads kind 6
    // and reports it as saved, unlike the reload of kind 2 above.
    for (int key : {5, 7}) {
        SelectedKind = 2;
        EXPECT_EQ(Key(131, key), 0);
        EXPECT_EQ(SelectedKind.load(), 6);
    }
    EXPECT_EQ(Key(131, 3), 0);  // reload the registered kind
    EXPECT_EQ(Saved(), 1);
    EXPECT_EQ(Field(), "SIX");

    // With kind 0 registered there are no kind values to load, so KindWork is zeroed, not filled
    // from row 0.
    RegisteredKind = 0;
    EXPECT_EQ(Key(131, 6), 0);
    EXPECT_TRUE(AllZero(KindWork));
}

TEST_F(Kinds, DeleteAndClear) {
    Fill(3, 300);
    Fill(4, 400);
    SelectedKind = 3;
    RegisteredKind = 3;
    // The 5s show that deleting a kind changes only its stored row and name, not the working copy
    // or the selection.
    for (Word& w : KindWork) w = 5;
    EXPECT_EQ(Key(112, 3), 0);  // delete kind 3
    EXPECT_TRUE(AllZero(KindValues[3]));
    EXPECT_EQ(KindNameText(3), "");
    EXPECT_TRUE(Holds(KindValues[4], 400));
    EXPECT_EQ(KindNameText(4), "SOJ");
    EXPECT_EQ(SelectedKind.load(), 3);
    EXPECT_EQ(KindWork[0].load(), 5);
    TextSlotSet(kField, "");
    EXPECT_EQ(Key(131, 4), kKindNameEmpty);

    // Only the names go; kind 4's stored values must survive.
    EXPECT_EQ(Key(131, 12), 0);  // clear all names
    for (int k = 0; k < kKinds; ++k) EXPECT_EQ(KindNameText(k), "") << k;
    EXPECT_TRUE(Holds(KindValues[4], 400));
    EXPECT_EQ(Key(112, 19), 0);
    EXPECT_EQ(Key(112, 20), 0);  // past the list
}

TEST_F(Kinds, LimitKeysAndQuietRoutines) {
    // Zeroed limits make each key's write visible: key 10 of page 131 restores only pair 0, key 0
    // of page 132 restores pair 1. In a pair, element 0 is the minimum and element 1 the maximum.
    for (auto& pair : KindLimits) {
        pair[0] = 0;
        pair[1] = 0;
    }
    EXPECT_EQ(Key(131, 10), 0);
    EXPECT_EQ(KindLimits[0][0].load(), kKindValueMin);
    EXPECT_EQ(KindLimits[0][1].load(), kKindValueMax);
    EXPECT_EQ(KindLimits[1][1].load(), 0);
    EXPECT_EQ(Key(132, 0), 0);
    EXPECT_EQ(KindLimits[1][0].load(), kKindValueMin);
    EXPECT_EQ(KindLimits[1][1].load(), kKindValueMax);
    EXPECT_EQ(Key(131, 0), 0);  // page 131 has no key 0
    EXPECT_EQ(Key(132, 1), 0);  // page 132 no key above 0
    for (std::int16_t page : {131, 132}) {
        EXPECT_EQ(PanelEnterPage(page), 0);
        EXPECT_EQ(PanelRefreshPage(page), 0);
    }
}

}  // namespace
}  // namespace orx
