// idle_timer.h: how the thread's idle hook reaches a member's reply wait.
//
// On Linux the module and the host share one platform layer: the hook is
// registered with it (OrxSetIdleHook) and the wait runs it. On Windows the
// module carries its own copy of that layer, which a program cannot reach;
// the wait dispatches the thread's window messages, so for the length of a
// call a thread timer runs the hook every kIdlePeriodMs from the wait's own
// dispatch.
#pragma once

namespace orxhost {

class IdleTimer {
  public:
    IdleTimer();
    ~IdleTimer();
    IdleTimer(const IdleTimer&) = delete;
    IdleTimer& operator=(const IdleTimer&) = delete;

  private:
    unsigned long long timer_ = 0;  // the thread timer's id (Windows), or 0
};

}  // namespace orxhost
