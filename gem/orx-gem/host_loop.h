// host_loop.h: what orx-gem's host thread waits on, one file per build.
//
//   host_loop_posix.cpp  one Asio io_context on the host thread: the
//                        control's queue descriptor (orxhost::QueueFd),
//                        standard input, SIGINT and SIGTERM, the work timer
//                        and Wake's posts.
//   host_loop_win32.cpp  MsgWaitForMultipleObjectsEx on the thread's message
//                        queue and three events: one Wake sets (from the
//                        HSMS thread), one a reader thread sets when
//                        standard input (a console, a pipe or a file, none
//                        of which can be waited on for "a line is there")
//                        has given a line, and the stop event; its timeout
//                        is the work timer's. Ctrl+C,
//                        Ctrl+Break and the console closing end Run at once;
//                        should the program not have ended a second later
//                        (a member waiting for the handler), the process
//                        ends with 130 (Ctrl+C, Ctrl+Break) or 143 (the
//                        console closing).
//
// Every call below is made on the host thread (the one that created the
// loop, which created the control) except Wake.
#pragma once

#include <host/control_host.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orxgem {

// What the loop calls, each on the host thread from within Run or Poll.
struct LoopCalls {
    std::function<void()> queue;  // the thread's message queue holds messages: pump it
    std::function<void()> work;   // Wake was called, or the work timer is due
    std::function<void(std::string line)> line;  // one line of standard input, its end taken off
};

// The loop. Placement says where the control is created: headless on Linux
// (its own hidden window); on Windows placed in a message-only window
// (HWND_MESSAGE) the loop owns, so that nothing of it is ever on a desktop;
// the window lives as long as the loop, so the control goes first.
class HostLoop {
  public:
    explicit HostLoop(LoopCalls calls);
    ~HostLoop();
    HostLoop(const HostLoop&) = delete;
    HostLoop& operator=(const HostLoop&) = delete;

    // The placement to create the control with.
    [[nodiscard]] orxhost::Placement Placement() const;
    // 0, or the system's error code when the loop could not make what it
    // needs (its window, its events): nothing may then be run.
    [[nodiscard]] unsigned long Error() const;

    // Any thread: calls.work soon.
    void Wake();
    // calls.work after ms milliseconds (as well as on Wake); negative: no timer.
    void WorkAfter(std::int64_t ms);
    // Starts reading standard input; then waits and calls until Quit or a
    // stop request from outside (one made since the loop was made counts).
    void Run();
    // Run returns (from within one of its calls).
    void Quit();
    // The idle hook during a member's wait: what is ready, without waiting.
    void Poll();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orxgem
