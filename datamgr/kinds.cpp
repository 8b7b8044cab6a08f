// The device-kind table's routines. Kind 0 is the base kind: its values are
// edited as BaseWork on every kind, and the selected kind's own values as
// KindWork (all 0 while kind 0 is selected). Values 0..39 show on page 131,
// 40..79 on page 132.
#include "datamgr/kinds.h"

#include "panel/panel.h"
#include "panel/text_slots.h"

#include <array>
#include <utility>

namespace orx {
namespace {

constexpr int kNameField = static_cast<int>(TextSlot::KindName);

// A kind number usable as an index (0 for a word outside 0..19, which the
// parameters' limits never let in).
int Kind(const Word& w) {
    const std::int32_t k = w.load();
    return k >= 0 && k < kKinds ? k : 0;
}

void CopyValues(Word (&to)[kKindValues], const Word (&from)[kKindValues]) {
    for (int v = 0; v < kKindValues; ++v) to[v] = from[v].load();
}
void ZeroValues(Word (&to)[kKindValues]) {
    for (Word& w : to) w = 0;
}

void NameFieldFrom(int kind) {
    TextSlotSet(kNameField, KindNameText(kind));
}

// The working copy: the base kind's values, and `kind`'s own (0 for kind 0).
void LoadWork(int kind) {
    CopyValues(BaseWork, KindValues[0]);
    if (kind != 0) {
        CopyValues(KindWork, KindValues[kind]);
    } else {
        ZeroValues(KindWork);
    }
}

// Load the selected kind (checks of 131.0, 132.0, 132.82; key 3).
void LoadSelected() {
    KindSaved = 0;
    const int kind = Kind(SelectedKind);
    NameFieldFrom(kind);
    LoadWork(kind);
}

void SelectKind(int kind) {
    SelectedKind = kind;
    if (kind != RegisteredKind.load()) KindSaved = 0;
}

// ---- checks ------------------------------------------------------------------

// Page 130: 0 selects the registered kind, commands 1..20 select kind 0..19.
int Page130Check() {
    const int index = PanelStoreContext().index;
    if (index == 0) {
        SelectedKind = RegisteredKind.load();
    } else if (index >= 1 && index <= kKinds) {
        SelectKind(index - 1);
    }
    return 0;
}

// A name was edited (the kind-name field, or a kind name).
void NameEdited() {
    if (Kind(SelectedKind) != 0) {
        KindSaved = 0;
    } else {
        NameFieldFrom(0);  // kind 0's name is not changed through the field
    }
}

// Page 131: 0 loads the selected kind; 1 and 83..102 are names; 2..81 values.
int Page131Check() {
    const int index = PanelStoreContext().index;
    if (index == 0) {
        LoadSelected();
    } else if (index == 1 || (index >= 83 && index <= 102)) {
        NameEdited();
    } else if (index >= 2 && index <= 81) {
        KindSaved = 0;
    }
    return 0;
}

// Page 132: 0 and 82 load the selected kind; 2..81 are values.
int Page132Check() {
    const int index = PanelStoreContext().index;
    if (index == 0 || index == 82) {
        LoadSelected();
    } else if (index >= 2 && index <= 81) {
        KindSaved = 0;
    }
    return 0;
}

// ---- keys ----------------------------------------------------------------------

// Page 130's key k: select kind k.
template <int K>
int SelectKey() {
    SelectKind(K);
    return 0;
}

// Page 112's key k: delete kind k (its values and its name).
template <int K>
int DeleteKey() {
    ZeroValues(KindValues[K]);
    KindNameSet(K, "");
    return 0;
}

template <std::size_t... K>
constexpr std::array<Routine, sizeof...(K)> SelectKeys(std::index_sequence<K...>) {
    return {&SelectKey<static_cast<int>(K)>...};
}
template <std::size_t... K>
constexpr std::array<Routine, sizeof...(K)> DeleteKeys(std::index_sequence<K...>) {
    return {&DeleteKey<static_cast<int>(K)>...};
}
constexpr auto kSelectKeys = SelectKeys(std::make_index_sequence<kKinds>());
constexpr auto kDeleteKeys = DeleteKeys(std::make_index_sequence<kKinds>());

// Page 131.
int Register() {
    KindSaved = 1;
    const int kind = Kind(SelectedKind);
    RegisteredKind = kind;
    CopyValues(KindValues[0], BaseWork);
    if (kind != 0) CopyValues(KindValues[kind], KindWork);
    KindNameSet(kind, TextSlotText(kNameField));
    return 0;
}
int UnsavedCheck() {
    if (KindSaved.load() == 1) return 0;
    KindSaved = 1;
    return kKindUnsaved;
}
int Reload() {
    LoadSelected();
    KindSaved = SelectedKind.load() == RegisteredKind.load() ? 1 : 0;
    return 0;
}
int NameCheck() {
    const std::string field = TextSlotText(kNameField);
    if (field.empty()) return kKindNameEmpty;
    const int selected = Kind(SelectedKind);
    for (int k = 0; k < kKinds; ++k) {
        if (k != selected && KindNameText(k) == field) return kKindNameTaken;
    }
    return 0;
}
int SelectRegistered() {
    SelectedKind = RegisteredKind.load();
    return 0;
}
int LoadRegisteredValues() {
    LoadWork(Kind(RegisteredKind));
    return 0;
}
int RestoreName() {
    NameFieldFrom(Kind(SelectedKind));
    return LoadRegisteredValues();
}
int MarkSaved() {
    KindSaved = 1;
    return 0;
}
void DefaultLimits(int page) {
    KindLimits[page][0] = kKindValueMin;
    KindLimits[page][1] = kKindValueMax;
}
int DefaultLimits131() {
    DefaultLimits(0);
    return 0;
}
int LoadRegistered() {
    NameFieldFrom(Kind(RegisteredKind));
    return LoadRegisteredValues();
}
int ClearNames() {
    for (int k = 0; k < kKinds; ++k) KindNameSet(k, "");
    return 0;
}
int DefaultLimits132() {
    DefaultLimits(1);
    return 0;
}

// Page 131's keys 1..12 (it has no key 0).
constexpr Routine kPage131Keys[] = {
    nullptr,               // 0: none
    Register,              // 1
    UnsavedCheck,          // 2
    Reload,                // 3
    NameCheck,             // 4
    SelectRegistered,      // 5
    LoadRegisteredValues,  // 6
    SelectRegistered,      // 7
    RestoreName,           // 8
    MarkSaved,             // 9
    DefaultLimits131,      // 10
    LoadRegistered,        // 11
    ClearNames,            // 12
};

// Pages 131 and 132 have no enter or refresh work.
int NothingToDo() {
    return 0;
}

}  // namespace

int PlugKindRoutines() noexcept {
    int missing = 0;
    missing += PanelPlugRoutine(130, RoutineKind::Check, 0, Page130Check);
    for (int k = 0; k < kKinds; ++k)
        missing +=
            PanelPlugRoutine(130, RoutineKind::Key, k, kSelectKeys[static_cast<std::size_t>(k)]);
    missing += PanelPlugRoutine(131, RoutineKind::Check, 0, Page131Check);
    for (int key = 1; key < static_cast<int>(std::size(kPage131Keys)); ++key)
        missing += PanelPlugRoutine(131, RoutineKind::Key, key, kPage131Keys[key]);
    missing += PanelPlugRoutine(132, RoutineKind::Check, 0, Page132Check);
    missing += PanelPlugRoutine(132, RoutineKind::Key, 0, DefaultLimits132);
    for (std::int16_t page : {131, 132}) {
        missing += PanelPlugRoutine(page, RoutineKind::Enter, 0, NothingToDo);
        missing += PanelPlugRoutine(page, RoutineKind::Refresh, 0, NothingToDo);
    }
    for (int k = 1; k < kKinds; ++k)
        missing +=
            PanelPlugRoutine(112, RoutineKind::Key, k, kDeleteKeys[static_cast<std::size_t>(k)]);
    return missing;
}

}  // namespace orx
