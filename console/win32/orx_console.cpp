// OrxConsole.exe: the test console on Windows, a plain Win32 form hosting
// ORX.ocx as an OLE container does.
//
//   OrxConsole [--link] [--tour DIR]
//
// --link      starts the control's link (DtmgrInitCall with the control's
//             window) against the board ORX_BOARD names; on the simulated
//             board (ORX_BOARD unset or "sim") the module plays the handler
//             itself and announces it as Dtmgr (0, 0, 322, 12345, 0).
// --tour DIR  presses every button, prints what each edit shows as
//             "name: text" lines, saves a picture of each sheet as
//             DIR\sheet-N.bmp and of the About box as DIR\about.bmp, and
//             quits. The lines are the Qt console's tour lines.
//
// The form is built from the layout table the Qt console uses
// (console/layout/form_layout.h); what events and buttons do to its edits is
// the shared table of console/layout/form_logic.h. The control is created by
// its ProgID from the registry (regsvr32 ORX.ocx first), sited, activated in
// place at its place on the form; its events come through its connection
// point for the event interface its class information names.
//
// Exit codes: 0 normal end, 1 a picture could not be written or the link
// could not be started, 2 the control could not be created.
#include "console/layout/form_layout.h"
#include "console/layout/form_logic.h"
#include "console/win32/ole_site.h"

#include <commctrl.h>
#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace orxconsole;
using orxconsole::win32::ControlSite;
using orxconsole::win32::EventSink;

constexpr int kExitFailed = 1;
constexpr int kExitNoControl = 2;
constexpr wchar_t kProgId[] = L"ORX.OrxCtrl.1";
// Real time the tour gives the handler's announcement after the link starts.
constexpr DWORD kTourLinkWaitMs = 3000;
// How long the tour waits for the About box to show.
constexpr DWORD kAboutWaitMs = 5000;
constexpr int kFirstControlId = 100;
// The timer of a close that waits for a member call to return, and its period.
constexpr UINT_PTR kCloseTimer = 1;
constexpr UINT kCloseRetryMs = 50;
constexpr wchar_t kFormClass[] = L"OrxConsoleForm";
constexpr wchar_t kSheetClass[] = L"OrxConsoleSheet";

std::wstring Wide(std::string_view text) {
    std::wstring out;
    if (text.empty()) return out;
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    out.resize(static_cast<std::size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string Utf8(std::wstring_view text) {
    std::string out;
    if (text.empty()) return out;
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::string HresultText(HRESULT hr) {
    std::array<char, 16> code{};
    std::snprintf(code.data(), code.size(), "0x%08lX", static_cast<unsigned long>(hr));
    wchar_t* message = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::string text = code.data();
    if (hr == CO_E_CLASSSTRING || hr == REGDB_E_CLASSNOTREG) {
        text += ": the class is not registered";
    } else if (n > 0 && message != nullptr) {
        std::wstring_view m(message, n);
        while (!m.empty() && (m.back() == L'\r' || m.back() == L'\n' || m.back() == L' '))
            m.remove_suffix(1);
        text += ": " + Utf8(m);
    }
    if (message != nullptr) LocalFree(message);
    return text;
}

// ---- the form --------------------------------------------------------------------
struct Form {
    HWND window = nullptr;
    HWND tabs = nullptr;
    HFONT font = nullptr;
    std::array<HWND, kSheets.size()> sheets{};
    std::map<std::string_view, HWND> edits;
    std::map<std::string_view, HWND> buttons;
    std::map<int, const ControlDesc*> byId;

    IOleObject* control = nullptr;
    IDispatch* dispatch = nullptr;
    ControlSite* site = nullptr;
    IConnectionPoint* eventPoint = nullptr;
    DWORD eventCookie = 0;
    std::map<std::wstring, DISPID> dispids;

    bool linked = false;  // the link runs (DtmgrInitCall with the control's window)
    int callDepth = 0;    // member calls under way (a reply wait pumps messages)
    bool quiet = false;   // errors as lines on stderr instead of message boxes
    std::string lastError;
};

Form gForm;

void ShowError(const std::string& text) {
    gForm.lastError = text;
    std::fprintf(stderr, "OrxConsole: %s\n", text.c_str());
    std::fflush(stderr);
    if (!gForm.quiet)
        MessageBoxW(gForm.window, Wide(text).c_str(), Wide(kFormCaption).c_str(),
                    MB_OK | MB_ICONERROR);
}

std::string EditText(std::string_view name) {
    const auto found = gForm.edits.find(name);
    if (found == gForm.edits.end()) return {};
    const int n = GetWindowTextLengthW(found->second);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    GetWindowTextW(found->second, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(n));
    return Utf8(text);
}

void Put(std::string_view edit, long value) {
    const auto found = gForm.edits.find(edit);
    if (found == gForm.edits.end()) return;
    SetWindowTextW(found->second, Wide(NumberText(value)).c_str());
}

// ---- calls through the control's dispatch interface ------------------------------
VARIANTARG I2(short value) {
    VARIANTARG v;
    VariantInit(&v);
    v.vt = VT_I2;
    v.iVal = value;
    return v;
}
VARIANTARG I4(LONG value) {
    VARIANTARG v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// The member's dispatch id, asked of the control by name (once).
HRESULT DispidOf(std::string_view member, DISPID* id) {
    const std::wstring name = Wide(member);
    const auto found = gForm.dispids.find(name);
    if (found != gForm.dispids.end()) {
        *id = found->second;
        return S_OK;
    }
    LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
    const HRESULT hr = gForm.dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
    if (SUCCEEDED(hr)) gForm.dispids.emplace(name, *id);
    return hr;
}

// Invokes a member with its arguments in declaration order; the result, when
// the caller wants it, as a long.
HRESULT Call(std::string_view member, WORD flags, std::vector<VARIANTARG> args, long* result) {
    DISPID id = 0;
    HRESULT hr = DispidOf(member, &id);
    if (FAILED(hr)) return hr;
    std::vector<VARIANTARG> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    VARIANT out;
    VariantInit(&out);
    EXCEPINFO exception{};
    UINT badArg = 0;
    ++gForm.callDepth;
    hr = gForm.dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &out, &exception,
                                &badArg);
    --gForm.callDepth;
    if (SUCCEEDED(hr) && result != nullptr) {
        VARIANT converted;
        VariantInit(&converted);
        hr = VariantChangeType(&converted, &out, 0, VT_I4);
        if (SUCCEEDED(hr)) *result = converted.lVal;
    }
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    VariantClear(&out);
    return hr;
}

void ShowCallError(std::string_view member, HRESULT hr) {
    ShowError(std::string(member) + " failed: " + HresultText(hr));
}

// ---- buttons -----------------------------------------------------------------------
void Press(const ButtonAction& action) {
    long value = 0;
    if (action.member == Member::AboutBox) {
        const HRESULT hr = Call(action.memberName, DISPATCH_METHOD, {}, nullptr);
        if (FAILED(hr)) ShowCallError(action.memberName, hr);
        return;
    }
    if (action.member == Member::TempdtRequestCall) {
        // An empty work string (the request lays out no data) and the first
        // of an array of shorts by reference, with the room the type library
        // asks for; the first temperature is shown.
        BSTR buf = SysAllocString(L"");
        std::array<short, kTempdtRoom> dt{};
        VARIANTARG bufArg;
        VariantInit(&bufArg);
        bufArg.vt = VT_BSTR | VT_BYREF;
        bufArg.pbstrVal = &buf;
        VARIANTARG dtArg;
        VariantInit(&dtArg);
        dtArg.vt = VT_I2 | VT_BYREF;
        dtArg.piVal = dt.data();
        const HRESULT hr = Call(action.memberName, DISPATCH_METHOD, {bufArg, dtArg, I4(0)}, &value);
        SysFreeString(buf);
        if (FAILED(hr)) {
            ShowCallError(action.memberName, hr);
            return;
        }
        Put(action.shows[0], dt[0]);
        Put(action.shows[1], value);
        return;
    }
    const Argument argument = ParseArgument(EditText(kArgumentEdit), action.lo, action.hi);
    if (!argument.value) {
        ShowError(argument.error);
        return;
    }
    const VARIANTARG arg = action.member == Member::DtmgrFuncCall
                               ? I4(static_cast<LONG>(*argument.value))
                               : I2(static_cast<short>(*argument.value));
    const HRESULT hr = Call(action.memberName, DISPATCH_METHOD, {arg}, &value);
    if (FAILED(hr)) {
        ShowCallError(action.memberName, hr);
        return;
    }
    Put(action.shows[0], value);
}

void OnCommand(int id, int code) {
    if (code != BN_CLICKED) return;
    const auto found = gForm.byId.find(id);
    if (found == gForm.byId.end() || found->second->kind != Kind::Button) return;
    for (const ButtonAction& action : kButtonActions)
        if (action.button == found->second->name) Press(action);
}

// ---- events ------------------------------------------------------------------------
// Each event writes the decimal text of its arguments into the edits the
// shared event table names for it.
HRESULT OnEvent(DISPID id, const DISPPARAMS& params) {
    const EventEdits* row = FindEvent(static_cast<std::int32_t>(id));
    if (row == nullptr) return DISP_E_MEMBERNOTFOUND;
    if (params.cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    if (params.cArgs != static_cast<UINT>(row->count) || params.rgvarg == nullptr)
        return DISP_E_BADPARAMCOUNT;
    std::array<long, 6> values{};
    for (int i = 0; i < row->count; ++i) {
        VARIANT converted;
        VariantInit(&converted);
        const HRESULT hr =
            VariantChangeType(&converted, &params.rgvarg[row->count - 1 - i], 0, VT_I4);
        if (FAILED(hr)) return hr;
        values[static_cast<std::size_t>(i)] = converted.lVal;
    }
    for (int i = 0; i < row->count; ++i)
        Put(row->edits[static_cast<std::size_t>(i)], values[static_cast<std::size_t>(i)]);
    return S_OK;
}

void StopAndRelease();

// ---- window procedures ---------------------------------------------------------
void ShowSheet(int index) {
    for (std::size_t i = 0; i < gForm.sheets.size(); ++i)
        ShowWindow(gForm.sheets[i], static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
}

LRESULT CALLBACK SheetProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_CTLCOLORSTATIC:
            return SendMessageW(GetAncestor(window, GA_ROOT), msg, wParam, lParam);
        default:
            return DefWindowProcW(window, msg, wParam, lParam);
    }
}

LRESULT CALLBACK FormProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->hwndFrom == gForm.tabs && header->code == TCN_SELCHANGE)
                ShowSheet(TabCtrl_GetCurSel(gForm.tabs));
            return 0;
        }
        case WM_CTLCOLORSTATIC:
            SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        case WM_CLOSE:
            // A member call that waits for the handler keeps the control in
            // use: the form closes once the call has returned.
            if (gForm.callDepth > 0) {
                SetTimer(window, kCloseTimer, kCloseRetryMs, nullptr);
                return 0;
            }
            StopAndRelease();
            DestroyWindow(window);
            return 0;
        case WM_TIMER:
            if (wParam == kCloseTimer) {
                KillTimer(window, kCloseTimer);
                PostMessageW(window, WM_CLOSE, 0, 0);
            }
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, msg, wParam, lParam);
    }
}

// ---- building the form from the layout table ----------------------------------------
HFONT FormFont() {
    HDC screen = GetDC(nullptr);
    const int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
}

SIZE TextSize(std::wstring_view text) {
    HDC dc = GetDC(gForm.window);
    HGDIOBJ old = SelectObject(dc, gForm.font);
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(gForm.window, dc);
    return size;
}

bool BuildForm(HINSTANCE instance) {
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = FormProc;
    form.hInstance = instance;
    form.hCursor = LoadCursor(nullptr, IDC_ARROW);
    form.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    form.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    form.lpszClassName = kFormClass;
    WNDCLASSEXW sheet = form;
    sheet.lpfnWndProc = SheetProc;
    sheet.lpszClassName = kSheetClass;
    if (RegisterClassExW(&form) == 0 || RegisterClassExW(&sheet) == 0) return false;

    // The form's client area has the table's size; centred on the screen.
    constexpr DWORD kStyle =
        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    RECT frame{0, 0, kFormWidth, kFormHeight};
    AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    RECT work{0, 0, 800, 600};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int w = frame.right - frame.left;
    const int h = frame.bottom - frame.top;
    gForm.window = CreateWindowExW(0, kFormClass, Wide(kFormCaption).c_str(), kStyle,
                                   work.left + (work.right - work.left - w) / 2,
                                   work.top + (work.bottom - work.top - h) / 2, w, h, nullptr,
                                   nullptr, instance, nullptr);
    if (gForm.window == nullptr) return false;
    gForm.font = FormFont();
    const auto setFont = [](HWND child) {
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(gForm.font), FALSE);
    };

    // The page control and its sheets, each sheet a window in the page
    // control's display area.
    gForm.tabs = CreateWindowExW(WS_EX_CONTROLPARENT, WC_TABCONTROLW, L"PageControl1",
                                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                 kPageControlRect.x, kPageControlRect.y, kPageControlRect.w,
                                 kPageControlRect.h, gForm.window, nullptr, instance, nullptr);
    if (gForm.tabs == nullptr) return false;
    setFont(gForm.tabs);
    for (std::size_t i = 0; i < kSheets.size(); ++i) {
        std::wstring caption = Wide(kSheets[i].caption);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = caption.data();
        SendMessageW(gForm.tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    RECT display{0, 0, kPageControlRect.w, kPageControlRect.h};
    TabCtrl_AdjustRect(gForm.tabs, FALSE, &display);
    for (std::size_t i = 0; i < kSheets.size(); ++i) {
        gForm.sheets[i] = CreateWindowExW(
            WS_EX_CONTROLPARENT, kSheetClass, Wide(kSheets[i].name).c_str(),
            WS_CHILD | WS_CLIPSIBLINGS, display.left, display.top, display.right - display.left,
            display.bottom - display.top, gForm.tabs, nullptr, instance, nullptr);
        if (gForm.sheets[i] == nullptr) return false;
    }

    const auto parentOf = [](Sheet on) -> HWND {
        for (std::size_t i = 0; i < kSheets.size(); ++i)
            if (kSheets[i].sheet == on) return gForm.sheets[i];
        return gForm.window;
    };
    int id = kFirstControlId;
    for (const ControlDesc* c = kControls; c->kind != Kind::End; ++c, ++id) {
        const HWND parent = parentOf(c->parent);
        const std::wstring text = Wide(c->text);
        HWND child = nullptr;
        switch (c->kind) {
            case Kind::Label: {
                const SIZE size = TextSize(text);
                child = CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT,
                                        c->x, c->y, size.cx, size.cy, parent,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                                        nullptr);
                break;
            }
            case Kind::Edit:
                child = CreateWindowExW(
                    WS_EX_CLIENTEDGE, L"EDIT", text.c_str(),
                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, c->x, c->y, c->w, c->h,
                    parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
                if (child != nullptr) gForm.edits.emplace(c->name, child);
                break;
            case Kind::Button:
                child = CreateWindowExW(
                    0, L"BUTTON", text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                    c->x, c->y, c->w, c->h, parent,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
                if (child != nullptr) gForm.buttons.emplace(c->name, child);
                break;
            case Kind::End:
                break;
        }
        if (child == nullptr) return false;
        setFont(child);
        gForm.byId.emplace(id, c);
        // Controls placed on the form itself lie beneath the page control.
        if (c->parent == Sheet::Form)
            SetWindowPos(child, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    TabCtrl_SetCurSel(gForm.tabs, 0);
    ShowSheet(0);
    return true;
}

// ---- hosting the control -------------------------------------------------------
HRESULT CreateControl() {
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(kProgId, &clsid);
    if (FAILED(hr)) return hr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                          reinterpret_cast<void**>(&gForm.control));
    if (FAILED(hr)) return hr;
    hr = gForm.control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&gForm.dispatch));
    if (FAILED(hr)) return hr;

    const RECT place{kOrxRect.x, kOrxRect.y, kOrxRect.x + kOrxRect.w, kOrxRect.y + kOrxRect.h};
    gForm.site = new ControlSite(gForm.window, place);
    DWORD misc = 0;
    gForm.control->GetMiscStatus(DVASPECT_CONTENT, &misc);
    const bool siteFirst = (misc & OLEMISC_SETCLIENTSITEFIRST) != 0;
    if (siteFirst) gForm.control->SetClientSite(gForm.site);
    IPersistStreamInit* persist = nullptr;
    if (SUCCEEDED(gForm.control->QueryInterface(IID_IPersistStreamInit,
                                                reinterpret_cast<void**>(&persist)))) {
        persist->InitNew();
        persist->Release();
    }
    if (!siteFirst) gForm.control->SetClientSite(gForm.site);
    gForm.control->SetHostNames(L"OrxConsole", nullptr);

    // The events: the interface the class information names as the default
    // source, through the control's connection point for it.
    IProvideClassInfo2* info = nullptr;
    hr = gForm.control->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info));
    if (FAILED(hr)) return hr;
    IID events{};
    hr = info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events);
    info->Release();
    if (FAILED(hr)) return hr;
    IConnectionPointContainer* points = nullptr;
    hr = gForm.control->QueryInterface(IID_IConnectionPointContainer,
                                       reinterpret_cast<void**>(&points));
    if (FAILED(hr)) return hr;
    hr = points->FindConnectionPoint(events, &gForm.eventPoint);
    points->Release();
    if (FAILED(hr)) return hr;
    EventSink* sink = new EventSink(events, OnEvent);
    hr = gForm.eventPoint->Advise(sink, &gForm.eventCookie);
    sink->Release();
    if (FAILED(hr)) return hr;

    // In place, at its place on the form, above the page control's tab row
    // (the form runs: the control keeps its window hidden there).
    return gForm.control->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, gForm.site, 0, gForm.window,
                                 &place);
}

void ReleaseControl() {
    if (gForm.eventPoint != nullptr) {
        if (gForm.eventCookie != 0) gForm.eventPoint->Unadvise(gForm.eventCookie);
        gForm.eventPoint->Release();
        gForm.eventPoint = nullptr;
    }
    if (gForm.dispatch != nullptr) {
        gForm.dispatch->Release();
        gForm.dispatch = nullptr;
    }
    if (gForm.control != nullptr) {
        gForm.control->Close(OLECLOSE_NOSAVE);
        gForm.control->SetClientSite(nullptr);
        gForm.control->Release();
        gForm.control = nullptr;
    }
    if (gForm.site != nullptr) {
        gForm.site->Release();
        gForm.site = nullptr;
    }
}

// Ends the link (when it runs) and releases the control, before the form's
// window (the parent of the control's own) goes.
void StopAndRelease() {
    if (gForm.linked && gForm.dispatch != nullptr)
        static_cast<void>(Call("DtmgrInitCall", DISPATCH_METHOD, {I4(0)}, nullptr));
    gForm.linked = false;
    ReleaseControl();
}

bool StartLink() {
    long handle = 0;
    HRESULT hr = Call("Handle", DISPATCH_PROPERTYGET, {}, &handle);
    if (FAILED(hr) || handle == 0) {
        ShowError("--link: the control has no window (Handle: " +
                  (FAILED(hr) ? HresultText(hr) : std::string("0")) + ")");
        return false;
    }
    hr = Call("DtmgrInitCall", DISPATCH_METHOD, {I4(handle)}, nullptr);
    if (FAILED(hr)) {
        ShowError("--link: DtmgrInitCall failed: " + HresultText(hr));
        return false;
    }
    return true;
}

// ---- the tour ------------------------------------------------------------------------
bool PumpUntil(const std::function<bool()>& done, DWORD boundMs) {
    const ULONGLONG start = GetTickCount64();
    while (!done()) {
        if (GetTickCount64() - start >= boundMs) return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(2);
    }
    return true;
}

// True when every pixel of the 24-bit bitmap has the first one's colour.
bool OneColour(const unsigned char* bits, int w, int h, DWORD stride) {
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = bits + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < w * 3; ++x)
            if (row[x] != bits[x % 3]) return false;
    }
    return true;
}

// Saves a picture of `window` (its client area, or the whole window with its
// frame) as a 24-bit BMP.
bool SavePicture(HWND window, bool nonClient, const std::string& path) {
    RECT rect{};
    if (nonClient)
        GetWindowRect(window, &rect);
    else
        GetClientRect(window, &rect);
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0) return false;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;  // bottom-up, as a BMP file keeps its rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (dc == nullptr || bitmap == nullptr) {
        if (bitmap != nullptr) DeleteObject(bitmap);
        if (dc != nullptr) DeleteDC(dc);
        return false;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    // The window draws itself and its children into the bitmap; where that
    // leaves it one colour (Wine draws no child windows this way), the
    // window's own surface is copied instead.
    PrintWindow(window, dc, nonClient ? 0 : PW_CLIENTONLY);
    GdiFlush();
    const DWORD stride = (static_cast<DWORD>(w) * 3 + 3) & ~3u;
    const DWORD size = stride * static_cast<DWORD>(h);
    if (OneColour(static_cast<const unsigned char*>(bits), w, h, stride)) {
        HDC source = nonClient ? GetWindowDC(window) : GetDC(window);
        BitBlt(dc, 0, 0, w, h, source, 0, 0, SRCCOPY);
        ReleaseDC(window, source);
        GdiFlush();
    }

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + size;
    info.bmiHeader.biSizeImage = size;
    bool ok = false;
    if (std::FILE* out = _wfopen(Wide(path).c_str(), L"wb")) {
        ok = std::fwrite(&file, sizeof file, 1, out) == 1 &&
             std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
             std::fwrite(bits, 1, size, out) == size;
        ok = std::fclose(out) == 0 && ok;
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    if (!ok) std::fprintf(stderr, "OrxConsole: cannot write %s\n", path.c_str());
    return ok;
}

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    const char last = dir.back();
    return last == '\\' || last == '/' ? dir + name : dir + "\\" + name;
}

// The About box the tour's press opened: pictured, then closed with OK.
struct AboutWatch {
    std::string dir;
    bool pictured = false;
    bool saved = true;
};
AboutWatch gAbout;

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
    std::array<wchar_t, 16> name{};
    GetClassNameW(window, name.data(), static_cast<int>(name.size()));
    if (std::wcscmp(name.data(), L"#32770") == 0 && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK AboutTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
    if (dialog == nullptr) return;
    KillTimer(nullptr, timer);
    const std::string path = Join(gAbout.dir, "about.bmp");
    gAbout.saved = SavePicture(dialog, true, path);
    if (gAbout.saved) std::printf("picture: %s\n", path.c_str());
    gAbout.pictured = true;
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

int RunTour(const std::string& dir, bool linked) {
    if (!CreateDirectoryW(Wide(dir).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        std::fprintf(stderr, "OrxConsole: cannot create %s\n", dir.c_str());
        return kExitFailed;
    }
    PumpUntil([] { return false; }, 50);
    if (linked)
        static_cast<void>(PumpUntil([] { return EditText("Dtmgr_3") == "322"; }, kTourLinkWaitMs));

    // The third sheet, where the buttons are.
    for (std::size_t i = 0; i < kSheets.size(); ++i) {
        if (kSheets[i].sheet == Sheet::Item3) {
            TabCtrl_SetCurSel(gForm.tabs, static_cast<int>(i));
            ShowSheet(static_cast<int>(i));
        }
    }
    gAbout.dir = dir;
    for (const std::string_view name : kTourButtons) {
        const auto found = gForm.buttons.find(name);
        if (found == gForm.buttons.end()) continue;
        std::array<wchar_t, 64> caption{};
        GetWindowTextW(found->second, caption.data(), static_cast<int>(caption.size()));
        std::printf("press: %s\n", Utf8(caption.data()).c_str());
        std::fflush(stdout);
        UINT_PTR timer = 0;
        if (name == ActionOf(Member::AboutBox).button)
            timer = SetTimer(nullptr, 0, 100, AboutTimer);
        SendMessageW(found->second, BM_CLICK, 0, 0);
        if (timer != 0 && !gAbout.pictured) {
            // The box did not show (the call failed): nothing to picture.
            KillTimer(nullptr, timer);
        }
        PumpUntil([] { return false; }, 10);
    }

    for (const ControlDesc* c = kControls; c->kind != Kind::End; ++c) {
        if (c->kind != Kind::Edit) continue;
        std::printf("%s\n", TourLine(c->name, EditText(c->name)).c_str());
    }

    bool saved = gAbout.saved;
    for (std::size_t i = 0; i < kSheets.size(); ++i) {
        TabCtrl_SetCurSel(gForm.tabs, static_cast<int>(i));
        ShowSheet(static_cast<int>(i));
        PumpUntil([] { return false; }, 20);
        const std::string path = Join(dir, "sheet-" + std::to_string(i + 1) + ".bmp");
        if (SavePicture(gForm.window, false, path))
            std::printf("picture: %s\n", path.c_str());
        else
            saved = false;
    }
    TabCtrl_SetCurSel(gForm.tabs, 0);
    ShowSheet(0);
    std::fflush(stdout);
    return saved ? 0 : kExitFailed;
}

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
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--link") {
            link = true;
        } else if (arg == "--tour" && i + 1 < argc) {
            tour = true;
            tourDir = argv[++i];
        } else {
            AttachOutput();
            std::fprintf(stderr, "usage: OrxConsole [--link] [--tour DIR]\n");
            return kExitFailed;
        }
    }
    if (tour) AttachOutput();
    gForm.quiet = tour;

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
        ShowError("The ORX control (ORX.OrxCtrl.1) could not be created: " + HresultText(hr) +
                  ".\nRegister it first: regsvr32 ORX.ocx");
        rc = kExitNoControl;
    } else {
        const bool linked = link && StartLink();
        gForm.linked = linked;
        if (link && !linked) rc = kExitFailed;
        if (rc == 0) {
            ShowWindow(gForm.window, tour ? SW_SHOWNOACTIVATE : SW_SHOWNORMAL);
            UpdateWindow(gForm.window);
            // The tour closes the form as the operator does.
            if (tour) {
                rc = RunTour(tourDir, linked);
                PostMessageW(gForm.window, WM_CLOSE, 0, 0);
            }
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                if (!IsDialogMessageW(gForm.window, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
            }
        }
    }
    StopAndRelease();
    if (gForm.window != nullptr && IsWindow(gForm.window)) DestroyWindow(gForm.window);
    if (gForm.font != nullptr) DeleteObject(gForm.font);
    OleUninitialize();
    return rc;
}
