// The temperature and service pages. Many of these routines rewrite limit
// words: a parameter's minimum and maximum are words like its value, so a
// routine that changes them changes what the next store accepts.
#include "panel/service_pages.h"

#include "panel/page_words.h"
#include "panel/panel.h"

#include <array>
#include <ctime>
#include <iterator>

namespace orx {
namespace {

void SetLimits(const PageWords& p, int index, std::int32_t min, std::int32_t max) {
    p.Min(index) = min;
    p.Max(index) = max;
}
// A one-byte value (type 3) as reads give it: the signed low byte.
std::int32_t ByteValue(std::int16_t page, int index) {
    return PanelReadPrmt(page, index, {}, 1);
}

// ---- setpoint limits (pages 112 and 680) ----------------------------------

constexpr std::int32_t kSetpointMin0 = 500;      // 50.0 while configuration word 0 is 0
constexpr std::int32_t kSetpointMinLow = -300;   // -30.0
constexpr std::int32_t kSetpointMinDeep = -550;  // -55.0 when word 3 is below -30.0
constexpr std::int32_t kSetpointMax = 1250;      // 125.0
constexpr std::int32_t kSetpointMaxHigh = 1400;  // 140.0 when word 4 is 125.1 or more

// Sets the limit pair from MachineConfig words 0, 3 and 4; false when word 0
// is neither 0 nor 1 (the pair stays as it is).
bool SetpointLimits(Word& minimum, Word& maximum) {
    const std::int32_t c0 = MachineConfig[0].load();
    if (c0 != 0 && c0 != 1) return false;
    maximum = MachineConfig[4].load() < 1251 ? kSetpointMax : kSetpointMaxHigh;
    if (c0 == 0) {
        minimum = kSetpointMin0;
    } else {
        minimum = MachineConfig[3].load() >= -300 ? kSetpointMinLow : kSetpointMinDeep;
    }
    return true;
}

// ---- page 112 ----------------------------------------------------------------

constexpr std::int16_t kSetpointPage = 112;
constexpr std::int16_t kThresholdPage = 710;  // parameters 3 and 4: the state thresholds

// Key 0: parameter 1's limits from the configuration.
int Page112Limits() {
    const PageWords p112(kSetpointPage);
    SetpointLimits(p112.Min(1), p112.Max(1));
    return 0;
}

// Parameter 2's limits and field 0 follow the setpoint (40.0..90.0 or not).
void StepRule() {
    const PageWords p112(kSetpointPage);
    const std::int32_t setpoint = p112[1].load();
    Word* outside = PanelFieldWord(kSetpointPage, 0);
    if (setpoint >= 400 && setpoint <= 900) {
        SetLimits(p112, 2, 2, 7);
        if (outside != nullptr) *outside = 0;
        return;
    }
    SetLimits(p112, 2, 3, 7);
    if (outside != nullptr) *outside = 1;
    Word& step = p112[2];
    std::int32_t two = 2;
    step.compare_exchange_strong(two, 3);
}

// Parameter 11 from the mode (parameter 0) and the setpoint against the
// thresholds of page 710; then the step rule.
void StateRule() {
    const PageWords p112(kSetpointPage);
    const PageWords p710(kThresholdPage);
    std::int32_t state = 0;
    if (ByteValue(kSetpointPage, 0) == 2) {
        const std::int32_t setpoint = p112[1].load();
        if (setpoint < p710[3].load()) {
            state = 2;
        } else if (setpoint < p710[4].load()) {
            state = 3;
        } else {
            state = 1;
        }
    }
    p112[11] = state;
    StepRule();
}

int Page112Enter() {
    StateRule();
    return 0;
}

int Page112Check() {
    if (PanelStoreContext().index == 2) {
        StepRule();
    } else {
        StateRule();
    }
    return 0;
}

// ---- page 680 ------------------------------------------------------------------

int Page680Enter() {
    const PageWords p680(680);
    SetpointLimits(Page680Limits[0], Page680Limits[1]);
    if (MachineConfig[0].load() == 0) {
        for (int i = 0; i <= 9; ++i) {
            Word& setpoint = p680[i];
            if (setpoint.load() < kSetpointMin0) setpoint = kSetpointMin0;
        }
    }
    return 0;
}

// ---- page 620 ------------------------------------------------------------------

constexpr std::int16_t kForcedPage = 620;
// The values configuration word 17 forces on parameters 0..6.
constexpr std::array<std::int32_t, 7> kForcedValues = {0, 5, 100, 45, 45, 3, 4};

bool Forced() {
    return MachineConfig[17].load() != 0;
}

// Parameter 9 decides whether parameter 8 may be 0.
void SwitchRule() {
    const PageWords p620(kForcedPage);
    SetLimits(p620, 9, 0, 1);
    if (p620[9].load() == 0) {
        p620[8] = 1;
        SetLimits(p620, 8, 1, 1);
    } else {
        SetLimits(p620, 8, 0, 1);
    }
}

int Page620Enter() {
    if (MachineConfig[8].load() == 0) return kPage620Closed;
    SwitchRule();
    return 0;
}

int Page620Check9() {
    const PageWords p620(kForcedPage);
    if (p620[7].load() != 0) return kPage620Switched;
    if (Forced()) p620[9] = 0;
    if (p620[9].load() != 0) {
        for (int i = 1; i <= 4; ++i) p620[i] = p620.Max(i).load();
        p620[5] = 5;
    } else {
        for (int i = 1; i <= 5; ++i) p620[i] = kForcedValues[static_cast<std::size_t>(i)];
    }
    if (Forced()) {
        for (int i = 1; i <= 4; ++i) p620[i] = kForcedValues[static_cast<std::size_t>(i)];
    }
    SwitchRule();
    return 0;
}

int Page620Check() {
    const PageWords p620(kForcedPage);
    const int index = PanelStoreContext().index;
    if (index >= 0 && index <= 6) {
        if (Forced()) p620[index] = kForcedValues[static_cast<std::size_t>(index)];
        return 0;
    }
    switch (index) {
        case 7:
            SwitchRule();
            return 0;
        case 9:
            return Page620Check9();
        case 11:
            return p620[7].load() != 0 ? kPage620Switched : 0;
        default:  // 8 accepts every value
            return 0;
    }
}

// Key 0 lets parameter 8 go down to 0; key 1 gives back the kept minimum.
int Page620OpenMinimum() {
    const PageWords p620(kForcedPage);
    Page620KeptMinimum = p620.Min(8).load();
    p620.Min(8) = 0;
    return 0;
}
int Page620KeptMinimumBack() {
    const PageWords p620(kForcedPage);
    p620.Min(8) = Page620KeptMinimum.load();
    return 0;
}

// ---- page 660 ------------------------------------------------------------------

int Page660LowMinimum() {
    const PageWords p660(660);
    p660.Min(1) = 0;
    p660.Min(2) = 0;
    return 0;
}
void Page660Maxima(std::int32_t max34, std::int32_t max56) {
    const PageWords p660(660);
    p660.Max(3) = max34;
    p660.Max(4) = max34;
    p660.Max(5) = max56;
    p660.Max(6) = max56;
}
int Page660HighMaxima() {
    Page660Maxima(180, 125);
    return 0;
}
int Page660NormalMaxima() {
    Page660Maxima(60, 100);
    return 0;
}

// ---- page 467 ------------------------------------------------------------------

constexpr std::int16_t kPointPage = 467;
// Highest point number of each point table (selector 0..4).
constexpr std::array<std::int32_t, 5> kPointTableSize = {999, 461, 30, 24, 28};
// Group points of table 0 above its 399 single points.
constexpr std::int32_t kGroupPoints[] = {910, 911, 912, 920, 921, 922, 930, 931};

int Page467Check() {
    const PageWords p467(kPointPage);
    const std::int32_t selector = ByteValue(kPointPage, 0);
    if (PanelStoreContext().index == 0) {
        if (selector >= 0 && selector < static_cast<std::int32_t>(kPointTableSize.size()))
            SetLimits(p467, 1, 1, kPointTableSize[static_cast<std::size_t>(selector)]);
        p467[1] = 1;
        return 0;
    }
    const std::int32_t point = p467[1].load();
    if (selector != 0 || point <= 399) return 0;
    for (const std::int32_t group : kGroupPoints) {
        if (point == group) return 0;
    }
    return 3;
}

// ---- pages 10, 12, 50, 111 and 717 -------------------------------------------

int Page10Show() {
    PanelSetCurrentPage(10);
    return 0;
}
int Page12Stamp() {
    const PageWords p12(12);
    p12[0] = static_cast<std::int32_t>(std::time(nullptr));
    return 0;
}
int Page50Clear() {
    const PageWords p50(50);
    p50[0] = 0;
    return 0;
}
// The clock's second (parameter 26) is never set from here.
int Page111Check() {
    return 1;
}
int Page717Mode() {
    const PageWords p717(717);
    p717[12] = 2;
    return 0;
}

constexpr RoutinePlug kPlugs[] = {
    {10, RoutineKind::Key, 0, Page10Show},
    {12, RoutineKind::Key, 0, Page12Stamp},
    {50, RoutineKind::Key, 0, Page50Clear},
    {111, RoutineKind::Check, 0, Page111Check},
    {112, RoutineKind::Enter, 0, Page112Enter},
    {112, RoutineKind::Check, 0, Page112Check},
    {112, RoutineKind::Key, 0, Page112Limits},
    {467, RoutineKind::Check, 0, Page467Check},
    {620, RoutineKind::Enter, 0, Page620Enter},
    {620, RoutineKind::Check, 0, Page620Check},
    {620, RoutineKind::Key, 0, Page620OpenMinimum},
    {620, RoutineKind::Key, 1, Page620KeptMinimumBack},
    {660, RoutineKind::Key, 0, Page660LowMinimum},
    {660, RoutineKind::Key, 1, Page660HighMaxima},
    {660, RoutineKind::Key, 2, Page660NormalMaxima},
    {680, RoutineKind::Enter, 0, Page680Enter},
    {717, RoutineKind::Key, 0, Page717Mode},
};

}  // namespace

int PlugServicePageRoutines() noexcept {
    return PanelPlugRoutines(kPlugs);
}

}  // namespace orx
