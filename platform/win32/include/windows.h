/*
 * windows.h (Windows build): the system's <windows.h>, and the few services
 * this platform layer adds to it, with the same names as on the other build:
 *
 *   - the test clock: while a test has it on, GetTickCount is a counter that
 *     moves only when the test moves it; otherwise it is the system's own
 *     millisecond tick count;
 *   - a blocking wait for the calling thread's queue and an idle hook, which
 *     the reply wait of the link uses between messages.
 *
 * Provided by orxplat, a static library: the module carries its own copy,
 * and so does each program or test (one clock per module or program).
 */
#pragma GCC system_header
#include_next <windows.h>

#ifndef ORX_PLATFORM_WIN32_WINDOWS_H
#define ORX_PLATFORM_WIN32_WINDOWS_H

/* orxplat is linked statically into the module and the programs. */
#define ORXPLAT_API

#ifdef __cplusplus
extern "C" {
#endif

/* The tick count every part of the module reads (see GetTickCount below). */
ORXPLAT_API DWORD OrxTickCount(void);

/* Blocks the calling thread until its queue holds a message, the timeout
   (milliseconds, INFINITE allowed) passes, or the test clock moves. Returns
   TRUE when a message is waiting. While the test clock is on, one call waits
   at most 1 ms of real time, so a loop on GetTickCount makes progress. */
ORXPLAT_API BOOL OrxWaitMessage(DWORD timeoutMs);
/* Hook run by a waiting loop that should let the host process its own
   events. NULL removes it. Per thread. */
typedef void (*OrxIdleHook)(void* context);
ORXPLAT_API void OrxSetIdleHook(OrxIdleHook hook, void* context);
ORXPLAT_API void OrxRunIdleHook(void);

/* Test clock: while on, GetTickCount returns a value that moves only when
   OrxClockAdvance is called, plus `step` ms for every GetTickCount read
   (0: only by OrxClockAdvance). */
ORXPLAT_API void OrxClockUseTest(BOOL on, DWORD start, DWORD step);
ORXPLAT_API void OrxClockAdvance(DWORD milliseconds);
ORXPLAT_API BOOL OrxClockIsTest(void);

#ifdef __cplusplus
}
#endif

/* Every reader of the tick count goes through the test clock. */
#define GetTickCount OrxTickCount

#endif /* ORX_PLATFORM_WIN32_WINDOWS_H */
