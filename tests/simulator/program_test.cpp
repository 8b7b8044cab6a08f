// program_test.cpp: orx-handler-sim as a program. A scenario and typed
// statements drive it; the link of this process talks to it over its board
// socket (ORX_BOARD=unix:PATH); its stdout carries the trace. The shipped
// scenarios read, and the lot run does what it says, on the test clock.
#include "tests/dialogue/e2e.h"

#include "link/trace.h"
#include "notify/notify.h"
#include "sim/handler/handler_sim.h"
#include "sim/script/script.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace dialogue_test {
namespace {

// Real-time bound for the program to start, answer or end.
constexpr auto kProgramBound = std::chrono::seconds(20);

// The program, started with pipes on its stdin, stdout and stderr.
class Child {
  public:
    explicit Child(const std::vector<std::string>& args) {
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        close(err[1]);
        in_ = in[1];
        readers_.emplace_back([this, fd = out[0]] { Drain(fd, out_); });
        readers_.emplace_back([this, fd = err[0]] { Drain(fd, err_); });
    }
    ~Child() {
        Close();
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGTERM);
            static_cast<void>(Wait());
        }
        JoinReaders();
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    void Type(const std::string& text) {
        if (in_ >= 0) static_cast<void>(write(in_, text.data(), text.size()));
    }
    void Close() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }
    // The exit code once the program has ended and all it wrote has been
    // read, or -1 when it did not end within the bound.
    int Wait() {
        const auto deadline = std::chrono::steady_clock::now() + kProgramBound;
        while (!Exited()) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        JoinReaders();
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }
    void Signal(int number) {
        if (pid_ > 0 && !exited_) kill(pid_, number);
    }
    // True once the program has ended (its status is kept for Wait).
    bool Exited() {
        if (!exited_ && pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
        return exited_;
    }
    std::string Out() {
        std::lock_guard guard(lock_);
        return out_;
    }
    std::string Err() {
        std::lock_guard guard(lock_);
        return err_;
    }
    // Waits until stdout holds `text`.
    bool OutHas(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + kProgramBound;
        while (Out().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

  private:
    void JoinReaders() {
        for (std::thread& t : readers_)
            if (t.joinable()) t.join();
    }
    void Drain(int fd, std::string& into) {
        char buf[4096];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
            std::lock_guard guard(lock_);
            into.append(buf, static_cast<std::size_t>(n));
        }
        close(fd);
    }

    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;  // of the ended program
    int in_ = -1;
    std::mutex lock_;  // guards out_ and err_
    std::string out_, err_;
    std::vector<std::thread> readers_;
};

std::string TestName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

class Program : public DialogueE2E {
  protected:
    void SetUp() override {
        DialogueE2E::SetUp();
        socket_ = "/tmp/orx-sim-test-" + std::to_string(getpid()) + ".sock";
        scenario_ = ::testing::TempDir() + "/program_" + TestName() + ".sml";
    }
    void TearDown() override {
        DialogueE2E::TearDown();
        unsetenv("ORX_BOARD");
        std::remove(scenario_.c_str());
    }
    // Starts the program on the socket (or `endpoint`) with the scenario and
    // returns once it serves it (or has ended); the link is then pointed at
    // the endpoint the program names.
    std::unique_ptr<Child> Start(const std::string& scenario,
                                 const std::vector<std::string>& more = {},
                                 const std::string& endpoint = {}) {
        std::ofstream(scenario_) << scenario;
        std::vector<std::string> args{ORX_TEST_HANDLER_SIM, "--scenario", scenario_};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(endpoint.empty() ? "unix:" + socket_ : endpoint);
        auto child = std::make_unique<Child>(args);
        EXPECT_TRUE(child->Started());
        // The program names the socket once it listens on it.
        const auto deadline = std::chrono::steady_clock::now() + kProgramBound;
        while (child->Err().find("playing the handler on") == std::string::npos) {
            if (child->Exited()) break;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "not serving; stderr: " << child->Err();
                return child;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::smatch named;
        const std::string err = child->Err();
        if (std::regex_search(err, named, std::regex("ORX_BOARD=([^;]+);")))
            setenv("ORX_BOARD", named[1].str().c_str(), 1);
        return child;
    }
    bool WaitEvent(std::uint32_t code) {
        return PumpUntil([code] { return HasEvent(code); }, 20000);
    }
    static std::int32_t Arg(std::uint32_t code) {
        for (const Event& e : events.Snapshot())
            if (e.code == code) return e.args[0];
        return -1;
    }

    std::string socket_;
    std::string scenario_;
};

TEST_F(Program, AScenarioAndTypedStatementsPlayTheHandlerForTheLink) {
    auto child = Start("on S1F66 send S2F105 W <B 9>.\non S2F111 reply S2F112 <B 4>.\n");
    LinkStart(window_);
    ASSERT_TRUE(WaitEvent(kNotifyIdentification)) << child->Err();
    ASSERT_TRUE(WaitEvent(kNotifyStart)) << child->Err();
    EXPECT_EQ(Arg(kNotifyStart), 9);
    EXPECT_EQ(orx::LotsttRequestCall(work_.Buf(), "LOT1", 1, window_), 4);

    child->Type("send S2F151 <L\n  <I2 2 0 4 1>\n  <I4 7 0>>.\n");  // over three lines
    ASSERT_TRUE(WaitEvent(kNotifyDisplay)) << child->Err();
    child->Type("send S2F135 <B 2>.\n");
    ASSERT_TRUE(WaitEvent(kNotifyTmpalm)) << child->Err();
    EXPECT_EQ(Arg(kNotifyTmpalm), 2);
    // The alarm code, typed in hex, is shown in hex beside the message.
    child->Type("send S5F101 <L <B[8] 0 0 0 0 0 0 0 0> <U4 0x85020010> <U4 9> <U4 10>>.\n");
    ASSERT_TRUE(WaitEvent(kNotifyAlarm)) << child->Err();

    child->Type("quit\n");
    EXPECT_EQ(child->Wait(), 0) << child->Err();
    const std::string out = child->Out();
    for (const char* text :
         {"handler -> host  tx 0x0001\nS1F65 W\n<L[4]\n  <A[5] \"12345\">\n",
          "host -> handler  tx 0x0001\nS1F66\n<L[4]\n", "S2F105 W\n<B[1] 0x09>\n.\n",
          "S2F111 W\n<L[2]\n  <A[4] \"LOT1\">\n  <U4[1] 1>\n>\n.\n", "S2F112\n<B[1] 0x04>\n.\n",
          "S2F135\n<B[1] 0x02>\n.\n",
          ">\n.\n// alarm code 0x85020010: kind -123, unit 2, number 16\n"}) {
        EXPECT_NE(out.find(text), std::string::npos) << text << "\nin\n" << out;
    }
    struct stat st {};
    EXPECT_NE(stat(socket_.c_str(), &st), 0) << "the socket file is removed at the end";
}

TEST_F(Program, ADroppedConnectionFailsTheHostsRequestsUntilTheLinkReconnects) {
    auto child = Start("");
    LinkStart(window_);
    ASSERT_TRUE(WaitEvent(kNotifyIdentification)) << child->Err();
    child->Type("drop\n");
    ASSERT_TRUE(PumpUntil([&] { return child->Err().find("serving") != std::string::npos; }))
        << child->Err();
    {
        ClockDriver clock(100);
        EXPECT_EQ(orx::RetestRequestCall(work_.Buf(), window_), 1);
    }
    (void)events.Take();
    LinkStart(window_);
    ASSERT_TRUE(WaitEvent(kNotifyIdentification)) << child->Err();
    EXPECT_EQ(orx::RetestRequestCall(work_.Buf(), window_), 0);
}

// On tcp: (the Windows program's only endpoint) port 0 picks a free port;
// the program names it, plays the handler there and serves the same port
// again after a drop.
TEST_F(Program, ATcpPortPickedByTheProgramServesTheLinkAlsoAfterADrop) {
    auto child = Start("on S2F111 reply S2F112 <B 4>.\n", {}, "tcp:127.0.0.1:0");
    const char* board = std::getenv("ORX_BOARD");
    ASSERT_NE(board, nullptr) << child->Err();
    const std::string endpoint = board;
    ASSERT_TRUE(std::regex_match(endpoint, std::regex("tcp:127\\.0\\.0\\.1:[1-9][0-9]*")))
        << endpoint;
    LinkStart(window_);
    ASSERT_TRUE(WaitEvent(kNotifyIdentification)) << child->Err();
    EXPECT_EQ(orx::LotsttRequestCall(work_.Buf(), "LOT1", 1, window_), 4);

    child->Type("drop\n");
    ASSERT_TRUE(PumpUntil([&] {
        return child->Err().find("serving " + endpoint + " again") != std::string::npos;
    })) << child->Err();
    (void)events.Take();
    LinkStart(window_);
    ASSERT_TRUE(WaitEvent(kNotifyIdentification)) << child->Err();
    EXPECT_EQ(orx::LotsttRequestCall(work_.Buf(), "LOT1", 1, window_), 4);

    child->Type("quit\n");
    EXPECT_EQ(child->Wait(), 0) << child->Err();
    EXPECT_NE(child->Out().find(", board " + endpoint + "\n"), std::string::npos) << child->Out();
}

TEST_F(Program, TheTraceGoesToItsFileWhenOneIsNamed) {
    const std::string trace = ::testing::TempDir() + "/program_trace.sml";
    std::remove(trace.c_str());
    auto child = Start("", {"--trace", trace});
    LinkStart(window_);
    ASSERT_TRUE(WaitEvent(kNotifyIdentification)) << child->Err();
    child->Type("quit\n");
    EXPECT_EQ(child->Wait(), 0) << child->Err();
    EXPECT_EQ(child->Out(), "");
    std::ifstream in(trace);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find("handler -> host  tx 0x0001\nS1F65 W\n"), std::string::npos) << text;
    EXPECT_NE(text.find("host -> handler  tx 0x0001\nS1F66\n"), std::string::npos) << text;
    std::remove(trace.c_str());
}

TEST_F(Program, APasswordInTheSimulatorsTraceIsMasked) {
    auto child = Start("");
    LinkStart(window_);
    ASSERT_TRUE(WaitEvent(kNotifyIdentification)) << child->Err();
    child->Type("send S7F67 W <L <U2 500 1> <A \"QORTEL\">>.\n");
    ASSERT_TRUE(PumpUntil([&] { return child->Out().find("S7F68") != std::string::npos; }, 20000))
        << child->Out();
    child->Type("quit\n");
    EXPECT_EQ(child->Wait(), 0) << child->Err();
    const std::string out = child->Out();
    EXPECT_NE(out.find("S7F67 W\n<L[2]\n  <U2[2] 500 1>\n  <A[6] \"******\">\n>\n.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("QORTEL"), std::string::npos) << out;
}

// A dropped connection, the reconnect, the board reset and the handler's new
// announcement, and link status: comment lines in the control's trace and in
// the simulator's output, each trace opened with its session line.
TEST_F(Program, LinkChangesAreMarkedInBothTraces) {
    const std::string trace = ::testing::TempDir() + "/program_link_trace.sml";
    std::remove(trace.c_str());
    auto child = Start("");
    setenv("ORX_TRACE", trace.c_str(), 1);  // opened as the link starts
    LinkStart(window_);
    unsetenv("ORX_TRACE");
    ASSERT_TRUE(WaitEvent(kNotifyIdentification)) << child->Err();
    (void)events.Take();
    child->Type("drop\n");
    ASSERT_TRUE(PumpUntil([] { return HasEvent(4); }, 20000)) << child->Err();
    ASSERT_TRUE(WaitEvent(kNotifyIdentification)) << child->Err();  // reconnected by itself
    child->Type("link 2\n");
    ASSERT_TRUE(PumpUntil([] { return HasEvent(2); }, 20000)) << child->Err();
    LinkShutdown();
    child->Type("quit\n");
    EXPECT_EQ(child->Wait(), 0) << child->Err();
    std::ifstream in(trace);
    const std::string control{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string stamp = "// \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ";
    EXPECT_TRUE(std::regex_search(
        control, std::regex("^" + stamp +
                            "trace: simulator_test, ORX [0-9.]+, board unix:" + socket_ + "\n")))
        << control;
    std::size_t at = 0;
    for (const char* line :
         {"link: board reset: link started, the handler announces itself\n",
          "link: the handler announces itself (S1F65)\n",
          "link: connection dropped: the board is gone\n", "link: status 4, link down\n",
          "link: reconnected: the board answers again\n",
          "link: board reset: the handler announces itself anew\n",
          "link: the handler announces itself (S1F65)\n", "link: status 2\n"}) {
        const std::size_t found = control.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "in order in\n" << control;
        if (found != std::string::npos) at = found;
    }
    const std::string out = child->Out();
    EXPECT_TRUE(std::regex_search(
        out, std::regex("^" + stamp + "trace: orx-handler-sim, ORX [0-9.]+, board unix:" + socket_ +
                        "\n")))
        << out;
    at = 0;
    for (const char* line : {"link: board reset by the host; announcing itself (S1F65)\n",
                             "link: connection dropped (drop)",
                             "link: board reset by the host; announcing itself (S1F65)\n",
                             "link: link status 2 raised\n"}) {
        const std::size_t found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "in order in\n" << out;
        if (found != std::string::npos) at = found + 1;
    }
    EXPECT_TRUE(std::regex_search(out, std::regex(stamp + "handler -> host  tx 0x0001\nS1F65 W\n")))
        << out;
    std::remove(trace.c_str());
}

TEST_F(Program, AScenarioThatDoesNotReadStopsTheProgram) {
    auto child = Start("echo fine\n\nsend S2F105 W <B 256>.\n");
    EXPECT_EQ(child->Wait(), 1);
    EXPECT_NE(child->Err().find("line 3, column 18: value out of range for B"), std::string::npos)
        << child->Err();
}

// A scenario path that names no regular file (or one too large) ends the
// program with 1 and a line that says why: never an abort, an endless read
// or a wait on a FIFO.
TEST(ProgramScenarios, ABadScenarioPathEndsTheProgramWithItsReason) {
    const std::string fifo = ::testing::TempDir() + "/program_fifo_" + std::to_string(getpid());
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socket = "/tmp/orx-sim-paths-" + std::to_string(getpid()) + ".sock";
    const struct {
        const char* name;
        std::string path;
        const char* said;
    } cases[] = {
        {"a directory", ::testing::TempDir(), "it is a directory"},
        {"a device", "/dev/zero", "it is a device"},
        {"a FIFO", fifo, "it is a FIFO"},
        {"a missing file", fifo + "-missing", "it does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Child child({ORX_TEST_HANDLER_SIM, "--no-prompt", "--scenario", c.path, "unix:" + socket});
        ASSERT_TRUE(child.Started());
        EXPECT_EQ(child.Wait(), 1) << child.Err();
        EXPECT_NE(child.Err().find(c.said), std::string::npos) << child.Err();
    }
    std::remove(fifo.c_str());
}

// SIGTERM and SIGINT end the program, also while a scenario loads itself on
// a timer.
TEST_F(Program, SigtermAndSigintEndTheProgramWhateverItRuns) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        auto child = Start("every 10 ms load " +
                           std::filesystem::path(scenario_).filename().string() + "\n");
        ASSERT_TRUE(PumpUntil(
            [&] { return child->Err().find("deeper than 8") != std::string::npos; }, 20000))
            << child->Err();
        ASSERT_FALSE(child->Exited());
        child->Signal(signal);
        // Its own end (0), or, when that takes longer than a second (a slow
        // build), the alarm's (128 + the signal).
        const int rc = child->Wait();
        EXPECT_TRUE(rc == 0 || rc == 128 + signal) << rc << '\n' << child->Err();
    }
}

TEST(ProgramArguments, WrongArgumentsGiveUsage) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{ORX_TEST_HANDLER_SIM},
          std::vector<std::string>{ORX_TEST_HANDLER_SIM, "tcp:127.0.0.1:5000x"},
          std::vector<std::string>{ORX_TEST_HANDLER_SIM, "--bogus", "unix:/tmp/x"}}) {
        Child child(args);
        EXPECT_EQ(child.Wait(), 2) << args.back();
    }
}

// ---- the shipped scenarios -------------------------------------------------------------
TEST(Scenarios, EveryShippedScenarioReads) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ORX_TEST_SCENARIOS)) {
        if (entry.path().extension() != ".sml") continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path());
        std::ostringstream text;
        text << in.rdbuf();
        sim::sml::Error error;
        EXPECT_TRUE(sim::script::Parse(text.str(), &error).has_value())
            << sim::sml::ErrorText(error);
        ++files;
    }
    EXPECT_GE(files, 3);
}

class LotRun : public DialogueE2E {
  protected:
    void SetUp() override {
        DialogueE2E::SetUp();
        StartLink();
    }
};

sim::script::Runner* g_lotRunner = nullptr;

TEST_F(LotRun, TheLotRunScenarioStartsShowsEndsAndStops) {
    sim::script::Runner runner;
    g_lotRunner = &runner;
    sim::HandlerSetTrace([](bool fromHost, const sim::HandlerMessage& m) {
        if (fromHost) sim::script::RunnerArrived(*g_lotRunner, m.code);
    });
    // However the test ends, no trace call may still run when the runner goes.
    struct Untrace {
        ~Untrace() {
            sim::HandlerSetTrace(nullptr);
            sim::HandlerStop();
            g_lotRunner = nullptr;
        }
    } untrace;
    ASSERT_EQ(sim::script::RunnerRunFile(runner, ORX_TEST_SCENARIOS "/lot-run.sml", GetTickCount()),
              0);
    sim::HandlerClearReceived();
    (void)sim::HandlerAnnounce();
    ASSERT_TRUE(sim::HandlerWaitFor(sim::kS1F66).has_value());
    ASSERT_TRUE(PumpUntil([] { return HasEvent(kNotifyIdentification); }));
    for (int step = 0; step < 16; ++step) {  // 8 s in half seconds
        sim::script::RunnerTick(runner, GetTickCount());
        Drain();
        OrxClockAdvance(500);
    }
    ASSERT_TRUE(PumpUntil([] { return HasEvent(kNotifyStop); }));
    std::vector<Event> seen;
    for (const Event& e : events.Take())
        if (e.code != kNotifyIdentification) seen.push_back(e);
    const std::vector<Event> expected{
        {kNotifyStart, {1}},
        {kNotifyDisplay, {2, 0, 4, 1, 0, 0}},
        {kNotifyDisplay, {2, 0, 4, 1, 120, 0}},
        {kNotifyDisplay, {2, 0, 4, 1, 250, 0}},
        {kNotifyDisplay, {2, 0, 4, 1, 322, 0}},
        {kNotifyLotend, {1, 322, 500}},
        {kNotifyStop, {1}},
    };
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace dialogue_test

namespace dialogue_test {
namespace {

// The program at a terminal (a pseudo-terminal here): the prompt is drawn
// again with the line typed so far below what the program prints meanwhile,
// the history gives back the last line, "withhold" confirms, "send" without a
// host says so, and Ctrl-D on an empty line ends the program as "quit" does.
class Terminal {
  public:
    explicit Terminal(const std::vector<std::string>& args) {
        pid_ = forkpty(&fd_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Terminal() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool Started() const { return pid_ > 0; }
    void Type(const std::string& keys) { static_cast<void>(write(fd_, keys.data(), keys.size())); }
    // Reads the screen's bytes until they hold `text` after position `from`;
    // the position just past it, or npos when it did not come in time.
    std::size_t Until(const std::string& text, std::size_t from = 0) {
        const auto deadline = std::chrono::steady_clock::now() + kProgramBound;
        while (true) {
            const std::size_t at = screen_.find(text, from);
            if (at != std::string::npos) return at + text.size();
            if (std::chrono::steady_clock::now() > deadline) return std::string::npos;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char buf[4096];
                const ssize_t n = read(fd_, buf, sizeof buf);
                if (n <= 0) return std::string::npos;
                screen_.append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    // The exit code, or -1 when the program did not end in time.
    int Wait() {
        const auto deadline = std::chrono::steady_clock::now() + kProgramBound;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            static_cast<void>(Until("\x01", screen_.size()));  // drains the screen meanwhile
        }
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    const std::string& Screen() const { return screen_; }

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
    bool ended_ = false;
    std::string screen_;
};

TEST(ProgramAtATerminal, ThePromptComesBackAfterOutputAndCtrlDEndsTheProgram) {
    const std::string socket = "/tmp/orx-sim-tty-" + std::to_string(getpid()) + ".sock";
    Terminal t({ORX_TEST_HANDLER_SIM, "unix:" + socket});
    ASSERT_TRUE(t.Started());
    std::size_t at = t.Until("handler> ");
    ASSERT_NE(at, std::string::npos) << t.Screen();

    // A note printed while "sen" is typed: the prompt and "sen" come back below it.
    t.Type("after 200 ms echo ping\n");
    at = t.Until("handler> ", at);
    ASSERT_NE(at, std::string::npos) << t.Screen();
    t.Type("sen");
    at = t.Until("ping", at);
    ASSERT_NE(at, std::string::npos) << t.Screen();
    at = t.Until("handler> sen", at);
    EXPECT_NE(at, std::string::npos) << t.Screen();

    // No host is connected: nothing is sent, and the note says so.
    t.Type("d S2F105 W <B 1>.\n");
    at = t.Until("no host is connected: S2F105 not sent", at);
    EXPECT_NE(at, std::string::npos) << t.Screen();
    EXPECT_EQ(t.Screen().find("handler -> host"), std::string::npos) << t.Screen();

    t.Type("withhold S2F141\n");
    at = t.Until("the answers to S2F141 are withheld until \"release S2F141\"", at);
    EXPECT_NE(at, std::string::npos) << t.Screen();

    // The up arrow gives back the last line.
    t.Type("\x1b[A");
    at = t.Until("withhold S2F141", at);
    EXPECT_NE(at, std::string::npos) << t.Screen();
    t.Type("\x15");  // the line emptied again

    t.Type("\x04");  // Ctrl-D on an empty line
    EXPECT_EQ(t.Wait(), 0) << t.Screen();
    struct stat st {};
    EXPECT_NE(stat(socket.c_str(), &st), 0) << "the socket file is removed at the end";
}

}  // namespace
}  // namespace dialogue_test
