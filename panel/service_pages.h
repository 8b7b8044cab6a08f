// service_pages.h: the routines of the temperature and service pages (10,
// 12, 50, 111, 112, 467, 620, 660, 680 and 717): setpoint limits from the
// machine configuration, values forced by configuration words, time stamps,
// counters and page moves.
#pragma once

namespace orx {

// Refusals of these pages (besides the store's own codes).
inline constexpr int kPage620Closed = 76;     // MachineConfig word 8 is 0
inline constexpr int kPage620Switched = 112;  // parameter 7 is on

// Plugs the routines of these pages (page 112's keys 1..19 belong to the
// device-kind table). Returns the number that could not be plugged.
int PlugServicePageRoutines() noexcept;

}  // namespace orx
