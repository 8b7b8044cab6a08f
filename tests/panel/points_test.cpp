// points_test.cpp: the point name tables against the catalogue's own rules.
#include "panel/points.h"

#include <gtest/gtest.h>

namespace {

// Checks the point name tables twice: their own validator must report no faults, and chosen
// entries must match names written out here. The samples include gaps, both sides of some range
// ends and families that have no table.
TEST(PointTables, EveryTableIsSound) {
    for (const std::string& fault : orx::PointTablesValidate()) ADD_FAILURE() << fault;
}

TEST(PointTables, EntriesAsTheCatalogueNamesThem) {
    struct Case {
        char family;
        int number;
        bool exists;
        const char* name;
    };
    // Lookups that find nothing still return an entry, with exists false and an empty name.
    // Families are case-sensitive, so 'a' 7 fails where 'A' 7 is found.
    const Case kCases[] = {
        {'A', 0, false, ""},
        {'A', 7, true, "PUSHER 1"},
        {'A', 399, false, ""},
        {'A', 910, true, "LD ALL V HEAD"},
        {'A', 931, true, "ALL PUSHER"},
        {'A', 940, false, ""},
        {'A', 500, false, ""},
        {'B', 0, false, ""},
        {'B', 350, true, "SP LD-L   C-TRAY"},
        {'B', 469, true, "PRECISER CHECK 2"},
        {'B', 470, false, ""},
        {'C', 0, false, ""},
        {'C', 305, true, "ETX-UL2 EXC_CTRL"},
        {'C', 306, false, ""},
        {'D', 28, true, "SK DRY AIR 1"},
        {'D', 75, true, "LN2 MASTER"},
        {'D', 29, false, ""},
        {'E', 1, false, ""},
        {'a', 7, false, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(1, c.family) + std::to_string(c.number));
        const orx::PointEntry e = orx::PointTableEntry(c.family, c.number);
        EXPECT_EQ(e.exists, c.exists);
        EXPECT_EQ(e.name, c.name);
    }
    // Entries can resume after a gap: C 306 is absent, yet C 309 is present.
    EXPECT_TRUE(orx::PointHasEntry('A', 939));
    EXPECT_FALSE(orx::PointHasEntry('A', 400));
    EXPECT_TRUE(orx::PointHasEntry('C', 309));
    EXPECT_EQ(orx::PointTable('E'), nullptr);
}

}  // namespace
