/*
 * orxclock.h (Windows build): the clocks the module reads besides the tick
 * counter: a steady pacer for the link thread's poll cycle and the local
 * wall-clock time with its offset from UTC. Same functions as the header of
 * this name in the other build.
 */
#ifndef ORX_PLATFORM_WIN32_ORXCLOCK_H
#define ORX_PLATFORM_WIN32_ORXCLOCK_H

#include <time.h>

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A pacer wakes its thread every periodMs milliseconds of real time (the test
   clock does not drive it). The system's default timer tick is 15.6 ms: a
   pacer is a periodic high-resolution waitable timer where the system has
   one, and in any case raises the system timer resolution to 1 ms
   (timeBeginPeriod) for its lifetime. One pacer belongs to one thread. NULL
   when none can be made. */
typedef struct OrxPacer OrxPacer;
ORXPLAT_API OrxPacer* OrxPacerOpen(unsigned periodMs);
ORXPLAT_API void OrxPacerWait(OrxPacer* pacer);
ORXPLAT_API void OrxPacerClose(OrxPacer* pacer);

/* The wall-clock time now: seconds since 1970 (UTC) and milliseconds. */
ORXPLAT_API void OrxWallClock(time_t* seconds, long* milliseconds);
/* The local time of `t` into *out, and the local offset from UTC in seconds
   (east positive, summer time included) into *utcOffset. Nonzero when the
   time cannot be converted. */
ORXPLAT_API int OrxLocalTime(time_t t, struct tm* out, long* utcOffset);

#ifdef __cplusplus
}
#endif

#endif /* ORX_PLATFORM_WIN32_ORXCLOCK_H */
