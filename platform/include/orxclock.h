/*
 * orxclock.h: the clocks the module reads besides the tick counter: a steady
 * pacer for the link thread's poll cycle and the local wall-clock time with
 * its offset from UTC. The Windows build has its own header of this name
 * (platform/win32/include), with the same functions.
 */
#ifndef ORX_PLATFORM_ORXCLOCK_H
#define ORX_PLATFORM_ORXCLOCK_H

#include <time.h>

#include "windows.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A pacer wakes its thread every periodMs milliseconds of real time (the test
   clock does not drive it), without drift: each wait ends at the previous
   deadline plus the period. A cycle that overran by more than a period starts
   the count afresh. One pacer belongs to one thread. NULL when none can be
   made. */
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

#endif /* ORX_PLATFORM_ORXCLOCK_H */
