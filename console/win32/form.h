// form.h: the Win32 console's form: its windows built from the layout table
// (console/layout/form_layout.h), the control hosted at its place through
// the one host of the control, and what events and buttons do to the edits
// (console/layout/form_logic.h, press.h).
#pragma once

#include "host/control_host.h"

#include <windows.h>

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "console/layout/form_layout.h"

namespace orxconsole::win32 {

struct Form {
    HWND window = nullptr;
    HWND tabs = nullptr;
    HFONT font = nullptr;
    std::array<HWND, kSheets.size()> sheets{};
    std::map<std::string_view, HWND> edits;
    std::map<std::string_view, HWND> buttons;
    std::map<int, const ControlDesc*> byId;

    orxhost::ControlHost control;
    bool quiet = false;  // errors as lines on stderr instead of message boxes
    std::string lastError;
};

// The program's one form.
Form& TheForm();

// Builds the form's windows (hidden); false when one cannot be made.
bool BuildForm(HINSTANCE instance);
// Creates the control by its ProgID, sited and activated in place at its
// place on the form; its events fill the edits.
HRESULT CreateControl();
// Starts the link on the control's window; false (after an error) when it
// cannot.
bool StartLink();
// Stops the link (when it runs) and releases the control, before the form's
// window (the parent of the control's own) goes.
void StopAndRelease();

void ShowSheet(int index);
[[nodiscard]] std::string EditText(std::string_view name);
// Shows an error (a message box, or a line on stderr when quiet).
void ShowError(const std::string& text);

std::wstring Wide(std::string_view text);
std::string Utf8(std::wstring_view text);

}  // namespace orxconsole::win32
