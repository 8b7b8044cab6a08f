// sites.h: test site selection. The handler tests on up to 128 sites; the
// site enables (page 105, 1 = in use) and the per-site words (page 113)
// follow the site layout (102.2), which sets how many sites the test head
// has.
#pragma once

#include <cstdint>

namespace orx {

inline constexpr int kSiteWords = 128;  // site enables 105.0..127, per-site words 113.0..127

// Sites of a layout: 0 → 64, 1 → 32, 2 → 16, 3 → 32, 4 → 16, 5 → 8, 6 → 128,
// any other → 32.
int SiteCount(std::int32_t layout) noexcept;
// Layout 6: every enable 1. Any other: every enable 0, then the first
// SiteCount(layout) enables 1.
void SitesSetForLayout(std::int32_t layout) noexcept;
// Every per-site word of page 113 := 10.
void SitesResetWords() noexcept;
// Page 105's key 0: 0 when one of the current layout's sites is enabled
// (enables past its count are not looked at), 1 when none is.
int SitesAnyOn() noexcept;
// Page 105's key 1: every enable 1; 0.
int SitesAllOn() noexcept;

// Plugs page 105's keys and the site rules the panel's page 102 and 152
// routines use. Returns the number that could not be plugged.
int DatamgrPlugSites() noexcept;

}  // namespace orx
