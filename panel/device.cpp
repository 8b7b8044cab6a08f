// device.cpp: the routines of the device, tray and test-site pages.
//
// Every routine runs inside a store, page-enter or page-function operation:
// a check routine sees the new value already stored, and a nonzero result
// makes the store put the old value back.
//
// Sections
//   1. test-site rules
//   2. page 101 (device code)
//   3. page 102 (site arrangement and layout), page 121
//   4. pages 103 and 141 (pocket geometry)
//   5. pages 108, 117, 151 and 152
//   6. plugging
#include "panel/device.h"

#include "panel/page_words.h"
#include "panel/panel.h"
#include "panel/sort.h"
#include "panel/store.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <limits>

namespace orx {
namespace {

// ---------------------------------------------------------------------------
// 1. test-site rules
// ---------------------------------------------------------------------------

std::atomic<int (*)(std::int32_t)> siteCount{nullptr};
std::atomic<void (*)(std::int32_t)> setSites{nullptr};
std::atomic<void (*)()> resetSiteWords{nullptr};

constexpr int kSites = 128;
constexpr std::int32_t kAllSitesLayout = 6;

// The site enables for `layout` and page 113's words back to 10; false when
// the data manager's rules are not plugged in.
[[nodiscard]] bool ResetSites(std::int32_t layout) {
    const auto set = setSites.load();
    const auto reset = resetSiteWords.load();
    if (set == nullptr || reset == nullptr) return false;
    set(layout);
    reset();
    return true;
}

// Runs the change marker (the common after-change routine of device
// parameters) when it is plugged in.
void MarkChanged() {
    if (const Routine mark = detail::ChangeMarkerSlot().fn.load(); mark != nullptr) (void)mark();
}

// Halves a size in tenths into hundredths (size x 10 / 2), within 32 bits.
std::int32_t HalfInHundredths(std::int32_t size) {
    const std::int64_t v = std::int64_t{size} * 10 / 2;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// ---------------------------------------------------------------------------
// 2. page 101
// ---------------------------------------------------------------------------

struct Family {
    std::int32_t base;  // device code of number 0
    std::int32_t most;  // largest number (the smallest is 0)
};
constexpr Family kFamilies[] = {
    {1, 13}, {31, 25}, {91, 7}, {121, 12}, {151, 15}, {167, 24}, {192, 15}, {208, 15}, {224, 32},
};
constexpr std::int32_t kFamilyCount = static_cast<std::int32_t>(std::size(kFamilies));

// 101.3/4 := family base + number. A family outside the table (only from
// outside data) leaves the code as it is.
void DeviceCodeRule(const PageWords& p101) {
    const std::int32_t family = p101[0].load();
    if (family < 0 || family >= kFamilyCount) return;
    p101[3] = kFamilies[family].base + p101[1].load();
}

// The number's limits from the family; a number outside them becomes 0.
int FamilyRule() {
    PageWords p101(101);
    const std::int32_t family = p101[0].load();
    if (family >= 0 && family < kFamilyCount) {
        p101.Min(1) = 0;
        p101.Max(1) = kFamilies[family].most;
        const std::int32_t number = p101[1].load();
        if (number < 0 || number > kFamilies[family].most) p101[1] = 0;
    }
    DeviceCodeRule(p101);
    return 0;
}

int Page101Check() {
    if (PanelStoreContext().index == 0) return FamilyRule();
    DeviceCodeRule(PageWords(101));
    return 0;
}

// ---------------------------------------------------------------------------
// 3. page 102 (0 arrangement, 2 layout, 3 selection, 6 rows, 7 columns), 121
// ---------------------------------------------------------------------------

constexpr int kArrangement = 0;
constexpr int kLayout = 2;
constexpr int kSelection = 3;
constexpr int kRows = 6;
constexpr int kColumns = 7;

bool LayoutSixAllowed() {
    return MachineConfig[22].load() != 0;
}

// The maximum of the selection 102.3 from the layout, rows and columns; a
// selection above it becomes 0. Layouts outside 0..7 count as layout 7.
void SelectionRule(const PageWords& p102) {
    const std::int32_t layout = p102[kLayout].load();
    const std::int32_t expectedRows = (layout >= 3 && layout <= 5) ? 2 : 4;
    int width = 4;
    if (layout == 0 || layout == 3) width = 8;
    if (layout == 2 || layout == 5) width = 2;
    if (layout == kAllSitesLayout) width = 16;
    const bool wide = p102[kColumns].load() == 16;
    std::int32_t most = 0;
    if (p102[kRows].load() == expectedRows) {
        switch (width) {
            case 8:
                most = wide ? 2 : 1;
                break;
            case 4:
                most = wide ? 4 : 2;
                break;
            case 2:
                most = 4;
                break;
            default:
                most = 0;
                break;
        }
    }
    p102.Max(kSelection) = most;
    if (p102[kSelection].load() > most) p102[kSelection] = 0;
}

// Check of the layout: sites reset when layout or arrangement differ from
// the ones remembered on entering the page; then the selection rule.
int LayoutCheck() {
    PageWords p102(102);
    const std::int32_t layout = p102[kLayout].load();
    if (!LayoutSixAllowed() && layout == kAllSitesLayout) return kDeviceLayoutRefused;
    if (layout != SiteLayoutSeen[0].load() ||
        p102[kArrangement].load() != SiteLayoutSeen[1].load()) {
        if (!ResetSites(layout)) return kDeviceNoSiteRules;
    }
    SelectionRule(p102);
    return 0;
}

// Check of the arrangement: columns, rows and a layout that fits it.
int ArrangementCheck() {
    PageWords p102(102);
    Word& layout = p102[kLayout];
    const std::int32_t l = layout.load();
    const bool keepSix = MachineConfig[22].load() == 1 && l == kAllSitesLayout;
    auto arrange = [&](std::int32_t columns, std::int32_t rows) {
        p102[kColumns] = columns;
        p102[kRows] = rows;
    };
    switch (p102[kArrangement].load()) {
        case 0:
            arrange(16, 4);
            if (l > 2 && !keepSix && l != 7) layout = 0;
            break;
        case 1:
            arrange(16, 2);
            if (l < 3 || l > 5) layout = 3;
            break;
        case 2:
            arrange(8, 4);
            if (l >= 3 && l != 7) layout = 1;
            break;
        case 3:
            arrange(8, 2);
            if (l < 3 || l > 5) layout = 4;
            break;
        default:
            break;
    }
    return LayoutCheck();  // with the selection rule
}

int Page102Check() {
    PageWords p102(102);
    switch (PanelStoreContext().index) {
        case kArrangement:
            return ArrangementCheck();
        case 1:
            p102[12] = p102[1].load();
            return 0;
        case kLayout:
            return LayoutCheck();
        default:
            return 0;  // 102.12 takes every value
    }
}

int Page102Enter() {
    PageWords p102(102);
    SelectionRule(p102);
    if (p102[kLayout].load() == kAllSitesLayout) {
        if (LayoutSixAllowed()) {
            PageWords(121)[1] = 0;
        } else {
            p102[kLayout] = 0;
            if (!ResetSites(0)) return kDeviceNoSiteRules;
        }
    }
    SiteLayoutSeen[0] = p102[kLayout].load();
    SiteLayoutSeen[1] = p102[kArrangement].load();
    return 0;
}

int Page102Key0() {
    PageWords(102)[4] = 1;
    return 0;
}

int Page102Key1() {
    PageWords p102(102);
    if (p102[5].load() == 1) p102[kSelection] = 0;
    return 0;
}

// Page 121: its switch 1 stays 0 while all 128 sites are in use.
int Page121Enter() {
    PageWords p121(121);
    if (MachineConfig[22].load() == 1 && PageWords(102)[kLayout].load() == kAllSitesLayout) {
        p121.Max(1) = 0;
        if (p121[1].load() == 1) p121[1] = 0;
    } else {
        p121.Max(1) = 1;
    }
    return 0;
}

int NoEffect() {
    return 0;
}

// ---------------------------------------------------------------------------
// 4. pages 103 and 141: the geometry sets. Quantity q (0..8) is 103.(q+1)
//    in set 1 and 141.q in set 2.
// ---------------------------------------------------------------------------

constexpr int kQuantities = 9;
constexpr int kPitchX = 0;
constexpr int kPitchY = 1;
constexpr int kPocketPitch = 2;
constexpr int kOffsetX = 3;
constexpr int kOffsetY = 4;
constexpr int kSizeX = 5;
constexpr int kSizeY = 6;
constexpr int kCountX = 7;
constexpr int kCountY = 8;

bool Linked(const PageWords& p103) {
    return p103[0].load() == 0;
}

// (count - 1) x pitch reaches size x 10 (pitch in hundredths, size in tenths).
bool Overlaps(std::int32_t pitch, std::int32_t size, std::int32_t count) {
    return (std::int64_t{count} - 1) * pitch >= std::int64_t{size} * 10;
}

int SetFailures(const PageWords& p, int first) {
    auto q = [&](int quantity) { return p[first + quantity].load(); };
    return Overlaps(q(kPitchX), q(kSizeX), q(kCountX)) +
           Overlaps(q(kPitchY), q(kSizeY), q(kCountY));
}

int Page103Check() {
    PageWords p103(103);
    switch (PanelStoreContext().index) {
        case 1 + kPocketPitch:
            SortTakeHandlerKind();
            SortCapacityRule();
            return 0;
        case 1 + kSizeX:
            p103.Max(1 + kOffsetX) = HalfInHundredths(p103[1 + kSizeX].load());
            return 0;
        case 1 + kSizeY:
            p103.Max(1 + kOffsetY) = HalfInHundredths(p103[1 + kSizeY].load());
            return 0;
        default:
            return 0;
    }
}

int GeometryKey() {
    return GeometryCheck();
}

// Page 103 key 1: a linked set 2 takes set 1's values.
int Page103CopyToSecond() {
    PageWords p103(103);
    if (!Linked(p103)) return 0;
    PageWords p141(141);
    for (int q = 0; q < kQuantities; ++q) p141[q] = p103[1 + q].load();
    SortCapacityRule();
    return 0;
}

int Page141Check() {
    const int q = PanelStoreContext().index;
    if (q < 0 || q >= kQuantities) return 0;
    PageWords p141(141);
    PageWords p103(103);
    const bool linked = Linked(p103);
    if (q == kOffsetX || q == kOffsetY) {
        // Offsets (hundredths) reach at most half the size (tenths, rounded
        // down to an even number).
        const std::int64_t size = p141[q + (kSizeX - kOffsetX)].load();
        const std::int64_t even = size - ((size % 2) + 2) % 2;
        if (p141[q].load() > 5 * even) return kDeviceGeometryRefused;
    }
    if (linked) {
        p103[1 + q] = p141[q].load();
    } else if (q == kSizeX || q == kSizeY) {
        p141.Max(q - (kSizeX - kOffsetX)) = HalfInHundredths(p141[q].load());
    }
    if (q == kPocketPitch) SortCapacityRule();
    return 0;
}

// ---------------------------------------------------------------------------
// 5. pages 108, 117, 151 and 152
// ---------------------------------------------------------------------------

int Page108Key0() {
    if (PageWords(107)[0].load() == 0) PageWords(108)[0] = 0;
    return 0;
}

int Page117SwitchOn() {
    ReservationSwitch = 1;
    return 0;
}

int Page117SwitchOff() {
    ReservationSwitch = 0;
    return 0;
}

int Page151Key0() {
    PageWords p151(151);
    p151.Min(4) = 2;
    p151[8] = p151[0].load() == 2 ? 0 : 1;
    p151[10] = 1;
    p151[9] = PageWords(111)[8].load() == 3 ? 3 : 0;
    return 0;
}

int Page151Key1() {
    PageWords p151(151);
    p151.Min(4) = 10;
    p151[8] = 1;
    p151[9] = 0;
    p151[10] = 0;
    return 0;
}

int Page152Check() {
    PageWords p152(152);
    const std::int32_t setup = p152[0].load();
    if (PanelStoreContext().index == 0) {
        if (setup == 1 || setup == 3) DeviceSetupReset(setup == 1, true);
        return 0;
    }
    if (setup != 1) return 0;
    constexpr std::int32_t kDivisors[] = {1, 2, 4, 8, 16};
    const std::int32_t choice = p152[1].load();
    if (choice < 0 || choice >= static_cast<std::int32_t>(std::size(kDivisors))) return 0;
    const auto count = siteCount.load();
    if (count == nullptr) return kDeviceNoSiteRules;
    return count(PageWords(102)[kLayout].load()) > kDivisors[choice] ? 0 : kDeviceDivisorRefused;
}

// Keys 0..2: the layout's first n sites, first half, second half or all.
int SiteHalves(int key) {
    const auto count = siteCount.load();
    if (count == nullptr) return kDeviceNoSiteRules;
    const int n = std::clamp(count(PageWords(102)[kLayout].load()), 0, kSites);
    PageWords p105(105);
    for (int s = 0; s < n; ++s) {
        const bool firstHalf = s < n / 2;
        p105[s] = key == 2 || (key == 0) == firstHalf ? 1 : 0;
    }
    MarkChanged();
    return 0;
}

int Page152Key0() {
    return SiteHalves(0);
}
int Page152Key1() {
    return SiteHalves(1);
}
int Page152Key2() {
    return SiteHalves(2);
}

// ---------------------------------------------------------------------------
// 6. plugging
// ---------------------------------------------------------------------------

constexpr RoutinePlug kPlugs[] = {
    {101, RoutineKind::Enter, 0, FamilyRule},
    {101, RoutineKind::Check, 0, Page101Check},
    {102, RoutineKind::Enter, 0, Page102Enter},
    {102, RoutineKind::Check, 0, Page102Check},
    {102, RoutineKind::Key, 0, Page102Key0},
    {102, RoutineKind::Key, 1, Page102Key1},
    {103, RoutineKind::Check, 0, Page103Check},
    {103, RoutineKind::Key, 0, GeometryKey},
    {103, RoutineKind::Key, 1, Page103CopyToSecond},
    {108, RoutineKind::Key, 0, Page108Key0},
    {117, RoutineKind::Key, 0, Page117SwitchOn},
    {117, RoutineKind::Key, 1, Page117SwitchOff},
    {121, RoutineKind::Enter, 0, Page121Enter},
    {121, RoutineKind::Refresh, 0, NoEffect},
    {141, RoutineKind::Enter, 0, NoEffect},
    {141, RoutineKind::Check, 0, Page141Check},
    {141, RoutineKind::Key, 0, NoEffect},
    {141, RoutineKind::Key, 1, NoEffect},
    {141, RoutineKind::Key, 2, GeometryKey},
    {141, RoutineKind::Key, 3, GeometryKey},
    {141, RoutineKind::Key, 4, NoEffect},
    {141, RoutineKind::Key, 5, NoEffect},
    {141, RoutineKind::Key, 6, GeometryKey},
    {141, RoutineKind::Key, 7, GeometryKey},
    {151, RoutineKind::Key, 0, Page151Key0},
    {151, RoutineKind::Key, 1, Page151Key1},
    {152, RoutineKind::Check, 0, Page152Check},
    {152, RoutineKind::Key, 0, Page152Key0},
    {152, RoutineKind::Key, 1, Page152Key1},
    {152, RoutineKind::Key, 2, Page152Key2},
};

}  // namespace

void PanelPlugSiteRules(const SiteRules& rules) noexcept {
    siteCount.store(rules.count);
    setSites.store(rules.setForLayout);
    resetSiteWords.store(rules.resetSiteWords);
}

int GeometryCheck() noexcept {
    PageWords p103(103);
    PageWords p141(141);
    int failures = SetFailures(p103, 1) + SetFailures(p141, 0);
    if (Linked(p103)) {
        for (int q = 0; q < kQuantities; ++q) {
            if (p103[1 + q].load() != p141[q].load()) {
                ++failures;
                break;
            }
        }
    }
    return failures != 0 ? kDeviceGeometryRefused : 0;
}

void DeviceSetupReset(bool allSites, bool clearCommandWord) noexcept {
    PageWords(103)[10] = 0;
    PageWords(141)[9] = 0;
    PageWords p104(104);
    p104[1] = 1;
    PageWords p140(140);
    p140[0] = 0;
    PageWords p111(111);
    p111[0] = 0;
    p111[8] = 0;
    p111[18] = 0;
    if (allSites) {
        PageWords p105(105);
        for (int s = 0; s < kSites; ++s) p105[s] = 1;
    }
    SortBufferSlotsSingle();
    PageWords p107(107);
    p107[0] = 1;
    p107[1] = 1;
    p107[2] = 0;
    p107[3] = 10000;  // 100.00
    p107[4] = 0;
    p107[5] = 0;
    PageWords p109(109);
    p109[0] = 0;
    p109[7] = 0;
    if (clearCommandWord) p140[18] = 0;
    p104[7] = 1;
}

int PanelPlugDevicePages() noexcept {
    return PanelPlugRoutines(kPlugs);
}

}  // namespace orx
