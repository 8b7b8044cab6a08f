// conformance.h: what the conformance client's steps share, and the checks
// that only one platform can make (platform_*.cpp).
#pragma once

#include <ole2.h>
#include <olectl.h>
#include <orxcom.h>

#include <string>

namespace conformance {

// Counts and prints the result of every check.
struct Report {
    int passed = 0;
    int failed = 0;
    // Prints "ok" or "FAILED" with the check's name; returns ok.
    bool Check(bool ok, const std::string& what, const std::string& detail = "");
    // A check this platform cannot make, and why (counted as neither).
    void Skip(const std::string& what, const std::string& why);
};

using OleText = std::basic_string<OLECHAR>;
OleText Ole(const char* text);

// The module's dispatch ids, parameter and result types against the
// registered type library (LoadRegTypeLib), and the control's own type
// information; skipped where the platform has no type library loader.
void CheckTypeLibrary(Report& report, IDispatch* control);

// Sites the control in the system's ATL host window (AtlAxWin, loaded at run
// time) inside `parent`, and checks that it is activated in place there.
// Skipped where the platform has no such window class.
void CheckAtlHost(Report& report, HWND parent);

}  // namespace conformance
