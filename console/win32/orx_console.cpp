// OrxConsole.exe: the test console on Windows, a plain Win32 form hosting
// ORX.ocx as an OLE container does.
//
//   OrxConsole [--link] [--gem ENDPOINT [--state FILE]] [--tour DIR]
//
// --link      starts the control's link (DtmgrInitCall with the control's
//             window) against the board ORX_BOARD names; on the simulated
//             board (ORX_BOARD unset or "sim") the module plays the handler
//             itself and announces it as Dtmgr (0, 0, 322, 12345, 0).
// --gem ENDPOINT
//             serves GEM over HSMS-SS (passive; tcp:HOST:PORT, port 0 picks
//             one) from the form's own control, whose link it starts as
//             --link does, and shows the GEM window: the states, the
//             operator's switch, the host's terminal texts with the
//             acknowledge, a text to the host and the last messages (gem.cpp).
//             stderr names the endpoint served; the tour adds a "gem:" line
//             and DIR\gem.bmp.
// --state FILE
//             with --gem: the GEM state kept across restarts, as orx-gem's
//             --state (one SQLite file per interface), by default
//             %LOCALAPPDATA%\ORX\gem-console-state.db, apart from orx-gem's
//             gem-state.db. A file that is refused is left as it is (exit 4).
// --tour DIR  presses every button, prints what each edit shows and the
//             form's title as "name: text" lines, saves a picture of each
//             sheet as DIR\sheet-N.bmp and of the About box as
//             DIR\about.bmp, and quits. The lines are the Qt console's tour
//             lines.
//
// The form (form.cpp) is built from the layout table the Qt console uses
// (console/layout/form_layout.h); what events and buttons do to its edits is
// the shared table of console/layout/form_logic.h. The control is hosted
// through the one host of the control (control.cpp); the tour is tour.cpp.
//
// Exit codes: 0 normal end, 1 a picture could not be written or the link
// could not be started, 2 wrong arguments, 3 the control could not be
// created, 4 the GEM state file is refused (not a regular file, not such a
// state, of a newer schema, held by another interface) or cannot be opened.
#include <windows.h>

#include <commctrl.h>
#include <ole2.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "console/win32/form.h"
#include "console/win32/gem.h"
#include "console/win32/tour.h"
#include "host/control_host.h"

namespace {

using namespace orxconsole::win32;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoControl = 3;
constexpr int kExitStateRefused = gem::state::kExitStateRefused;
constexpr char kUsage[] =
    "usage: OrxConsole [--link] [--gem ENDPOINT [--state FILE]] [--tour DIR]\n";

// A program of the windows subsystem started from a console writes its
// tour there.
void AttachOutput() {
    if (GetStdHandle(STD_OUTPUT_HANDLE) != nullptr) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    static_cast<void>(std::freopen("CONOUT$", "w", stdout));
    static_cast<void>(std::freopen("CONOUT$", "w", stderr));
}

}  // namespace

int main(int argc, char** argv) {
    bool link = false;
    std::string tourDir;
    bool tour = false;
    std::string gemEndpoint;
    bool stateNamed = false;
    std::string statePath;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--link") {
            link = true;
        } else if (arg == "--gem" && i + 1 < argc) {
            gemEndpoint = argv[++i];
            link = true;
        } else if (arg == "--state" && i + 1 < argc && !stateNamed) {
            stateNamed = true;
            statePath = argv[++i];
        } else if (arg == "--tour" && i + 1 < argc) {
            tour = true;
            tourDir = argv[++i];
        } else {
            AttachOutput();
            std::fputs(kUsage, stderr);
            return kExitUsage;
        }
    }
    if (stateNamed && (gemEndpoint.empty() || statePath.empty())) {
        AttachOutput();
        std::fprintf(stderr, "OrxConsole: %s\n%s",
                     statePath.empty() ? "--state needs a file name" : "--state goes with --gem",
                     kUsage);
        return kExitUsage;
    }
    if (tour || !gemEndpoint.empty()) AttachOutput();
    Form& form = TheForm();
    form.quiet = tour;

    // --gem: the state, before anything else runs: a file that is refused
    // stays as it is.
    std::unique_ptr<gem::state::Store> gemState;
    if (!gemEndpoint.empty()) {
        std::string path;
        std::string said;
        if (gem::state::OpenStateFile("OrxConsole", statePath, gem::state::kConsoleStateFile, path,
                                      gemState, said) != gem::state::OpenResult::Ok) {
            ShowError(said);
            return kExitStateRefused;
        }
        if (!said.empty()) {
            std::fprintf(stderr, "OrxConsole: %s\n", said.c_str());
            std::fflush(stderr);
        }
    }

    INITCOMMONCONTROLSEX common{sizeof common, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&common);
    if (FAILED(OleInitialize(nullptr))) {
        ShowError("OLE cannot be initialised");
        return kExitNoControl;
    }
    int rc = 0;
    if (!BuildForm(GetModuleHandleW(nullptr))) {
        ShowError("the form cannot be built");
        rc = kExitNoControl;
    } else if (const HRESULT hr = CreateControl(); FAILED(hr)) {
        ShowError("The ORX control (ORX.OrxCtrl.1) could not be created: " +
                  orxhost::HresultText(hr) + ".\nRegister it first: regsvr32 ORX.ocx");
        rc = kExitNoControl;
    } else {
        const bool linked = link && StartLink();
        if (link && !linked) rc = kExitFailed;
        if (linked && !gemEndpoint.empty() && !StartGem(gemEndpoint, gemState.get()))
            rc = kExitFailed;
        if (rc == 0) {
            ShowWindow(form.window, tour ? SW_SHOWNOACTIVATE : SW_SHOWNORMAL);
            UpdateWindow(form.window);
            // The tour closes the form as the operator does.
            if (tour) {
                rc = RunTour(tourDir, linked);
                PostMessageW(form.window, WM_CLOSE, 0, 0);
            }
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                if (!IsDialogMessageW(form.window, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
            }
        }
    }
    StopAndRelease();
    if (form.window != nullptr && IsWindow(form.window)) DestroyWindow(form.window);
    if (form.font != nullptr) DeleteObject(form.font);
    OleUninitialize();
    return rc;
}
