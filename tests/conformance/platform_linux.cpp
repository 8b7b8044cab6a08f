// The checks of the conformance client that the Linux build cannot make.
#include "conformance.h"

namespace conformance {

void CheckTypeLibrary(Report& report, IDispatch*) {
    report.Skip("type library",
                "no type library loader on this platform; the dispatch table is checked against "
                "ORX.idl by control_unit_test");
}

void CheckAtlHost(Report& report, HWND) {
    report.Skip("AtlAxWin", "no ATL host window on this platform");
}

}  // namespace conformance
