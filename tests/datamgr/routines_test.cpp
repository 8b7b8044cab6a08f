// Routine hooks: the validator that lists catalogued routine slots still
// empty, and every hook of the sort, device, tray and test-site pages plugged.
#include "model_fixture.h"
#include "panel/validate.h"

#include <algorithm>
#include <set>

namespace orx::test {
namespace {

using RoutinesTest = ModelTest;

std::vector<std::string> Names(const std::vector<EmptyRoutine>& routines) {
    std::vector<std::string> out;
    for (const EmptyRoutine& r : routines) out.push_back(PanelRoutineName(r));
    return out;
}

bool Lists(const std::string& name) {
    const std::vector<std::string> names = Names(PanelEmptyRoutines());
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(RoutinesTest, SortDeviceAndSitePagesHaveEveryRoutine) {
    const std::set<std::int16_t> pages = {101, 102, 103, 105, 106, 107, 108,
                                          117, 121, 123, 124, 141, 151, 152};
    std::vector<EmptyRoutine> empty = PanelEmptyRoutines();
    std::erase_if(empty, [&](const EmptyRoutine& r) { return pages.count(r.page) == 0; });
    EXPECT_EQ(Names(empty), std::vector<std::string>{});
}

TEST_F(RoutinesTest, ValidatorNamesEachKindOfEmptySlot) {
    struct Case {
        std::int16_t page;
        RoutineKind kind;
        int key;
        const char* name;
    };
    for (const Case& c : {Case{123, RoutineKind::Enter, 0, "page 123 enter"},
                          Case{124, RoutineKind::Refresh, 0, "page 124 refresh"},
                          Case{106, RoutineKind::Check, 0, "page 106 check"},
                          Case{107, RoutineKind::AfterChange, 0, "page 107 after-change"},
                          Case{141, RoutineKind::Key, 7, "page 141 key 7"}}) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(Lists(c.name));
        ASSERT_EQ(PanelPlugRoutine(c.page, c.kind, c.key, nullptr), 0);
        EXPECT_TRUE(Lists(c.name));
        ASSERT_EQ(PanelPlugFamilies(), 0);
        EXPECT_FALSE(Lists(c.name));
    }
    // Page 131's key list has no key 0 to plug; it is never listed.
    EXPECT_FALSE(Lists("page 131 key 0"));
    // The change marker, once for all the parameters that name it.
    PanelPlugChangeMarker(nullptr);
    const std::vector<std::string> names = Names(PanelEmptyRoutines());
    EXPECT_EQ(std::count(names.begin(), names.end(), "change marker"), 1);
    PanelPlugChangeMarker([] { return 0; });
    EXPECT_FALSE(Lists("change marker"));
    PanelPlugChangeMarker(nullptr);
}

}  // namespace
}  // namespace orx::test
