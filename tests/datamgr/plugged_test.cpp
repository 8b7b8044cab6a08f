// Every routine slot of the pages whose routines the access, service-page,
// kind-table and page-routine areas own is plugged once both rooms have
// plugged theirs (page 131's key list has no key 0).
#include "datamgr/datamgr.h"
#include "panel/families.h"
#include "panel/panel.h"

#include <gtest/gtest.h>

#include <vector>

namespace orx {
namespace {

bool Plugged(const HookSlot* slot) {
    return slot == nullptr || slot->fn.load() != nullptr;  // nullptr: the page has no such routine
}

TEST(Plugged, EveryRoutineOfTheseAreas) {
    ASSERT_EQ(PanelPlugFamilies(), 0);
    ASSERT_EQ(DatamgrInstall(), 0);
    std::vector<std::int16_t> pages = {10,  12,  50,  109, 111, 112, 127, 130, 131,
                                       132, 140, 467, 500, 601, 620, 660, 680, 717};
    for (std::int16_t p = 631; p <= 646; ++p) pages.push_back(p);
    for (const std::int16_t page : pages) {
        SCOPED_TRACE(page);
        const PageRec* rec = PanelFindPage(page);
        ASSERT_TRUE(PanelPageExists(page));
        EXPECT_TRUE(Plugged(rec->enter));
        EXPECT_TRUE(Plugged(rec->refresh));
        EXPECT_TRUE(Plugged(rec->check));
        EXPECT_TRUE(Plugged(rec->after));
        EXPECT_TRUE(rec->enter != nullptr || rec->refresh != nullptr || rec->check != nullptr ||
                    rec->keys != nullptr);
        for (int key = page == 131 ? 1 : 0; key < rec->keyCount; ++key)
            EXPECT_TRUE(Plugged(&rec->keys[key])) << "key " << key;
    }
}

}  // namespace
}  // namespace orx
