// orx-conformance: the contract of the ORX module as a hosting program meets
// it, checked the same way on Windows (real COM) and on Linux (our stand-ins):
//
//   1. register the module with the platform's registration tool
//   2. create the control by ProgID and by class id
//   3. dispatch ids and parameter names through GetIDsOfNames, and against
//      the registered type library where the platform loads one
//   4. site it in a container window and activate it in place: the system's
//      ATL host window where there is one, and a container of our own
//   5. advise an event sink, start the link, receive Dtmgr(0, 0, 322, 12345, 0)
//   6. run a request end to end (StartRequestCall, S2F101/S2F102)
//   7. stop the link and take everything down
//
//   orx-conformance REGISTER_COMMAND MODULE_PATH
//
// The board is the link's own choice (ORX_BOARD): on the simulated board (the
// default) the module plays the handler itself, as for any host; with any
// other board the handler is expected at the other end (the handler
// simulator program, for instance). This program links nothing of the
// module's. Real-time bounds only guard against a hang. Prints one line per
// check and "N passed, M failed".
#include "conformance.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interface/dispatch_table.h"

namespace conformance {

bool Report::Check(bool ok, const std::string& what, const std::string& detail) {
    std::printf("conformance: %-58s %s%s%s\n", what.c_str(), ok ? "ok" : "FAILED",
                detail.empty() ? "" : ": ", detail.c_str());
    std::fflush(stdout);
    (ok ? passed : failed) += 1;
    return ok;
}

void Report::Skip(const std::string& what, const std::string& why) {
    std::printf("conformance: %-58s skipped: %s\n", what.c_str(), why.c_str());
}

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
constexpr DWORD kEventWaitMs = 10000;

std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// Dispatches this thread's messages until done() or realMs of real time.
template <class Done>
bool PumpUntil(Done done, DWORD realMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done()) return true;
        if (GetTickCount() - start > realMs) return false;
        OrxWaitMessage(10);
    }
}

// ---- the event sink -----------------------------------------------------------
struct Fired {
    DISPID dispid;
    std::vector<VARTYPE> types;
    std::vector<long> values;
};

class EventSink final : public IDispatch {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != kDOrxEvents)
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }  // lives on main's stack
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        Fired f{id, {}, {}};
        for (UINT i = 0; i < p->cArgs; ++i) {  // last argument first
            const VARIANTARG& v = p->rgvarg[p->cArgs - 1 - i];
            f.types.push_back(v.vt);
            f.values.push_back(v.vt == VT_I2 ? v.iVal : static_cast<long>(v.lVal));
        }
        fired.push_back(f);
        return S_OK;
    }
    bool Saw(DISPID id, const std::vector<long>& values) const {
        for (const Fired& f : fired)
            if (f.dispid == id && f.values == values) return true;
        return false;
    }
    ULONG refs = 1;
    std::vector<Fired> fired;
};

// ---- a container of our own ------------------------------------------------------
// The client site and in-place site of one control, in a window of this
// program: the control's window becomes a child of it.
class Site final : public IOleClientSite, public IOleInPlaceSite {
  public:
    explicit Site(HWND window) : window_(window) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IOleClientSite)
            *ppv = static_cast<IOleClientSite*>(this);
        else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite)
            *ppv = static_cast<IOleInPlaceSite*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }  // lives on main's stack

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return S_OK; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** ppmk) override {
        *ppmk = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** ppContainer) override {
        *ppContainer = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override {
        shown = true;
        return S_OK;
    }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow
    STDMETHODIMP GetWindow(HWND* phwnd) override {
        *phwnd = window_;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override {
        active = true;
        return S_OK;
    }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                                  LPRECT lprcPosRect, LPRECT lprcClipRect,
                                  LPOLEINPLACEFRAMEINFO lpFrameInfo) override {
        *ppFrame = nullptr;  // no menus or tools to share
        *ppDoc = nullptr;
        *lprcPosRect = RECT{10, 10, 35, 35};
        *lprcClipRect = *lprcPosRect;
        lpFrameInfo->fMDIApp = FALSE;
        lpFrameInfo->hwndFrame = window_;
        lpFrameInfo->haccel = nullptr;
        lpFrameInfo->cAccelEntries = 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override {
        active = false;
        return S_OK;
    }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    ULONG refs = 1;
    bool active = false;
    bool shown = false;

  private:
    HWND window_;
};

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND MakeHostWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = "OrxConformanceHost";
    (void)RegisterClassA(&wc);
    return CreateWindowExA(0, "OrxConformanceHost", "ORX conformance", WS_VISIBLE, 0, 0, 200, 100,
                           nullptr, nullptr, nullptr, nullptr);
}

// ---- dispatch helpers ------------------------------------------------------------
HRESULT Invoke(IDispatch* d, DISPID id, WORD flags, std::vector<VARIANTARG> args, VARIANT* result) {
    std::vector<VARIANTARG> reversed(args.rbegin(), args.rend());
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS p{reversed.empty() ? nullptr : reversed.data(),
                 flags == DISPATCH_PROPERTYPUT ? &named : nullptr,
                 static_cast<UINT>(reversed.size()), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    VariantInit(result);
    UINT argErr = 0;
    return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &p, result, nullptr, &argErr);
}

VARIANTARG Long(long v) {
    VARIANTARG a;
    VariantInit(&a);
    a.vt = VT_I4;
    a.lVal = v;
    return a;
}

VARIANTARG Short(short v) {
    VARIANTARG a;
    VariantInit(&a);
    a.vt = VT_I2;
    a.iVal = v;
    return a;
}

long ReadLong(IDispatch* d, DISPID id) {
    VARIANT r;
    if (FAILED(Invoke(d, id, DISPATCH_PROPERTYGET, {}, &r)) || r.vt != VT_I4) return -1;
    return r.lVal;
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
        for (OleText& n : names) pointers.push_back(n.data());
        std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
        const HRESULT hr =
            control->GetIDsOfNames(IID_NULL, pointers.data(), static_cast<UINT>(names.size()),
                                   LOCALE_USER_DEFAULT, ids.data());
        bool ok = SUCCEEDED(hr) && ids[0] == m.dispid;
        for (std::size_t k = 0; ok && k < m.paramCount; ++k) ok = ids[k + 1] == DISPID(k);
        if (!ok && wrong++ == 0) first = m.name;
    }
    report.Check(wrong == 0, "GetIDsOfNames: every member and parameter",
                 wrong == 0 ? "" : std::to_string(wrong) + " wrong, first " + first);
}

void CheckOwnContainer(Report& report, IUnknown* control, HWND host, Site& site) {
    IOleObject* ole = nullptr;
    if (!report.Check(
            SUCCEEDED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole))),
            "IOleObject"))
        return;
    DWORD misc = 0;
    report.Check(SUCCEEDED(ole->GetMiscStatus(DVASPECT_CONTENT, &misc)) && misc == 0x20591,
                 "GetMiscStatus 0x20591 (invisible at run time among it)");
    IPersistStreamInit* persist = nullptr;
    if (SUCCEEDED(
            control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
        report.Check(persist->InitNew() == S_OK, "IPersistStreamInit::InitNew");
        persist->Release();
    } else {
        report.Check(false, "IPersistStreamInit");
    }
    SIZEL extent{0, 0};
    report.Check(SUCCEEDED(ole->GetExtent(DVASPECT_CONTENT, &extent)) && extent.cx == 661 &&
                     extent.cy == 661,
                 "extent 661 x 661 HIMETRIC");
    report.Check(SUCCEEDED(ole->SetClientSite(&site)), "SetClientSite");
    RECT pos{10, 10, 35, 35};
    const HRESULT hr = ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, host, &pos);
    report.Check(SUCCEEDED(hr) && site.active, "DoVerb(OLEIVERB_INPLACEACTIVATE) in our container",
                 Hex(hr));
    IOleInPlaceObject* inPlace = nullptr;
    HWND window = nullptr;
    if (SUCCEEDED(
            control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
        (void)inPlace->GetWindow(&window);
        inPlace->Release();
    }
    // A site without ambient properties runs its form: the control is
    // invisible there, its window a hidden child that still names Handle.
    report.Check(window != nullptr && GetParent(window) == host && !IsWindowVisible(window),
                 "the control's window is a hidden child of the container");
    ole->Release();
}

void Deactivate(Report& report, IUnknown* control, Site& site) {
    IOleObject* ole = nullptr;
    if (FAILED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)))) return;
    report.Check(SUCCEEDED(ole->Close(OLECLOSE_NOSAVE)) && !site.active,
                 "Close deactivates in place");
    (void)ole->SetClientSite(nullptr);
    ole->Release();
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
    hr = CLSIDFromProgID(Ole("ORX.OrxCtrl.1").c_str(), &byName);
    report.Check(SUCCEEDED(hr) && byName == kOrxCtrl, "ProgID ORX.OrxCtrl.1 names the class",
                 Hex(hr));
    IDispatch* byProgId = nullptr;
    hr = CoCreateInstance(byName, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(&byProgId));
    report.Check(SUCCEEDED(hr), "CoCreateInstance by ProgID", Hex(hr));
    if (byProgId != nullptr) byProgId->Release();
    IDispatch* control = nullptr;
    hr = CoCreateInstance(kOrxCtrl, nullptr, CLSCTX_INPROC_SERVER, kDOrx,
                          reinterpret_cast<void**>(&control));
    if (!report.Check(SUCCEEDED(hr), "CoCreateInstance by CLSID (_DOrx)", Hex(hr))) return 1;
    report.Check(ReadLong(control, 1) == 1124, "Message reads 1124");

    // 3. dispatch ids and types
    CheckNames(report, control);
    conformance::CheckTypeLibrary(report, control);
    IProvideClassInfo2* classInfo = nullptr;
    if (SUCCEEDED(control->QueryInterface(IID_IProvideClassInfo2,
                                          reinterpret_cast<void**>(&classInfo)))) {
        GUID events{};
        report.Check(SUCCEEDED(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events)) &&
                         events == kDOrxEvents,
                     "IProvideClassInfo2 names _DOrxEvents");
        classInfo->Release();
    } else {
        report.Check(false, "IProvideClassInfo2");
    }

    // 4. containers
    const HWND host = MakeHostWindow();
    report.Check(host != nullptr, "container window");
    conformance::CheckAtlHost(report, host);
    Site site(host);
    CheckOwnContainer(report, control, host, site);
    const long handle = ReadLong(control, 2);
    report.Check(handle != 0 && handle != -1, "Handle names the control's window");

    // 5. events and the link
    IConnectionPointContainer* cpc = nullptr;
    IConnectionPoint* cp = nullptr;
    EventSink sink;
    DWORD cookie = 0;
    if (SUCCEEDED(control->QueryInterface(IID_IConnectionPointContainer,
                                          reinterpret_cast<void**>(&cpc))) &&
        SUCCEEDED(cpc->FindConnectionPoint(kDOrxEvents, &cp)))
        hr = cp->Advise(&sink, &cookie);
    else
        hr = E_NOINTERFACE;
    report.Check(SUCCEEDED(hr) && cookie != 0, "Advise on _DOrxEvents", Hex(hr));

    const char* board = std::getenv("ORX_BOARD");
    const bool simulated = board == nullptr || std::strcmp(board, "sim") == 0;
    VARIANT r;
    hr = Invoke(control, 3, DISPATCH_METHOD, {Long(handle)}, &r);
    report.Check(SUCCEEDED(hr), std::string("DtmgrInitCall(Handle) on board ") +
                                    (simulated ? "sim (the module plays the handler)" : board));
    const bool announced = PumpUntil(
        [&] {
            return sink.Saw(4, {0, 0, 322, 12345, 0});
        },
        kEventWaitMs);
    report.Check(announced, "event Dtmgr(0, 0, 322, 12345, 0)");

    // 6. a request end to end
    if (announced) {
        BSTR buf = SysAllocStringLen(nullptr, 256);
        VARIANTARG bufArg;
        VariantInit(&bufArg);
        bufArg.vt = VT_BYREF | VT_BSTR;
        bufArg.pbstrVal = &buf;
        hr = Invoke(control, 8, DISPATCH_METHOD, {bufArg, Short(1), Long(handle)}, &r);
        report.Check(SUCCEEDED(hr) && r.vt == VT_I2 && r.iVal == 0,
                     "StartRequestCall answered (S2F101, S2F102): 0", Hex(hr));
        SysFreeString(buf);
    }

    // 7. down again
    (void)Invoke(control, 3, DISPATCH_METHOD, {Long(0)}, &r);
    if (cp != nullptr) {
        report.Check(SUCCEEDED(cp->Unadvise(cookie)), "Unadvise");
        cp->Release();
    }
    if (cpc != nullptr) cpc->Release();
    Deactivate(report, control, site);
    control->Release();
    if (host != nullptr) DestroyWindow(host);
    CoUninitialize();

    std::printf("%d passed, %d failed\n", report.passed, report.failed);
    return report.failed == 0 ? 0 : 1;
}
