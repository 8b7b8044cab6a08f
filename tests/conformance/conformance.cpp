// orx-conformance: the contract of the ORX module as a hosting program meets
// it, checked the same way on Windows (real COM) and on Linux (our stand-ins):
//
//   1. register the module with the platform's registration tool
//   2. create the control by ProgID and by class id
//   3. dispatch ids and parameter names through GetIDsOfNames, and against
//      the registered type library where the platform loads one
//   4. site it in a container window and activate it in place: the system's
//      ATL host window where there is one, and a container of our own (the
//      one host of the control, host/, with its site)
//   5. the host's event sink advised, start the link, receive
//      Dtmgr(0, 0, 322, 12345, 0)
//   6. run a request end to end (StartRequestCall, S2F101/S2F102)
//   7. stop the link and take everything down
//
//   orx-conformance REGISTER_COMMAND MODULE_PATH
//
// The board is the link's own choice (ORX_BOARD): on the simulated board (the
// default) the module plays the handler itself, as for any host; with any
// other board the handler is expected at the other end (the handler
// simulator program, for instance). This program links nothing of the
// module's: only the host of the control and the platform layer. Real-time bounds only guard
// against a hang. Prints one line per check and "N passed, M failed".
#include "conformance.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/control_host.h"
#include "interface/dispatch_table.h"

namespace conformance {

// Drives the registered control from outside, through COM interfaces, and turns each expectation
// into a printed, counted line. main runs the steps in order on one control instance: the site
// gives the control a window, that window's handle starts the link, and the link's event decides
// whether a request is tried. EventSink and Site record what the control calls back, and later
// checks read those records. PumpUntil keeps messages moving while an event is awaited. Check
// returns its condition, so callers can leave a step whose remaining parts depend on it. Report's
// failed count sets the exit code.
bool Report::Check(bool ok, const std::string& what, const std::string& detail) {
    std::printf("conformance: %-58s %s%s%s\n", what.c_str(), ok ? "ok" : "FAILED",
                detail.empty() ? "" : ": ", detail.c_str());
    std::fflush(stdout);
    (ok ? passed : failed) += 1;
    return ok;
}

// Touches neither count, so a skipped check cannot make the run fail.
void Report::Skip(const std::string& what, const std::string& why) {
    std::printf("conformance: %-58s skipped: %s\n", what.c_str(), why.c_str());
}

// Widens one char to one OLECHAR, which suits the ASCII names used here. The result is a string
// the caller owns, so pointers into it last only as long as that object.
OleText Ole(const char* text) {
    OleText out;
    for (const char* c = text; *c != '\0'; ++c) out.push_back(static_cast<OLECHAR>(*c));
    return out;
}

}  // namespace conformance

namespace {

using conformance::Ole;
using conformance::OleText;
using conformance::Report;

constexpr CLSID kOrxCtrl = OrxGuid("{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}");
constexpr IID kDOrx = OrxGuid("{8958A1E1-CE80-11D1-90F7-0000E20D9C03}");
constexpr IID kDOrxEvents = OrxGuid("{8958A1E2-CE80-11D1-90F7-0000E20D9C03}");
// An upper bound, not a delay: the wait ends as soon as the event has been seen.
constexpr DWORD kEventWaitMs = 10000;

std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The window is created visible because IsWindowVisible also looks at the parents: under a hidden
// container, the later check of the control's window would fail. A failed creation comes back as
// null, which main reports.
HWND MakeHostWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = "OrxConformanceHost";
    (void)RegisterClassA(&wc);
    return CreateWindowExA(0, "OrxConformanceHost", "ORX conformance", WS_VISIBLE, 0, 0, 200, 100,
                           nullptr, nullptr, nullptr, nullptr);
}

// One fired event: its id and its arguments in declaration order.
struct Fired {
    DISPID dispid;
    std::vector<long> values;
};

bool Saw(const std::vector<Fired>& fired, DISPID id, const std::vector<long>& values) {
    for (const Fired& f : fired)
        if (f.dispid == id && f.values == values) return true;
    return false;
}

// ---- the steps ---------------------------------------------------------------------
void CheckNames(Report& report, IDispatch* control) {
    int wrong = 0;
    std::string first;
    for (std::size_t i = 0; i < kDispatchCount; ++i) {
        const MemberDesc& m = kDispatchTable[i];
        std::vector<OleText> names{Ole(m.name)};
        for (std::size_t k = 0; k < m.paramCount; ++k) names.push_back(Ole(m.params[k].name));
        std::vector<LPOLESTR> pointers;
        // Pointers are taken only once names is complete; adding another name could move the
        // strings and leave earlier pointers dangling.
        for (OleText& n : names) pointers.push_back(n.data());
        std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
        const HRESULT hr =
            control->GetIDsOfNames(IID_NULL, pointers.data(), static_cast<UINT>(names.size()),
                                   LOCALE_USER_DEFAULT, ids.data());
        // The first id is the member's, and the parameters follow with their positions. A member
        // with two parameters must give its dispid, 0 and 1.
        bool ok = SUCCEEDED(hr) && ids[0] == m.dispid;
        for (std::size_t k = 0; ok && k < m.paramCount; ++k) ok = ids[k + 1] == DISPID(k);
        if (!ok && wrong++ == 0) first = m.name;
    }
    report.Check(wrong == 0, "GetIDsOfNames: every member and parameter",
                 wrong == 0 ? "" : std::to_string(wrong) + " wrong, first " + first);
}

// The control placed in a container window of this program through the
// host's site: set client site first as OLEMISC asks, InitNew, in-place
// activation; the control's window becomes a visible child of the container.
void CheckOwnContainer(Report& report, orxhost::ControlHost& host, HWND window) {
    IOleObject* ole = nullptr;
    if (!report.Check(SUCCEEDED(host.Object()->QueryInterface(IID_IOleObject,
                                                              reinterpret_cast<void**>(&ole))),
                      "IOleObject"))
        return;
    DWORD misc = 0;
    report.Check(SUCCEEDED(ole->GetMiscStatus(DVASPECT_CONTENT, &misc)) && misc == 0x20591,
                 "GetMiscStatus 0x20591 (invisible at run time among it)");
    SIZEL extent{0, 0};
    report.Check(SUCCEEDED(ole->GetExtent(DVASPECT_CONTENT, &extent)) && extent.cx == 661 &&
                     extent.cy == 661,
                 "extent 661 x 661 HIMETRIC");
    ole->Release();
    report.Check(host.SiteActive(),
                 "InitNew, SetClientSite, DoVerb(OLEIVERB_INPLACEACTIVATE) in our container");
    // A form that runs: the control is invisible there, its window a hidden
    // child that still names Handle.
    const HWND control = host.Window();
    report.Check(control != nullptr && GetParent(control) == window && !IsWindowVisible(control),
                 "the control's window is a hidden child of the container");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s REGISTER_COMMAND MODULE_PATH\n", argv[0]);
        return 2;
    }
    Report report;

    // 1. registration
    const std::string command = std::string(argv[1]) + " \"" + argv[2] + "\"";
    report.Check(std::system(command.c_str()) == 0, "registration: " + command);

    // 2. creation
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (!report.Check(SUCCEEDED(hr), "CoInitializeEx", Hex(hr))) return 1;
    CLSID byName{};
    hr = CLSIDFromProgID(orxhost::kOrxProgId, &byName);
    report.Check(SUCCEEDED(hr) && byName == kOrxCtrl, "ProgID ORX.OrxCtrl.1 names the class",
                 Hex(hr));
    {
        orxhost::ControlHost headless;
        hr = headless.Create(orxhost::kOrxProgId);
        report.Check(SUCCEEDED(hr) && headless.Window() != nullptr && !headless.SiteActive(),
                     "created by ProgID, headless (no site, a window of its own)", Hex(hr));
    }
    const HWND window = MakeHostWindow();
    report.Check(window != nullptr, "container window");
    std::vector<Fired> fired;
    orxhost::ControlHost host;
    host.OnEvent([&fired](const orxhost::Event& e) {
        fired.push_back({e.id, std::vector<long>(e.values.begin(), e.values.end())});
    });
    orxhost::Placement at;
    at.parent = window;
    at.place = RECT{10, 10, 35, 35};
    const conformance::OleText hostName = Ole("orx-conformance");
    at.hostName = hostName.c_str();
    hr = host.Create(kOrxCtrl, at);
    if (!report.Check(SUCCEEDED(hr), "created by class id, placed in our container", Hex(hr)))
        return 1;
    IDispatch* control = nullptr;
    hr = host.Object()->QueryInterface(kDOrx, reinterpret_cast<void**>(&control));
    if (!report.Check(SUCCEEDED(hr), "QueryInterface _DOrx", Hex(hr))) return 1;
    control->Release();  // the host keeps its reference
    std::int32_t message = 0;
    report.Check(SUCCEEDED(host.Call("Message", {}, &message)) && message == 1124,
                 "Message reads 1124");

    // 3. dispatch ids and types
    CheckNames(report, host.Dispatch());
    conformance::CheckTypeLibrary(report, host.Dispatch());
    report.Check(host.EventsIid() == kDOrxEvents, "IProvideClassInfo2 names _DOrxEvents");

    // 4. containers
    conformance::CheckAtlHost(report, window);
    CheckOwnContainer(report, host, window);
    std::int32_t handle = 0;
    report.Check(SUCCEEDED(host.Call("Handle", {}, &handle)) && handle != 0,
                 "Handle names the control's window");

    // 5. events and the link
    const char* board = std::getenv("ORX_BOARD");
    const bool simulated = board == nullptr || std::strcmp(board, "sim") == 0;
    hr = host.Call("DtmgrInitCall", {orxhost::I4(handle)});
    report.Check(SUCCEEDED(hr), std::string("DtmgrInitCall(Handle) on board ") +
                                    (simulated ? "sim (the module plays the handler)" : board));
    const bool announced = orxhost::PumpUntil(
        [&] {
            return Saw(fired, kEventDtmgr, {0, 0, 322, 12345, 0});
        },
        kEventWaitMs);
    report.Check(announced, "event Dtmgr(0, 0, 322, 12345, 0) through the advised sink");

    // 6. a request end to end
    if (announced) {
        orxhost::Bstr buf(std::string(256, '\0'));
        VARIANT r;
        VariantInit(&r);
        const std::array<VARIANTARG, 3> args{orxhost::BstrRef(buf.Ref()), orxhost::I2(1),
                                             orxhost::I4(handle)};
        hr = host.Invoke(DispidOf("StartRequestCall"), DISPATCH_METHOD, args, &r);
        report.Check(SUCCEEDED(hr) && r.vt == VT_I2 && r.iVal == 0,
                     "StartRequestCall answered (S2F101, S2F102): 0", Hex(hr));
    }

    // 7. down again: link stopped, sink unadvised, closed, released
    const HWND controlWindow = host.Window();
    report.Check(SUCCEEDED(host.Destroy()), "teardown: link stopped, Unadvise, Close, Release");
    report.Check(!IsWindow(controlWindow), "the control's window is gone");
    if (window != nullptr) DestroyWindow(window);
    CoUninitialize();

    std::printf("%d passed, %d failed\n", report.passed, report.failed);
    return report.failed == 0 ? 0 : 1;
}
