// device.h: the device, tray and test-site pages 101, 102, 103, 108, 117,
// 121, 141, 151 and 152: the device code from its family, the test-site
// arrangement and layout, the two tray pocket geometry sets (linked or
// independent) and a few switches.
//
// Sections
//   1. result codes
//   2. the test-site rules, which the data manager plugs in
//   3. operations other areas use (transfer preparation)
//   4. plugging the routines in
#pragma once

#include <cstdint>

namespace orx {

// ---------------------------------------------------------------------------
// 1. result codes (panel result codes)
// ---------------------------------------------------------------------------

inline constexpr int kDeviceLayoutRefused = 10;    // layout 6 without MachineConfig word 22
inline constexpr int kDeviceGeometryRefused = 17;  // pockets overlap, offsets too large, or
                                                   // linked sets that differ
inline constexpr int kDeviceDivisorRefused = 1;    // page 152: the layout has too few sites
// The data manager's test-site rules are not plugged in: the routines that
// need them refuse rather than guess.
inline constexpr int kDeviceNoSiteRules = 99;

// ---------------------------------------------------------------------------
// 2. test-site rules (the data manager's; plugged in when it installs)
// ---------------------------------------------------------------------------

struct SiteRules {
    int (*count)(std::int32_t layout) = nullptr;          // sites a layout provides
    void (*setForLayout)(std::int32_t layout) = nullptr;  // the site enables for a layout
    void (*resetSiteWords)() = nullptr;                   // page 113's 128 per-site words to 10
};
void PanelPlugSiteRules(const SiteRules& rules) noexcept;

// ---------------------------------------------------------------------------
// 3. operations other areas use
// ---------------------------------------------------------------------------

// The geometry check of pages 103 and 141: kDeviceGeometryRefused when, in
// either set, (count - 1) x pitch reaches size x 10 in X or in Y, or when the
// sets are linked (103.0 is 0) and any of the nine quantities differs
// between them; otherwise 0.
int GeometryCheck() noexcept;

// The setup reset of page 152 (values 1 and 3 of its parameter 0): counters
// and switches of pages 103, 104, 111, 140 and 141 back, buffer slots
// single, page 107's rules and page 109's choices back; with `allSites`
// every site enable becomes 1; with `clearCommandWord` 140.18 becomes 0.
void DeviceSetupReset(bool allSites, bool clearCommandWord) noexcept;

// ---------------------------------------------------------------------------
// 4. plugging
// ---------------------------------------------------------------------------

// Plugs the routines of pages 101, 102, 103, 108, 117, 121, 141, 151 and 152
// into their hooks. Returns the number that could not be plugged.
int PanelPlugDevicePages() noexcept;

}  // namespace orx
