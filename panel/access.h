// access.h: the routines that guard access levels: the password page (page
// 500: login, password change and its keys), the level checks of the
// level-setting pages 631..646, and the password lock of the operator lock.
#pragma once

namespace orx {

// Message codes of the password page and the level checks (the store
// returns them unchanged; nothing is sent to the handler).
inline constexpr int kLoginAccepted = 16;    // AccessLevel is now the slot's level
inline constexpr int kNoUsableSlot = 17;     // matches no usable slot; level 1 while locked
inline constexpr int kFirstEntryTaken = 19;  // enter the new password again
inline constexpr int kLevel2Changed = 20;
inline constexpr int kConfirmDiffers = 21;  // the change starts over
inline constexpr int kPasswordInUse = 22;   // the change starts over
inline constexpr int kLevel0Entered = 26;   // accepted, no level change
inline constexpr int kLevel0Changed = 27;
inline constexpr int kLevel1Changed = 28;
inline constexpr int kLoginRestricted = 36;  // the login restriction switch refuses it

// Plugs the routines of pages 500 and 631..646 and the password lock.
// Returns the number that could not be plugged.
int PlugAccessRoutines() noexcept;

}  // namespace orx
