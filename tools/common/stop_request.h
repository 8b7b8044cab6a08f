// stop_request.h: how a serving tool waits to be stopped, on both builds.
// Linux: SIGINT or SIGTERM, taken by sigwait (blocked first, before any
// thread starts, so that every thread inherits the mask). Windows: Ctrl+C,
// Ctrl+Break or the console closing.
//
//   StopRequestPrepare();   // first thing in main
//   ... start serving ...
//   StopRequestWait();      // returns once asked to stop
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <csignal>
#endif

namespace tools {

#ifdef _WIN32
inline HANDLE StopRequestEvent() {
    static const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return event;
}
inline BOOL WINAPI OnConsoleStop(DWORD) {
    SetEvent(StopRequestEvent());
    return TRUE;
}
inline void StopRequestPrepare() {
    (void)StopRequestEvent();
    SetConsoleCtrlHandler(OnConsoleStop, TRUE);
}
inline void StopRequestWait() {
    WaitForSingleObject(StopRequestEvent(), INFINITE);
}
#else
inline sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}
inline void StopRequestPrepare() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}
inline void StopRequestWait() {
    const sigset_t set = StopSignals();
    int signal = 0;
    sigwait(&set, &signal);
}
#endif

}  // namespace tools
