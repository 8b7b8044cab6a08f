// control_paint_test: what a form shows where the control sits, read back
// from the form's own pixels. Windows only (under Wine with the null
// graphics driver in CI).
//
// The host is a plain one of our own, as VB6, a WinForms form or an ATL
// window is: a top-level form that clips its children and paints itself one
// colour, a client site, an in-place site and the ambient properties through
// the site's IDispatch (UserMode true: the form runs; false: it is being
// designed). It creates the control by class id (registered by the test's
// fixture) and, for each mode:
//   1. shows the form painted in its colour, then paints the rectangle where
//      the control will sit another colour straight into the window, as a
//      stale picture left there before;
//   2. places the control there (in-place activation) and repaints the form;
//   3. reads the rectangle's pixels: none may keep the stale colour; at run
//      time every one is the form's (the control's window is hidden, its
//      Handle still names it); at design time the control's face shows its
//      icon (its dark blue chip), over a face of its own;
//   4. at design time, then tells the control the form runs (the ambient
//      UserMode changes): its window hides and the form shows through.
// The misc status the control reports must be the registry's, with
// OLEMISC_INVISIBLEATRUNTIME among it.
//
// Prints one line per check and "N passed, M failed".
#include <ole2.h>
#include <olectl.h>
#include <orxguidtext.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr CLSID kOrxCtrl = OrxGuid("{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}");
constexpr DISPID kHandle = 2;  // the control's window, as a long

constexpr COLORREF kFormColour = RGB(0, 160, 0);
constexpr COLORREF kStaleColour = RGB(255, 0, 255);
constexpr COLORREF kIconBlue = RGB(0, 0, 128);  // the chip of the control's icon
constexpr RECT kPlace{40, 30, 120, 110};        // where the control sits on the form

int passed = 0;
int failed = 0;

bool Check(bool ok, const std::string& what, const std::string& detail = "") {
    std::printf("paint: %-66s %s%s%s\n", what.c_str(), ok ? "ok" : "FAILED",
                detail.empty() ? "" : ": ", detail.c_str());
    std::fflush(stdout);
    (ok ? passed : failed) += 1;
    return ok;
}

std::string Hex(unsigned long value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", value);
    return text;
}

// ---- the form ------------------------------------------------------------------------
LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_ERASEBKGND: {
            RECT all;
            GetClientRect(hwnd, &all);
            HBRUSH brush = CreateSolidBrush(kFormColour);
            FillRect(reinterpret_cast<HDC>(wParam), &all, brush);
            DeleteObject(brush);
            return 1;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        default:
            return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

HWND MakeForm() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = FormProc;
    wc.lpszClassName = "OrxPaintTestForm";
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    (void)RegisterClassA(&wc);
    HWND form = CreateWindowExA(0, wc.lpszClassName, "ORX paint test",
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 240, 200, nullptr,
                                nullptr, nullptr, nullptr);
    if (form != nullptr) {
        ShowWindow(form, SW_SHOW);
        UpdateWindow(form);
    }
    return form;
}

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// What was there before: painted into the window, not by its procedure.
void PaintStale(HWND form) {
    HDC dc = GetDC(form);
    HBRUSH brush = CreateSolidBrush(kStaleColour);
    FillRect(dc, &kPlace, brush);
    DeleteObject(brush);
    ReleaseDC(form, dc);
    GdiFlush();
}

void Repaint(HWND form) {
    RedrawWindow(form, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    GdiFlush();
}

// The pixels of kPlace as the form's window holds them, children included.
struct Pixels {
    int stale = 0, form = 0, iconBlue = 0, other = 0;
    int Total() const { return stale + form + iconBlue + other; }
};

Pixels ReadPlace(HWND form) {
    Pixels counts;
    // A cache DC of the whole client area: not clipped by the children.
    HDC dc = GetDCEx(form, nullptr, DCX_CACHE);
    for (LONG y = kPlace.top; y < kPlace.bottom; ++y)
        for (LONG x = kPlace.left; x < kPlace.right; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            if (c == kStaleColour)
                ++counts.stale;
            else if (c == kFormColour)
                ++counts.form;
            else if (c == kIconBlue)
                ++counts.iconBlue;
            else
                ++counts.other;
        }
    ReleaseDC(form, dc);
    return counts;
}

std::string Describe(const Pixels& p) {
    return std::to_string(p.stale) + " stale, " + std::to_string(p.form) + " form, " +
           std::to_string(p.iconBlue) + " icon blue, " + std::to_string(p.other) + " other of " +
           std::to_string(p.Total());
}

// ---- the site --------------------------------------------------------------------------
class Site final : public IOleClientSite, public IOleInPlaceSite, public IDispatch {
  public:
    Site(HWND form, bool runs) : userMode(runs), form_(form) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IOleClientSite)
            *ppv = static_cast<IOleClientSite*>(this);
        else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite)
            *ppv = static_cast<IOleInPlaceSite*>(this);
        else if (riid == IID_IDispatch)
            *ppv = static_cast<IDispatch*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }  // lives on the caller's stack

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
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow, IOleInPlaceSite
    STDMETHODIMP GetWindow(HWND* phwnd) override {
        *phwnd = form_;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                                  LPRECT lprcPosRect, LPRECT lprcClipRect,
                                  LPOLEINPLACEFRAMEINFO lpFrameInfo) override {
        *ppFrame = nullptr;
        *ppDoc = nullptr;
        *lprcPosRect = kPlace;
        *lprcClipRect = kPlace;
        lpFrameInfo->fMDIApp = FALSE;
        lpFrameInfo->hwndFrame = form_;
        lpFrameInfo->haccel = nullptr;
        lpFrameInfo->cAccelEntries = 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    // IDispatch: the ambient properties
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result,
                        EXCEPINFO*, UINT*) override {
        if (result == nullptr) return E_POINTER;
        VariantInit(result);
        if (id != DISPID_AMBIENT_USERMODE || (flags & DISPATCH_PROPERTYGET) == 0)
            return DISP_E_MEMBERNOTFOUND;
        ++userModeAsked;
        result->vt = VT_BOOL;
        result->boolVal = userMode ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    ULONG refs = 1;
    bool userMode;
    int userModeAsked = 0;

  private:
    HWND form_;
};

// ---- the control ------------------------------------------------------------------------
long ReadHandle(IOleObject* control) {
    IDispatch* dispatch = nullptr;
    if (FAILED(control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
        return 0;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr = dispatch->Invoke(kHandle, IID_NULL, LOCALE_USER_DEFAULT,
                                        DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
    dispatch->Release();
    return SUCCEEDED(hr) && value.vt == VT_I4 ? value.lVal : 0;
}

HWND ControlWindow(IOleObject* control) {
    IOleInPlaceObject* inPlace = nullptr;
    HWND window = nullptr;
    if (SUCCEEDED(
            control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
        (void)inPlace->GetWindow(&window);
        inPlace->Release();
    }
    return window;
}

void CheckMiscStatus() {
    IOleObject* control = nullptr;
    HRESULT hr = CoCreateInstance(kOrxCtrl, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                  reinterpret_cast<void**>(&control));
    if (!Check(SUCCEEDED(hr), "the control is created by its class id", Hex(hr))) return;
    DWORD own = 0, registered = 0;
    hr = control->GetMiscStatus(DVASPECT_CONTENT, &own);
    const HRESULT reg = OleRegGetMiscStatus(kOrxCtrl, DVASPECT_CONTENT, &registered);
    Check(SUCCEEDED(hr) && SUCCEEDED(reg) && own == registered,
          "GetMiscStatus is the registry's MiscStatus", Hex(own) + " / " + Hex(registered));
    Check((own & OLEMISC_INVISIBLEATRUNTIME) != 0, "the control is invisible at run time",
          Hex(own));
    control->Release();
}

// One mode: the form, the stale picture, the control placed, the form
// repainted, its pixels read.
void CheckMode(bool userMode) {
    const std::string mode = userMode ? "run time: " : "design time: ";
    HWND form = MakeForm();
    if (!Check(form != nullptr, mode + "the form window")) return;
    Pump();
    PaintStale(form);
    const Pixels before = ReadPlace(form);
    if (!Check(before.stale == before.Total(), mode + "the form's pixels can be read back",
               Describe(before))) {
        DestroyWindow(form);
        return;
    }

    Site site(form, userMode);
    IOleObject* control = nullptr;
    HRESULT hr = CoCreateInstance(kOrxCtrl, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                  reinterpret_cast<void**>(&control));
    if (!Check(SUCCEEDED(hr), mode + "the control is created", Hex(hr))) {
        DestroyWindow(form);
        return;
    }
    (void)control->SetClientSite(&site);
    IPersistStreamInit* persist = nullptr;
    if (SUCCEEDED(
            control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
        (void)persist->InitNew();
        persist->Release();
    }
    hr = control->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, form, &kPlace);
    Check(SUCCEEDED(hr), mode + "DoVerb(OLEIVERB_INPLACEACTIVATE)", Hex(hr));
    const HWND window = ControlWindow(control);
    Check(window != nullptr && GetParent(window) == form, mode + "its window is the form's child");
    Check(site.userModeAsked > 0, mode + "it asked the site's ambient UserMode");
    Check(ReadHandle(control) == static_cast<long>(reinterpret_cast<LONG_PTR>(window)) &&
              window != nullptr,
          mode + "Handle names its window");

    Repaint(form);
    const Pixels placed = ReadPlace(form);
    Check(placed.stale == 0, mode + "no pixel where it sits keeps the stale picture",
          Describe(placed));
    if (userMode) {
        Check(window != nullptr && !IsWindowVisible(window), mode + "its window is hidden");
        Check(placed.form == placed.Total(), mode + "the form shows where it sits",
              Describe(placed));
    } else {
        Check(window != nullptr && IsWindowVisible(window), mode + "its window shows");
        Check(placed.iconBlue >= 64 && placed.form == 0, mode + "it shows its icon on its own face",
              Describe(placed));

        // The form now runs.
        site.userMode = true;
        IOleControl* ole = nullptr;
        if (SUCCEEDED(control->QueryInterface(IID_IOleControl, reinterpret_cast<void**>(&ole)))) {
            (void)ole->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE);
            ole->Release();
        }
        PaintStale(form);
        Repaint(form);
        const Pixels running = ReadPlace(form);
        Check(window != nullptr && !IsWindowVisible(window) && running.form == running.Total(),
              mode + "told the form runs, it hides and the form shows", Describe(running));
    }

    (void)control->Close(OLECLOSE_NOSAVE);
    (void)control->SetClientSite(nullptr);
    control->Release();
    DestroyWindow(form);
    Pump();
}

}  // namespace

int main() {
    if (FAILED(OleInitialize(nullptr))) {
        std::printf("paint: OleInitialize failed\n");
        return 1;
    }
    CheckMiscStatus();
    CheckMode(true);
    CheckMode(false);
    OleUninitialize();
    std::printf("paint: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
