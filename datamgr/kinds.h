// kinds.h: the device-kind table's routines: selecting, loading, editing,
// registering, renaming, checking, reloading and deleting kinds (pages 130,
// 131, 132 and page 112's keys 1..19). The table itself is part of the panel
// model (KindValues, BaseWork, KindWork, SelectedKind, RegisteredKind,
// KindSaved, KindLimits, the kind names and text slot 8, the kind-name field).
#pragma once

namespace orx {

// Answers of page 131's checking keys.
inline constexpr int kKindUnsaved = 17;    // key 2: edited since the last save
inline constexpr int kKindNameTaken = 17;  // key 4: another kind has this name
inline constexpr int kKindNameEmpty = 18;  // key 4: the kind-name field is empty

// The default limit pair of the kind values (pages 131 and 132).
inline constexpr int kKindValueMin = -199;
inline constexpr int kKindValueMax = 199;

// Plugs the kind routines into pages 112, 130, 131 and 132. Returns the
// number that could not be plugged.
int PlugKindRoutines() noexcept;

}  // namespace orx
