// gem.h: OrxConsole.exe --gem ENDPOINT: GEM served from the form's own
// control (gem/hosted/hosted_gem.h), and its window: the states, the
// operator's switch (OFFLINE / ONLINE LOCAL / ONLINE REMOTE), the host's
// terminal texts with the acknowledge, a text to the host (S10F1) and the
// last messages.
//
// Threads: everything here on the form's thread (the control's apartment);
// the HSMS thread's wakes, terminal texts and lines come as messages posted
// to the GEM window, what they carry kept behind a short lock.
#pragma once

#include "gem/state/store.h"
#include "host/control_host.h"

#include <windows.h>

#include <string>

namespace orxconsole::win32 {

// Serves GEM on ENDPOINT (tcp:HOST:PORT, passive; port 0 picks one) from the
// form's control, whose link has been started, and shows the GEM window;
// `store` keeps the state (--state; outlives the GEM side). False after an
// error (shown).
bool StartGem(const std::string& endpoint, gem::state::Store* store);
// Ends the HSMS side and the window; before the control is released.
void StopGem();
[[nodiscard]] bool GemServing();
// An event of the control, for the model.
void OnGemEvent(const orxhost::Event& event);
// "wait delay, online remote, spooling inactive, 0 spooled (0 in all)", as the Qt console's
// tour prints it after "gem: ".
[[nodiscard]] std::string GemStateLine();
[[nodiscard]] HWND GemWindow();
// "passive tcp:127.0.0.1:5000, device 0" with the port served.
[[nodiscard]] std::string GemEndpoint();

}  // namespace orxconsole::win32
