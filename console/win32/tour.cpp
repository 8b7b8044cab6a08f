// tour.cpp: the Win32 console's tour: press every button, print what each
// edit shows and the form's title as "name: text" lines (the Qt console's
// tour lines), save a picture of each sheet and of the About box.
#include "console/win32/tour.h"

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/layout/form_logic.h"
#include "console/win32/form.h"
#include "console/win32/gem.h"

namespace orxconsole::win32 {
namespace {

constexpr int kExitFailed = 1;
// Real time the tour gives the handler's announcement after the link starts.
constexpr DWORD kTourLinkWaitMs = 3000;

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

}  // namespace

int RunTour(const std::string& dir, bool linked) {
    Form& form = TheForm();
    if (!CreateDirectoryW(Wide(dir).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        std::fprintf(stderr, "OrxConsole: cannot create %s\n", dir.c_str());
        return kExitFailed;
    }
    orxhost::PumpUntil([] { return false; }, 50);
    if (linked)
        static_cast<void>(
            orxhost::PumpUntil([] { return EditText("Dtmgr_3") == "322"; }, kTourLinkWaitMs));

    // The third sheet, where the buttons are.
    for (std::size_t i = 0; i < kSheets.size(); ++i) {
        if (kSheets[i].sheet == Sheet::Item3) {
            TabCtrl_SetCurSel(form.tabs, static_cast<int>(i));
            ShowSheet(static_cast<int>(i));
        }
    }
    gAbout.dir = dir;
    for (const ButtonAction& action : kButtonActions) {
        const auto found = form.buttons.find(action.button);
        if (found == form.buttons.end()) continue;
        std::array<wchar_t, 64> caption{};
        GetWindowTextW(found->second, caption.data(), static_cast<int>(caption.size()));
        std::printf("press: %s\n", Utf8(caption.data()).c_str());
        std::fflush(stdout);
        UINT_PTR timer = 0;
        if (action.member == kDispidAboutBox) timer = SetTimer(nullptr, 0, 100, AboutTimer);
        SendMessageW(found->second, BM_CLICK, 0, 0);
        if (timer != 0 && !gAbout.pictured) {
            // The box did not show (the call failed): nothing to picture.
            KillTimer(nullptr, timer);
        }
        orxhost::PumpUntil([] { return false; }, 10);
    }

    for (const ControlDesc* c = kControls; c->kind != Kind::End; ++c) {
        if (c->kind != Kind::Edit) continue;
        std::printf("%s\n", TourLine(c->name, EditText(c->name)).c_str());
    }
    std::array<wchar_t, 128> title{};
    GetWindowTextW(form.window, title.data(), static_cast<int>(title.size()));
    std::printf("%s\n", TourLine("title", Utf8(title.data())).c_str());

    bool saved = gAbout.saved;
    for (std::size_t i = 0; i < kSheets.size(); ++i) {
        TabCtrl_SetCurSel(form.tabs, static_cast<int>(i));
        ShowSheet(static_cast<int>(i));
        orxhost::PumpUntil([] { return false; }, 20);
        const std::string path = Join(dir, "sheet-" + std::to_string(i + 1) + ".bmp");
        if (SavePicture(form.window, false, path))
            std::printf("picture: %s\n", path.c_str());
        else
            saved = false;
    }
    TabCtrl_SetCurSel(form.tabs, 0);
    ShowSheet(0);
    if (HWND gem = GemWindow(); gem != nullptr) {
        orxhost::PumpUntil([] { return false; }, 20);
        std::printf("gem: %s\n", GemStateLine().c_str());
        const std::string path = Join(dir, "gem.bmp");
        if (SavePicture(gem, false, path))
            std::printf("picture: %s\n", path.c_str());
        else
            saved = false;
    }
    std::fflush(stdout);
    return saved ? 0 : kExitFailed;
}

}  // namespace orxconsole::win32
