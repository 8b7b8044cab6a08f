// sites.cpp: test site selection.
#include "datamgr/sites.h"

#include "panel/device.h"
#include "panel/page_words.h"
#include "panel/panel.h"

namespace orx {
namespace {

constexpr std::int32_t kAllSitesLayout = 6;
constexpr std::int32_t kDefaultSiteWord = 10;

}  // namespace

int SiteCount(std::int32_t layout) noexcept {
    switch (layout) {
        case 0:
            return 64;
        case 2:
        case 4:
            return 16;
        case 5:
            return 8;
        case kAllSitesLayout:
            return kSiteWords;
        default:
            return 32;  // layouts 1, 3, 7 and any other value
    }
}

void SitesSetForLayout(std::int32_t layout) noexcept {
    const int n = SiteCount(layout);
    PageWords enables(105);
    // One pass writes all 128 words, so enables left from a larger layout are cleared: layout 5
    // leaves words 0 to 7 at 1 and 8 to 127 at 0.
    for (int s = 0; s < kSiteWords; ++s) enables[s] = s < n ? 1 : 0;
}

void SitesResetWords() noexcept {
    PageWords words(113);
    for (int s = 0; s < kSiteWords; ++s) words[s] = kDefaultSiteWord;
}

int SitesAnyOn() noexcept {
    const int n = SiteCount(PageWords(102)[2].load());
    PageWords enables(105);
    for (int s = 0; s < n; ++s) {
        // Only exactly 1 counts as enabled, and the answer for a hit is 0, the reverse of what the
        // name suggests.
        if (enables[s].load() == 1) return 0;
    }
    return 1;
}

int SitesAllOn() noexcept {
    PageWords enables(105);
    // Runs past the current layout's count on purpose of its bound, kSiteWords; SitesAnyOn ignores
    // the extra enables.
    for (int s = 0; s < kSiteWords; ++s) enables[s] = 1;
    return 0;
}

int DatamgrPlugSites() noexcept {
    PanelPlugSiteRules(SiteRules{SiteCount, SitesSetForLayout, SitesResetWords});
    int missing = 0;
    // Each failed plug adds 1 and the second is tried even if the first fails, so the result is 0
    // to 2.
    missing += PanelPlugRoutine(105, RoutineKind::Key, 0, [] { return SitesAnyOn(); }) != 0;
    missing += PanelPlugRoutine(105, RoutineKind::Key, 1, [] { return SitesAllOn(); }) != 0;
    return missing;
}

}  // namespace orx
