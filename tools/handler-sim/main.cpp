// orx-handler-sim: the handler simulator as a program. It plays the handler's
// machine controller on a simulated interface board and serves that board
// over a socket, so a link started elsewhere with ORX_BOARD=unix:PATH talks
// to it.
//
//   orx-handler-sim [--scenario FILE]... [--trace FILE] [--quiet] [--no-prompt] unix:PATH
//
// It answers every request the simulator knows, runs the scenario files in
// the order given, and reads statements typed at its prompt (the same
// language; "help" lists the commands). Every message it exchanges is
// printed as SML with a time stamp, on stdout or to the --trace file; notes
// and errors go to stderr. It runs until "quit", SIGINT or SIGTERM; the end
// of its input only stops the reading.
//
// Exit codes: 0 normal end, 1 the board could not be served or a scenario
// did not read, 2 wrong arguments.
#include "sim/handler/handler_sim.h"
#include "sim/handler/sml.h"
#include "sim/script/script.h"

#include <orxfile.h>
#include <sim_board.h>
#include <windows.h>

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kPollMs = 10;  // longest wait between looks at the clock and the stop flag

std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

std::atomic<int> g_signal{0};  // the first SIGINT or SIGTERM
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// SIGINT and SIGTERM end the program within a second: the main loop sees
// the flag within its poll period, and should it be held up (a long tick,
// a slow stop), the alarm armed here ends the process.
extern "C" void OnSignal(int number) {
    g_stop.store(true);
    int none = 0;
    if (g_signal.compare_exchange_strong(none, number)) alarm(1);
}

extern "C" void OnAlarm(int) {
    _exit(128 + g_signal.load());
}

struct Program {
    std::mutex outLock;       // one message of the trace at a time
    std::FILE* out = stdout;  // the trace
    bool quiet = false;       // no trace
    std::string path;         // the board socket
    sim::BoardServer* server = nullptr;
    sim::script::Runner runner;
};
Program* g_program = nullptr;  // for the simulator's trace function

// ---- the trace ----------------------------------------------------------------
// "YYYY-MM-DD HH:MM:SS.mmm", local time: the control's trace writes the same.
std::string Stamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<long>(now.tv_nsec / 1000000));
    return buf;
}

// One comment line of the trace: "// DATE TIME KIND: TEXT".
void TraceLine(const char* kind, const std::string& text) {
    Program& p = *g_program;
    if (p.quiet) return;
    const std::string line = "// " + Stamp() + ' ' + kind + ": " + text + '\n';
    std::lock_guard guard(p.outLock);
    std::fputs(line.c_str(), p.out);
    std::fflush(p.out);
}

// What the simulator sees of the link (its threads; calls nothing of it).
void OnLinkNote(const std::string& text) {
    TraceLine("link", text);
}

// Runs on the simulator's threads; calls nothing of the simulator.
void OnMessage(bool fromHost, const sim::HandlerMessage& m) {
    Program& p = *g_program;
    if (fromHost && m.checksumOk) sim::script::RunnerArrived(p.runner, m.code);
    if (p.quiet) return;
    char head[96];
    std::snprintf(head, sizeof head, "// %s %s  tx 0x%04X", Stamp().c_str(),
                  fromHost ? "host -> handler" : "handler -> host", m.transaction);
    std::string text = head;
    if (m.systemHigh != 0) {
        std::snprintf(head, sizeof head, "  sys 0x%04X", m.systemHigh);
        text += head;
    }
    if (m.blocks.size() > 1) text += "  " + std::to_string(m.blocks.size()) + " blocks";
    if (!m.checksumOk) text += fromHost ? "  bad checksum, not answered" : "  checksum spoiled";
    text += '\n' + sim::sml::PrintTraced(m.code, m.wait, m.data);
    std::lock_guard guard(p.outLock);
    std::fputs(text.c_str(), p.out);
    std::fflush(p.out);
}

// ---- the runner's hooks -----------------------------------------------------------
void Note(void*, const std::string& text) {
    std::string line = text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    std::fprintf(stderr, "orx-handler-sim: %s\n", line.c_str());
}

bool Serve(Program& p) {
    std::string why;
    p.server = sim::BoardServerStart(p.path.c_str(), &why);
    if (p.server == nullptr) std::fprintf(stderr, "orx-handler-sim: %s\n", why.c_str());
    return p.server != nullptr;
}

void Drop(void* self) {
    auto& p = *static_cast<Program*>(self);
    TraceLine("link", "connection dropped (drop); serving " + p.path + " again");
    sim::BoardServerStop(p.server);
    p.server = nullptr;
    if (Serve(p)) Note(nullptr, "connection dropped; serving " + p.path + " again");
}

void Quit(void*) {
    g_stop.store(true);
}

// ---- arguments ------------------------------------------------------------------
struct Arguments {
    std::vector<std::string> scenarios;
    std::string trace;
    bool quiet = false;
    bool prompt = true;
    std::string endpoint;
};

int Usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s [--scenario FILE]... [--trace FILE] [--quiet] [--no-prompt] "
                 "unix:PATH\n"
                 "  plays the handler on a simulated board served on the Unix socket PATH;\n"
                 "  start the link with ORX_BOARD=unix:PATH. Type \"help\" at the prompt.\n",
                 self);
    return 2;
}

bool ReadArguments(int argc, char** argv, Arguments& a) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if ((arg == "--scenario" || arg == "-s") && more) {
            a.scenarios.emplace_back(argv[++i]);
        } else if (arg == "--trace" && more) {
            a.trace = argv[++i];
        } else if (arg == "--quiet" || arg == "-q") {
            a.quiet = true;
        } else if (arg == "--no-prompt") {
            a.prompt = false;
        } else if (!arg.empty() && arg[0] != '-' && a.endpoint.empty()) {
            a.endpoint = arg;
        } else {
            return false;
        }
    }
    return !a.endpoint.empty();
}

// ---- the prompt ---------------------------------------------------------------------
// Lines typed so far of a statement that is not complete yet.
struct PromptState {
    std::string pending;  // bytes read, not yet a whole line
    std::string statement;
    bool open = true;  // stdin not at its end
    bool tty = false;
};

void ShowPrompt(const PromptState& s) {
    if (!s.tty) return;
    std::fputs(s.statement.empty() ? "handler> " : "     ...> ", stderr);
    std::fflush(stderr);
}

// Runs a typed line; a statement whose text ends inside an item or message
// waits for the next line.
void TypedLine(Program& p, PromptState& s, const std::string& line) {
    s.statement += line + '\n';
    sim::sml::Error error;
    if (!sim::script::Parse(s.statement, &error) && error.offset >= s.statement.size()) return;
    const std::string text = std::move(s.statement);
    s.statement.clear();
    static_cast<void>(sim::script::RunnerRunText(p.runner, text, GetTickCount(), "typed"));
}

void ReadInput(Program& p, PromptState& s) {
    char buf[4096];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
        s.open = false;
        if (!s.statement.empty() || !s.pending.empty()) TypedLine(p, s, s.pending);
        return;
    }
    s.pending.append(buf, static_cast<std::size_t>(n));
    for (std::size_t end; (end = s.pending.find('\n')) != std::string::npos;) {
        const std::string line = s.pending.substr(0, end);
        s.pending.erase(0, end + 1);
        TypedLine(p, s, line);
        if (!g_stop.load()) ShowPrompt(s);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!ReadArguments(argc, argv, args)) return Usage(argv[0]);
    Program program;
    g_program = &program;
    program.quiet = args.quiet;
    if (args.endpoint.rfind("unix:", 0) == 0 && args.endpoint.size() > 5) {
        program.path = args.endpoint.substr(5);
    } else {
        std::fprintf(stderr,
                     "orx-handler-sim: \"%s\" names no endpoint served here; use unix:PATH\n",
                     args.endpoint.c_str());
        return 2;
    }
    if (!args.trace.empty()) {
        int error = 0;
        program.out = OrxFileOpenAppend(args.trace.c_str(), &error);
        if (program.out == nullptr) {
            std::fprintf(stderr, "orx-handler-sim: the trace file %s is not used: %s\n",
                         args.trace.c_str(), OrxFileErrorText(error));
            return 1;
        }
    }

    // No SA_RESTART: a signal ends the wait for input at once.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction alarmAction {};
    alarmAction.sa_handler = OnAlarm;
    sigemptyset(&alarmAction.sa_mask);
    sigaction(SIGALRM, &alarmAction, nullptr);
    signal(SIGPIPE, SIG_IGN);

    sim::BoardPowerOn();
    TraceLine("trace", "orx-handler-sim, ORX " ORX_VERSION_TEXT ", board unix:" + program.path);
    sim::HandlerSetTrace(OnMessage);
    sim::HandlerSetLinkTrace(OnLinkNote);
    sim::HandlerStart();
    program.runner.hooks = sim::script::Hooks{Note, Drop, Quit, &program};
    int rc = Serve(program) ? 0 : 1;
    if (rc == 0)
        std::fprintf(stderr,
                     "orx-handler-sim: playing the handler on %s (start the link with "
                     "ORX_BOARD=unix:%s; \"help\" lists the commands)\n",
                     program.path.c_str(), program.path.c_str());
    for (const std::string& scenario : args.scenarios) {
        if (rc != 0 || g_stop.load()) break;
        if (sim::script::RunnerRunFile(program.runner, scenario, GetTickCount()) != 0) rc = 1;
    }

    PromptState prompt;
    prompt.open = args.prompt;
    prompt.tty = args.prompt && isatty(STDIN_FILENO) != 0;
    ShowPrompt(prompt);
    while (rc == 0 && !g_stop.load()) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int ready = prompt.open ? poll(&in, 1, kPollMs) : (poll(nullptr, 0, kPollMs), 0);
        if (ready > 0) ReadInput(program, prompt);
        sim::script::RunnerTick(program.runner, GetTickCount());
    }
    if (prompt.tty) std::fputs("\n", stderr);

    sim::BoardServerStop(program.server);
    sim::HandlerStop();
    sim::HandlerSetTrace(nullptr);
    sim::HandlerSetLinkTrace(nullptr);
    if (program.out != stdout) std::fclose(program.out);
    return rc;
}
