// Killed while it spools: a child process runs the equipment model on a
// state file in one of three ways: the host away (the operator's commands,
// each an event, go to the spool as fast as they come), the host back
// (S6F23 until nothing is spooled, each event acknowledged), or the host
// back and the events sent to it as they come (after the spool is emptied),
// the host answering some at once and leaving up to kWindow unanswered, and
// now and then none within T3 (communication fails, the rest is spooled).
// The parent kills it with SIGKILL after a random number of its lines (in
// the third way, while events are in flight), starts the next one on the
// same file, and at the end compares what the host received with what was
// produced: nothing produced is missing, nothing comes out of order, DATAIDs
// only increase, and a message comes twice only when it was sent and its
// answer was not stored (killed first, or no answer in time: GEM's spool
// sends it again, with the same DATAID).
//
// The child's lines on the pipe: "P n" n was produced (its event is
// stored), "R n d" the host received n with DATAID d, "A n" n's answer was
// handled, "T n" no answer to n within T3, "L" the events go to the host as
// they come from here on, "D" done.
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
#include <map>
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

enum class Mode { Away, Drain, Live };
constexpr std::size_t kWindow = 3;  // events the host leaves unanswered at most (Live)

// The operator's command n of an S6F11 (-1: another event) and its DATAID.
bool Command(const gem::Message& msg, long long& n, long long& dataId) {
    wire::Item b;
    if (!wire::ReadAll(msg.body, b)) _exit(5);
    dataId = b[0].Int();
    n = static_cast<std::uint32_t>(b[1].Int()) == m::kCeOperatorCommandIssued
            ? std::atoll(b[2][0][1][0].Str().c_str())
            : -1;
    return n >= 0;
}

[[noreturn]] void Child(const std::string& path, long long base, Mode mode, int fd) {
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
    auto answer = [&](const gem::Message& msg) {
        eq.OnMessage({6, 12, false, msg.system, wire::Bin(0)});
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
    if (mode == Mode::Away) {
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
    // The spool first, one acknowledged message at a time.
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
        if (msg.stream == 6 && msg.function == 24) {
            wire::Item b;
            if (!wire::ReadAll(msg.body, b)) _exit(5);
            asking = false;
            if (b.Int() == 2) break;  // nothing spooled any more
            continue;
        }
        if (msg.stream == 6 && msg.function == 11) {
            long long n = 0, dataId = 0;
            const bool command = Command(msg, n, dataId);
            if (command) Line(fd, "R " + std::to_string(n) + " " + std::to_string(dataId));
            answer(msg);
            if (command) Line(fd, "A " + std::to_string(n));
        }
    }
    if (mode == Mode::Live) {
        Line(fd, "L");
        std::mt19937 rng(static_cast<unsigned>(base));
        std::deque<std::pair<gem::Message, long long>> unanswered;
        bool failed = false;
        for (long long i = 0; i < 2000; ++i) {
            eq.OnOperatorCommand(std::to_string(base + i));
            Line(fd, "P " + std::to_string(base + i));
            while (!session.out.empty()) {
                const gem::Message msg = session.out.front();
                session.out.pop_front();
                long long n = 0, dataId = 0;
                if (msg.stream != 6 || msg.function != 11) continue;
                if (!Command(msg, n, dataId)) _exit(6);  // only the commands go out now
                Line(fd, "R " + std::to_string(n) + " " + std::to_string(dataId));
                unanswered.emplace_back(msg, n);
            }
            if (failed) continue;  // spooled from here on
            while (unanswered.size() > rng() % (kWindow + 1)) {
                answer(unanswered.front().first);
                Line(fd, "A " + std::to_string(unanswered.front().second));
                unanswered.pop_front();
            }
            if (!unanswered.empty() && rng() % 100 == 0) {
                // No answer within T3 (the transport gives back the header).
                const gem::Message& late = unanswered.front().first;
                eq.OnReplyTimeout({late.stream, late.function, late.wbit, late.system, {}});
                Line(fd, "T " + std::to_string(unanswered.front().second));
                unanswered.clear();
                failed = true;
            }
        }
    }
    Line(fd, "D");
    _exit(0);
}

struct Outcome {
    std::vector<long long> produced;
    std::vector<std::pair<long long, long long>> received;  // n, DATAID
    std::vector<std::pair<std::size_t, long long>>
        answered;              // index into `received` when n's answer was handled
    std::set<long long> open;  // received in the live way and not answered
    int kills = 0;
    int killsInFlight = 0;  // kills while events sent as they came waited for answers
    int timeouts = 0;
    bool done = false;
    std::string error;
};

// Runs one child; kills it after `killAfter` lines (0: never), in the live
// way counting from its first live line and at an event the host received.
void RunChild(const std::string& path, long long base, Mode mode, int killAfter, Outcome& run) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        Child(path, base, mode, fds[1]);
    }
    close(fds[1]);
    FILE* in = fdopen(fds[0], "r");
    char line[256];
    int lines = 0;
    bool killed = false;
    bool counting = mode != Mode::Live;
    bool failed = false;
    run.done = false;
    run.open.clear();
    while (std::fgets(line, sizeof line, in) != nullptr) {
        long long n = 0, d = 0;
        if (line[0] == 'P') run.produced.push_back(std::atoll(line + 2));
        if (line[0] == 'R' && std::sscanf(line + 2, "%lld %lld", &n, &d) == 2) {
            run.received.emplace_back(n, d);
            if (counting && mode == Mode::Live) run.open.insert(n);
        }
        if (line[0] == 'A') {
            run.answered.emplace_back(run.received.size(), std::atoll(line + 2));
            run.open.erase(std::atoll(line + 2));
        }
        if (line[0] == 'T') {
            ++run.timeouts;
            failed = true;
        }
        if (line[0] == 'L') counting = true;
        if (line[0] == 'D') run.done = true;
        if (line[0] == 'E') run.error = line;
        if (counting) ++lines;
        // In the live way the kill waits for the next event the host received.
        const bool due =
            killAfter > 0 && lines >= killAfter && (mode != Mode::Live || failed || line[0] == 'R');
        if (due && !killed) {
            kill(pid, SIGKILL);
            killed = true;
            if (mode == Mode::Live && !failed && !run.open.empty()) ++run.killsInFlight;
        }
    }
    std::fclose(in);
    int status = 0;
    waitpid(pid, &status, 0);
    if (killed && WIFSIGNALED(status)) ++run.kills;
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
    const int rounds = 24;
    Outcome run;
    for (int r = 0; r < rounds; ++r) {
        const Mode mode = static_cast<Mode>(r % 3);
        const int killAfter =
            std::uniform_int_distribution<int>(1, mode == Mode::Away ? 200 : 120)(rng);
        RunChild(path, 1'000'000LL * (r + 1), mode, killAfter, run);
        if (::testing::Test::HasFatalFailure()) break;
    }
    // The host, back for good, takes the rest.
    RunChild(path, 0, Mode::Drain, 0, run);
    ASSERT_TRUE(run.done);
    // In order and each produced one there, DATAIDs increasing; a duplicate
    // only of one whose answer was not handled, with its DATAID.
    std::map<long long, long long> seen;  // n -> DATAID
    std::set<long long> answered;
    std::size_t next = 0;
    long long last = -1, lastDataId = -1;
    int duplicates = 0;
    for (std::size_t i = 0; i < run.received.size(); ++i) {
        for (; next < run.answered.size() && run.answered[next].first <= i; ++next)
            answered.insert(run.answered[next].second);
        const auto [n, dataId] = run.received[i];
        if (seen.count(n) != 0) {
            EXPECT_EQ(answered.count(n), 0u) << n << " came again after its answer was handled";
            EXPECT_EQ(dataId, seen[n]) << n << " came again with another DATAID";
            ++duplicates;
            continue;
        }
        EXPECT_GT(n, last) << "out of order";
        EXPECT_GT(dataId, lastDataId) << n << ": a DATAID given before";
        seen[n] = dataId;
        last = n;
        lastDataId = dataId;
    }
    int missing = 0;
    for (const long long n : run.produced) missing += seen.count(n) == 0;
    int unannounced = 0;  // stored, but the process died before it said so
    const std::set<long long> produced(run.produced.begin(), run.produced.end());
    for (const auto& [n, dataId] : seen) unannounced += produced.count(n) == 0;
    EXPECT_EQ(missing, 0);
    // At most what waited for answers: kWindow, and the one just received.
    EXPECT_LE(duplicates, (run.kills + run.timeouts) * static_cast<int>(kWindow + 1));
    EXPECT_LE(unannounced, run.kills);
    EXPECT_GT(run.produced.size(), 0u);
    EXPECT_GT(run.killsInFlight, 0) << "no kill came while events were in flight";
    std::printf(
        "kill test: %d kills (%d with events in flight), %d timeouts, %zu produced, %zu received "
        "(%d sent again after a kill or a timeout, %d stored but not yet announced)\n",
        run.kills, run.killsInFlight, run.timeouts, run.produced.size(), seen.size(), duplicates,
        unannounced);
    std::filesystem::remove_all(tmpl);
}

}  // namespace
