// Without the data manager's site rules plugged in, the device pages that
// need them refuse with their own code instead of guessing.
#include "panel/device.h"
#include "panel/families.h"
#include "panel/page_words.h"
#include "panel/panel.h"

#include <gtest/gtest.h>

namespace orx {
namespace {

TEST(SiteRules, MissingRulesRefuseLoudly) {
    PanelReset();
    ASSERT_EQ(PanelPlugFamilies(), 0);
    PanelPlugSiteRules(SiteRules{});
    auto store = [](std::int16_t page, int index, const char* text) {
        return PanelStorePrmt(page, index, PanelReadPrmt(page, index, {}, 0), text, false);
    };
    EXPECT_EQ(store(102, 2, "3"), kDeviceNoSiteRules);
    EXPECT_EQ(PageWords{102}[2].load(), 0);
    EXPECT_EQ(PanelPageFunction(152, 0), kDeviceNoSiteRules);
    PageWords{152}[0] = 1;
    EXPECT_EQ(store(152, 1, "2"), kDeviceNoSiteRules);
    PageWords{102}[2] = 6;
    EXPECT_EQ(PanelEnterPage(102), kDeviceNoSiteRules);
    // What needs no site rule still works.
    PageWords{102}[2] = 0;
    EXPECT_EQ(PanelEnterPage(102), 0);
    EXPECT_EQ(store(102, 1, "2"), 0);
    PanelReset();
}

}  // namespace
}  // namespace orx
