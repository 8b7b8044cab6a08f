// form.cpp: the Win32 console's form: its windows from the layout table,
// the edits its events fill and the buttons' presses.
#include "console/win32/form.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdio>

#include "console/layout/form_logic.h"
#include "console/layout/press.h"

namespace orxconsole::win32 {
namespace {

constexpr int kFirstControlId = 100;
// The timer of a close that waits for a member call to return, and its period.
constexpr UINT_PTR kCloseTimer = 1;
constexpr UINT kCloseRetryMs = 50;
constexpr wchar_t kFormClass[] = L"OrxConsoleForm";
constexpr wchar_t kSheetClass[] = L"OrxConsoleSheet";

Form gForm;

void Put(std::string_view edit, long value) {
    const auto found = gForm.edits.find(edit);
    if (found == gForm.edits.end()) return;
    SetWindowTextW(found->second, Wide(NumberText(value)).c_str());
}

// ---- buttons -----------------------------------------------------------------------
void Press(const ButtonAction& action) {
    const PressOutcome outcome = orxconsole::Press(gForm.control, action, EditText(kArgumentEdit));
    if (!outcome.error.empty()) {
        ShowError(outcome.error);
        return;
    }
    for (std::size_t i = 0; i < action.shows.size(); ++i)
        if (!action.shows[i].empty() && outcome.shows[i]) Put(action.shows[i], *outcome.shows[i]);
}

void OnCommand(int id, int code) {
    if (code != BN_CLICKED) return;
    const auto found = gForm.byId.find(id);
    if (found == gForm.byId.end() || found->second->kind != Kind::Button) return;
    for (const ButtonAction& action : kButtonActions)
        if (action.button == found->second->name) Press(action);
}

// ---- window procedures ---------------------------------------------------------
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
            if (gForm.control.CallDepth() > 0) {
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

}  // namespace

Form& TheForm() {
    return gForm;
}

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

void ShowSheet(int index) {
    for (std::size_t i = 0; i < gForm.sheets.size(); ++i)
        ShowWindow(gForm.sheets[i], static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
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

}  // namespace orxconsole::win32
