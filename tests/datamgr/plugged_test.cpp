// Every routine slot of the password, level-setting, temperature and service
// pages, the device-kind pages and pages 109, 127, 140 and 601 is plugged.
#include "model_fixture.h"
#include "panel/validate.h"

#include <set>

namespace orx::test {
namespace {

using PluggedTest = ModelTest;

TEST_F(PluggedTest, AccessServiceKindAndPageRoutinePagesHaveEveryRoutine) {
    std::set<std::int16_t> pages = {10,  12,  50,  109, 111, 112, 127, 130, 131,
                                    132, 140, 467, 500, 601, 620, 660, 680, 717};
    for (std::int16_t p = 631; p <= 646; ++p) pages.insert(p);
    std::vector<std::string> empty;
    for (const EmptyRoutine& r : PanelEmptyRoutines()) {
        if (pages.count(r.page) != 0) empty.push_back(PanelRoutineName(r));
    }
    EXPECT_EQ(empty, std::vector<std::string>{});
}

}  // namespace
}  // namespace orx::test
