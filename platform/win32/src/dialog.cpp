// The dialog service of the Windows build: a renderer installed by a test,
// or else the dialog resource of the module that describes the dialog.
#include <orxdialog.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct RendererSlot {
    std::mutex mu;
    OrxDialogRenderer renderer = nullptr;  // guarded by mu
    void* context = nullptr;               // guarded by mu
};

RendererSlot& Slot() {
    static RendererSlot* slot = new RendererSlot;  // lives to process exit
    return *slot;
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}

// The module whose image holds `address` (the description lives there, and
// so do its dialog resources).
HMODULE ModuleOf(const void* address) {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        static_cast<LPCWSTR>(address), &module);
    return module;
}

// A property page's template is a child window without a caption; shown on
// its own it gets a modal frame with a caption and a close box.
int ShowPageFramed(HMODULE module, const OrxDialogTemplate* dialog, HWND owner) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(dialog->templateId),
                                reinterpret_cast<LPCWSTR>(RT_DIALOG));
    if (found == nullptr) return -1;
    const DWORD size = SizeofResource(module, found);
    const void* bytes = LockResource(LoadResource(module, found));
    if (bytes == nullptr || size < 16) return -1;
    std::vector<unsigned char> copy(static_cast<const unsigned char*>(bytes),
                                    static_cast<const unsigned char*>(bytes) + size);
    // DLGTEMPLATEEX starts with the words 1, 0xFFFF and keeps its style at
    // byte 12; a plain DLGTEMPLATE keeps it at byte 0.
    WORD head[2];
    std::memcpy(head, copy.data(), sizeof head);
    const std::size_t at = head[0] == 1 && head[1] == 0xFFFF ? 12 : 0;
    DWORD style;
    std::memcpy(&style, copy.data() + at, sizeof style);
    style &= ~static_cast<DWORD>(WS_CHILD);
    style |= WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    std::memcpy(copy.data() + at, &style, sizeof style);
    const INT_PTR result = DialogBoxIndirectParamW(
        module, reinterpret_cast<LPCDLGTEMPLATEW>(copy.data()), owner, DialogProc, 0);
    return result < 0 ? -1 : static_cast<int>(result);
}

}  // namespace

extern "C" {

void OrxSetDialogRenderer(OrxDialogRenderer renderer, void* context) {
    RendererSlot& slot = Slot();
    std::lock_guard lock(slot.mu);
    slot.renderer = renderer;
    slot.context = context;
}

int OrxShowDialog(const OrxDialogTemplate* dialog, HWND owner) {
    if (dialog == nullptr) return -1;
    OrxDialogRenderer renderer = nullptr;
    void* context = nullptr;
    {
        RendererSlot& slot = Slot();
        std::lock_guard lock(slot.mu);
        renderer = slot.renderer;
        context = slot.context;
    }
    if (renderer != nullptr) return renderer(dialog, owner, context);  // the lock is not held
    const HMODULE module = ModuleOf(dialog);
    if (module == nullptr) return -1;
    if (dialog->kind == ORX_DLG_PROPERTY_PAGE) return ShowPageFramed(module, dialog, owner);
    const INT_PTR result =
        DialogBoxParamW(module, MAKEINTRESOURCEW(dialog->templateId), owner, DialogProc, 0);
    return result < 0 ? -1 : static_cast<int>(result);
}

}  // extern "C"
