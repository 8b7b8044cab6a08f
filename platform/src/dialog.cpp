// The dialog service: one renderer per process, installed by the host.
#include <orxdialog.h>

#include <cstdio>
#include <mutex>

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
    if (renderer == nullptr) {
        std::fprintf(stderr, "orx: no dialog renderer installed; cannot show dialog \"%s\"\n",
                     dialog->caption != nullptr ? dialog->caption : "");
        return -1;
    }
    return renderer(dialog, owner, context);  // the lock is not held while it runs
}

}  // extern "C"
