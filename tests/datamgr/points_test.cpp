// points_test.cpp: the point-present, point-valid and point-name lookups,
// with the configuration words they depend on.
#include "datamgr/points.h"

#include "panel/model.h"
#include "panel/panel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Keeps the trailing blanks of the fixed-size name, so the comparisons check the padding too.
std::string Name(std::string_view code) {
    const orx::PointNameText t = orx::PointName(code);
    return std::string(t.begin(), t.end());
}
// Gives the form in which PointName answers: the name filled with blanks to kPointNameSize. An
// empty name becomes all blanks, the answer expected for unknown codes.
std::string Padded(std::string_view name) {
    std::string s(name);
    s.resize(orx::kPointNameSize, ' ');
    return s;
}

// The lookups read the panel's configuration words, which outlive a test. The reset stops words
// set in one test from changing the points present in the next.
class PointLookups : public ::testing::Test {
  protected:
    void SetUp() override { orx::PanelReset(); }
    void TearDown() override { orx::PanelReset(); }
};

TEST_F(PointLookups, CodesWithoutConfiguration) {
    struct Case {
        const char* code;
        bool valid;
        const char* name;
    };
    // Validity and name are separate answers: H999 is valid but has a blank name. Letter case
    // counts, so a007 is unknown although A007 is listed.
    const Case kCases[] = {
        {"A007", true, "PUSHER 1"},
        {"A000", false, ""},
        {"A900", false, ""},  // entry 400: not listed
        {"A910", true, "LD ALL V HEAD"},
        {"A940", false, ""},
        {"A400", false, ""},
        {"B001", true, "ZDRV LIMIT UP"},
        {"B469", true, "PRECISER CHECK 2"},  // present only with word 15 at 1
        {"B470", false, ""},
        {"C011", true, "LP BLOCK"},
        {"C306", false, ""},
        {"D028", false, ""},  // word 0 is 0: not present
        {"H999", true, ""},
        {"I000", true, ""},
        {"Q500", true, ""},
        {"R910", true, ""},
        {"R911", false, ""},
        {"a007", false, ""},
        {"E001", false, ""},
        {"", false, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        // The table gives B469 as it is once configured; with word 15 at 0 it must be invalid and
        // nameless, so both expectations are overridden here.
        const bool presentOnlyWithConfig = std::string_view(c.code) == "B469";
        EXPECT_EQ(orx::PointValid(c.code), c.valid && !presentOnlyWithConfig);
        EXPECT_EQ(Name(c.code), Padded(presentOnlyWithConfig ? "" : c.name));
    }
}

TEST_F(PointLookups, ConfigurationDependentPoints) {
    struct Case {
        const char* name;
        std::function<void()> configure;
        const char* code;
        bool present;
    };
    // Returns a function instead of storing at once, because the loop resets the panel before each
    // case and would wipe an earlier store.
    auto word = [](int w, int v) { return [w, v] { orx::ActiveConfig[w].store(v); }; };
    // The conditions differ from point to point. A216 needs words 24 and 5 together, B292 wants
    // word 1 at 0, and B084 accepts 1 in word 22 but not 2. Stores to page 426 answer -1, yet they
    // still decide whether B133 and B137 are present.
    const Case kCases[] = {
        {"A289 without word 2", [] {}, "A289", false},
        {"A289 with word 2", word(2, 1), "A289", true},
        {"A216 with word 24 only", word(24, 1), "A216", false},
        {"A216 with words 24 and 5",
         [] {
             orx::ActiveConfig[24].store(1);
             orx::ActiveConfig[5].store(1);
         },
         "A216", true},
        {"B383 with word 2", word(2, 3), "B383", true},
        {"B384 needs nothing", [] {}, "B384", true},
        {"B292 with word 1 at 0", [] {}, "B292", true},
        {"B292 with word 1 at 2", word(1, 2), "B292", false},
        {"B293 with word 1 at 0", [] {}, "B293", false},
        {"B455 with word 1 at 2", word(1, 2), "B455", true},
        {"B084 with word 22", word(22, 1), "B084", true},
        {"B084 with word 22 at 2", word(22, 2), "B084", false},
        {"B469 with word 15", word(15, 1), "B469", true},
        {"B218 with word 5", word(5, 1), "B218", true},
        {"B133 with 426.1 at 1", [] { ASSERT_EQ(orx::PanelStorePrmt(426, 1, 12, "1", false), -1); },
         "B133", true},
        {"B133 with 426.0 at 1", [] { ASSERT_EQ(orx::PanelStorePrmt(426, 0, 12, "1", false), -1); },
         "B133", false},
        {"B137 with 426.0 at 1", [] { ASSERT_EQ(orx::PanelStorePrmt(426, 0, 12, "1", false), -1); },
         "B137", true},
        {"C275 with word 2", word(2, 1), "C275", true},
        {"C276 needs nothing", [] {}, "C276", true},
        {"D075 with word 0", word(0, 1), "D075", true},
        {"Z123 of no family", [] {}, "Z123", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        orx::PanelReset();
        c.configure();
        EXPECT_EQ(orx::PointPresent(c.code), c.present);
        // An absent point must also be invalid and nameless. The reverse is not tested, since
        // presence alone does not mean a listed point: Z123 belongs to no family and still counts
        // as present.
        if (!c.present) {
            EXPECT_FALSE(orx::PointValid(c.code));
            EXPECT_EQ(Name(c.code), Padded(""));
        }
    }
    orx::PanelReset();
    // Word 0 makes D028 valid, which it is not in the load state. D029 stays invalid even so,
    // because the word does not add codes to the list.
    orx::ActiveConfig[0].store(1);
    EXPECT_TRUE(orx::PointValid("D028"));
    EXPECT_EQ(Name("D056"), "DRY AIR HIFIX CV");
    EXPECT_FALSE(orx::PointValid("D029"));
}

}  // namespace
