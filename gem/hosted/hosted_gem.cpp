// hosted_gem.cpp: the equipment model, its server and the host thread's rule.
#include "gem/hosted/hosted_gem.h"

#include <utility>

namespace gem::hosted {
namespace {

// Takes a copy of the hooks, so the caller's setup stays as it is; a wake already set there is
// replaced.
Hooks WithWake(Hooks hooks, std::function<void()> wake) {
    hooks.wake = std::move(wake);
    return hooks;
}

}  // namespace

HostedGem::HostedGem(orxhost::ControlHost& host, const Setup& setup, Loop loop)
    : host_(host),
      loop_(std::move(loop)),
      port_(host),
      equipment_(port_, setup.config, WithWake(setup.hooks, [this] { Wake(); }), setup.clock,
                 setup.store),
      server_(setup.server, equipment_, setup.log),
      namedPort_(setup.server.port),
      passive_(setup.server.settings.mode == hsms::Mode::Passive) {
    equipment_.Attach(&server_);
}

HostedGem::~HostedGem() {
    Stop();
    // Members are destroyed in reverse order, server_ before equipment_, so the model must let go
    // of the server here.
    equipment_.Attach(nullptr);
}

int HostedGem::Start(std::string* why) {
    equipment_.Start();
    if (server_.Start(why) != 0) return 1;
    serving_ = true;
    // Makes sure a RunWork is posted; its RunPending gives the first time to arm.
    Wake();
    return 0;
}

void HostedGem::Stop() {
    server_.Stop();
    serving_ = false;
}

std::uint16_t HostedGem::Port() const {
    return serving_ && passive_ ? server_.Port() : namedPort_;
}

void HostedGem::Wake() {
    if (!wakePosted_.exchange(true) && loop_.post) loop_.post();
}

void HostedGem::RunWork() {
    // Cleared before the work, so a Wake that comes while RunPending runs posts another RunWork
    // instead of being lost.
    wakePosted_.store(false);
    if (InCall()) {
        runKept_ = true;
        if (loop_.arm) loop_.arm(kRetryMs);
        return;
    }
    runKept_ = true;
    Drain();
}

void HostedGem::Later(std::function<void()> fn) {
    // Queued even when it can run at once, so it cannot overtake work kept earlier.
    kept_.push_back(std::move(fn));
    if (InCall()) {
        if (loop_.arm) loop_.arm(kRetryMs);
        return;
    }
    Drain();
}

void HostedGem::Resume() {
    if (!InCall()) Drain();
}

// Runs what is kept, in order, while no member call is under way; a call
// made from inside (a nested pump) leaves it to the outer one.
void HostedGem::Drain() {
    if (draining_) return;
    draining_ = true;
    while (!InCall() && (runKept_ || !kept_.empty())) {
        if (!kept_.empty()) {
            // Moved out and popped before the call, since fn may itself call Later and append to
            // kept_.
            std::function<void()> fn = std::move(kept_.front());
            kept_.pop_front();
            fn();
            continue;
        }
        // Cleared first: a RunWork nested in RunPending sets it again, and the loop then takes
        // another turn.
        runKept_ = false;
        const std::int64_t next = equipment_.RunPending();
        if (loop_.arm) loop_.arm(next);
    }
    draining_ = false;
}

}  // namespace gem::hosted
