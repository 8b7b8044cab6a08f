// prepare.cpp: the transfer preparation. Before each full parameter list is
// built, these rules run in this order and repair settings that contradict
// each other or the machine configuration. Every value is written directly:
// no check or after-change routine runs and nothing is sent. Running the
// rules twice changes nothing more than running them once.
#include "datamgr/prepare.h"

#include "datamgr/sites.h"
#include "panel/device.h"
#include "panel/page_words.h"
#include "panel/sort.h"

#include <iterator>

namespace orx {
namespace {

constexpr std::int32_t kAllSitesLayout = 6;
constexpr std::int32_t kDefaultCategory = 10;
constexpr std::int32_t kNone = -1;

bool Config(int word) {
    return MachineConfig[word].load() != 0;
}

// 1. Layout 6 (128 sites) only with configuration word 22.
void GuardSiteLayout() {
    PageWords p102(102);
    if (p102[2].load() != kAllSitesLayout) return;
    if (Config(22)) {
        PageWords(121)[1] = 0;
        return;
    }
    p102[2] = 0;
    SitesSetForLayout(0);
    SitesResetWords();
}

// 2. While the operator lock is set, level words holding 1 become 2: the
// first `words` words of each page's level array.
struct RaiseRow {
    std::int16_t page;
    std::uint8_t words;
};
constexpr RaiseRow kRaised[] = {
    {101, 8},  {102, 8},  {103, 14}, {104, 9}, {105, 5}, {106, 6}, {107, 8}, {109, 10}, {110, 3},
    {111, 12}, {112, 14}, {113, 5},  {114, 2}, {116, 6}, {117, 5}, {118, 6}, {121, 4},  {122, 6},
    {123, 4},  {124, 7},  {130, 2},  {131, 1}, {132, 1}, {140, 5}, {152, 2}, {200, 2},
};

void RaiseLevels() {
    if (!Config(11)) return;
    for (const RaiseRow& row : kRaised) {
        const PageWords page(row.page);
        for (int w = 0; w < row.words; ++w) {
            if (Word* level = page.Level(w)) {
                std::int32_t one = 1;
                level->compare_exchange_strong(one, 2);
            }
        }
    }
}

// 3. 610.0 is never 0.
void KeepInterval() {
    Word& interval = PageWords(610)[0];
    if (interval.load() == 0) interval = 1;
}

// 4. Geometry sets that fail the check go back to these values, linked
// (quantity q is 103.(q+1) and 141.q).
constexpr std::int32_t kGeometry[] = {2000, 2510, 59, 5000, 13810, 1358, 3158, 6, 12};

void RepairGeometry() {
    if (GeometryCheck() == 0) return;
    PageWords p103(103);
    PageWords p141(141);
    p103[0] = 0;
    for (int q = 0; q < static_cast<int>(std::size(kGeometry)); ++q) {
        p103[1 + q] = kGeometry[q];
        p141[q] = kGeometry[q];
    }
    SortCapacityRule();
}

// 5. At least one site of the head in use.
void KeepOneSite() {
    const std::int32_t layout = PageWords(102)[2].load();
    const int rows = Config(22) && layout == kAllSitesLayout ? kSiteWords : 64;
    PageWords enables(105);
    for (int s = 0; s < rows; ++s) {
        if (enables[s].load() != 0) return;
    }
    SitesSetForLayout(layout);
}

// 6. Page 151's derived flags follow configuration word 25.
void DerivedFlags() {
    PageWords p151(151);
    Word& choice = PageWords(111)[8];
    if (Config(25)) {
        p151[8] = p151[0].load() == 2 ? 0 : 1;
        p151[9] = choice.load() == 3 ? 3 : 0;
        p151[10] = 1;
    } else {
        if (choice.load() == 3) choice = 0;
        p151[10] = 0;
    }
}

// 7. Without a slot for the default category, the plain slot table.
void RepairSlotTable() {
    const int looked = Config(2) ? 14 : 9;
    for (int s = 0; s < looked; ++s) {
        if (SlotFirst[s].load() == kDefaultCategory) return;
    }
    FixedSlotCount() = 0;
    SortMode() = 0;
    SlotFirst[0] = 106;
    SlotSecond[0] = 106;
    for (int s = 1; s <= 7; ++s) {
        SlotFirst[s] = kDefaultCategory;
        SlotSecond[s] = kNone;
    }
    SlotFirst[8] = 112;
    SlotSecond[8] = kNone;
    for (int s = 9; s <= 13; ++s) {
        SlotFirst[s] = kNone;
        SlotSecond[s] = kNone;
    }
    for (int b = 0; b < 5; ++b) {
        BufferSlotFirst(b) = kNone;
        BufferSlotSecond(b) = kNone;
        BufferSlotMode(b) = 0;
    }
}

// 8. A reset requested on page 152 (its parameter 0 at 1).
void ResetRequest() {
    if (PageWords(152)[0].load() == 1) DeviceSetupReset(true, false);
}

// 9. Page 107's mode limit; enables that fail its key 0 are cleared.
void RepairEnables() {
    SortLimitOfPage107();
    if (SortEnableKey() == 0) return;
    PageWords p107(107);
    p107[0] = 0;
    p107[1] = 0;
    p107[2] = 0;
    for (int c = 0; c < 18; ++c) CategoryEnable(c) = 0;
    CategoryEnable(kDefaultCategory) = 1;
}

// 10. Options: word 27 wins over word 18.
void Options() {
    Word& option = PageWords(717)[12];
    if (Config(18)) option = 1;
    if (Config(27)) option = 2;
    if (Config(26)) PageWords(102)[4] = 1;
}

}  // namespace

void TransferPrepare() noexcept {
    GuardSiteLayout();
    RaiseLevels();
    KeepInterval();
    RepairGeometry();
    KeepOneSite();
    DerivedFlags();
    RepairSlotTable();
    ResetRequest();
    RepairEnables();
    Options();
}

}  // namespace orx
