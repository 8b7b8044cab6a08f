// orx-gem: GEM over HSMS-SS for the handler behind the ORX control.
//
// The control is created by its class id through the one host (host/),
// headless, and its link started on its own window; the equipment model
// (gem/equipment.h) serves GEM over the HSMS side (gem/hsms/server.h).
//
// Threads
//   host thread  main's: the control's apartment. One Asio io_context runs
//                the control's message queue (its descriptor), the model's
//                queued work and timers (Hooks::wake, RunPending), the
//                operator's words on standard input and the signals. While a
//                member of the control waits for the handler, the idle hook
//                polls that io_context; what would call the control again
//                from inside the wait (the model's work, an operator word)
//                is kept until the outer call has returned, and the
//                queue's watch parks (queue_watch.h).
//   HSMS thread  the server's: sockets, HSMS timers, every Endpoint call.
//
// Sections
//   1. the host thread's loop
//   2. main
#include "gem/orx-gem/host_port.h"
#include "gem/orx-gem/options.h"
#include "gem/orx-gem/queue_watch.h"

#include "gem/equipment.h"
#include "gem/hsms/server.h"
#include "gem/hsms/trace.h"

#include <host/control_host.h>

#include <asio.hpp>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// 1. the host thread's loop
// ---------------------------------------------------------------------------
class HostLoop {
  public:
    HostLoop(asio::io_context& io, orxhost::ControlHost& host, gem::Equipment& equipment,
             gem::hsms::GemTrace& trace)
        : io_(io), host_(host), equipment_(equipment), trace_(trace) {}

    // Any thread: the model has work for the host thread.
    void Wake() {
        if (!wakePosted_.exchange(true)) asio::post(io_, [this] { Guarded([this] { Run(); }); });
    }

    void Start() {
        queue_.Start();
        ArmInput();
        signals_.async_wait([this](const asio::error_code& ec, int) {
            if (!ec) Quit();
        });
        Wake();
    }

  private:
    // Runs fn unless a member call is under way (from inside its wait), in
    // which case the model's work and the operator's words are kept for when
    // the call has returned: every handler that may call the control runs
    // through here, so the outermost one takes them up.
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
        queue_.Resume();
    }

    void Run() {
        wakePosted_.store(false);
        const std::int64_t next = equipment_.RunPending();
        if (next < 0) {
            timer_.cancel();
            return;
        }
        timer_.expires_after(std::chrono::milliseconds(next));
        timer_.async_wait([this](const asio::error_code& ec) {
            if (!ec) Guarded([this] { Run(); });
        });
    }

    void ArmInput() {
        asio::async_read_until(
            input_, line_, '\n', [this](const asio::error_code& ec, std::size_t n) {
                if (ec) return;  // the end of the input: no more words
                std::string text(
                    asio::buffers_begin(line_.data()),
                    asio::buffers_begin(line_.data()) + static_cast<std::ptrdiff_t>(n));
                line_.consume(n);
                words_.push_back(text);
                Guarded([this] { Words(); });
                ArmInput();
            });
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
            Quit();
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

    void Quit() {
        quit_ = true;
        io_.stop();
    }

    asio::io_context& io_;
    orxhost::ControlHost& host_;
    gem::Equipment& equipment_;
    gem::hsms::GemTrace& trace_;
    // Events fire from the queue's pump (the control's window messages),
    // each into the model. Inside a member's wait the wait dispatches them
    // and the watch parks until the call has returned.
    orxgem::QueueWatch queue_{io_, orxhost::QueueFd(), [this] { return host_.CallDepth() > 0; },
                              [this] { Guarded([] { orxhost::Pump(); }); }};
    asio::posix::stream_descriptor input_{io_, ::dup(STDIN_FILENO)};
    asio::streambuf line_{4096};
    asio::signal_set signals_{io_, SIGINT, SIGTERM};
    asio::steady_timer timer_{io_};
    std::atomic<bool> wakePosted_{false};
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

    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::fprintf(stderr, "orx-gem: the component layer could not be initialised\n");
        return 3;
    }
    int status = 0;
    {
        asio::io_context io(1);
        orxhost::ControlHost host;
        orxgem::HostControlPort port(host);
        // Set on the host thread once its loop runs; the model wakes it from
        // either thread.
        std::atomic<HostLoop*> loop{nullptr};
        gem::Hooks hooks;
        hooks.wake = [&loop] {
            if (HostLoop* l = loop.load()) l->Wake();
        };
        hooks.terminal = [&trace](int tid, std::string_view text) {
            std::printf("terminal %d: %.*s\n", tid, static_cast<int>(text.size()), text.data());
            std::fflush(stdout);
            trace.Comment("terminal", std::to_string(tid) + ": " + std::string(text));
        };
        hooks.trace = [&trace](std::string_view line) { trace.Comment("gem", line); };
        gem::Equipment equipment(port, options.config, hooks);
        host.OnEvent(
            [&equipment](const orxhost::Event& e) { equipment.OnControlEvent(e.id, e.values); });
        const HRESULT created = host.Create(orxhost::kOrxProgId);
        if (FAILED(created)) {
            std::fprintf(stderr, "orx-gem: the control could not be created: %s\n",
                         orxhost::HresultText(created).c_str());
            status = 3;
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
            HostLoop hostLoop(io, host, equipment, trace);
            loop.store(&hostLoop);
            hostLoop.Start();
            orxhost::SetIdleHook([&io] { io.poll(); });
            io.run();
            orxhost::SetIdleHook(nullptr);
            server.Stop();
            loop.store(nullptr);
        }
        server.Stop();
        equipment.Attach(nullptr);
        host.Destroy();
    }
    CoUninitialize();
    return status;
}
