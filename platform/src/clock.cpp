// The pacer of the link thread and the wall clock, on the monotonic and
// real-time clocks of the system.
#include "orxclock.h"

#include <cerrno>
#include <new>

// Paces a thread by keeping an absolute deadline on the monotonic clock, which each wait moves on
// by one period and then sleeps up to, so work done between waits adds no drift.
struct OrxPacer {
    timespec next;
    long periodNs;
};

namespace {

constexpr long kNsPerMs = 1000000;
constexpr long kNsPerS = 1000000000;

// Keeps tv_nsec below one second, as Before and clock_nanosleep need; ns must not be negative.
void AddNs(timespec& t, long ns) {
    t.tv_nsec += ns;
    while (t.tv_nsec >= kNsPerS) {
        t.tv_nsec -= kNsPerS;
        ++t.tv_sec;
    }
}

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

extern "C" {

OrxPacer* OrxPacerOpen(unsigned periodMs) {
    auto* pacer = new (std::nothrow) OrxPacer{};
    if (pacer == nullptr) return nullptr;
    pacer->periodNs = static_cast<long>(periodMs) * kNsPerMs;
    clock_gettime(CLOCK_MONOTONIC, &pacer->next);
    return pacer;
}

void OrxPacerWait(OrxPacer* pacer) {
    AddNs(pacer->next, pacer->periodNs);
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec late = pacer->next;
    AddNs(late, pacer->periodNs);
    // With a 10 ms period and a new deadline of 110, waking at 115 keeps 110 and the next wait
    // aims at 120; at 125, past 120, counting restarts from 125 without sleeping.
    if (Before(late, now)) {
        pacer->next = now;
        return;
    }
    // The deadline is absolute, so resuming after a signal does not lengthen the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &pacer->next, nullptr) == EINTR) {
    }
}

void OrxPacerClose(OrxPacer* pacer) {
    delete pacer;
}

void OrxWallClock(time_t* seconds, long* milliseconds) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    *seconds = now.tv_sec;
    *milliseconds = now.tv_nsec / kNsPerMs;
}

int OrxLocalTime(time_t t, struct tm* out, long* utcOffset) {
    if (localtime_r(&t, out) == nullptr) return 1;
    *utcOffset = out->tm_gmtoff;
    return 0;
}

}  // extern "C"
