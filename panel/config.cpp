// Routines of the model itself: page 810 (machine configuration), the
// operator lock, page 602's option list, page 1's enter and refresh
// routines, and the checks of pages 310, 350, 351 and 352.
#include "panel/panel.h"
#include "panel/store.h"

namespace orx {
namespace {

// ---------------------------------------------------------------------------
// Operator lock tables
// ---------------------------------------------------------------------------

// Level words raised from 1 to 2 while the lock holds: page, words first..last.
struct RaiseRow {
    std::int16_t page;
    std::uint8_t first;
    std::uint8_t last;
};
// Ranges include both ends. A page gets two rows where a word between must stay untouched: 111
// skips word 9, 123 skips word 2.
constexpr RaiseRow kRaised[] = {
    {101, 0, 6}, {102, 0, 4}, {103, 0, 12}, {104, 0, 8},   {105, 0, 1},  {106, 0, 5}, {107, 0, 7},
    {109, 0, 8}, {110, 0, 2}, {111, 0, 8},  {111, 10, 10}, {112, 0, 11}, {113, 0, 1}, {114, 0, 1},
    {117, 0, 4}, {118, 0, 5}, {121, 0, 0},  {130, 0, 0},   {131, 0, 0},  {12, 0, 0},  {201, 0, 0},
    {600, 0, 0}, {601, 0, 0}, {602, 0, 0},  {610, 0, 0},   {620, 0, 0},  {630, 0, 0}, {660, 0, 0},
    {670, 0, 0}, {680, 0, 0}, {690, 0, 0},  {720, 0, 0},   {123, 0, 1},  {123, 3, 3}, {151, 1, 1},
    {209, 1, 1}, {471, 0, 4},
};

// Pages whose entry level follows page 201's when the lock raises it.
constexpr std::int16_t kFollow201[] = {202, 203, 204, 205, 206, 401, 402, 403, 460, 470, 471, 480};

// Level words set to 2 whatever they hold while the lock holds.
struct LevelRef {
    std::int16_t page;
    std::uint8_t word;
};
// Unlike the rows above, these also change a level of 0. Page 400 is entered by its word 1, the
// others by word 0.
constexpr LevelRef kForced[] = {
    {301, 0}, {302, 0}, {303, 0}, {304, 0}, {305, 0}, {442, 0},
    {443, 0}, {450, 0}, {455, 0}, {490, 0}, {400, 1},
};

constexpr std::int32_t kStatusLockBit = 32;  // bit 5 of page 0's field 2

// The slot is loaded once, so the null test and the call use the same pointer.
void PasswordLock(bool on) {
    // Filled in by the password page's area; empty until then.
    if (const PasswordLockRoutine fn = detail::PasswordLockSlot().load(); fn != nullptr) fn(on);
}

// ---------------------------------------------------------------------------
// Page 810
// ---------------------------------------------------------------------------

// Key 0 (make active).
int Page810MakeActive() {
    // Set before the copy so that ActiveConfig[23] becomes 1 too.
    MachineConfig[23] = 1;
    for (int i = 0; i < kConfigWords; ++i) ActiveConfig[i] = MachineConfig[i].load();
    // Words 3 and 4 are numbers in MachineConfig but flags in ActiveConfig: -301 gives 1 and -300
    // gives 0; 1251 gives 1 and 1250 gives 0. This must follow the loop, which copies the raw
    // numbers.
    ActiveConfig[3] = MachineConfig[3].load() < -300 ? 1 : 0;
    ActiveConfig[4] = MachineConfig[4].load() >= 1251 ? 1 : 0;
    OperatorLock();
    return 0;
}

// Key 1 (settle lock).
int Page810SettleLock() {
    // A lock held only by the status bit is written into word 11 as well, so the condition then
    // stays true after that bit clears, until word 11 is set to 0. No level words change here.
    const std::int32_t on = OperatorLockCondition() ? 1 : 0;
    ActiveConfig[11] = on;
    MachineConfig[11] = on;
    return 0;
}

// Key 2.
int Page810LockWord() {
    // Reads the active copy: an edit of MachineConfig[11] reaches it through key 0 or key 1, not
    // through the check.
    return ActiveConfig[11].load();
}

// Checks of words 11 and 21 (the other words have none).
int Page810Check() {
    switch (PanelStoreContext().index) {
        case 11:
            OperatorLock();
            return 0;
        case 21: {
            // A nonzero word 21 stores 2 in member word 2 of the three pages, zero stores 3.
            const std::uint16_t mem2 = MachineConfig[21].load() != 0 ? 2 : 3;
            for (std::int16_t page : {130, 131, 132}) {
                if (std::atomic<std::uint16_t>* m = PanelMemberWord(page, 2)) m->store(mem2);
            }
            return 0;
        }
        default:
            return 0;
    }
}

// ---------------------------------------------------------------------------
// Page 602: option list
// ---------------------------------------------------------------------------

int Page602Enter() {
    // Codes start at 1, so the zeros left behind the last code mark unused entries.
    for (Word& w : OptionList) w = 0;
    int n = 0;
    auto append = [&n](std::int32_t code) {
        // Codes beyond the list's size are dropped.
        if (n < kOptionWords) OptionList[n++] = code;
    };
    auto on = [](int word) { return MachineConfig[word].load() != 0; };
    if (on(2)) append(1);
    // Tests the raw numbers with the same bounds as key 0 of page 810.
    if (MachineConfig[3].load() < -300) append(2);
    if (MachineConfig[4].load() > 1250) append(3);
    for (int w = 5; w <= 8; ++w)
        if (on(w)) append(w - 1);  // codes 4..7
    for (int w = 10; w <= 11; ++w)
        if (on(w)) append(w - 1);  // codes 9, 10
    for (int w = 13; w <= 22; ++w)
        if (on(w)) append(w - 1);  // codes 12..21
    // Word 23, the flag key 0 sets, has no code, so the offset grows to 2 and the codes run on:
    // word 22 gives 21, word 24 gives 22.
    for (int w = 24; w <= 33; ++w)
        if (on(w)) append(w - 2);  // codes 22..31
    return 0;
}

// ---------------------------------------------------------------------------
// Page 1
// ---------------------------------------------------------------------------

int Page1Enter() {
    if (Word* level = PanelFieldWord(1, 9)) *level = AccessLevel.load();
    return 0;
}

int Page1Refresh() {
    return 0;
}

// Pages 310, 350, 351 and 352: their checks accept every value.
int AcceptEveryValue() {
    return 0;
}

}  // namespace

// Uses the edited configuration, not the active copy; a missing status field counts as a clear
// bit.
bool OperatorLockCondition() noexcept {
    const Word* status = PanelFieldWord(0, 2);
    const bool statusBit = status != nullptr && (status->load() & kStatusLockBit) != 0;
    return statusBit || MachineConfig[11].load() != 0;
}

void FollowPage201Level() noexcept {
    const std::int32_t level201 = PanelLevelWord(201, 0)->load();
    for (std::int16_t page : kFollow201) {
        if (Word* level = PanelLevelWord(page, 0)) *level = level201;
    }
}

void OperatorLock() noexcept {
    // Without the lock, page 645's limits open to 0..2, but level words raised earlier keep their
    // values.
    if (!OperatorLockCondition()) {
        PasswordLock(false);
        Page645Limits[0] = 0;
        Page645Limits[1] = 2;
        return;
    }
    bool raised201 = false;
    for (const RaiseRow& row : kRaised) {
        for (int w = row.first; w <= row.last; ++w) {
            Word* level = PanelLevelWord(row.page, w);
            // Must be set anew for each word: a failed exchange overwrites it with the level
            // found, and the next word would be compared with that.
            std::int32_t one = 1;
            // Only a level of exactly 1 becomes 2. Page 201 counts as raised only on that change,
            // so a repeated call that finds it at 2 leaves its followers alone.
            if (level != nullptr && level->compare_exchange_strong(one, 2) && row.page == 201 &&
                w == 0) {
                raised201 = true;
            }
        }
    }
    if (raised201) FollowPage201Level();
    for (const LevelRef& ref : kForced) {
        if (Word* level = PanelLevelWord(ref.page, ref.word)) *level = 2;
    }
    // Equal limits leave 2 as the one value in range.
    Page645Limits[0] = 2;
    Page645Limits[1] = 2;
    PasswordLock(true);
}

namespace detail {

void PlugOwnRoutines(const ModelStore& model) noexcept {
    auto page = [&](std::int16_t number) -> const PageRec* {
        for (const PageEntry& e : model.directory) {
            // The first entry without a record ends the directory.
            if (e.record == nullptr) break;
            if (e.page == number) return e.record;
        }
        return nullptr;
    };
    auto plug = [](HookSlot* slot, Routine fn) {
        if (slot != nullptr) slot->fn.store(fn);
    };
    if (const PageRec* p = page(1)) {
        plug(p->enter, Page1Enter);
        plug(p->refresh, Page1Refresh);
    }
    if (const PageRec* p = page(602)) plug(p->enter, Page602Enter);
    // Keys 0 to 2 are indexed below, so a record with fewer keys gets none of these routines, not
    // even the check.
    if (const PageRec* p = page(810); p != nullptr && p->keyCount >= 3) {
        plug(&p->keys[0], Page810MakeActive);
        plug(&p->keys[1], Page810SettleLock);
        plug(&p->keys[2], Page810LockWord);
        plug(p->check, Page810Check);
    }
    for (std::int16_t number : {310, 350, 351, 352}) {
        if (const PageRec* p = page(number)) plug(p->check, AcceptEveryValue);
    }
}

}  // namespace detail
}  // namespace orx
