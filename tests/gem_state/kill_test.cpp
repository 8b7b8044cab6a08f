// Killed while it spools: a child process runs the equipment model on a
// state file, either with the host away (the operator's commands, each an
// event, go to the spool as fast as they come) or with the host back
// (S6F23 until nothing is spooled, each event acknowledged). The parent
// kills it with SIGKILL after a random number of its lines, starts the next
// one on the same file, and at the end compares what the host received
// with what was produced: nothing produced is missing, nothing comes out of
// order, and a message comes twice only when it was sent and the process
// died before its acknowledge was stored (GEM's spool sends it again).
//
// The child's lines on the pipe: "P n" n was produced (its event is
// stored), "R n" the host received n, "D" done.
#include "gem/equipment.h"
#include "gem/model/catalogue.h"
#include "gem/state/store.h"
#include "tests/gem_model/fakes.h"
#include "tests/gem_model/wire.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace m = gem::model;

// Keeps what the model sends; the child's loop answers it.
class QueueSession final : public gem::Session {
public:
    bool selected = true;
    std::deque<gem::Message> out;
    std::uint32_t Send(gem::Message msg) override {
        if (!selected) return 0;
        if (msg.wbit && msg.system == 0) msg.system = ++next_;
        out.push_back(msg);
        return msg.system != 0 ? msg.system : 1;
    }
    std::uint16_t DeviceId() const override { return 0; }

private:
    std::uint32_t next_ = 0x1000;
};

void Line(int fd, const std::string& s) {
    const std::string l = s + "\n";
    if (write(fd, l.data(), l.size()) != static_cast<ssize_t>(l.size())) _exit(3);
}

[[noreturn]] void Child(const std::string& path, long long base, bool present, int fd) {
    std::unique_ptr<gem::state::Store> store;
    std::string message;
    if (gem::state::OpenStore(path, {}, store, message) != gem::state::OpenResult::Ok) {
        Line(fd, "E " + message);
        _exit(2);
    }
    fake::Control control;
    QueueSession session;
    gem::TestClock clock;
    gem::Config config;
    config.maxSpoolMessages = 10'000'000;
    gem::Equipment eq(control, config, gem::Hooks{}, &clock, store.get());
    eq.Attach(&session);
    eq.Start();
    std::uint32_t sys = 1;
    auto ask = [&](int s, int f, const wire::Bytes& body) {
        eq.OnMessage({static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(f), true, ++sys, body});
    };
    // The host selects and establishes communications.
    eq.OnSelected();
    for (const gem::Message& msg : session.out)
        if (msg.stream == 1 && msg.function == 13)
            eq.OnMessage({1, 14, false, msg.system, wire::List({wire::Bin(0), wire::List({})})});
    // Report 1 (the operator's command) on OperatorCommandIssued, every time.
    ask(2, 33, wire::List({wire::U4(1), wire::List({})}));
    ask(2, 33, wire::List({wire::U4(1), wire::List({wire::List({wire::U4(1), wire::List({wire::U4(m::kDvOperatorCommand)})})})}));
    ask(2, 35, wire::List({wire::U4(1), wire::List({wire::List({wire::U4(m::kCeOperatorCommandIssued), wire::List({wire::U4(1)})})})}));
    session.out.clear();
    if (!present) {
        // The host goes away; the operator's commands keep coming.
        session.selected = false;
        eq.OnDeselected();
        for (long long i = 0; i < 100'000; ++i) {
            eq.OnOperatorCommand(std::to_string(base + i));
            Line(fd, "P " + std::to_string(base + i));
        }
        Line(fd, "D");
        _exit(0);
    }
    bool asking = false;
    for (;;) {
        if (session.out.empty()) {
            if (asking) _exit(4);  // nothing came back
            ask(6, 23, wire::U1(0));
            asking = true;
            continue;
        }
        const gem::Message msg = session.out.front();
        session.out.pop_front();
        wire::Item b;
        if (!wire::ReadAll(msg.body, b)) _exit(5);
        if (msg.stream == 6 && msg.function == 24) {
            asking = false;
            if (b.Int() == 2) break;  // nothing spooled any more
            continue;
        }
        if (msg.stream == 6 && msg.function == 11) {
            const auto ceid = static_cast<std::uint32_t>(b[1].Int());
            if (ceid == m::kCeOperatorCommandIssued) Line(fd, "R " + b[2][0][1][0].Str());
            eq.OnMessage({6, 12, false, msg.system, wire::Bin(0)});
        }
    }
    Line(fd, "D");
    _exit(0);
}

struct Outcome {
    std::vector<long long> produced, received;
    std::vector<std::size_t> kills;  // index into `received` where a process died
    bool done = false;
    std::string error;
};

// Runs one child; kills it after `killAfter` lines (0: never).
void RunChild(const std::string& path, long long base, bool present, int killAfter, Outcome& run) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        Child(path, base, present, fds[1]);
    }
    close(fds[1]);
    FILE* in = fdopen(fds[0], "r");
    char line[256];
    int lines = 0;
    bool killed = false;
    run.done = false;
    while (std::fgets(line, sizeof line, in) != nullptr) {
        if (line[0] == 'P') run.produced.push_back(std::atoll(line + 2));
        if (line[0] == 'R') run.received.push_back(std::atoll(line + 2));
        if (line[0] == 'D') run.done = true;
        if (line[0] == 'E') run.error = line;
        if (killAfter > 0 && ++lines == killAfter && !killed) {
            kill(pid, SIGKILL);
            killed = true;
        }
    }
    std::fclose(in);
    int status = 0;
    waitpid(pid, &status, 0);
    if (killed && WIFSIGNALED(status)) run.kills.push_back(run.received.size());
    if (!killed || !WIFSIGNALED(status)) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << " " << run.error;
    }
}

TEST(GemSpoolKill, NothingProducedIsLostOrReorderedAcrossKills) {
    char tmpl[] = "/tmp/orx-gem-kill-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/state.db";
    const char* seedText = std::getenv("ORX_KILL_SEED");
    const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::atoi(seedText)) : std::random_device{}();
    std::mt19937 rng(seed);
    SCOPED_TRACE("ORX_KILL_SEED=" + std::to_string(seed));
    const int rounds = 16;
    Outcome run;
    for (int r = 0; r < rounds; ++r) {
        const bool present = r % 2 == 1;
        const int killAfter = std::uniform_int_distribution<int>(1, present ? 120 : 200)(rng);
        RunChild(path, 1'000'000LL * (r + 1), present, killAfter, run);
        if (::testing::Test::HasFatalFailure()) break;
    }
    // The host, back for good, takes the rest.
    RunChild(path, 0, true, 0, run);
    ASSERT_TRUE(run.done);
    // In order, each produced one there, duplicates only of the one before.
    std::set<long long> seen;
    long long last = -1;
    int duplicates = 0;
    for (const long long n : run.received) {
        if (seen.count(n) != 0) {
            EXPECT_EQ(n, last) << "a duplicate that is not the message sent again";
            ++duplicates;
            continue;
        }
        EXPECT_GT(n, last) << "out of order";
        seen.insert(n);
        last = n;
    }
    int missing = 0;
    for (const long long n : run.produced) missing += seen.count(n) == 0;
    int unannounced = 0;  // stored, but the process died before it said so
    const std::set<long long> produced(run.produced.begin(), run.produced.end());
    for (const long long n : seen) unannounced += produced.count(n) == 0;
    const int kills = static_cast<int>(run.kills.size());
    EXPECT_EQ(missing, 0);
    EXPECT_LE(duplicates, kills);
    EXPECT_LE(unannounced, kills);
    EXPECT_GT(run.produced.size(), 0u);
    std::printf("kill test: %d kills, %zu produced, %zu received (%d sent again after a kill, "
                "%d stored but not yet announced)\n",
                kills, run.produced.size(), seen.size(), duplicates, unannounced);
    std::filesystem::remove_all(tmpl);
}

}  // namespace
