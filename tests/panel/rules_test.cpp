// Read, store, field, page and key rules of the panel model.
#include "panel/members.h"
#include "panel/panel.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace orx {
namespace {

class PanelRules : public ::testing::Test {
  protected:
    void SetUp() override { PanelReset(); }
    void TearDown() override {
        for (auto [page, kind, key] : plugged_) PanelPlugRoutine(page, kind, key, nullptr);
        PanelReset();
    }
    void Plug(std::int16_t page, RoutineKind kind, int key, Routine fn) {
        ASSERT_EQ(PanelPlugRoutine(page, kind, key, fn), 0);
        plugged_.push_back({page, kind, key});
    }
    static std::int16_t Store(std::int16_t page, int index, const char* text,
                              bool testLevel = false) {
        return PanelStorePrmt(page, index, PanelReadPrmt(page, index, {}, 0), text, testLevel);
    }

  private:
    struct Plugged {
        std::int16_t page;
        RoutineKind kind;
        int key;
    };
    std::vector<Plugged> plugged_;
};

TEST_F(PanelRules, ReadsFixedPointWithItsTypeAndText) {
    MachineConfig[3] = -305;
    std::array<char, 16> text{};
    EXPECT_EQ(PrmtGetCall(810, 3, text.data(), text.size(), 1), -305);
    EXPECT_STREQ(text.data(), "-30.5");
    text.fill('#');
    EXPECT_EQ(PrmtGetCall(810, 3, text.data(), text.size(), 0), 9);
    EXPECT_EQ(text[0], '#');  // mode 0 leaves the buffer alone
}

TEST_F(PanelRules, ReadOnPageWithoutTableLeavesBufferAlone) {
    std::array<char, 8> text;
    text.fill('#');
    EXPECT_EQ(PrmtGetCall(0, 0, text.data(), text.size(), 1), 0);    // page 0: fields only
    EXPECT_EQ(PfldGetCall(11, 0, text.data(), text.size(), 1), 0);   // page 11: parameters only
    EXPECT_EQ(PrmtGetCall(999, 0, text.data(), text.size(), 1), 0);  // unknown: page 1's (none)
    EXPECT_EQ(text[0], '#');
}

// A text read is cut to the caller's storage and NUL-terminated there; its
// result is the text's full length however much was copied.
TEST_F(PanelRules, TextReadsAreCutToTheCallersStorage) {
    ASSERT_EQ(PanelSetFieldText(601, 0, ""), 0);
    struct Case {
        const char* name;
        bool field;
        std::int16_t page, index;
        std::size_t room;  // bytes the caller gives (0: no buffer)
        std::int32_t result;
        const char* text;
    };
    const Case kCases[] = {
        {"field whole", true, 1, 90, 40, 29, "1   2   3   4   5   6   7   8"},
        {"field cut", true, 1, 90, 8, 29, "1   2  "},
        {"field, no buffer", true, 1, 90, 0, 29, nullptr},
        {"slot text cut", false, 116, 1, 3, 7, "LO"},
        {"slot text into one byte", false, 116, 1, 1, 7, ""},
        {"slot text, no buffer", false, 116, 1, 0, 7, nullptr},
        {"own buffer cut", false, 116, 3, 4, 8, "   "},
        {"empty text", true, 601, 0, 4, 0, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::array<char, 48> text;
        text.fill('#');
        char* out = c.room > 0 ? text.data() : nullptr;
        const std::int32_t result = c.field ? PfldGetCall(c.page, c.index, out, c.room, 1)
                                            : PrmtGetCall(c.page, c.index, out, c.room, 1);
        EXPECT_EQ(result, c.result);
        if (c.text == nullptr) {
            EXPECT_EQ(text[0], '#');
            continue;
        }
        EXPECT_STREQ(text.data(), c.text);
        EXPECT_EQ(text[c.room], '#') << "written past the caller's storage";
    }
    std::array<char, 4> num{};
    EXPECT_EQ(PrmtGetCall(810, 4, num.data(), num.size(), 1), 1250);  // "125.0" cut to "125"
    EXPECT_STREQ(num.data(), "125");
}

TEST_F(PanelRules, ByteTypeReadsTheSignedLowByte) {
    // 170.1 is type 3 with limits -M..M: the whole word is stored.
    EXPECT_EQ(Store(170, 1, "200"), 0);
    EXPECT_EQ(PanelReadPrmt(170, 1, {}, 1), -56);
    EXPECT_EQ(PanelPrmtWordValue(170, 1), 200);
    EXPECT_EQ(PanelPrmtText(170, 1), "-56");
    EXPECT_EQ(Store(170, 1, "-5"), 0);
    EXPECT_EQ(PanelReadPrmt(170, 1, {}, 1), -5);
}

struct StoreCase {
    const char* name;
    std::int16_t page;
    int index;
    const char* text;
    std::int16_t result;
    std::int32_t after;  // stored word afterwards
};

const StoreCase kStoreCases[] = {
    {"AboveMaximumKeepsOld", 122, 0, "12", 4, 0},
    {"AtMaximum", 122, 0, "9", 0, 9},
    {"BelowMinimum", 122, 0, "-1", 3, 0},
    {"EmptyText", 122, 0, "", 13, 0},
    {"NoDigitsReadAsZero", 122, 0, "x", 0, 0},
    {"ScaledLimitAccepted", 112, 1, "125.0", 0, 1250},
    {"ScaledLimitAbove", 112, 1, "125.1", 4, 800},
    {"ScaledLimitBelow", 112, 1, "-30.1", 3, 800},
    {"FixedCutNotRounded", 112, 1, "45.59", 0, 455},
    {"LocalIntegerSendsNothing", 771, 5, "65535", -1, 65535},
    {"LocalAboveMaximum", 771, 5, "65536", 4, 0},
    {"PastTheEndAcceptsZero", 810, 40, "0", 0, 0},
    {"PastTheEndRefusesOther", 810, 40, "1", 4, 0},
    {"NegativeIndexIsEntryZero", 122, -3, "7", 0, 7},
};

class StoreCases : public PanelRules, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(StoreCases, ResultAndStoredWord) {
    const StoreCase& c = GetParam();
    EXPECT_EQ(Store(c.page, c.index, c.text), c.result);
    EXPECT_EQ(PanelPrmtWordValue(c.page, c.index), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreCases, ::testing::ValuesIn(kStoreCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(PanelRules, TextParametersCheckLengthsAndBuffer) {
    EXPECT_EQ(Store(116, 3, "ab"), 3);
    EXPECT_EQ(Store(116, 3, "abcdefghi"), 4);
    EXPECT_EQ(PanelPrmtText(116, 3), "        ");
    EXPECT_EQ(Store(116, 3, "abc"), 0);
    EXPECT_EQ(PanelPrmtText(116, 3), "abc");
    // A text parameter backed by a text slot (the lot name).
    EXPECT_EQ(Store(116, 1, "LOT42"), 0);
    EXPECT_EQ(TextSlotText(5), "LOT42");
    // Even a routine that widens the maximum cannot make a store pass the buffer.
    Word* max = PanelPrmtMaximum(116, 3);
    *max = 40;
    EXPECT_EQ(Store(116, 3, "0123456789"), 4);
    EXPECT_EQ(PanelPrmtText(116, 3), "abc");
}

TEST_F(PanelRules, TypeAndLevelAreTestedBeforeTheValue) {
    EXPECT_EQ(PanelStorePrmt(104, 0, 4, "1", false), 1);  // 104.0 is type 3
    EXPECT_EQ(PanelStorePrmt(104, 0, 3, "1", true), 2);   // level word 2, AccessLevel 0
    EXPECT_EQ(PanelStorePrmt(104, 0, 3, "1", false), 0);  // no level test
    PanelAccessLevel(2, true);
    EXPECT_EQ(PanelStorePrmt(104, 0, 3, "0", true), 0);
    // A page without a parameter table refuses every store with 1.
    EXPECT_EQ(PanelStorePrmt(0, 0, 0, "1", false), 1);
    EXPECT_EQ(PanelStorePrmt(999, 3, 4, "1", false), 1);
}

TEST_F(PanelRules, CommandsRunTheCheckOnlyAndSendNothing) {
    EXPECT_EQ(PanelStorePrmt(490, 2, 1, "x", false), -1);
    EXPECT_EQ(PanelStorePrmt(490, 2, 1, "", false), 13);
}

int refusals = 0;
StoreContext seen{};
std::int32_t seenValue = 0;
int Refuse17() {
    ++refusals;
    seen = PanelStoreContext();
    seenValue = PanelPrmtWordValue(seen.page, seen.index);
    return 17;
}

TEST_F(PanelRules, RefusingCheckPutsTheOldValueBack) {
    Plug(467, RoutineKind::Check, 0, Refuse17);
    refusals = 0;
    EXPECT_EQ(Store(467, 1, "250", true), 2);  // level test first: no check
    EXPECT_EQ(refusals, 0);
    PanelAccessLevel(2, true);
    EXPECT_EQ(Store(467, 1, "250", true), 17);
    EXPECT_EQ(seenValue, 250);  // the check saw the new value stored
    EXPECT_TRUE(seen.active && seen.testLevel && seen.page == 467 && seen.index == 1);
    EXPECT_EQ(PanelPrmtWordValue(467, 1), 1);  // old value back
    EXPECT_FALSE(PanelStoreContext().active);
    EXPECT_EQ(Store(467, 2, "3"), 0);  // 467.2 has no check routine
    // Text parameters get their old text back too.
    Plug(500, RoutineKind::Check, 0, Refuse17);
    EXPECT_EQ(Store(500, 1, "SECRET"), 17);
    EXPECT_EQ(PanelPrmtText(500, 1), "");
}

TEST_F(PanelRules, AfterChangeRoutines) {
    EXPECT_EQ(PanelRunAfterChange(103, 1), 0);  // change marker not plugged yet
    PanelPlugChangeMarker([] { return 5; });
    EXPECT_EQ(PanelRunAfterChange(103, 1), 5);
    EXPECT_EQ(PanelRunAfterChange(103, 10), 0);  // no after-change routine
    PanelPlugChangeMarker(nullptr);
    Plug(107, RoutineKind::AfterChange, 0, [] { return 7; });
    EXPECT_EQ(PanelRunAfterChange(107, 3), 7);
    EXPECT_EQ(PanelRunAfterChange(107, 4), 0);
}

TEST_F(PanelRules, SetFieldWritesWholeWordsAndCutsTexts) {
    EXPECT_EQ(PanelSetField(0, 0, 300), 0);
    EXPECT_EQ(PanelReadField(0, 0, {}, 1), 44);  // type 3: low byte of 300
    EXPECT_EQ(PanelSetFieldText(1, 0, std::string(30, 'x')), 0);
    EXPECT_EQ(PanelFieldText(1, 0), std::string(20, 'x'));
    EXPECT_EQ(PanelSetFieldText(500, 3, "secret"), 0);
    EXPECT_EQ(PanelFieldText(500, 3), "");       // password fields stay empty
    EXPECT_EQ(PanelSetField(1, 0, 5), 1);        // text field takes no number
    EXPECT_EQ(PanelSetFieldText(1, 4, "5"), 1);  // numeric field takes no text
    EXPECT_EQ(PanelSetField(1, 23, 5), 1);       // empty slot
    EXPECT_EQ(PanelSetField(11, 0, 5), 1);       // page without fields
    // Past the end nothing is written: the stand-by record stays 0..0.
    EXPECT_EQ(PanelSetField(0, 6, 77), 1);
    EXPECT_EQ(PanelReadField(0, 6, {}, 1), 0);
    EXPECT_EQ(Store(810, 40, "0"), 0);
}

TEST_F(PanelRules, SharedWordsAreOneWord) {
    // Page 0's fields 3 and 5 are page 610's parameters 0 and 4.
    EXPECT_EQ(PanelReadField(0, 3, {}, 1), 1);
    EXPECT_EQ(Store(610, 0, "25"), 0);
    EXPECT_EQ(Store(610, 4, "1"), 0);
    EXPECT_EQ(PanelReadField(0, 3, {}, 1), 25);
    EXPECT_EQ(PanelReadField(0, 5, {}, 1), 1);
    // Page 601's field 3 is page 0's field 1; page 1's fields 18 and 189.
    PanelSetField(0, 1, 9);
    EXPECT_EQ(PanelReadField(601, 3, {}, 1), 9);
    PanelSetField(1, 189, 4);
    EXPECT_EQ(PanelReadField(1, 18, {}, 1), 4);
    // Page 140's fields 0..11 show parameters 3..14.
    *PanelPrmtWord(140, 14) = -1;
    EXPECT_EQ(PanelReadField(140, 11, {}, 1), -1);
    // Page 500's field 1 is the selected level.
    EXPECT_EQ(Store(500, 0, "3"), 0);
    EXPECT_EQ(PanelReadField(500, 1, {}, 1), 3);
    // Page 102's rows (6, 8, 11) and columns (7, 9, 10).
    EXPECT_EQ(Store(102, 8, "2"), 0);
    EXPECT_EQ(PanelReadPrmt(102, 6, {}, 1), 2);
    EXPECT_EQ(PanelReadPrmt(102, 11, {}, 1), 2);
    EXPECT_EQ(PanelReadPrmt(102, 10, {}, 1), 16);
    // Page 106's field 0 is the maximum of 106.2 and 106.41.
    *PanelFieldWord(106, 0) = 11;
    EXPECT_EQ(Store(106, 2, "12"), 4);
    EXPECT_EQ(Store(106, 41, "11"), 0);
    // Page 123: two views of the active list and of list select.
    EXPECT_EQ(PanelPrmtWord(123, 3), PanelPrmtWord(123, 11));
    EXPECT_EQ(PanelPrmtWord(123, 16), PanelPrmtWord(123, 18));
    EXPECT_EQ(PanelPrmtWord(123, 35), PanelPrmtWord(123, 36));
    EXPECT_EQ(PanelPrmtWord(123, 85), &SlotSecond[9]);
    // Page 107's parameter 4 is bounded by parameter 3's value.
    EXPECT_EQ(Store(107, 3, "50.00"), 0);
    EXPECT_EQ(Store(107, 4, "50.01"), 4);
    // Pages 131 and 132 share the kind words.
    EXPECT_EQ(PanelPrmtWord(131, 0), PanelPrmtWord(132, 0));
    EXPECT_EQ(PanelPrmtWord(132, 2), &BaseWork[40]);
    EXPECT_EQ(PanelPrmtWord(131, 103 + 80 * 3 + 7), &KindValues[3][7]);
}

TEST_F(PanelRules, KindNamesAreOneTextOnTwoPages) {
    EXPECT_EQ(PanelPrmtText(131, 84), "TSOP1");
    EXPECT_EQ(PanelFieldText(130, 1), "TSOP1");
    EXPECT_EQ(Store(131, 84, "QFP64"), 0);
    EXPECT_EQ(PanelFieldText(130, 1), "QFP64");
    EXPECT_EQ(PanelSetFieldText(130, 1, "BGA256XXYY"), 0);  // cut to the 9-character slot
    EXPECT_EQ(PanelPrmtText(131, 84), "BGA256XXY");
    EXPECT_EQ(KindNameText(1), "BGA256XXY");
    EXPECT_EQ(PanelPrmtText(131, 1), "TMPCOMP");  // the kind-name field is text slot 8
    EXPECT_EQ(Store(132, 1, "NEWNAME"), 0);
    EXPECT_EQ(TextSlotText(8), "NEWNAME");
}

TEST_F(PanelRules, Page127IsOneRecordSharingPage110sLevels) {
    const PageEntry* dir = PanelDirectory();
    std::vector<const PageRec*> seen127;
    for (int i = 0; dir[i].record != nullptr; ++i) {
        if (dir[i].page == 127) seen127.push_back(dir[i].record);
    }
    ASSERT_EQ(seen127.size(), 2u);
    EXPECT_EQ(seen127[0], seen127[1]);
    EXPECT_EQ(PanelFindPage(127), seen127[0]);
    // Page 641's parameters 1 and 2 edit page 110's words 1 and 2, which are
    // page 127's entry level and parameter level.
    EXPECT_EQ(PanelLevelWord(127, 0), PanelLevelWord(110, 1));
    PanelAccessLevel(1, true);
    EXPECT_EQ(PanelEnterPage(127), 2);
    EXPECT_EQ(Store(641, 1, "1"), 0);
    EXPECT_EQ(PanelEnterPage(127), 0);
    EXPECT_EQ(Store(641, 2, "1"), 0);
    EXPECT_EQ(PanelStorePrmt(127, 50, 3, "2", true), 0);
}

TEST_F(PanelRules, EnterPageLevelsAndRoutines) {
    EXPECT_EQ(PageGetCall(0), 0);
    EXPECT_EQ(PageMemCall(2), 3);  // page 0's member 2
    EXPECT_EQ(PageGetCall(2), 0);
    EXPECT_EQ(PageMemCall(0), 0);
    PanelAccessLevel(1, true);
    EXPECT_EQ(PanelEnterPage(121), 2);
    EXPECT_EQ(PageGetCall(0), 0);
    EXPECT_EQ(PanelEnterPage(500), 0);
    EXPECT_EQ(PageGetCall(0), 500);
    EXPECT_EQ(PageGetCall(1), 0);
    EXPECT_EQ(PageMemCall(1), 0);
    EXPECT_EQ(PageMemCall(2), 3);
    EXPECT_EQ(PageMemCall(3), 2);
    // An enter routine that refuses keeps the current page.
    Plug(101, RoutineKind::Enter, 0, [] { return 16; });
    EXPECT_EQ(PanelEnterPage(101), 16);
    EXPECT_EQ(PageGetCall(0), 500);
    // Unknown pages are served by page 1: its enter routine shows the level.
    PanelAccessLevel(3, true);
    EXPECT_EQ(PanelEnterPage(999), 0);
    EXPECT_EQ(PageGetCall(0), 999);
    EXPECT_EQ(PageMemCall(1), 1);
    EXPECT_EQ(PanelReadField(1, 9, {}, 1), 3);
}

int refreshes = 0;
TEST_F(PanelRules, RefreshRunsOnlyForTheCurrentPage) {
    Plug(123, RoutineKind::Refresh, 0, [] { return ++refreshes, 9; });
    refreshes = 0;
    EXPECT_EQ(PanelRefreshPage(123), 0);
    PanelSetCurrentPage(123);
    EXPECT_EQ(PanelRefreshPage(123), 9);
    EXPECT_EQ(PanelRefreshPage(124), 0);
    EXPECT_EQ(refreshes, 1);
}

int lastKey = -1;
template <int K>
int KeyRoutine() {
    lastKey = K;
    return 100 + K;
}

TEST_F(PanelRules, FunctionKeysWalkFromEntryOne) {
    EXPECT_EQ(PageFncCall(810, 3), 0);                                        // three keys
    EXPECT_EQ(PageFncCall(11, 0), 0);                                         // no key list
    EXPECT_EQ(PanelPlugRoutine(131, RoutineKind::Key, 0, KeyRoutine<0>), 1);  // 131 has no key 0
    Plug(131, RoutineKind::Key, 1, KeyRoutine<1>);
    Plug(131, RoutineKind::Key, 2, KeyRoutine<2>);
    Plug(131, RoutineKind::Key, 4, KeyRoutine<4>);
    EXPECT_EQ(PageFncCall(131, 2), 102);  // entry 0 empty, keys 1..2 reached
    EXPECT_EQ(PageFncCall(131, 4), 104);  // entry 3, not plugged, does not stop the walk
    EXPECT_EQ(PageFncCall(131, -1), 0);   // negative: entry 0, empty
    EXPECT_EQ(PageFncCall(131, 13), 0);   // past the list
    Plug(660, RoutineKind::Key, 0, KeyRoutine<0>);
    lastKey = -1;
    EXPECT_EQ(PageFncCall(660, -5), 100);
    EXPECT_EQ(lastKey, 0);
    EXPECT_EQ(PanelPlugRoutine(660, RoutineKind::Key, 3, KeyRoutine<1>), 1);  // no such key
    EXPECT_EQ(PanelPlugRoutine(11, RoutineKind::Enter, 0, KeyRoutine<1>), 1);
}

// The walk passes keys that do nothing and keys whose routine is not built
// yet: with only keys 2 and 3 of page 141 plugged, key 2 runs.
TEST_F(PanelRules, UnpluggedKeysDoNotStopTheWalk) {
    // Keys 7 of 141 and 5 of 107 as at load (an earlier test of this program
    // may have plugged the families in).
    Plug(141, RoutineKind::Key, 7, nullptr);
    Plug(107, RoutineKind::Key, 5, nullptr);
    Plug(141, RoutineKind::Key, 2, KeyRoutine<2>);
    Plug(141, RoutineKind::Key, 3, KeyRoutine<3>);
    Plug(106, RoutineKind::Key, 2, KeyRoutine<2>);
    Plug(112, RoutineKind::Key, 19, KeyRoutine<19>);
    Plug(500, RoutineKind::Key, 11, KeyRoutine<11>);
    struct Case {
        const char* name;
        std::int16_t page, key;
        std::int16_t result;
    };
    const Case kCases[] = {
        {"141 key 2 behind keys 0 and 1, which do nothing", 141, 2, 102},
        {"141 key 3", 141, 3, 103},
        {"141 key 0 does nothing", 141, 0, 0},
        {"141 key 1 does nothing", 141, 1, 0},
        {"141 key 4 does nothing", 141, 4, 0},
        {"141 key 5 does nothing", 141, 5, 0},
        {"141 key 7 not built yet", 141, 7, kPanelNotBuilt},
        {"141 past its eight keys", 141, 8, 0},
        {"106 key 2 behind key 1, which does nothing", 106, 2, 102},
        {"106 key 1 does nothing", 106, 1, 0},
        {"107 key 2 does nothing", 107, 2, 0},
        {"107 key 5 behind it, not built yet", 107, 5, kPanelNotBuilt},
        {"112 last key behind 19 not built", 112, 19, 119},
        {"500 last key", 500, 11, 111},
        {"131 entry 0 stays empty", 131, 0, 0},
        {"131 negative key: entry 0", 131, -1, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PageFncCall(c.page, c.key), c.result);
    }
}

// Every catalogued key can be plugged, and then runs when its key is pressed,
// whatever the entries before it hold. The page's own routine goes back after.
int pressed = 0;
int PressedKey() {
    return ++pressed, 4321;
}
TEST_F(PanelRules, EveryCataloguedKeyRunsOncePlugged) {
    int keys = 0;
    for (const PageEntry* e = PanelDirectory(); e->record != nullptr; ++e) {
        const PageRec& rec = *e->record;
        for (int k = 0; rec.keys != nullptr && k < rec.keyCount; ++k) {
            SCOPED_TRACE(testing::Message() << "page " << e->page << " key " << k);
            const Routine own = rec.keys[k].fn.load();
            if (e->page == 131 && k == 0) {
                EXPECT_EQ(own, nullptr);
                EXPECT_EQ(PanelPlugRoutine(e->page, RoutineKind::Key, k, PressedKey), 1);
                continue;
            }
            ASSERT_NE(own, nullptr);
            ASSERT_EQ(PanelPlugRoutine(e->page, RoutineKind::Key, k, PressedKey), 0);
            pressed = 0;
            EXPECT_EQ(PageFncCall(e->page, static_cast<std::int16_t>(k)), 4321);
            EXPECT_EQ(pressed, 1);
            ASSERT_EQ(PanelPlugRoutine(e->page, RoutineKind::Key, k, own), 0);
            ++keys;
        }
    }
    EXPECT_EQ(keys, 113);  // the catalogue's key entries, without page 131's entry 0
}

TEST_F(PanelRules, AccessLevelOperation) {
    EXPECT_EQ(PanelAccessLevel(5, true), 5);
    EXPECT_EQ(PanelAccessLevel(8, true), 5);
    EXPECT_EQ(PanelAccessLevel(-1, true), 5);
    EXPECT_EQ(PanelAccessLevel(0, false), 5);
    EXPECT_EQ(PanelAccessLevel(0, true), 0);
}

TEST_F(PanelRules, ResetRestoresLoadState) {
    EXPECT_EQ(Store(122, 0, "5"), 0);
    PanelSetFieldText(601, 0, "X");
    TextSlotSet(5, "SOMELOT");
    EXPECT_EQ(PanelEnterPage(4), 0);
    PanelReset();
    EXPECT_EQ(PanelPrmtWordValue(122, 0), 0);
    EXPECT_EQ(PanelFieldText(601, 0), "0000");
    EXPECT_EQ(TextSlotText(5), "LOTNAME");
    EXPECT_EQ(PageGetCall(0), 0);
    EXPECT_EQ(PanelPrmtText(116, 4), "3");
}

}  // namespace
}  // namespace orx
