// queue.cpp: the thread's message queue as a host sees it: the pump, the
// descriptor, the idle hook and PumpUntil.
#include <windows.h>

#include <chrono>

#include "host/control_host.h"
#include "idle_timer.h"

namespace orxhost {

namespace {

thread_local std::function<void()> t_hook;
thread_local bool t_inHook = false;
#if defined(_WIN32)
thread_local int t_timedCalls = 0;  // calls under way that hold the idle timer

void CALLBACK IdleTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    static_cast<void>(RunIdleHook());
}
#else
void PlatformHook(void*) {
    static_cast<void>(RunIdleHook());
}
#endif

}  // namespace

int Pump(int batch, bool* quit) {
    int count = 0;
    MSG msg{};
#if defined(_WIN32)
    while (count < batch && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
#else
    while (count < batch && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
#endif
        ++count;
        if (msg.message == WM_QUIT) {
            if (quit != nullptr) *quit = true;
            continue;
        }
        TranslateMessage(&msg);
#if defined(_WIN32)
        DispatchMessageW(&msg);
#else
        DispatchMessageA(&msg);
#endif
    }
    return count;
}

#if !defined(_WIN32)
int QueueFd() {
    return OrxQueueFd();
}
#endif

void SetIdleHook(std::function<void()> hook) {
    t_hook = std::move(hook);
#if !defined(_WIN32)
    OrxSetIdleHook(t_hook ? &PlatformHook : nullptr, nullptr);
#endif
}

bool RunIdleHook() {
    if (!t_hook || t_inHook) return false;
    t_inHook = true;
    const std::function<void()> hook = t_hook;  // the hook may replace itself
    hook();
    t_inHook = false;
    return true;
}

bool PumpUntil(const std::function<bool()>& done, std::uint32_t boundMs, std::uint32_t roundMs) {
    const auto start = std::chrono::steady_clock::now();
    const auto bound = std::chrono::milliseconds(boundMs);
    for (;;) {
        static_cast<void>(Pump());
        static_cast<void>(RunIdleHook());
        if (done()) return true;
        if (std::chrono::steady_clock::now() - start >= bound) return false;
        OrxWaitMessage(roundMs);
    }
}

IdleTimer::IdleTimer() {
#if defined(_WIN32)
    if (t_timedCalls++ == 0 && t_hook) timer_ = SetTimer(nullptr, 0, kIdlePeriodMs, &IdleTimerProc);
#endif
}

IdleTimer::~IdleTimer() {
#if defined(_WIN32)
    --t_timedCalls;
    if (timer_ != 0) KillTimer(nullptr, static_cast<UINT_PTR>(timer_));
#endif
}

}  // namespace orxhost
