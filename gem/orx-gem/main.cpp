// orx-gem: GEM over HSMS-SS for the handler behind the ORX control.
//
// The control is created by its class id through the one host (host/) and
// its link started on its own window: headless on Linux, placed in a
// message-only window on Windows (real COM, the registered ORX.ocx). The
// hosted GEM (gem/hosted/hosted_gem.h: the equipment model, its HSMS
// server, the host thread's rule) serves GEM over the HSMS side.
//
// Threads
//   host thread  main's: the control's apartment. Its loop (host_loop.h, one
//                file per build) waits on the control's message queue, the
//                model's wake-ups and timer (HostedGem's Loop: post is the
//                loop's Wake, arm its WorkAfter), the operator's words on
//                standard input and the stop requests. While a member of
//                the control waits for the handler, the idle hook polls that
//                loop; what would call the control again from inside the
//                wait (the model's work, an operator word) is kept by
//                HostedGem until the outer call has returned.
//   HSMS thread  the server's: sockets, HSMS timers, every Endpoint call.
//
// Sections
//   1. the operator's words
//   2. main
#include "gem/orx-gem/host_loop.h"
#include "gem/hosted/hosted_gem.h"
#include "gem/orx-gem/options.h"

#include "gem/hsms/trace.h"

#include <host/control_host.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// 1. the operator's words
// ---------------------------------------------------------------------------
// One line of standard input, run through HostedGem::Later (never inside a
// member's wait). After quit the rest is passed over.
class Operator {
  public:
    Operator(gem::hosted::HostedGem& gem, orxgem::HostLoop& loop, gem::hsms::GemTrace& trace)
        : gem_(gem), loop_(loop), trace_(trace) {}

    void Line(std::string line) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' ||
                                 line.back() == '\t'))
            line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) return;
        line.erase(0, first);
        gem_.Later([this, line = std::move(line)] {
            if (!quit_) Word(line);
        });
    }

  private:
    void Word(const std::string& line) {
        gem::Equipment& equipment = gem_.Model();
        trace_.Comment("operator", line);
        if (line == "quit") {
            quit_ = true;
            loop_.Quit();
            return;
        }
        if (line.rfind("terminal ", 0) == 0) {
            const bool sent = equipment.SendTerminal(line.substr(9));
            std::printf("%s\n", sent ? "terminal: sent to the host (S10F1)"
                                     : "terminal: not sent (the host is not communicating)");
            std::fflush(stdout);
            return;
        }
        switch (equipment.OperatorSwitch(line)) {
            case gem::SwitchResult::Ok:
                std::printf("control state: %s\n", gem::ControlStateName(equipment.Control()));
                break;
            case gem::SwitchResult::NotAllowed:
                std::printf("%s: not in this state (control state %s)\n", line.c_str(),
                            gem::ControlStateName(equipment.Control()));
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

    gem::hosted::HostedGem& gem_;
    orxgem::HostLoop& loop_;
    gem::hsms::GemTrace& trace_;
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
    std::unique_ptr<gem::state::Store> store;
    {
        std::string said;
        if (gem::state::OpenStateFile("orx-gem", options.config.statePath,
                                      gem::state::kGemStateFile, options.config.statePath, store,
                                      said) != gem::state::OpenResult::Ok) {
            std::fprintf(stderr, "orx-gem: %s\n", said.c_str());
            return gem::state::kExitStateRefused;
        }
        if (!said.empty()) std::fprintf(stderr, "orx-gem: %s\n", said.c_str());
    }
    trace.Comment("gem", "state " + options.config.statePath);

    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::fprintf(stderr, "orx-gem: the component layer could not be initialised\n");
        return 3;
    }
    int status = 0;
    {
        orxhost::ControlHost host;
        // The loop's calls reach the model through `gem`, set before the
        // loop first runs (Run, Poll) and cleared after.
        gem::hosted::HostedGem* gem = nullptr;
        Operator* words = nullptr;
        orxgem::LoopCalls calls;
        calls.queue = [&host, &gem] {
            // Events fire from here (the control's window messages), each
            // into the model. Inside a member's wait, the wait dispatches
            // them.
            if (host.CallDepth() > 0) return;
            static_cast<void>(orxhost::Pump());
            gem->Resume();
        };
        calls.work = [&gem] { gem->RunWork(); };
        calls.line = [&words](std::string line) { words->Line(std::move(line)); };
        orxgem::HostLoop hostLoop(std::move(calls));
        if (hostLoop.Error() != 0) {
            std::fprintf(stderr, "orx-gem: the host thread's loop could not be made (error %lu)\n",
                         hostLoop.Error());
            status = 3;
        }

        gem::hosted::Setup setup;
        setup.server = options.server;
        setup.config = options.config;
        setup.log = &trace;
        setup.store = store.get();
        setup.hooks.terminal = [&trace](int tid, std::string_view text) {
            std::printf("terminal %d: %.*s\n", tid, static_cast<int>(text.size()), text.data());
            std::fflush(stdout);
            trace.Comment("terminal", std::to_string(tid) + ": " + std::string(text));
        };
        setup.hooks.trace = [&trace](std::string_view line) { trace.Comment("gem", line); };
        gem::hosted::Loop loop;
        loop.post = [&hostLoop] { hostLoop.Wake(); };
        loop.arm = [&hostLoop](std::int64_t ms) { hostLoop.WorkAfter(ms); };
        gem::hosted::HostedGem hosted(host, setup, std::move(loop));
        Operator op(hosted, hostLoop, trace);
        gem = &hosted;
        words = &op;

        host.OnEvent(
            [&hosted](const orxhost::Event& e) { hosted.Model().OnControlEvent(e.id, e.values); });
        if (status == 0) {
            const HRESULT created = host.Create(orxhost::kOrxProgId, hostLoop.Placement());
            if (FAILED(created)) {
                std::fprintf(stderr, "orx-gem: the control could not be created: %s\n",
                             orxhost::HresultText(created).c_str());
                status = 3;
            }
        }
        if (status == 0) {
            const HRESULT linked = host.StartLink();
            if (FAILED(linked)) {
                std::fprintf(stderr, "orx-gem: the link could not be started: %s\n",
                             orxhost::HresultText(linked).c_str());
                status = 1;
            }
        }
        if (status == 0) {
            std::string why;
            if (hosted.Start(&why) != 0) {
                std::fprintf(stderr, "orx-gem: HSMS on %s: %s\n",
                             orxgem::SessionText(options, options.server.port).c_str(),
                             why.c_str());
                status = 1;
            }
        }
        if (status == 0) {
            const std::string at = orxgem::SessionText(options, hosted.Port());
            std::fprintf(stderr, "orx-gem: serving GEM over HSMS, %s\n", at.c_str());
            trace.Note("serving " + at);
            orxhost::SetIdleHook([&hostLoop] { hostLoop.Poll(); });
            hostLoop.Run();
            orxhost::SetIdleHook(nullptr);
        }
        hosted.Stop();
        host.OnEvent(nullptr);
        host.Destroy();
    }
    CoUninitialize();
    return status;
}
