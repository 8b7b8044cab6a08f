// Access levels: the password page (page 500), the level checks of the
// level-setting pages 631..646 and the password lock.
//
// Page 500: parameter 0 is the selected level (field 1 shows it), parameter 1
// the entered password. Field 6 is the change mode, fields 2 and 4 say
// whether the level-2 / level-1 password was changed. Every entry of a
// password is refused by the check with a message code, so the store puts
// the old (empty) text back; before that the check takes the text out of the
// parameter's buffer and wipes the buffer, so the text never stays there.
#include "panel/access.h"

#include "panel/panel.h"
#include "panel/passwords.h"
#include "panel/store.h"

#include <orxpwhash.h>

#include <array>
#include <cstring>
#include <mutex>
#include <optional>

namespace orx {
namespace {

constexpr std::int16_t kPasswordPage = 500;
constexpr int kSelectedLevel = 0;  // parameter
constexpr int kEntered = 1;        // parameter
constexpr int kFieldLevel2Changed = 2;
constexpr int kFieldLevel1Changed = 4;
constexpr int kFieldMode = 6;

// Change modes (field 6) and the slot each one changes.
constexpr std::int32_t kModeLogin = 0;
constexpr std::int32_t kModeLevel2 = 1;
constexpr std::int32_t kModeLevel0 = 2;
constexpr std::int32_t kModeLevel1 = 3;

// The login restriction switch: page 400's parameter 0 and its level word.
constexpr std::int16_t kSwitchPage = 400;
constexpr int kSwitchLevelWord = 1;

constexpr int kLockWord = 11;  // ActiveConfig: the operator lock

void SetField(int field, std::int32_t value) {
    if (Word* w = PanelFieldWord(kPasswordPage, field)) w->store(value);
}
std::int32_t Field(int field) {
    const Word* w = PanelFieldWord(kPasswordPage, field);
    return w != nullptr ? w->load() : 0;
}
void SetSelectedLevel(std::int32_t level) {
    if (Word* w = PanelPrmtWord(kPasswordPage, kSelectedLevel)) w->store(level);
}

// The entered password, taken out of parameter 1 (whose buffer is wiped);
// wiped itself when it goes.
class EnteredText {
  public:
    EnteredText() {
        const PrmtRec* r = PanelPrmtRecord(kPasswordPage, kEntered);
        if (r == nullptr || r->text.buf == nullptr) return;
        std::lock_guard lock(detail::TextLock());
        length_ = std::min<std::size_t>(std::strlen(r->text.buf), kPasswordLongest);
        std::memcpy(text_.data(), r->text.buf, length_);
        OrxSecureWipe(r->text.buf, std::size_t{r->text.size} + 1);
    }
    ~EnteredText() { OrxSecureWipe(text_.data(), text_.size()); }
    EnteredText(const EnteredText&) = delete;
    EnteredText& operator=(const EnteredText&) = delete;
    std::string_view View() const { return {text_.data(), length_}; }

  private:
    std::array<char, kPasswordLongest + 1> text_{};
    std::size_t length_ = 0;
};

// Wipes parameter 1 (keys 2 and 3 clear the entered text).
void ClearEntered() {
    const PrmtRec* r = PanelPrmtRecord(kPasswordPage, kEntered);
    if (r == nullptr || r->text.buf == nullptr) return;
    std::lock_guard lock(detail::TextLock());
    OrxSecureWipe(r->text.buf, std::size_t{r->text.size} + 1);
}

// Which slots a text matches, each verified at most once.
class SlotMatches {
  public:
    explicit SlotMatches(std::string_view text) : text_(text), slots_(PasswordSlots()) {}
    ~SlotMatches() {
        for (Digest& d : slots_) OrxSecureWipe(d.data(), d.size());
    }
    SlotMatches(const SlotMatches&) = delete;
    SlotMatches& operator=(const SlotMatches&) = delete;
    bool operator()(int slot) {
        auto& known = known_[static_cast<std::size_t>(slot)];
        if (!known) known = PasswordMatches(slots_[static_cast<std::size_t>(slot)], text_);
        return *known;
    }

  private:
    std::string_view text_;
    std::array<Digest, kPasswordSlots> slots_;
    std::array<std::optional<bool>, kPasswordSlots> known_{};
};

// Login with the entered password (mode 0).
int Login(std::string_view text) {
    SlotMatches matches(text);
    const std::int32_t selected = PanelReadPrmt(kPasswordPage, kSelectedLevel, {}, 1);
    const bool restricted = PanelReadPrmt(kSwitchPage, 0, {}, 1) == 1;
    const Word* switchLevel = PanelLevelWord(kSwitchPage, kSwitchLevelWord);
    const bool switchGuarded = switchLevel != nullptr && switchLevel->load() >= 2;
    if (matches(1) && restricted && (selected == 0 || switchGuarded)) return kLoginRestricted;
    if (matches(2) && selected < 2 && restricted) return kLoginRestricted;

    const bool locked = PanelActiveConfig(kLockWord) == 1;
    for (int slot = 0; slot < kPasswordSlots; ++slot) {
        if (slot == 1 && locked) continue;  // level 1 cannot be entered while locked
        if (!matches(slot)) continue;
        if (slot == 0) return kLevel0Entered;
        PanelAccessLevel(slot, true);
        SetSelectedLevel(slot);
        return kLoginAccepted;
    }
    return kNoUsableSlot;
}

// One step of a password change (mode 1, 2 or 3).
int ChangeStep(std::int32_t mode, std::string_view text) {
    Digest first{};
    if (!PasswordFirstEntry(first)) {
        if (PasswordDigest(text, first) != kDigestMade) return kConfirmDiffers;
        PasswordFirstEntrySet(first);
        OrxSecureWipe(first.data(), first.size());
        return kFirstEntryTaken;
    }
    int result = kConfirmDiffers;
    {
        SlotMatches matches(text);
        bool reused = false;
        for (int slot = 0; slot < kPasswordSlots && !reused; ++slot) reused = matches(slot);
        if (reused) {
            result = kPasswordInUse;
        } else if (PasswordMatches(first, text)) {
            SetField(kFieldMode, kModeLogin);  // the change ends; an unknown mode answers 21
            switch (mode) {
                case kModeLevel2:
                    PasswordSlotSet(2, first);
                    SetField(kFieldLevel2Changed, 1);
                    result = kLevel2Changed;
                    break;
                case kModeLevel1:
                    PasswordSlotSet(1, first);
                    SetField(kFieldLevel1Changed, 1);
                    result = kLevel1Changed;
                    break;
                case kModeLevel0:
                    PasswordSlotSet(0, first);
                    result = kLevel0Changed;
                    break;
                default:
                    break;
            }
        }
    }
    OrxSecureWipe(first.data(), first.size());
    PasswordFirstEntryClear();
    return result;
}

// Check routine of page 500 (parameters 0 and 1).
int PasswordPageCheck() {
    const StoreContext store = PanelStoreContext();
    if (store.index == kSelectedLevel) {
        const std::int32_t level = PanelReadPrmt(kPasswordPage, kSelectedLevel, {}, 1);
        if (store.testLevel && level > AccessLevel.load()) return 2;
        PanelAccessLevel(level, true);
        return 0;
    }
    const EnteredText entered;
    const std::int32_t mode = Field(kFieldMode);
    return mode != kModeLogin ? ChangeStep(mode, entered.View()) : Login(entered.View());
}

// ---- keys of page 500 -------------------------------------------------------

void EndChange() {
    SetField(kFieldMode, kModeLogin);
    PasswordFirstEntryClear();
}

int KeyChangeLevel2() {
    SetField(kFieldMode, kModeLevel2);
    return 0;
}
int KeyLogOut() {
    if (AccessLevel.load() != 0) {
        PanelAccessLevel(0, true);
        SetSelectedLevel(0);
    }
    EndChange();
    return 0;
}
int KeyCancel() {
    EndChange();
    ClearEntered();
    SetSelectedLevel(AccessLevel.load());
    SetField(kFieldLevel2Changed, PasswordSlotChanged(2) ? 1 : 0);
    return 0;
}
int KeyCancelQuiet() {
    EndChange();
    ClearEntered();
    return 0;
}
int KeyChangeLevel1() {
    SetField(kFieldMode, kModeLevel1);
    return 0;
}
int KeyChangeLevel0() {
    SetField(kFieldMode, kModeLevel0);
    return 0;
}
int KeyCancelLevel1() {
    EndChange();
    ClearEntered();
    SetSelectedLevel(AccessLevel.load());
    SetField(kFieldLevel1Changed, PasswordSlotChanged(1) ? 1 : 0);
    return 0;
}
int KeyRestartConfirmation() {
    PasswordFirstEntryClear();
    return 0;
}
int KeyEmptySlot1() {
    PasswordSlotEmpty(1);
    return 0;
}
int KeyDefaultSlot1() {
    PasswordSlotDefault(1);
    return 0;
}
int KeyEmptySlot0() {
    PasswordSlotEmpty(0);
    return 0;
}
int KeyDefaultSlot0() {
    PasswordSlotDefault(0);
    return 0;
}

constexpr Routine kPasswordKeys[] = {
    KeyChangeLevel2,         // 0
    KeyLogOut,               // 1
    KeyCancel,               // 2
    KeyCancelQuiet,          // 3
    KeyChangeLevel1,         // 4
    KeyChangeLevel0,         // 5
    KeyCancelLevel1,         // 6
    KeyRestartConfirmation,  // 7
    KeyEmptySlot1,           // 8
    KeyDefaultSlot1,         // 9
    KeyEmptySlot0,           // 10
    KeyDefaultSlot0,         // 11
};

// ---- level-setting pages 631..646 --------------------------------------------

constexpr std::int16_t kFirstLevelPage = 631;
constexpr std::int16_t kLastLevelPage = 646;

void CopyLevel(std::int16_t fromPage, int fromWord, std::int16_t toPage, int toWord) {
    const Word* from = PanelLevelWord(fromPage, fromWord);
    if (Word* to = PanelLevelWord(toPage, toWord); from != nullptr && to != nullptr)
        to->store(from->load());
}

// The further level words an accepted value is copied into.
void CopyFurther(std::int16_t page, int index) {
    switch (page) {
        case 633:  // page 103's words 0 and 2..11 into page 141's words 0..10
            if (index == 0) CopyLevel(103, 0, 141, 0);
            if (index >= 2 && index <= 11) CopyLevel(103, index, 141, index - 1);
            break;
        case 639:  // page 131's entry level into page 132's
            if (index == 13) CopyLevel(131, 0, 132, 0);
            break;
        case 644:  // page 201's entry level into the pages that follow it
            if (index == 0) FollowPage201Level();
            break;
        default:
            break;
    }
}

// Check routine of every parameter of pages 631..646: the new level word has
// been stored already.
int LevelCheck() {
    const StoreContext store = PanelStoreContext();
    if (PanelActiveConfig(kLockWord) == 1 && PanelPrmtWordValue(store.page, store.index) == 1)
        return kNoUsableSlot;
    CopyFurther(store.page, store.index);
    return 0;
}

// ---- password lock ------------------------------------------------------------

void PasswordLock(bool lockOn) {
    if (lockOn) {
        PasswordSlotEmpty(1);
    } else {
        PasswordSlotDefault(1);
    }
}

}  // namespace

int PlugAccessRoutines() noexcept {
    int missing = PanelPlugRoutine(kPasswordPage, RoutineKind::Check, 0, PasswordPageCheck);
    for (int key = 0; key < static_cast<int>(std::size(kPasswordKeys)); ++key)
        missing += PanelPlugRoutine(kPasswordPage, RoutineKind::Key, key, kPasswordKeys[key]);
    for (std::int16_t page = kFirstLevelPage; page <= kLastLevelPage; ++page)
        missing += PanelPlugRoutine(page, RoutineKind::Check, 0, LevelCheck);
    PanelPlugPasswordLock(PasswordLock);
    return missing;
}

}  // namespace orx
