#include "fuzz/support/fuzz_link.h"

#include "datamgr/datamgr.h"
#include "dialogue/dialogue.h"
#include "fuzz/support/fuzz_panel.h"
#include "fuzz/support/fuzz_port.h"
#include "notify/notify.h"
#include "panel/families.h"
#include "panel/panel.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fuzz {
namespace {

HWND linkWindow = nullptr;

LRESULT CALLBACK LinkWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kNotifyMessage) {
        NotifyDiscard(wParam, lParam);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz harness set-up failed: %s\n", what);
    std::abort();
}

// The panel model is put back only after an input that reached a handler
// which may change it: every handler but the ones listed here, which touch
// no more of the panel than the identification text slots (put back after
// every input). A handler installed in place of one of these, or any new
// one, counts as changing the model.
constexpr std::array kPanelNeutral = std::to_array<MessageHandler>({
    LinkNoAction,  orx::OnS1F65,  orx::OnS1F66,  orx::OnS1F67,  orx::OnS1F102, orx::OnS2F102,
    orx::OnS2F104, orx::OnS2F112, orx::OnS2F116, orx::OnS2F120, orx::OnS2F132, orx::OnS2F138,
    orx::OnS2F142, orx::OnS2F144, orx::OnS2F105, orx::OnS2F107, orx::OnS2F117, orx::OnS2F135,
    orx::OnS2F153, orx::OnS2F157, orx::OnS5F101, orx::OnS5F103,
});

struct Installed {
    MessageHandler handler = nullptr;  // as the areas installed it
    bool neutral = false;
};
std::array<Installed, 0x10000> installed{};  // by code, wait bit clear
bool panelTouched = true;                    // the model may differ from load state

// Stands in every row's place: notes whether the input reached a handler
// that may change the panel model, then runs the installed handler.
std::uint16_t Trampoline(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window) {
    const Installed& row = installed[desc.code & ~kWaitBit];
    if (!row.neutral) panelTouched = true;
    return row.handler(block, desc, blockWord, window);
}

void WrapHandlers() {
    for (const std::uint16_t code : TableCodes()) {
        const MessageEntry* entry = LinkFindMessage(code);
        if (entry == nullptr || entry->handler == nullptr) continue;
        const MessageHandler handler = entry->handler;
        installed[code] = Installed{handler, std::find(kPanelNeutral.begin(), kPanelNeutral.end(),
                                                       handler) != kPanelNeutral.end()};
        if (LinkInstallHandler(code, Trampoline) != 0) Fail("handler wrapper");
    }
}

}  // namespace

HWND LinkSetUp() {
    static const HWND window = [] {
        PortAttach();
        if (orx::PanelPlugFamilies() != 0) Fail("page-family routines");
        if (orx::DatamgrInstall() != 0) Fail("data manager");
        if (orx::DialogueInstallHandlers() != 0) Fail("dialogue handlers");
        WrapHandlers();
        PanelSnapshotTake();
        WNDCLASSA wc{};
        wc.lpfnWndProc = LinkWindowProc;
        wc.lpszClassName = "OrxFuzzLinkWindow";
        if (RegisterClassA(&wc) == 0) Fail("window class");
        linkWindow = CreateWindowExA(0, wc.lpszClassName, "fuzz", 0, 0, 0, 0, 0, nullptr, nullptr,
                                     nullptr, nullptr);
        if (linkWindow == nullptr) Fail("link window");
        return linkWindow;
    }();
    return window;
}

void DrainQueue() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.hwnd == nullptr) {
            // A thread message has no window to free its record.
            if (msg.message == kNotifyMessage) NotifyDiscard(msg.wParam, msg.lParam);
            continue;
        }
        DispatchMessageA(&msg);
    }
}

void MarkPanelTouched() {
    panelTouched = true;
}

void ResetModule(std::uint32_t clockStep) {
    DrainQueue();
    static const bool fullReset = std::getenv("ORX_FUZZ_FULL_RESET") != nullptr;
    if (fullReset) {
        orx::PanelReset();
    } else if (panelTouched) {
        PanelSnapshotRestore();
    } else {
        orx::TextSlotsReset();
    }
    panelTouched = false;
    orx::DialogueReset();
    orx::WorkBuffer.fill(0);
    (void)AbnormalDutStore({});
    (void)LinkTransaction(1);
    linkDown.store(1);
    linkStop.store(0);
    OrxClockUseTest(TRUE, 0, clockStep);
    PortFeed({});
}

std::span<const std::uint16_t> TableCodes() {
    static const std::vector<std::uint16_t> codes = [] {
        std::vector<std::uint16_t> out;
        for (int stream = 0; stream < 256; ++stream)
            for (const MessageEntry& e : LinkStreamEntries(stream))
                if (e.code != 0) out.push_back(e.code);
        return out;
    }();
    return codes;
}

}  // namespace fuzz
