// hosted_gem.h: GEM for a program that hosts the control through host/.
//
// What every such program (orx-gem, the consoles) needs around the
// equipment model, written once: the model's port over the host
// (host_port.h), the model, the HSMS server it serves, and the rule by which
// the model's work runs on the host thread.
//
// The rule: the model's work (RunPending: queued host requests, timers) and
// anything else of the program that calls the control (Later) runs on the
// host thread, and never from inside a member's wait (CallDepth() > 0: the
// wait's idle hook runs the program's loop, which would otherwise call the
// control again from inside the call). Work that comes due inside a wait is
// kept and runs once the outer call has returned: at the next RunWork or
// Later at depth 0, or when the retry timer fires (kRetryMs).
//
// The program gives the loop it runs on the host thread:
//   post  any thread: have RunWork() called on the host thread soon (an
//         asio::post, a queued QMetaObject::invokeMethod). Called at most
//         once until that RunWork has begun.
//   arm   host thread: have RunWork() called after `ms` milliseconds
//         (replacing the time armed before); -1: no timer.
// and feeds the control's events to Model().OnControlEvent on the host
// thread.
//
// Threads: construction, Start, Stop, RunWork, Later and Resume on the host
// thread; Wake (through the model) from either.
#pragma once

#include "gem/equipment.h"
#include "gem/hosted/host_port.h"
#include "gem/hsms/server.h"

#include <host/control_host.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace gem::hosted {

// How soon work kept during a member's wait is tried again.
inline constexpr std::int64_t kRetryMs = 20;

struct Loop {
    std::function<void()> post;
    std::function<void(std::int64_t ms)> arm;
};

struct Setup {
    hsms::ServerOptions server;
    Config config;
    // terminal and trace as the model calls them; wake is this object's own.
    Hooks hooks;
    hsms::Log* log = nullptr;       // may be null; outlives this object
    const Clock* clock = nullptr;   // nullptr: the system's clocks
    state::Store* store = nullptr;  // the state kept (outlives this object); nullptr: in memory
};

class HostedGem {
  public:
    HostedGem(orxhost::ControlHost& host, const Setup& setup, Loop loop);
    ~HostedGem();  // Stop()
    HostedGem(const HostedGem&) = delete;
    HostedGem& operator=(const HostedGem&) = delete;

    // After the control's link is started: the model reads the handler
    // (Equipment::Start) and the server starts. 0 serving, 1 not (*why says
    // why: the address could not be listened on).
    [[nodiscard]] int Start(std::string* why);
    // Separates from the host and ends the HSMS thread; no wake comes after.
    void Stop();
    [[nodiscard]] bool Serving() const { return serving_; }

    [[nodiscard]] Equipment& Model() { return equipment_; }
    [[nodiscard]] const Equipment& Model() const { return equipment_; }
    [[nodiscard]] hsms::Server& Hsms() { return server_; }
    [[nodiscard]] const hsms::Server& Hsms() const { return server_; }
    // The port listened on (passive mode, once serving; port 0 picks one),
    // else the one named.
    [[nodiscard]] std::uint16_t Port() const;

    // Host thread: the model's work now, or kept for after the outer call.
    void RunWork();
    // Host thread: fn (which may call the control) now, or kept in order for
    // after the outer call.
    void Later(std::function<void()> fn);
    // Host thread, after a call that may have been the outer one returned:
    // takes up what was kept.
    void Resume();

  private:
    void Wake();
    bool InCall() const { return host_.CallDepth() > 0; }
    void Drain();

    orxhost::ControlHost& host_;
    Loop loop_;
    HostControlPort port_;
    Equipment equipment_;
    hsms::Server server_;
    std::uint16_t namedPort_;
    bool passive_;
    std::atomic<bool> wakePosted_{false};
    bool runKept_ = false;
    std::deque<std::function<void()>> kept_;
    bool draining_ = false;
    bool serving_ = false;
};

}  // namespace gem::hosted
