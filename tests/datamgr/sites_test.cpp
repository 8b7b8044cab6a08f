// Test site selection: site counts, the enables set for a layout, the
// per-site words, and page 105's two keys.
#include "datamgr/sites.h"
#include "model_fixture.h"

namespace orx::test {
namespace {

using SitesTest = ModelTest;

// Enables 0..n-1 on and the rest off, as a vector of the 128 words.
std::vector<std::int32_t> FirstOn(int n) {
    std::vector<std::int32_t> out(kSiteWords, 0);
    for (int s = 0; s < n; ++s) out[s] = 1;
    return out;
}

TEST_F(SitesTest, LayoutGivesItsSites) {
    struct Case {
        std::int32_t layout;
        int sites;
    };
    for (const Case& c :
         {Case{0, 64}, Case{1, 32}, Case{2, 16}, Case{3, 32}, Case{4, 16}, Case{5, 8}, Case{6, 128},
          Case{7, 32}, Case{8, 32}, Case{-1, 32}, Case{255, 32}}) {
        SCOPED_TRACE(c.layout);
        EXPECT_EQ(SiteCount(c.layout), c.sites);
        SetAll(105, 0, 127, 1);
        SitesSetForLayout(c.layout);
        EXPECT_EQ(Values(105, 0, 127), FirstOn(c.sites));
    }
}

TEST_F(SitesTest, PerSiteWordsBackToTen) {
    SetAll(113, 0, 127, 3);
    SitesResetWords();
    EXPECT_EQ(Values(113, 0, 127), std::vector<std::int32_t>(kSiteWords, 10));
}

TEST_F(SitesTest, AnySiteOnLooksOnlyAtTheLayoutsSites) {
    struct Case {
        const char* name;
        std::int32_t layout;
        int on;  // the one enabled site, or -1 for none
        int result;
    };
    for (const Case& c :
         {Case{"layout 5, site 7 on", 5, 7, 0},
          Case{"layout 5, site 8 on (past its 8 sites)", 5, 8, 1},
          Case{"layout 5, none on", 5, -1, 1}, Case{"layout 6, site 127 on", 6, 127, 0},
          Case{"layout 0, site 64 on", 0, 64, 1}, Case{"layout 9 counts 32: site 31 on", 9, 31, 0},
          Case{"layout 9 counts 32: site 32 on", 9, 32, 1}}) {
        SCOPED_TRACE(c.name);
        Set(102, 2, c.layout);
        SetAll(105, 0, 127, 0);
        if (c.on >= 0) Set(105, c.on, 1);
        EXPECT_EQ(Key(105, 0), c.result);
    }
    // The edge case as stated: sites 8..127 on, 0..7 off, layout 5.
    Set(102, 2, 5);
    SetAll(105, 0, 7, 0);
    SetAll(105, 8, 127, 1);
    EXPECT_EQ(Key(105, 0), 1);
}

TEST_F(SitesTest, AllSitesOnWhateverTheLayout) {
    Set(102, 2, 5);
    SetAll(105, 0, 127, 0);
    EXPECT_EQ(Key(105, 1), 0);
    EXPECT_EQ(Values(105, 0, 127), FirstOn(128));
}

}  // namespace
}  // namespace orx::test
