// orx-handler-sim: the handler simulator as a program. It plays the handler's
// machine controller on a simulated interface board and serves that board
// over a socket, so a link started elsewhere with ORX_BOARD=ENDPOINT talks
// to it. ENDPOINT: unix:PATH or tcp:HOST:PORT on Linux, tcp:HOST:PORT on
// Windows (loopback addresses; port 0 picks a free one, which the program
// names on stderr).
//
//   orx-handler-sim [--scenario FILE]... [--trace FILE] [--quiet] [--no-prompt] ENDPOINT
//   orx-handler-sim --replay TRACE [--fast] [--trace FILE] [--quiet] [--no-prompt] ENDPOINT
//
// It answers every request the simulator knows, runs the scenario files in
// the order given, and reads statements typed at its prompt (the same
// language; "help" lists the commands). Every message it exchanges is
// printed as SML with a time stamp, on stdout or to the --trace file; notes
// and errors go to stderr. It runs until "quit", SIGINT, SIGTERM (Windows:
// Ctrl+C, Ctrl+Break, the console closing) or the end of its input (Ctrl-D;
// Windows: Ctrl+Z, Enter); with --no-prompt it reads no input. On a terminal the
// prompt has line editing and a history, and what the program prints while
// a line is typed goes above the prompt (tools/handler-sim/line_reader.h).
//
// With --replay it plays the handler's side of a recorded trace instead of
// answering on its own (sim/replay/replay.h): the handler's messages in
// their recorded order and spacing (--fast: each as soon as what came before
// it has arrived), the recorded reply to each host message. Each place where
// the host differs from the trace is one line on stderr. It ends once the
// whole trace has been played and the host has read the last block (or on
// "quit", SIGINT, SIGTERM).
//
// Exit codes: 0 normal end (a replay: the host did what the trace holds), 1
// the board could not be served, a scenario or the trace did not read, 2
// wrong arguments, 3 the host differed from the replayed trace.
#include "sim/handler/handler_sim.h"
#include "sim/handler/secs.h"
#include "sim/handler/sml.h"
#include "sim/replay/replay.h"
#include "sim/script/script.h"
#include "tools/handler-sim/line_reader.h"
#include "tools/handler-sim/terminal.h"

#include <orxclock.h>
#include <orxfile.h>
#include <portio.h>
#include <sim_board.h>
#include <windows.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kPollMs = 10;  // longest wait between looks at the clock and the stop flag

// The endpoints served here: the board server's own (Unix sockets are
// Linux's alone).
#ifdef _WIN32
constexpr std::array kEndpointKinds{"tcp:"};
constexpr const char* kEndpointForms = "tcp:HOST:PORT";
constexpr const char* kEndOfInputKeys =
    "Ctrl+Z Enter, Ctrl+C, Ctrl+Break or closing the console";
#else
constexpr std::array kEndpointKinds{"unix:", "tcp:"};
constexpr const char* kEndpointForms = "unix:PATH or tcp:HOST:PORT";
constexpr const char* kEndOfInputKeys = "Ctrl-D, SIGINT or SIGTERM";
#endif

struct Program {
    std::mutex outLock;       // one message of the trace at a time; guards held
    std::FILE* out = stdout;  // the trace
    bool quiet = false;       // no trace
    // While the prompt is on a terminal, output waits here (in order) for
    // the main thread, which prints it above the prompt.
    bool holdOutput = false;
    std::vector<std::pair<std::FILE*, std::string>> held;
    std::string endpoint;                    // the board's, as a host names it
    bool sessionTraced = false;              // the trace's first line is written
    std::atomic<bool> hostConnected{false};  // a host is connected to the board socket
    sim::BoardServer* server = nullptr;
    sim::script::Runner runner;
    bool replaying = false;
    sim::replay::Replay replay;
};
Program* g_program = nullptr;  // for the simulator's trace function

// Writes text (whole lines) to `to`, or holds it for the prompt; any thread.
void Output(std::FILE* to, std::string text) {
    Program& p = *g_program;
    std::lock_guard guard(p.outLock);
    if (p.holdOutput) {
        p.held.emplace_back(to, std::move(text));
        return;
    }
    std::fputs(text.c_str(), to);
    std::fflush(to);
}

// ---- the trace ----------------------------------------------------------------
// "YYYY-MM-DD HH:MM:SS.mmm", local time: the control's trace writes the same.
std::string Stamp() {
    time_t seconds = 0;
    long milliseconds = 0;
    OrxWallClock(&seconds, &milliseconds);
    std::tm local{};
    long utcOffset = 0;
    static_cast<void>(OrxLocalTime(seconds, &local, &utcOffset));
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  milliseconds);
    return buf;
}

// The alarm report's code, as it is written (in hex) and what it names, on
// a comment line after the message (S5F101 L,4 { B[8], U4 code, U4, U4 }).
std::string AlarmCodeLine(const sim::HandlerMessage& m) {
    constexpr std::uint16_t kS5F101 = 5 << 8 | 101;
    if (m.code != kS5F101) return {};
    std::size_t pos = 0;
    const auto list = sim::secs::Decode(m.data, pos);
    if (!list || list->items.size() < 2 || list->items[1].values.empty()) return {};
    const auto code = static_cast<std::uint32_t>(list->items[1].values[0]);
    char line[96];
    std::snprintf(line, sizeof line, "// alarm code 0x%08X: kind %d, unit %u, number %u\n", code,
                  static_cast<int>(static_cast<std::int8_t>(code >> 24)), code >> 16 & 0xFF,
                  code & 0xFFFF);
    return line;
}

// One comment line of the trace: "// DATE TIME KIND: TEXT".
void TraceLine(const char* kind, const std::string& text) {
    Program& p = *g_program;
    if (p.quiet) return;
    Output(p.out, "// " + Stamp() + ' ' + kind + ": " + text + '\n');
}

// What the simulator sees of the link (its threads; calls nothing of it).
void OnLinkNote(const std::string& text) {
    TraceLine("link", text);
}

// Runs on the simulator's threads; calls nothing of the simulator.
void OnMessage(bool fromHost, const sim::HandlerMessage& m) {
    Program& p = *g_program;
    if (fromHost && m.checksumOk) sim::script::RunnerArrived(p.runner, m.code);
    if (!p.quiet)
        Output(p.out, sim::trace::SimulatorEntryText(fromHost, m, Stamp()) + AlarmCodeLine(m));
    // After the trace line, so that the replay's answer is written after it.
    if (fromHost && m.checksumOk && p.replaying)
        sim::replay::ReplayArrived(p.replay, m, GetTickCount());
}

void SayReplay(void*, const std::string& line) {
    std::fprintf(stderr, "orx-handler-sim: replay: %s\n", line.c_str());
}

// ---- the runner's hooks -----------------------------------------------------------
void Note(void*, const std::string& text) {
    std::string line = text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    Output(stderr, "orx-handler-sim: " + line + "\n");
}

bool Serve(Program& p) {
    std::string why;
    sim::BoardServerOptions options;
    options.onClient = [&p](bool connected) { p.hostConnected.store(connected); };
    // The trace's first line names the board as a host reaches it (the port
    // picked for port 0), before any host can connect.
    options.onListening = [&p](const std::string& endpoint) {
        if (!std::exchange(p.sessionTraced, true))
            TraceLine("trace", "orx-handler-sim, ORX " ORX_VERSION_TEXT ", board " + endpoint);
    };
    p.server = sim::BoardServerStart(p.endpoint.c_str(), &why, options);
    if (p.server == nullptr) {
        std::fprintf(stderr, "orx-handler-sim: %s\n", why.c_str());
        return false;
    }
    // Port 0 asked for a free port: the one picked is served again after a drop.
    p.endpoint = sim::BoardServerEndpoint(p.server);
    return true;
}

void Drop(void* self) {
    auto& p = *static_cast<Program*>(self);
    TraceLine("link", "connection dropped (drop); serving " + p.endpoint + " again");
    sim::BoardServerStop(p.server);
    p.server = nullptr;
    if (Serve(p)) Note(nullptr, "connection dropped; serving " + p.endpoint + " again");
}

void Quit(void*) {
    handler_sim::StopRequest();
}

bool Connected(void* self) {
    return static_cast<Program*>(self)->hostConnected.load();
}

// ---- arguments ------------------------------------------------------------------
struct Arguments {
    std::vector<std::string> scenarios;
    std::string trace;
    std::string replay;  // --replay TRACE
    bool fast = false;
    bool quiet = false;
    bool prompt = true;
    std::string endpoint;
};

void Usage(std::FILE* to) {
    std::fprintf(
        to,
        "Usage: orx-handler-sim [--scenario FILE]... [--trace FILE] [--quiet] [--no-prompt] "
        "ENDPOINT\n"
        "  or:  orx-handler-sim --replay TRACE [--fast] [--trace FILE] [--quiet] [--no-prompt] "
        "ENDPOINT\n"
        "Plays the handler on a simulated board served on ENDPOINT, here %s\n"
        "(tcp: on loopback addresses only; port 0 picks a free one, named on stderr);\n"
        "start the link with ORX_BOARD=ENDPOINT.\n"
        "At the prompt type statements (\"help\" lists the commands); \"quit\",\n"
        "%s end the program.\n"
        "\n"
        "Exit codes: 0 normal end (a replay: the host did what the trace holds), 1 the\n"
        "board could not be served, a scenario or the trace did not read, 2 wrong\n"
        "arguments, 3 the host differed from the replayed trace.\n"
        "\n"
        "Options:\n"
        "  -s, --scenario FILE  run the statements of FILE (again for more files, in order)\n"
        "  --replay TRACE       play the handler's side of a recorded trace instead of\n"
        "                       answering on its own (no --scenario with it)\n"
        "  --fast               with --replay: each handler message as soon as what came\n"
        "                       before it has arrived, not at its recorded time\n"
        "  --trace FILE         write the trace of the messages to FILE (appended), not stdout\n"
        "  -q, --quiet          no trace of the messages\n"
        "  --no-prompt          read no statements (for running in the background)\n"
        "  -h, --help           print this help\n",
        kEndpointForms, kEndOfInputKeys);
}

// Reads the arguments. Returns -1 to go on, else the exit code (after the
// help, or one line on what is wrong).
int ReadArguments(int argc, char** argv, Arguments& a) {
    const auto wrong = [](const std::string& what) {
        std::fprintf(stderr, "orx-handler-sim: %s (--help shows the usage)\n", what.c_str());
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--scenario" || arg == "-s" || arg == "--trace" || arg == "--replay") {
            if (!more) return wrong(arg + " takes a FILE");
            (arg == "--trace"    ? a.trace
             : arg == "--replay" ? a.replay
                                 : a.scenarios.emplace_back()) = argv[++i];
        } else if (arg == "--fast") {
            a.fast = true;
        } else if (arg == "--quiet" || arg == "-q") {
            a.quiet = true;
        } else if (arg == "--no-prompt") {
            a.prompt = false;
        } else if (!arg.empty() && arg[0] == '-') {
            return wrong("unknown option " + arg +
                         "; options: --scenario, --trace, --quiet, --no-prompt, --help");
        } else if (!a.endpoint.empty()) {
            return wrong("one endpoint only, not also \"" + arg + "\"");
        } else {
            a.endpoint = arg;
        }
    }
    if (a.endpoint.empty())
        return wrong(std::string("an endpoint ") + kEndpointForms + " is needed");
    bool served = false;
    for (const char* kind : kEndpointKinds) served = served || a.endpoint.rfind(kind, 0) == 0;
    PortEndpoint at{};
    char reason[256] = "";
    if (!served || PortParseEndpoint(a.endpoint.c_str(), &at, reason, sizeof reason) != 0)
        return wrong("\"" + a.endpoint + "\" names no endpoint served here: " + kEndpointForms);
    // A replay plays the handler alone; --fast belongs to it.
    if (!a.replay.empty() && !a.scenarios.empty())
        return wrong("--replay plays the handler alone: no --scenario with it");
    if (a.fast && a.replay.empty()) return wrong("--fast goes with --replay");
    return -1;
}

// ---- the prompt ---------------------------------------------------------------------
// The lines typed so far of a statement that is not complete yet.
struct PromptState {
    std::string statement;
};

const char* PromptText(const PromptState& s) {
    return s.statement.empty() ? "handler> " : "     ...> ";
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

// Prints the output held for the prompt above it.
void PrintHeld(Program& p, handler_sim::LineReader& reader) {
    std::vector<std::pair<std::FILE*, std::string>> held;
    {
        std::lock_guard guard(p.outLock);
        held.swap(p.held);
    }
    for (const auto& [to, text] : held) reader.Print(to, text);
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (const int rc = ReadArguments(argc, argv, args); rc >= 0) return rc;
    Program program;
    g_program = &program;
    program.quiet = args.quiet;
    program.endpoint = args.endpoint;
    if (!args.trace.empty()) {
        int error = 0;
        program.out = OrxFileOpenAppend(args.trace.c_str(), &error);
        if (program.out == nullptr) {
            std::fprintf(stderr, "orx-handler-sim: the trace file %s is not used: %s\n",
                         args.trace.c_str(), OrxFileErrorText(error));
            return 1;
        }
    }

    handler_sim::StopPrepare();

    if (!args.replay.empty()) {
        std::string why;
        const auto text = sim::trace::ReadFileText(args.replay, &why);
        sim::sml::Error error;
        if (!text) {
            std::fprintf(stderr, "orx-handler-sim: cannot read the trace %s\n", why.c_str());
            return 1;
        }
        if (sim::replay::ReplayLoad(program.replay, *text, &error) != 0) {
            std::fprintf(stderr, "orx-handler-sim: %s: %s\n", args.replay.c_str(),
                         sim::sml::ErrorText(error).c_str());
            return 1;
        }
        program.replay.options.fast = args.fast;
        program.replay.say = SayReplay;
        program.replaying = true;
    }

    sim::BoardPowerOn();
    sim::HandlerSetTrace(OnMessage);
    sim::HandlerSetLinkTrace(OnLinkNote);
    sim::HandlerStart();
    if (program.replaying) sim::replay::ReplayBegin(program.replay, GetTickCount());
    program.runner.hooks = sim::script::Hooks{Note, Drop, Quit, &program, Connected};
    int rc = Serve(program) ? 0 : 1;
    if (rc == 0) {
        // A Unix socket by its path, as always; a TCP port by its endpoint.
        const std::string where =
            program.endpoint.rfind("unix:", 0) == 0 ? program.endpoint.substr(5) : program.endpoint;
        std::fprintf(stderr,
                     "orx-handler-sim: playing the handler on %s (start the link with "
                     "ORX_BOARD=%s; \"help\" lists the commands)\n",
                     where.c_str(), program.endpoint.c_str());
    }
    for (const std::string& scenario : args.scenarios) {
        if (rc != 0 || handler_sim::StopRequested()) break;
        if (sim::script::RunnerRunFile(program.runner, scenario, GetTickCount()) != 0) rc = 1;
    }

    // The prompt: typed statements until "quit" or the end of the input.
    PromptState prompt;
    std::unique_ptr<handler_sim::LineReader> reader;
    if (rc == 0 && args.prompt) {
        reader = handler_sim::LineReaderOpen(PromptText(prompt));
        std::lock_guard guard(program.outLock);
        program.holdOutput = handler_sim::InputIsTerminal();
    }
    while (rc == 0 && !handler_sim::StopRequested()) {
        const bool ready = handler_sim::InputWait(reader != nullptr, kPollMs);
        if (ready && !reader->Read([&](const std::string& line) {
                TypedLine(program, prompt, line);
                reader->SetPrompt(PromptText(prompt));
            })) {
            if (!prompt.statement.empty()) TypedLine(program, prompt, "");
            handler_sim::StopRequest();  // the end of the input ends the program as "quit" does
        }
        sim::script::RunnerTick(program.runner, GetTickCount());
        if (reader) PrintHeld(program, *reader);
        if (!program.replaying) continue;
        sim::replay::ReplayTick(program.replay, GetTickCount());
        // Played out once the host has read the last block.
        if (sim::replay::ReplayDone(program.replay) && sim::MachinePendingToHost() == 0) break;
    }
    if (reader) {
        {
            std::lock_guard guard(program.outLock);
            program.holdOutput = false;
        }
        PrintHeld(program, *reader);
        reader->Close();
    }
    if (program.replaying && rc == 0) {
        const std::size_t differences = sim::replay::ReplayFinish(program.replay);
        std::fprintf(
            stderr, "orx-handler-sim: replay of %s: %s\n", args.replay.c_str(),
            differences == 0
                ? "the host did what the trace holds"
                : ("the host differed in " + std::to_string(differences) + " place(s)").c_str());
        if (differences != 0) rc = 3;
    }

    sim::BoardServerStop(program.server);
    sim::HandlerStop();
    sim::HandlerSetTrace(nullptr);
    sim::HandlerSetLinkTrace(nullptr);
    if (program.out != stdout) std::fclose(program.out);
    return rc;
}
