// fuzz_link.h: the module as the link thread sees it, for the link-side fuzz
// targets: every message handler installed, a link window that frees the
// notifications it gets, and one call that puts the module's state back to
// load state between inputs, so that a finding reproduces from its input
// alone.
#pragma once

#include "link/link.h"

#include <cstdint>
#include <span>

namespace fuzz {

// Once per process: the fuzz port backend, the handlers of the dialogue and
// the data manager and the page-family routines (aborts when any of them is
// missing), the test clock, and the link window (returned).
HWND LinkSetUp();

// Dispatches every message queued for this thread; notifications are freed
// as the control's window would free them after firing the event.
void DrainQueue();

// Panel model, dialogue state, work buffer, abnormal-device table,
// transaction counter, link flags, the test clock (at 0, moving `clockStep`
// ms per reading) and the port stream back to load state; the queue emptied.
// The panel model is put back (from its snapshot, fuzz_panel.h) only when the
// last input may have changed it: a handler outside the harness's list of
// handlers that leave it alone ran, or MarkPanelTouched was called. With
// ORX_FUZZ_FULL_RESET set in the environment PanelReset runs after every
// input instead (slow; for confirming that a finding does not depend on the
// snapshot).
void ResetModule(std::uint32_t clockStep = 0);
// For a harness that drives the panel model itself.
void MarkPanelTouched();

// The codes of every row of the message table (wait bit clear), in table
// order: what a fuzzer picks a block's code from.
std::span<const std::uint16_t> TableCodes();

}  // namespace fuzz
