// The control's face drawn with the system's GDI (see orxface.h): a raised
// face in the button colour, the module's icon centred in it and scaled
// down to fit, the name below the icon where the face is tall enough.
#include <orxface.h>

#include <algorithm>

namespace {

constexpr int kIconSide = 32;  // the icon's own size; drawn smaller to fit
constexpr int kEdge = 2;       // the raised edge's width

HMODULE ModuleOf(const void* address) {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        static_cast<LPCWSTR>(address), &module);
    return module;
}

void Draw(HDC dc, RECT area, const OrxFace& face) {
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &area, EDGE_RAISED, BF_RECT);
    InflateRect(&area, -kEdge, -kEdge);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return;

    // The name's line, when the icon and the name both fit.
    const HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
    const HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    TEXTMETRICA metrics{};
    const int line = GetTextMetricsA(dc, &metrics) ? metrics.tmHeight : 0;
    const bool named = face.name != nullptr && line > 0 && height >= kIconSide + line;
    const int iconRoom = named ? height - line : height;
    const int side = std::min({kIconSide, width, iconRoom});

    const HMODULE module = face.module != nullptr ? ModuleOf(face.module) : nullptr;
    const auto icon = module != nullptr
                          ? static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(face.icon),
                                                          IMAGE_ICON, kIconSide, kIconSide, 0))
                          : nullptr;
    const int iconTop = area.top + (iconRoom - side) / 2;
    if (icon != nullptr) {
        DrawIconEx(dc, area.left + (width - side) / 2, iconTop, icon, side, side, 0, nullptr,
                   DI_NORMAL);
        DestroyIcon(icon);
    }
    if (named) {
        RECT text{area.left, iconTop + side, area.right, area.bottom};
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        const COLORREF oldColour = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextA(dc, face.name, -1, &text,
                  DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        SetTextColor(dc, oldColour);
        SetBkMode(dc, oldMode);
    }
    if (oldFont != nullptr) SelectObject(dc, oldFont);
}

}  // namespace

int OrxFaceDraw(void* dc, const OrxFaceRect* bounds, const OrxFace* face) {
    if (dc == nullptr || bounds == nullptr || face == nullptr) return ORX_FACE_BAD_ARGUMENT;
    const RECT area{bounds->left, bounds->top, bounds->right, bounds->bottom};
    Draw(static_cast<HDC>(dc), area, *face);
    return ORX_FACE_DRAWN;
}

int OrxFaceErase(HWND window, void* dc) {
    if (window == nullptr || dc == nullptr) return ORX_FACE_BAD_ARGUMENT;
    RECT area;
    if (!GetClientRect(window, &area)) return ORX_FACE_BAD_ARGUMENT;
    FillRect(static_cast<HDC>(dc), &area, GetSysColorBrush(COLOR_BTNFACE));
    return ORX_FACE_DRAWN;
}

int OrxFacePaint(HWND window, const OrxFace* face) {
    if (window == nullptr) return ORX_FACE_BAD_ARGUMENT;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);  // erases first (WM_ERASEBKGND)
    if (dc == nullptr) return ORX_FACE_BAD_ARGUMENT;
    RECT area;
    if (face != nullptr && GetClientRect(window, &area)) Draw(dc, area, *face);
    EndPaint(window, &paint);
    return ORX_FACE_DRAWN;
}
