// orx-gem: GEM over HSMS-SS for the handler behind the ORX control.
//
// The control is created by its class id through the one host (host/) and
// its link started on its own window: headless on Linux, placed in a
// message-only window on Windows (real COM, the registered ORX.ocx). The
// equipment model (gem/equipment.h) serves GEM over the HSMS side
// (gem/hsms/server.h).
//
// Threads
//   host thread  main's: the control's apartment. Its loop (host_loop.h, one
//                file per build) waits on the control's message queue, the
//                model's wake-ups and timer (Hooks::wake, RunPending), the
//                operator's words on standard input and the stop requests.
//                While a member of the control waits for the handler, the
//                idle hook polls that loop; what would call the control
//                again from inside the wait (the model's work, an operator
//                word) is kept until the outer call has returned.
//   HSMS thread  the server's: sockets, HSMS timers, every Endpoint call.
//
// Sections
//   1. the host thread's work
//   2. main
#include "gem/orx-gem/host_loop.h"
#include "gem/hosted/host_port.h"
#include "gem/orx-gem/options.h"

#include "gem/equipment.h"
#include "gem/hsms/server.h"
#include "gem/hsms/trace.h"

#include <host/control_host.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// 1. the host thread's work
// ---------------------------------------------------------------------------
class HostWork {
  public:
    HostWork(orxhost::ControlHost& host, gem::Equipment& equipment, gem::hsms::GemTrace& trace)
        : host_(host), equipment_(equipment), trace_(trace) {}

    // What the loop calls; the loop made from them is attached before it
    // runs.
    orxgem::LoopCalls Calls() {
        orxgem::LoopCalls calls;
        calls.queue = [this] {
            // Events fire from here (the control's window messages), each
            // into the model. Inside a member's wait, the wait dispatches
            // them.
            Guarded([] { orxhost::Pump(); });
        };
        calls.work = [this] { Guarded([this] { Run(); }); };
        calls.line = [this](std::string line) {
            words_.push_back(std::move(line));
            Guarded([this] { Words(); });
        };
        return calls;
    }

    void Attach(orxgem::HostLoop* loop) { loop_ = loop; }

  private:
    // Runs fn unless a member call is under way (from inside its wait), in
    // which case the model's work and the operator's words are kept for when
    // the call has returned: every call of the loop that may call the
    // control runs through here, so the outermost one takes them up.
    template <class Fn>
    void Guarded(Fn fn) {
        if (host_.CallDepth() > 0) {
            deferred_ = true;
            return;
        }
        fn();
        while (deferred_ && host_.CallDepth() == 0) {
            deferred_ = false;
            Run();
            Words();
        }
    }

    void Run() {
        loop_->WorkAfter(equipment_.RunPending());
    }

    void Words() {
        while (!words_.empty() && !quit_) {
            std::string line = words_.front();
            words_.pop_front();
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r' ||
                                     line.back() == ' ' || line.back() == '\t'))
                line.pop_back();
            std::size_t first = line.find_first_not_of(" \t");
            if (first == std::string::npos) continue;
            line.erase(0, first);
            Word(line);
        }
    }

    void Word(const std::string& line) {
        trace_.Comment("operator", line);
        if (line == "quit") {
            quit_ = true;
            loop_->Quit();
            return;
        }
        if (line.rfind("terminal ", 0) == 0) {
            const bool sent = equipment_.SendTerminal(line.substr(9));
            std::printf("%s\n", sent ? "terminal: sent to the host (S10F1)"
                                     : "terminal: not sent (the host is not communicating)");
            std::fflush(stdout);
            return;
        }
        switch (equipment_.OperatorSwitch(line)) {
            case gem::SwitchResult::Ok:
                std::printf("control state: %s\n", gem::ControlStateName(equipment_.Control()));
                break;
            case gem::SwitchResult::NotAllowed:
                std::printf("%s: not in this state (control state %s)\n", line.c_str(),
                            gem::ControlStateName(equipment_.Control()));
                break;
            default:
                std::printf(
                    "unknown word \"%s\": offline, online, local, remote, terminal TEXT, "
                    "quit\n",
                    line.c_str());
                break;
        }
        std::fflush(stdout);
    }

    orxhost::ControlHost& host_;
    gem::Equipment& equipment_;
    gem::hsms::GemTrace& trace_;
    orxgem::HostLoop* loop_ = nullptr;
    std::deque<std::string> words_;
    bool deferred_ = false;
    bool quit_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// 2. main
// ---------------------------------------------------------------------------
int main(int argc, char** argv) {
    orxgem::Options options;
    std::string error;
    switch (orxgem::ParseOptions(argc, argv, &options, &error)) {
        case orxgem::ParseResult::Help:
            std::fputs(orxgem::Usage(), stdout);
            return 0;
        case orxgem::ParseResult::Wrong:
            std::fprintf(stderr, "orx-gem: %s\n", error.c_str());
            return 2;
        case orxgem::ParseResult::Run:
            break;
    }

    gem::hsms::GemTrace trace("orx-gem");
    if (!options.trace.empty() &&
        trace.Open(options.trace.c_str(),
                   "hsms " + orxgem::SessionText(options, options.server.port)) != 0)
        return 1;

    // The state, before anything else runs: a file that is refused stays as it is.
    if (options.config.statePath.empty()) options.config.statePath = gem::state::DefaultStatePath();
    if (options.config.statePath.empty()) {
        std::fprintf(stderr, "orx-gem: no place for the state file (no HOME): name one with --state\n");
        return 4;
    }
    std::unique_ptr<gem::state::Store> store;
    {
        std::string why;
        if (gem::state::OpenStore(options.config.statePath, {}, store, why) != gem::state::OpenResult::Ok) {
            std::fprintf(stderr, "orx-gem: %s\n", why.c_str());
            return 4;
        }
    }
    trace.Comment("gem", "state " + options.config.statePath);

    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::fprintf(stderr, "orx-gem: the component layer could not be initialised\n");
        return 3;
    }
    int status = 0;
    {
        orxhost::ControlHost host;
        gem::hosted::HostControlPort port(host);
        // Set while the loop lives; the model wakes it from either thread.
        std::atomic<orxgem::HostLoop*> loop{nullptr};
        gem::Hooks hooks;
        hooks.wake = [&loop] {
            if (orxgem::HostLoop* l = loop.load()) l->Wake();
        };
        hooks.terminal = [&trace](int tid, std::string_view text) {
            std::printf("terminal %d: %.*s\n", tid, static_cast<int>(text.size()), text.data());
            std::fflush(stdout);
            trace.Comment("terminal", std::to_string(tid) + ": " + std::string(text));
        };
        hooks.trace = [&trace](std::string_view line) { trace.Comment("gem", line); };
        gem::Equipment equipment(port, options.config, hooks, nullptr, store.get());
        HostWork work(host, equipment, trace);
        orxgem::HostLoop hostLoop(work.Calls());
        work.Attach(&hostLoop);
        loop.store(&hostLoop);
        if (hostLoop.Error() != 0) {
            std::fprintf(stderr, "orx-gem: the host thread's loop could not be made (error %lu)\n",
                         hostLoop.Error());
            status = 3;
        }
        host.OnEvent(
            [&equipment](const orxhost::Event& e) { equipment.OnControlEvent(e.id, e.values); });
        if (status == 0) {
            const HRESULT created = host.Create(orxhost::kOrxProgId, hostLoop.Placement());
            if (FAILED(created)) {
                std::fprintf(stderr, "orx-gem: the control could not be created: %s\n",
                             orxhost::HresultText(created).c_str());
                status = 3;
            }
        }
        gem::hsms::Server server(options.server, equipment, &trace);
        if (status == 0) {
            equipment.Attach(&server);
            const HRESULT linked = host.StartLink();
            if (FAILED(linked)) {
                std::fprintf(stderr, "orx-gem: the link could not be started: %s\n",
                             orxhost::HresultText(linked).c_str());
                status = 1;
            }
        }
        if (status == 0) {
            equipment.Start();
            std::string why;
            if (server.Start(&why) != 0) {
                std::fprintf(stderr, "orx-gem: HSMS on %s: %s\n",
                             orxgem::SessionText(options, options.server.port).c_str(),
                             why.c_str());
                status = 1;
            }
        }
        if (status == 0) {
            const std::uint16_t at = options.server.settings.mode == gem::hsms::Mode::Passive
                                         ? server.Port()
                                         : options.server.port;
            std::fprintf(stderr, "orx-gem: serving GEM over HSMS, %s\n",
                         orxgem::SessionText(options, at).c_str());
            trace.Note("serving " + orxgem::SessionText(options, at));
            hostLoop.Wake();
            orxhost::SetIdleHook([&hostLoop] { hostLoop.Poll(); });
            hostLoop.Run();
            orxhost::SetIdleHook(nullptr);
        }
        server.Stop();
        loop.store(nullptr);
        equipment.Attach(nullptr);
        host.Destroy();
    }
    CoUninitialize();
    return status;
}
