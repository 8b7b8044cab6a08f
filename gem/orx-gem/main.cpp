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
//                is kept until the outer call has returned.
//   HSMS thread  the server's: sockets, HSMS timers, every Endpoint call.
//
// Sections
//   1. the host thread's loop
//   2. main
#include "gem/orx-gem/options.h"

#include "gem/hosted/hosted_gem.h"
#include "gem/hsms/trace.h"

#include <host/control_host.h>

#include <asio.hpp>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// 1. the host thread's loop
// ---------------------------------------------------------------------------
// The model's work and its timer come to the loop through the hosted GEM's
// Loop (gem/hosted/hosted_gem.h), which keeps what comes due inside a
// member's wait for after it; here are the control's queue, the operator's
// words and the signals.
class HostLoop {
  public:
    HostLoop(asio::io_context& io, orxhost::ControlHost& host, gem::hosted::HostedGem& gem,
             gem::hsms::GemTrace& trace)
        : io_(io), host_(host), gem_(gem), equipment_(gem.Model()), trace_(trace) {}

    void Start() {
        ArmQueue();
        ArmInput();
        signals_.async_wait([this](const asio::error_code& ec, int) {
            if (!ec) Quit();
        });
    }

  private:
    void ArmQueue() {
        queue_.async_wait(asio::posix::stream_descriptor::wait_read,
                          [this](const asio::error_code& ec) {
                              if (ec) return;
                              // Events fire from here (the control's window
                              // messages), each into the model. Inside a
                              // member's wait, the wait dispatches them.
                              if (host_.CallDepth() == 0) {
                                  static_cast<void>(orxhost::Pump());
                                  gem_.Resume();
                              }
                              ArmQueue();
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
                // The operator's words call nothing of the control: they are
                // taken at once, inside a member's wait too.
                Word(Trimmed(text));
                ArmInput();
            });
    }

    static std::string Trimmed(std::string line) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r' ||
                                 line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        return first == std::string::npos ? std::string() : line.substr(first);
    }

    void Word(const std::string& line) {
        if (line.empty() || quit_) return;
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
    gem::hosted::HostedGem& gem_;
    gem::Equipment& equipment_;
    gem::hsms::GemTrace& trace_;
    asio::posix::stream_descriptor queue_{io_, ::dup(orxhost::QueueFd())};
    asio::posix::stream_descriptor input_{io_, ::dup(STDIN_FILENO)};
    asio::streambuf line_{4096};
    asio::signal_set signals_{io_, SIGINT, SIGTERM};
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
        asio::steady_timer timer(io);
        gem::hosted::HostedGem* served = nullptr;  // set before anything posts or arms
        gem::hosted::Setup setup;
        setup.server = options.server;
        setup.config = options.config;
        setup.log = &trace;
        setup.hooks.terminal = [&trace](int tid, std::string_view text) {
            std::printf("terminal %d: %.*s\n", tid, static_cast<int>(text.size()), text.data());
            std::fflush(stdout);
            trace.Comment("terminal", std::to_string(tid) + ": " + std::string(text));
        };
        setup.hooks.trace = [&trace](std::string_view line) { trace.Comment("gem", line); };
        gem::hosted::Loop loop;
        loop.post = [&io, &served] { asio::post(io, [&served] { served->RunWork(); }); };
        loop.arm = [&timer, &served](std::int64_t ms) {
            if (ms < 0) {
                timer.cancel();
                return;
            }
            timer.expires_after(std::chrono::milliseconds(ms));
            timer.async_wait([&served](const asio::error_code& ec) {
                if (!ec) served->RunWork();
            });
        };
        gem::hosted::HostedGem gem(host, setup, loop);
        served = &gem;
        host.OnEvent(
            [&gem](const orxhost::Event& e) { gem.Model().OnControlEvent(e.id, e.values); });
        const HRESULT created = host.Create(orxhost::kOrxProgId);
        if (FAILED(created)) {
            std::fprintf(stderr, "orx-gem: the control could not be created: %s\n",
                         orxhost::HresultText(created).c_str());
            status = 3;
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
            if (gem.Start(&why) != 0) {
                std::fprintf(stderr, "orx-gem: HSMS on %s: %s\n",
                             orxgem::SessionText(options, options.server.port).c_str(),
                             why.c_str());
                status = 1;
            }
        }
        if (status == 0) {
            const std::uint16_t at = gem.Port();
            std::fprintf(stderr, "orx-gem: serving GEM over HSMS, %s\n",
                         orxgem::SessionText(options, at).c_str());
            trace.Note("serving " + orxgem::SessionText(options, at));
            HostLoop hostLoop(io, host, gem, trace);
            hostLoop.Start();
            orxhost::SetIdleHook([&io] { io.poll(); });
            io.run();
            orxhost::SetIdleHook(nullptr);
        }
        gem.Stop();
        timer.cancel();
        host.Destroy();
    }
    CoUninitialize();
    return status;
}
