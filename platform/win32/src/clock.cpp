// The tick counter and its test clock, the blocking wait for the calling
// thread's queue, the idle hook, the link thread's pacer and the wall clock.
#include <windows.h>

#include "orxclock.h"

#include <atomic>
#include <ctime>
#include <new>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

std::atomic<bool> g_testClock{false};
std::atomic<DWORD> g_testNow{0};
std::atomic<DWORD> g_testStep{0};

thread_local OrxIdleHook t_idleHook = nullptr;
thread_local void* t_idleContext = nullptr;

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kUnixEpochIn100ns = 116444736000000000ULL;

}  // namespace

struct OrxPacer {
    HANDLE timer;
};

extern "C" {

DWORD OrxTickCount(void) {
    if (!g_testClock.load(std::memory_order_acquire))
        return static_cast<DWORD>(GetTickCount64());  // the system's count, wrapping at 2^32
    const DWORD step = g_testStep.load(std::memory_order_relaxed);
    return g_testNow.fetch_add(step, std::memory_order_acq_rel) + step;
}

void OrxClockUseTest(BOOL on, DWORD start, DWORD step) {
    g_testNow.store(start);
    g_testStep.store(step);
    g_testClock.store(on != FALSE, std::memory_order_release);
}

void OrxClockAdvance(DWORD milliseconds) {
    g_testNow.fetch_add(milliseconds);
}

BOOL OrxClockIsTest(void) {
    return g_testClock.load() ? TRUE : FALSE;
}

BOOL OrxWaitMessage(DWORD timeoutMs) {
    MSG peek;
    if (PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE)) return TRUE;
    if (timeoutMs == 0) return FALSE;
    // Under the test clock a waiter looks again every real millisecond, so
    // that a deadline on GetTickCount is seen soon after the clock moves.
    DWORD wait = timeoutMs;
    if (g_testClock.load() && wait > 1) wait = 1;
    (void)MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    return PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE) ? TRUE : FALSE;
}

void OrxSetIdleHook(OrxIdleHook hook, void* context) {
    t_idleHook = hook;
    t_idleContext = context;
}

void OrxRunIdleHook(void) {
    if (t_idleHook != nullptr) t_idleHook(t_idleContext);
}

OrxPacer* OrxPacerOpen(unsigned periodMs) {
    if (periodMs == 0) return nullptr;
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS);
    if (timer == nullptr)  // a system without high-resolution timers
        timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    if (timer == nullptr) return nullptr;
    auto* pacer = new (std::nothrow) OrxPacer{timer};
    if (pacer == nullptr) {
        CloseHandle(timer);
        return nullptr;
    }
    timeBeginPeriod(1);
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(periodMs) * 10000;  // relative, 100 ns units
    if (!SetWaitableTimer(timer, &due, static_cast<LONG>(periodMs), nullptr, nullptr, FALSE)) {
        OrxPacerClose(pacer);
        return nullptr;
    }
    return pacer;
}

void OrxPacerWait(OrxPacer* pacer) {
    // A periodic timer keeps its own deadlines: a late cycle finds it already
    // signalled, and the periods missed meanwhile are not made up.
    (void)WaitForSingleObject(pacer->timer, INFINITE);
}

void OrxPacerClose(OrxPacer* pacer) {
    if (pacer == nullptr) return;
    CancelWaitableTimer(pacer->timer);
    CloseHandle(pacer->timer);
    timeEndPeriod(1);
    delete pacer;
}

void OrxWallClock(time_t* seconds, long* milliseconds) {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    const ULONGLONG ms = (t.QuadPart - kUnixEpochIn100ns) / 10000;
    *seconds = static_cast<time_t>(ms / 1000);
    *milliseconds = static_cast<long>(ms % 1000);
}

int OrxLocalTime(time_t t, struct tm* out, long* utcOffset) {
    const struct tm* local = localtime(&t);  // a buffer of the calling thread
    if (local == nullptr) return 1;
    *out = *local;
    struct tm asUtc = *local;
    const time_t localAsUtc = _mkgmtime(&asUtc);
    if (localAsUtc == static_cast<time_t>(-1)) return 1;
    *utcOffset = static_cast<long>(localAsUtc - t);
    return 0;
}

}  // extern "C"
