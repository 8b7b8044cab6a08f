// session_test.cpp: a lot run recorded end to end (the real link thread, the
// control's dialogue, the handler simulator running the lot-run scenario,
// ORX_TRACE), then its handler's side replayed against the control through
// the same host calls: in this process on the simulated board, and by
// orx-handler-sim --replay over a board socket. The traces of the replays
// compare equal to the recording; a changed host call is named where it
// happens. Protocol time is the test clock while recording.
#include "tests/dialogue/e2e.h"

#include "link/trace.h"
#include "notify/notify.h"
#include "sim/handler/handler_sim.h"
#include "sim/replay/replay.h"
#include "sim/replay/trace_diff.h"
#include "sim/script/script.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace dialogue_test {
namespace {

// What the simulator's trace function sees (any thread).
struct SimSide {
    std::mutex lock;
    std::string text;          // the simulator's trace of the session
    unsigned waitsOut = 0;     // handler messages sent that expect a reply
    unsigned repliesIn = 0;    // host messages with an even function
    std::size_t messages = 0;  // every message either way
    sim::script::Runner* runner = nullptr;
    sim::replay::Replay* replay = nullptr;
};
SimSide g_side;

std::string TickStamp() {
    const DWORD t = GetTickCount() % 86400000;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%03u", static_cast<unsigned>(t / 3600000),
                  static_cast<unsigned>(t / 60000 % 60), static_cast<unsigned>(t / 1000 % 60),
                  static_cast<unsigned>(t % 1000));
    return buf;
}

void OnSim(bool fromHost, const sim::HandlerMessage& m) {
    sim::script::Runner* runner = nullptr;
    sim::replay::Replay* replay = nullptr;
    {
        std::lock_guard guard(g_side.lock);
        g_side.text += sim::trace::SimulatorEntryText(fromHost, m, TickStamp());
        ++g_side.messages;
        if (!fromHost && m.wait) ++g_side.waitsOut;
        if (fromHost && (m.code & 0xFF) != 0 && (m.code & 1) == 0) ++g_side.repliesIn;
        runner = g_side.runner;
        replay = g_side.replay;
    }
    // No lock of ours held: the replay's answer comes back through here.
    if (!fromHost || !m.checksumOk) return;
    if (runner != nullptr) sim::script::RunnerArrived(*runner, m.code);
    if (replay != nullptr) sim::replay::ReplayArrived(*replay, m, GetTickCount());
}

void Said(void* self, const std::string& line) {
    static_cast<std::vector<std::string>*>(self)->push_back(line);
}

std::string FileText(const std::string& path) {
    return sim::trace::ReadFileText(path, nullptr).value_or("");
}

std::vector<sim::trace::Entry> Entries(const std::string& text) {
    sim::sml::Error error;
    auto entries = sim::trace::ReadTrace(text, &error);
    EXPECT_TRUE(entries.has_value()) << sim::sml::ErrorText(error) << "\n" << text;
    return entries.value_or(std::vector<sim::trace::Entry>{});
}

// Messages a trace file holds so far (0 while it does not read).
std::size_t EntriesSoFar(const std::string& path) {
    const auto entries = sim::trace::ReadTrace(FileText(path), nullptr);
    return entries ? entries->size() : 0;
}

std::string Differences(const std::vector<sim::trace::Entry>& a,
                        const std::vector<sim::trace::Entry>& b) {
    std::string text;
    for (const auto& d : sim::trace::CompareTraces(a, b, {}))
        text += sim::trace::DifferenceText(d, a, b, "recorded", "replayed");
    return text;
}

// Calls ReplayTick about every millisecond until destroyed.
class Ticker {
  public:
    explicit Ticker(sim::replay::Replay& replay)
        : thread_([this, &replay] {
              while (!stop_.load()) {
                  sim::replay::ReplayTick(replay, GetTickCount());
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~Ticker() {
        stop_.store(true);
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A program run with stdout and stderr in files.
struct Program {
    pid_t pid = -1;
    std::string out, err;  // the files

    Program(const std::vector<std::string>& args, const std::string& base)
        : out(base + ".out"), err(base + ".err") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            static_cast<void>(Wait());
        }
        std::remove(out.c_str());
        std::remove(err.c_str());
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    // The exit code, or -1 when the program did not end within 30 s.
    int Wait() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int status = 0;
        while (pid > 0 && waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (pid <= 0) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string Out() const { return FileText(out); }
    std::string Err() const { return FileText(err); }
};

class Session : public DialogueE2E {
  protected:
    void SetUp() override {
        DialogueE2E::SetUp();
        {
            std::lock_guard guard(g_side.lock);
            g_side.text.clear();
            g_side.waitsOut = g_side.repliesIn = 0;
            g_side.messages = 0;
            g_side.runner = &runner_;
            g_side.replay = nullptr;
        }
        sim::HandlerSetTrace(OnSim);
        base_ = ::testing::TempDir() + "/replay_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        replay_.say = Said;
        replay_.self = &said_;
    }
    void TearDown() override {
        DialogueE2E::TearDown();  // the link and the simulator stopped
        sim::HandlerSetTrace(nullptr);
        {
            std::lock_guard guard(g_side.lock);
            g_side.runner = nullptr;
            g_side.replay = nullptr;
        }
        unsetenv("ORX_TRACE");
        unsetenv("ORX_BOARD");
        for (const char* name : {".recorded", ".replayed", ".sim", ".socket", ".cut"})
            std::remove((base_ + name).c_str());
    }
    static bool Settled() {
        std::lock_guard guard(g_side.lock);
        return sim::MachinePendingToHost() == 0 && sim::MachinePendingFromHost() == 0 &&
               g_side.waitsOut == g_side.repliesIn;
    }
    static std::size_t SimMessages() {
        std::lock_guard guard(g_side.lock);
        return g_side.messages;
    }
    // Settled, and the control's trace in `path` holds every message the
    // simulator has seen: the link writes a message's trace after the board
    // took it, so a host call made before that could be traced ahead of it.
    static bool Traced(const std::string& path) {
        return Settled() && EntriesSoFar(path) == SimMessages();
    }
    std::string SimText() {
        std::lock_guard guard(g_side.lock);
        return g_side.text;
    }

    // The lot run with the control's trace in `path`: the handler announces
    // itself, the host starts lot `lot`, the scenario runs its eight seconds,
    // the host ends the lot.
    void Record(const std::string& path) {
        std::remove(path.c_str());
        ASSERT_EQ(
            sim::script::RunnerRunFile(runner_, ORX_TEST_SCENARIOS "/lot-run.sml", GetTickCount()),
            0);
        setenv("ORX_TRACE", path.c_str(), 1);
        StartLink();
        ASSERT_TRUE(PumpUntil([&] { return Traced(path); }));
        ASSERT_EQ(orx::LotsttRequestCall(work_.Buf(), "LOT1", 9, window_), 0);
        for (int step = 0; step < 16; ++step) {  // 8 s in half seconds
            sim::script::RunnerTick(runner_, GetTickCount());
            ASSERT_TRUE(PumpUntil(Settled));
            OrxClockAdvance(500);
        }
        ASSERT_TRUE(PumpUntil([&] { return HasEvent(kNotifyStop) && Traced(path); }));
        ASSERT_EQ(orx::LotendRequestCall(work_.Buf(), "LOT1", window_), 0);
        ASSERT_TRUE(PumpUntil([&] { return Traced(path); }));
        LinkShutdown();  // closes the trace
        unsetenv("ORX_TRACE");
    }

    // The host calls of the recording, once the link runs on whatever plays
    // the handler; the trace of the control in `path`. Each call waits until
    // the control has traced every message the recording has before it.
    void HostCalls(const std::string& recorded, const std::string& path, const char* lot) {
        const auto entries = Entries(FileText(recorded));
        const auto before = [&](std::uint16_t code) {
            std::size_t n = 0;
            while (n < entries.size() && entries[n].message.Code() != code) ++n;
            return n;
        };
        const std::size_t beforeLotStart = before(0x026F), beforeLotEnd = before(0x0277);
        ASSERT_LT(beforeLotEnd, entries.size()) << "no lot end recorded";
        std::remove(path.c_str());
        setenv("ORX_TRACE", path.c_str(), 1);
        LinkStart(window_);
        ASSERT_TRUE(PumpUntil([] { return HasEvent(kNotifyIdentification); }, 20000));
        ASSERT_TRUE(PumpUntil([&] { return EntriesSoFar(path) >= beforeLotStart; }, 20000))
            << FileText(path);
        EXPECT_EQ(orx::LotsttRequestCall(work_.Buf(), lot, 9, window_), 0);
        ASSERT_TRUE(PumpUntil([&] { return EntriesSoFar(path) >= beforeLotEnd; }, 20000))
            << FileText(path);
        EXPECT_EQ(orx::LotendRequestCall(work_.Buf(), lot, window_), 0);
    }

    // Replays `recorded` in this process with the same host calls.
    std::size_t ReplayHere(const std::string& recorded, const std::string& path, const char* lot) {
        sim::sml::Error error;
        EXPECT_EQ(sim::replay::ReplayLoad(replay_, FileText(recorded), &error), 0)
            << sim::sml::ErrorText(error);
        replay_.options.fast = true;
        {
            std::lock_guard guard(g_side.lock);
            g_side.replay = &replay_;
            g_side.runner = nullptr;
        }
        sim::replay::ReplayBegin(replay_, GetTickCount());
        {
            Ticker ticker(replay_);
            HostCalls(recorded, path, lot);
            EXPECT_TRUE(PumpUntil([this] {
                return sim::replay::ReplayDone(replay_) && sim::MachinePendingToHost() == 0;
            }));
            LinkShutdown();
        }
        unsetenv("ORX_TRACE");
        return sim::replay::ReplayFinish(replay_);
    }

    sim::script::Runner runner_;
    sim::replay::Replay replay_;
    std::vector<std::string> said_;
    std::string base_;
};

TEST_F(Session, AReplayedLotRunGivesTheRecordedTraceAgain) {
    const std::string recorded = base_ + ".recorded", replayed = base_ + ".replayed";
    Record(recorded);
    const auto a = Entries(FileText(recorded));
    ASSERT_EQ(a.size(), 18u) << FileText(
        recorded);  // announcement, lot start, 12 reports and answers, lot end

    EXPECT_EQ(ReplayHere(recorded, replayed, "LOT1"), 0u) << (said_.empty() ? "" : said_[0]);
    const auto b = Entries(FileText(replayed));
    EXPECT_TRUE(sim::trace::CompareTraces(a, b, {}).empty()) << Differences(a, b);
}

TEST_F(Session, TheSimulatorsTraceOfTheSessionComparesAndReplaysAlike) {
    const std::string recorded = base_ + ".recorded", simulator = base_ + ".sim",
                      replayed = base_ + ".replayed";
    Record(recorded);
    std::ofstream(simulator) << SimText();
    const auto control = Entries(FileText(recorded));
    const auto sim = Entries(FileText(simulator));
    EXPECT_TRUE(sim::trace::CompareTraces(control, sim, {}).empty()) << Differences(control, sim);

    EXPECT_EQ(ReplayHere(simulator, replayed, "LOT1"), 0u) << (said_.empty() ? "" : said_[0]);
    const auto again = Entries(FileText(replayed));
    EXPECT_TRUE(sim::trace::CompareTraces(control, again, {}).empty())
        << Differences(control, again);
}

TEST_F(Session, AChangedHostCallIsNamedWhereItHappens) {
    const std::string recorded = base_ + ".recorded", replayed = base_ + ".replayed";
    Record(recorded);
    const auto a = Entries(FileText(recorded));
    std::size_t lotStart = 0;
    while (lotStart < a.size() && a[lotStart].message.Code() != 0x026F) ++lotStart;
    ASSERT_LT(lotStart, a.size());
    const std::string line = std::to_string(a[lotStart].line);

    // The lot end carries the lot name too: two places differ.
    EXPECT_EQ(ReplayHere(recorded, replayed, "LOT2"), 2u);
    ASSERT_FALSE(said_.empty());
    EXPECT_EQ(said_[0], "line " + line +
                            ": expected host -> handler S2F111 W <L[2] <A[4] \"LOT1\"> <U4[1] 9>>, "
                            "came S2F111 W <L[2] <A[4] \"LOT2\"> <U4[1] 9>> (differs at item 1.1)");
    const auto b = Entries(FileText(replayed));
    const auto found = sim::trace::CompareTraces(a, b, {});
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].kind, sim::trace::Difference::Kind::Changed);
    EXPECT_EQ(found[0].a, lotStart);
    EXPECT_EQ(found[0].where, "item 1.1");
}

// ---- the programs -----------------------------------------------------------------------
TEST_F(Session, TheHandlerSimulatorReplaysOverItsBoardSocketAndTheTracesCompareEqual) {
    const std::string recorded = base_ + ".recorded", replayed = base_ + ".replayed",
                      simulator = base_ + ".sim", socket = base_ + ".socket";
    Record(recorded);
    std::remove(simulator.c_str());
    // Timed: the recorded spacing (real time while recording) is kept.
    Program program({ORX_TEST_HANDLER_SIM, "--replay", recorded, "--trace", simulator,
                     "--no-prompt", "unix:" + socket},
                    base_);
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(PumpUntil(
        [&] { return program.Err().find("playing the handler") != std::string::npos; }, 20000))
        << program.Err();
    setenv("ORX_BOARD", ("unix:" + socket).c_str(), 1);
    HostCalls(recorded, replayed, "LOT1");
    EXPECT_EQ(program.Wait(), 0) << program.Err();
    EXPECT_NE(program.Err().find("the host did what the trace holds"), std::string::npos)
        << program.Err();
    LinkShutdown();

    for (const std::string& other : {replayed, simulator}) {
        SCOPED_TRACE(other);
        Program diff({ORX_TEST_TRACE_DIFF, recorded, other}, base_ + ".diff");
        EXPECT_EQ(diff.Wait(), 0) << diff.Out() << diff.Err();
    }
}

TEST_F(Session, TheProgramsNameTheFirstDifferenceAndAnUnreadableTrace) {
    const std::string recorded = base_ + ".recorded", replayed = base_ + ".replayed",
                      socket = base_ + ".socket", cut = base_ + ".cut";
    Record(recorded);
    Program program({ORX_TEST_HANDLER_SIM, "--replay", recorded, "--fast", "--quiet", "--no-prompt",
                     "unix:" + socket},
                    base_);
    ASSERT_TRUE(PumpUntil(
        [&] { return program.Err().find("playing the handler") != std::string::npos; }, 20000))
        << program.Err();
    setenv("ORX_BOARD", ("unix:" + socket).c_str(), 1);
    HostCalls(recorded, replayed, "LOT2");
    EXPECT_EQ(program.Wait(), 3) << program.Err();
    LinkShutdown();
    const std::string err = program.Err();
    EXPECT_NE(err.find("orx-handler-sim: replay: line "), std::string::npos) << err;
    EXPECT_NE(err.find(": expected host -> handler S2F111 W <L[2] <A[4] \"LOT1\"> <U4[1] 9>>, came "
                       "S2F111 W <L[2] <A[4] \"LOT2\"> <U4[1] 9>> (differs at item 1.1)"),
              std::string::npos)
        << err;

    const auto a = Entries(FileText(recorded));
    std::size_t lotStart = 0;
    while (lotStart < a.size() && a[lotStart].message.Code() != 0x026F) ++lotStart;
    {
        Program diff({ORX_TEST_TRACE_DIFF, recorded, replayed}, base_ + ".diff");
        EXPECT_EQ(diff.Wait(), 1);
        const std::string out = diff.Out();
        EXPECT_EQ(out.substr(0, out.find('\n')),
                  recorded + ":" + std::to_string(a[lotStart].line) + " and " + replayed + ":" +
                      std::to_string(a[lotStart].line) +
                      " differ at item 1.1: <A[4] \"LOT1\"> against <A[4] \"LOT2\">")
            << out;
    }
    {
        Program diff(
            {ORX_TEST_TRACE_DIFF, "--ignore", "S2F111", "--ignore", "S2F119", recorded, replayed},
            base_ + ".diff");
        EXPECT_EQ(diff.Wait(), 0) << diff.Out();
    }
    // Cut inside the lot start's items.
    const std::string text = FileText(recorded);
    const std::size_t at = text.find("\"LOT1\"");
    std::ofstream(cut) << text.substr(0, at);
    {
        Program diff({ORX_TEST_TRACE_DIFF, recorded, cut}, base_ + ".diff");
        EXPECT_EQ(diff.Wait(), 2);
        EXPECT_NE(diff.Err().find(cut + ": line "), std::string::npos) << diff.Err();
        EXPECT_NE(diff.Err().find("is not closed"), std::string::npos) << diff.Err();
    }
    {
        Program replay({ORX_TEST_HANDLER_SIM, "--replay", cut, "--no-prompt", "unix:" + socket},
                       base_ + ".sim");
        EXPECT_EQ(replay.Wait(), 1);
        EXPECT_NE(replay.Err().find("is not closed"), std::string::npos) << replay.Err();
    }
}

}  // namespace
}  // namespace dialogue_test
