// The routines of pages 109, 127, 140 and 601. Each answers 0.
#include "datamgr/page_routines.h"

#include "panel/panel.h"
#include "panel/text_slots.h"

namespace orx {
namespace {

// Page 109: the maximum of 109.0 follows the sort mode 106.1 each time the
// page is entered: 5 for modes 2 and 5; otherwise 3, and a 109.0 of 4 or 5
// comes down to 1 or 3.
int Page109Enter() {
    Word* value = PanelPrmtWord(109, 0);
    Word* maximum = PanelPrmtMaximum(109, 0);
    if (value == nullptr || maximum == nullptr) return 0;
    const std::int32_t mode = PanelReadPrmt(106, 1, {}, 1);
    if (mode == 2 || mode == 5) {
        *maximum = 5;
        return 0;
    }
    *maximum = 3;
    std::int32_t four = 4;
    std::int32_t five = 5;
    if (!value->compare_exchange_strong(four, 1)) value->compare_exchange_strong(five, 3);
    return 0;
}

// Page 127: setting 127.0 puts every value of the page back to its load
// value, 127.0 included.
int Page127Reset() {
    for (int i = 0; i < PanelPrmtCount(127); ++i) {
        if (Word* w = PanelPrmtWord(127, i)) *w = PanelPrmtLoadValue(127, i);
    }
    return 0;
}

// Page 140: 140.5..140.14 hold -1 (none) once 140.3 or 140.4 is 0.
constexpr int kFirstCleared = 5;
constexpr int kLastCleared = 14;

void ClearCommands() {
    for (int i = kFirstCleared; i <= kLastCleared; ++i) {
        if (Word* w = PanelPrmtWord(140, i)) *w = -1;
    }
}
void ZeroCommand4() {
    if (Word* w = PanelPrmtWord(140, 4)) *w = 0;
}

int Page140Check() {
    const int index = PanelStoreContext().index;
    if ((index == 3 || index == 4) && PanelPrmtWordValue(140, index) == 0) {
        if (index == 3) ZeroCommand4();
        ClearCommands();
    }
    return 0;
}

int Page140Key0() {
    ZeroCommand4();
    ClearCommands();
    return 0;
}

// Page 601: fields 0..2 show the second to fourth texts of the handler's
// announcement.
int Page601Enter() {
    for (int i = 0; i < 3; ++i)
        PanelSetFieldText(601, i, TextSlotText(static_cast<int>(TextSlot::Ident2) + i));
    return 0;
}

constexpr RoutinePlug kPlugs[] = {
    {109, RoutineKind::Enter, 0, Page109Enter}, {127, RoutineKind::Check, 0, Page127Reset},
    {140, RoutineKind::Check, 0, Page140Check}, {140, RoutineKind::Key, 0, Page140Key0},
    {601, RoutineKind::Enter, 0, Page601Enter},
};

}  // namespace

int PlugPageRoutines() noexcept {
    return PanelPlugRoutines(kPlugs);
}

}  // namespace orx
