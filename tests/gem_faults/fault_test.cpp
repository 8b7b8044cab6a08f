// Faults against orx-gem as a program, over real loopback sockets.
//
// Each test starts the handler simulator on a board socket of its own and
// orx-gem on it (child processes; orx-gem on port 0 with T6, T7 and T8 at
// 0.2 s), then plays a hostile host of the tests' own: frames written and
// read byte by byte (tests/hsms/wire.h), items by tests/gem_model/wire.h,
// never by the product's coders. After every fault orx-gem still runs and a
// proper host selects, establishes communications and has S1F1 answered;
// at the end SIGTERM ends orx-gem with 0 (under the sanitizers: no report).
//
// No test sleeps through a timeout: every wait is for the event itself (a
// frame, the closed socket, a trace line), bounded by kBound for a broken
// test; timers under test are the program's own, made short by its options.
#include "tests/gem_model/wire.h"
#include "tests/hsms/wire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using hsms_test::Wire;
using wire::Bytes;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// A bound for a broken test, never a timer under test.
constexpr Ms kBound{20000};
// orx-gem's T6, T7 and T8 here, and how far before it a close would be early.
constexpr Ms kTimer{200};
constexpr Ms kEarly{20};

// Ids as docs/gem.md lists them.
constexpr std::uint32_t kSvHandlerLink = 8;
constexpr std::uint32_t kCeHandlerLinkUp = 3011;
constexpr std::uint32_t kCeHandlerLinkDown = 3012;

Ms Since(Clock::time_point t0) {
    return std::chrono::duration_cast<Ms>(Clock::now() - t0);
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Waits until the file holds `text`; false after the bound.
bool WaitForText(const fs::path& p, const std::string& text, Ms bound = kBound) {
    const auto t0 = Clock::now();
    while (ReadFile(p).find(text) == std::string::npos) {
        if (Since(t0) > bound) return false;
        std::this_thread::sleep_for(Ms(10));
    }
    return true;
}

// The resident set of a process, kB (0 when unreadable).
long RssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// ---------------------------------------------------------------------------
// child processes
// ---------------------------------------------------------------------------
class Child {
  public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (in_ >= 0) ::close(in_);
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Starts argv[0]; `env` entries NAME=VALUE replace the environment's,
    // a bare NAME removes it; stdout and stderr to the files; standard input
    // a pipe (Say) or /dev/null.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const fs::path& out, const fs::path& err, bool input) {
        if (pid_ > 0 && !reaped_) return false;  // one at a time
        reaped_ = false;
        std::vector<std::string> envs;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const std::string& x : env) replaced = replaced || x.substr(0, x.find('=')) == name;
            if (!replaced) envs.push_back(entry);
        }
        for (const std::string& x : env)
            if (x.find('=') != std::string::npos) envs.push_back(x);
        std::vector<char*> av, ev;
        for (const std::string& a : argv) av.push_back(const_cast<char*>(a.c_str()));
        av.push_back(nullptr);
        for (const std::string& e : envs) ev.push_back(const_cast<char*>(e.c_str()));
        ev.push_back(nullptr);

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        int pipefd[2] = {-1, -1};
        if (input) {
            if (::pipe2(pipefd, O_CLOEXEC) != 0) return false;
            posix_spawn_file_actions_adddup2(&fa, pipefd[0], 0);
        } else {
            posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        }
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The tests ignore SIGPIPE; the child gets the default back.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t def;
        sigemptyset(&def);
        sigaddset(&def, SIGPIPE);
        posix_spawnattr_setsigdefault(&attr, &def);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
        const int rc = posix_spawn(&pid_, av[0], &fa, &attr, av.data(), ev.data());
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        if (input) {
            ::close(pipefd[0]);
            in_ = pipefd[1];
        }
        if (rc != 0) pid_ = -1;
        return rc == 0;
    }

    pid_t Pid() const { return pid_; }

    bool Alive() {
        if (pid_ <= 0 || reaped_) return false;
        if (::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
        return !reaped_;
    }

    // One line on its standard input.
    void Say(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // Sends `sig` and waits for the end: the exit status, 128 + the signal
    // that ended it, or -1 when it had to be killed after the bound.
    int Stop(int sig, Ms bound = kBound) {
        if (pid_ <= 0) return -1;
        if (Alive()) ::kill(pid_, sig);
        const auto t0 = Clock::now();
        while (Alive() && Since(t0) < bound) std::this_thread::sleep_for(Ms(5));
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
            reaped_ = true;
            return -1;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }

  private:
    pid_t pid_ = -1;
    int in_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// ---------------------------------------------------------------------------
// the host
// ---------------------------------------------------------------------------
wire::Item Body(const Wire& w) {
    wire::Item item;
    EXPECT_TRUE(wire::ReadAll(w.text, item)) << "S" << (w.byte2 & 0x7F) << "F" << int{w.byte3};
    return item;
}

bool IsData(const Wire& w, int stream, int function) {
    return w.stype == 0 && w.ptype == 0 && (w.byte2 & 0x7F) == stream && w.byte3 == function;
}

// A host's end on a non-blocking socket: every wait bounded, what the
// equipment sends read while we write (so a burst never deadlocks on full
// buffers).
class Host {
  public:
    Host() = default;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    ~Host() { Close(); }

    bool Connect(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return false;
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        return true;
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool Closed() const { return closed_; }

    // Every byte; false once the equipment has closed the connection.
    bool Write(const Bytes& b) {
        std::size_t sent = 0;
        const auto t0 = Clock::now();
        while (sent < b.size()) {
            if (closed_ || Since(t0) > kBound) return false;
            pollfd p{fd_, POLLIN | POLLOUT, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) ReadSome();
            if ((p.revents & POLLOUT) != 0 && !closed_) {
                const ssize_t n =
                    ::send(fd_, b.data() + sent, b.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    sent += static_cast<std::size_t>(n);
                } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    closed_ = true;
                }
            }
        }
        return true;
    }

    // The next frame as it comes (nothing answered); nullopt when the
    // connection has ended or after the bound.
    std::optional<Wire> Next(Ms bound = kBound) {
        const auto t0 = Clock::now();
        while (true) {
            if (std::optional<Wire> w = Take()) return w;
            if (closed_ || Since(t0) > bound) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            const auto left = bound - Since(t0);
            if (::poll(&p, 1, static_cast<int>(std::max<long long>(1, left.count()))) > 0) ReadSome();
        }
    }

    // Reads until the equipment closes the connection (the frames on the
    // way kept in `passed`); false when it is still open after the bound.
    bool WaitClosed(Ms bound = kBound) {
        while (std::optional<Wire> w = Next(bound)) passed.push_back(*w);
        return closed_;
    }

    // Select.req: the Select.rsp status, -1 for none.
    int Select() {
        const std::uint32_t sys = ++system_;
        if (!Write(hsms_test::Control(1, sys))) return -1;
        while (std::optional<Wire> w = Next()) {
            if (w->stype == 2 && w->system == sys) return w->byte3;
            Serve(*w);
        }
        return -1;
    }

    // A primary with W; its reply (any function, SxF0 too). The
    // equipment's primaries are answered meanwhile.
    std::optional<Wire> Transact(std::uint8_t stream, std::uint8_t function, const Bytes& body) {
        const std::uint32_t sys = Send(stream, function, body);
        return Reply(sys);
    }
    std::uint32_t Send(std::uint8_t stream, std::uint8_t function, const Bytes& body) {
        const std::uint32_t sys = ++system_;
        EXPECT_TRUE(Write(hsms_test::Data(0, stream, function, true, sys, body)));
        return sys;
    }
    std::optional<Wire> Reply(std::uint32_t sys) {
        while (std::optional<Wire> w = Next()) {
            if (w->stype == 0 && w->system == sys && (w->byte3 & 1) == 0) return w;
            Serve(*w);
        }
        return std::nullopt;
    }
    // The reply's body, checked to be function + 1.
    std::optional<wire::Item> Ask(std::uint8_t stream, std::uint8_t function, const Bytes& body) {
        const std::optional<Wire> w = Transact(stream, function, body);
        if (!w || !IsData(*w, stream, function + 1)) {
            ADD_FAILURE() << "no S" << int{stream} << "F" << function + 1;
            return std::nullopt;
        }
        return Body(*w);
    }

    // Answers what the equipment sends until an S6F11 of `ceid` is kept;
    // false when the connection ends or after the bound.
    bool WaitEvent(std::uint32_t ceid) {
        const auto t0 = Clock::now();
        while (std::find(events.begin(), events.end(), ceid) == events.end()) {
            const std::optional<Wire> w = Next(kBound - Since(t0));
            if (!w) return false;
            Serve(*w);
        }
        return true;
    }

    // A frame of the equipment: Linktest.req answered (unless
    // answerLinktest is off), S1F13, S6F11 and S5F1 answered, other
    // primaries with W answered SxF0.
    void Serve(const Wire& w) {
        passed.push_back(w);
        if (w.stype == 5) {
            if (answerLinktest) Write(hsms_test::Control(6, w.system));
            return;
        }
        if (w.stype != 0 || (w.byte2 & 0x80) == 0 || (w.byte3 & 1) == 0) return;
        const std::uint8_t stream = w.byte2 & 0x7F;
        Bytes reply;
        if (stream == 1 && w.byte3 == 13) {
            reply = wire::List({wire::Bin(0), wire::List({})});
        } else if (stream == 6 && w.byte3 == 11) {
            const wire::Item e = Body(w);
            if (e.Count() == 3) events.push_back(static_cast<std::uint32_t>(e[1].Int()));
            reply = wire::Bin(0);
        } else if (stream == 5 && w.byte3 == 1) {
            reply = wire::Bin(0);
        }
        const auto function = static_cast<std::uint8_t>(reply.empty() ? 0 : w.byte3 + 1);
        Write(hsms_test::Data(0, stream, function, false, w.system, reply));
    }

    bool answerLinktest = true;
    std::vector<Wire> passed;          // every frame read
    std::vector<std::uint32_t> events;  // the CEIDs of the S6F11 received
  private:
    void ReadSome() {
        std::uint8_t buf[65536];
        while (true) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                in_.insert(in_.end(), buf, buf + n);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                closed_ = true;
            return;
        }
    }
    std::optional<Wire> Take() {
        if (in_.size() < 4) return std::nullopt;
        const std::uint32_t length = static_cast<std::uint32_t>(in_[0]) << 24 |
                                     static_cast<std::uint32_t>(in_[1]) << 16 |
                                     static_cast<std::uint32_t>(in_[2]) << 8 | in_[3];
        if (in_.size() < 4 + static_cast<std::size_t>(length)) return std::nullopt;
        const Bytes frame(in_.begin(), in_.begin() + 4 + length);
        in_.erase(in_.begin(), in_.begin() + 4 + length);
        Wire w;
        EXPECT_TRUE(hsms_test::Parse(frame, w)) << "a frame the equipment wrote does not read";
        return w;
    }

    int fd_ = -1;
    Bytes in_;
    bool closed_ = false;
    std::uint32_t system_ = 0;
};

// ---------------------------------------------------------------------------
// the fixture
// ---------------------------------------------------------------------------
// The control registered once in a scratch class registry.
class ControlRegistry : public testing::Environment {
  public:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        // A child under a file size limit (prlimit) then gets EFBIG, as on
        // a full disk, rather than the signal (ignored stays ignored across
        // exec).
        ::signal(SIGXFSZ, SIG_IGN);
        char dir[] = "/tmp/orx-gem-faults-registry.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        const std::string command = "ORX_COM_REGISTRY='" + dir_ + "' " + ORX_TEST_REGSVR +
                                    " -s " + ORX_TEST_MODULE + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    static std::string dir_;
};
std::string ControlRegistry::dir_;
const auto* const kRegistry = testing::AddGlobalTestEnvironment(new ControlRegistry);

class GemFaults : public testing::Test {
  protected:
    void SetUp() override {
        char dir[] = "/tmp/orx-gem-faults.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        board_ = "unix:" + (dir_ / "board.sock").string();
        ASSERT_TRUE(sim_.Start({ORX_TEST_HANDLER_SIM, "--trace", (dir_ / "handler.sml").string(),
                                board_},
                               {"ORX_TRACE"}, dir_ / "handler.out", dir_ / "handler.err", true));
        const auto t0 = Clock::now();
        while (!fs::exists(dir_ / "board.sock")) {
            ASSERT_TRUE(sim_.Alive()) << ReadFile(dir_ / "handler.err");
            ASSERT_LT(Since(t0), kBound) << "the simulator serves no board";
            std::this_thread::sleep_for(Ms(10));
        }
    }

    void TearDown() override {
        if (gemStarted_) {
            EXPECT_EQ(gem_.Stop(SIGTERM), 0) << "orx-gem on SIGTERM";
        }
        sim_.Say("quit");
        EXPECT_EQ(sim_.Stop(SIGTERM), 0) << "the simulator";
        if (HasFailure()) {
            for (const char* f : {"gem.err", "gem.out", "gem.sml", "control.sml", "handler.err"}) {
                std::string text = ReadFile(dir_ / f);
                if (text.size() > 6000) text = "..." + text.substr(text.size() - 6000);
                std::printf("--- %s\n%s\n", f, text.c_str());
            }
        }
        if (!immutable_.empty()) {
            EXPECT_EQ(std::system(("chattr -i '" + immutable_.string() + "'").c_str()), 0);
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // orx-gem on the simulator's board, port 0, T6/T7/T8 at kTimer, its
    // trace in gem.sml, its state in gem-state.db; the port it names.
    // `wrapper` comes before the program (prlimit and its options).
    void StartGem(std::vector<std::string> extra = {}, std::vector<std::string> wrapper = {}) {
        const std::string timer = "0.2";  // kTimer
        std::vector<std::string> argv = {ORX_TEST_GEM, "--listen", "tcp:127.0.0.1:0",
                                         "--t6",       timer,      "--t7",
                                         timer,        "--t8",     timer,
                                         "--trace",    (dir_ / "gem.sml").string(),
                                         "--state",    (dir_ / "gem-state.db").string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.insert(argv.begin(), wrapper.begin(), wrapper.end());
        port_ = 0;
        ASSERT_TRUE(gem_.Start(argv,
                               {"ORX_TRACE=" + (dir_ / "control.sml").string(), "ORX_BOARD=" + board_,
                                "ORX_COM_REGISTRY=" + ControlRegistry::dir_},
                               dir_ / "gem.out", dir_ / "gem.err", false));
        gemStarted_ = true;
        const std::string line = "serving GEM over HSMS, passive tcp:127.0.0.1:";
        const auto t0 = Clock::now();
        while (true) {
            const std::string err = ReadFile(dir_ / "gem.err");
            const std::size_t at = err.find(line);
            if (at != std::string::npos && err.find(',', at + line.size()) != std::string::npos) {
                port_ = static_cast<std::uint16_t>(std::atoi(err.c_str() + at + line.size()));
                break;
            }
            ASSERT_TRUE(gem_.Alive()) << "orx-gem ended: " << err;
            ASSERT_LT(Since(t0), kBound) << "orx-gem named no port";
            std::this_thread::sleep_for(Ms(10));
        }
        ASSERT_NE(port_, 0);
    }

    // A proper host is served: select, S1F13, S1F1; orx-gem runs.
    void ExpectServes() {
        ASSERT_TRUE(gem_.Alive()) << "orx-gem ended";
        Host h;
        ASSERT_TRUE(h.Connect(port_));
        ASSERT_EQ(h.Select(), 0);
        Establish(h);
        const std::optional<wire::Item> s1f2 = h.Ask(1, 1, {});
        ASSERT_TRUE(s1f2.has_value());
        EXPECT_EQ(s1f2->Count(), 2u);  // MDLN, SOFTREV
        h.Write(hsms_test::Control(9, 0x5E9A));
        EXPECT_TRUE(h.WaitClosed());
        EXPECT_TRUE(gem_.Alive());
    }

    static void Establish(Host& h) {
        const std::optional<wire::Item> s1f14 = h.Ask(1, 13, wire::List({}));
        ASSERT_TRUE(s1f14.has_value());
        ASSERT_EQ(s1f14->Count(), 2u);
        EXPECT_EQ((*s1f14)[0].Int(), 0);  // COMMACK accepted
    }

    std::string GemTrace() const { return ReadFile(dir_ / "gem.sml"); }
    int TraceCount(const std::string& text) const {
        const std::string t = GemTrace();
        int n = 0;
        for (std::size_t at = t.find(text); at != std::string::npos; at = t.find(text, at + 1)) ++n;
        return n;
    }
    // Closes the host's end and waits until the equipment has seen it go
    // (before that, a new host's select would find it still selected).
    void CloseAndWait(Host& h) {
        const char* const kLine = " closed: ";
        const int n = TraceCount(kLine);
        h.Close();
        const auto t0 = Clock::now();
        while (TraceCount(kLine) == n) {
            ASSERT_LT(Since(t0), kBound) << "the equipment never saw the host go";
            std::this_thread::sleep_for(Ms(5));
        }
    }

    fs::path dir_;
    std::string board_;
    Child sim_;
    Child gem_;
    bool gemStarted_ = false;
    std::uint16_t port_ = 0;
    fs::path immutable_;  // made immutable (chattr +i) by the test, made plain again at the end
};

// S1F3 of three SVIDs: 34 bytes on the wire, 20 of them text.
Bytes AnS1F3(std::uint32_t sys) {
    return hsms_test::Data(0, 1, 3, true, sys,
                           wire::List({wire::U4(1), wire::U4(2), wire::U4(kSvHandlerLink)}));
}

// ---------------------------------------------------------------------------
// the faults
// ---------------------------------------------------------------------------
// A selected host stops inside a message: one that closes leaves the
// equipment free for the next at once; one that stays silent is closed at
// T8, not before.
TEST_F(GemFaults, AHostThatStopsInsideAMessageLeavesTheNextOneServed) {
    StartGem();
    const Bytes message = AnS1F3(7);
    ASSERT_EQ(message.size(), 34u);
    struct Cut {
        const char* where;
        std::size_t bytes;
    };
    static constexpr Cut kCuts[] = {
        {"inside the length", 2}, {"inside the header", 9},
        {"after the header", 14}, {"half the text", 24},
    };
    for (const Cut& cut : kCuts) {
        for (const bool closes : {true, false}) {
            SCOPED_TRACE(std::string(cut.where) + (closes ? ", then closes" : ", then silent"));
            {
                Host h;
                ASSERT_TRUE(h.Connect(port_));
                ASSERT_EQ(h.Select(), 0);
                ASSERT_TRUE(h.Write(Bytes(message.begin(), message.begin() + cut.bytes)));
                if (closes) {
                    CloseAndWait(h);
                } else {
                    const auto t0 = Clock::now();
                    EXPECT_TRUE(h.WaitClosed()) << "not closed at T8";
                    EXPECT_GE(Since(t0), kTimer - kEarly);
                }
            }
            ExpectServes();
        }
    }
    EXPECT_NE(GemTrace().find("T8: no byte for 200 ms inside a message"), std::string::npos);
}

// A length field of 4 GB: the selected host gets S9F11 naming the header,
// the text is passed over as it comes without being stored (the resident
// set stays), and the connection stays until the host stops inside it (T8).
// Before select the same frame gets Reject.req "not selected".
TEST_F(GemFaults, AFourGigabyteLengthIsAnsweredS9F11AndNothingAllocated) {
    StartGem();
    const Bytes header = {0x00, 0x00, 0x81, 0x01, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x0B};
    Bytes frame = {0xFF, 0xFF, 0xFF, 0xFF};
    frame.insert(frame.end(), header.begin(), header.end());
    {
        Host h;
        ASSERT_TRUE(h.Connect(port_));
        ASSERT_EQ(h.Select(), 0);
        Establish(h);
        const long before = RssKb(gem_.Pid());
        ASSERT_TRUE(h.Write(frame));
        std::optional<Wire> s9f11;
        while ((s9f11 = h.Next()) && !IsData(*s9f11, 9, 11)) h.Serve(*s9f11);
        ASSERT_TRUE(s9f11.has_value()) << "no S9F11";
        const wire::Item mhead = Body(*s9f11);
        EXPECT_EQ(mhead.code, wire::fB);
        EXPECT_EQ(mhead.data, header);
        // 16 MiB of the announced text: taken and passed over.
        const Bytes chunk(1 << 20, 0xA5);
        for (int i = 0; i < 16; ++i) ASSERT_TRUE(h.Write(chunk)) << "closed after " << i << " MiB";
        // Still inside the announced text: the silence that follows ends
        // the connection at T8.
        const auto t0 = Clock::now();
        EXPECT_TRUE(h.WaitClosed()) << "not closed at T8";
        EXPECT_GE(Since(t0), kTimer - kEarly);
        const long after = RssKb(gem_.Pid());
        EXPECT_LT(after - before, 8 * 1024) << "resident set " << before << " kB, then " << after;
        for (const Wire& w : h.passed) EXPECT_FALSE(IsData(w, 9, 11)) << "a second S9F11";
    }
    ExpectServes();
    {
        Host h;
        ASSERT_TRUE(h.Connect(port_));
        ASSERT_TRUE(h.Write(frame));
        const std::optional<Wire> reject = h.Next();
        ASSERT_TRUE(reject.has_value());
        EXPECT_EQ(reject->stype, 7);  // Reject.req
        EXPECT_EQ(reject->byte3, 4);  // not selected
        EXPECT_EQ(reject->system, 0x00000A0Bu);
        EXPECT_TRUE(h.WaitClosed());
        for (const Wire& w : h.passed) EXPECT_FALSE(IsData(w, 9, 11));
    }
    ExpectServes();
}

// Frames that are no proper HSMS, each followed by a Linktest.req: what the
// equipment writes before its Linktest.rsp is exactly its answer to the bad
// frame, and the connection stays, but for a length below 10 (the stream
// cannot be followed: Separate.req, then closed).
TEST_F(GemFaults, FramesThatAreNoHsmsAreRejectedOrSeparated) {
    StartGem();
    struct Case {
        const char* what;
        Bytes frame;
        int stype;  // what comes before our Linktest.rsp: -1 nothing, 0 data, 6 linktest.rsp,
                    // 7 reject, 9 separate
        int byte3;  // its reason (reject) or function (data)
    };
    const Case kCases[] = {
        {"ptype 5", hsms_test::Frame({0xFFFF, 0, 0, 5, 1, 0x101, {}}), 7, 2},
        {"stype 8", hsms_test::Frame({0xFFFF, 0, 0, 0, 8, 0x102, {}}), 7, 1},
        {"stype 200", hsms_test::Frame({0xFFFF, 0, 0, 0, 200, 0x103, {}}), 7, 1},
        {"a linktest.rsp to nothing", hsms_test::Control(6, 0x104), 7, 3},
        {"a deselect.rsp to nothing", hsms_test::Control(4, 0x105), 7, 3},
        {"device 7", hsms_test::Data(7, 1, 1, true, 0x106), 0, 1},  // S9F1
        {"a reply to nothing", hsms_test::Data(0, 1, 2, false, 0x107), -1, 0},
        // Answered as soon as its header is in, its text passed over.
        {"a linktest.req with text",
         hsms_test::Frame({0xFFFF, 0, 0, 0, 5, 0x108, Bytes(300, 0x55)}), 6, 0},
        {"a length of 3", Bytes{0, 0, 0, 3, 1, 2, 3}, 9, 0},
    };
    Host h;
    ASSERT_TRUE(h.Connect(port_));
    ASSERT_EQ(h.Select(), 0);
    Establish(h);
    std::uint32_t linktest = 0x7000;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(h.Write(c.frame));
        ASSERT_TRUE(h.Write(hsms_test::Control(5, ++linktest)));
        std::vector<Wire> before;
        std::optional<Wire> w;
        while ((w = h.Next()) && !(w->stype == 6 && w->system == linktest)) {
            const bool primary = w->stype == 0 && (w->byte2 & 0x80) != 0 && (w->byte3 & 1) != 0;
            if (w->stype == 5 || primary) {  // the equipment's own: S1F13, an S6F11
                h.Serve(*w);
                continue;
            }
            before.push_back(*w);
            if (w->stype == 9) break;
        }
        if (c.stype == 9) {
            ASSERT_EQ(before.size(), 1u);
            EXPECT_EQ(before[0].stype, 9);
            EXPECT_TRUE(h.WaitClosed());
            break;
        }
        ASSERT_TRUE(w.has_value()) << "no Linktest.rsp";
        if (c.stype < 0) {
            EXPECT_TRUE(before.empty());
            continue;
        }
        ASSERT_EQ(before.size(), 1u);
        EXPECT_EQ(before[0].stype, c.stype);
        if (c.stype == 7) {
            EXPECT_EQ(before[0].byte3, c.byte3);
        } else if (c.stype == 6) {
            EXPECT_EQ(before[0].system, 0x108u);
        } else {
            EXPECT_TRUE(IsData(before[0], 9, c.byte3));
        }
    }
    EXPECT_TRUE(h.Closed()) << "the length of 3 did not end the connection";
    ExpectServes();
}

// Random bytes (a fixed seed, a bounded count) on 48 connections, six at
// a time (the equipment keeps 8), the first of each six selected: each ends
// closed by the equipment (a Separate.req, T7 or T8), the resident set stays
// within a bound, and a proper host is served after.
TEST_F(GemFaults, GarbageEndsEachConnectionAndLeavesTheInterfaceServing) {
    StartGem();
    ExpectServes();  // the resident set after a first session
    const long before = RssKb(gem_.Pid());
    std::mt19937 random(27);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> piece(1, 1500);
    int separated = 0, rejected = 0, timedOut = 0;
    for (int group = 0; group < 8; ++group) {
        SCOPED_TRACE("group " + std::to_string(group));
        Host hosts[6];
        for (Host& h : hosts) ASSERT_TRUE(h.Connect(port_));
        ASSERT_EQ(hosts[0].Select(), 0);
        for (Host& h : hosts) {
            for (int left = 8192; left > 0 && !h.Closed();) {
                Bytes b(static_cast<std::size_t>(std::min(left, piece(random))));
                for (std::uint8_t& x : b) x = static_cast<std::uint8_t>(byte(random));
                left -= static_cast<int>(b.size());
                h.Write(b);
            }
        }
        for (Host& h : hosts) {
            ASSERT_TRUE(h.WaitClosed()) << "still open after the burst";
            bool separate = false, reject = false;
            for (const Wire& w : h.passed) {
                separate = separate || w.stype == 9;
                reject = reject || w.stype == 7;
            }
            separated += separate ? 1 : 0;
            rejected += reject ? 1 : 0;
            timedOut += separate ? 0 : 1;
        }
        ASSERT_TRUE(gem_.Alive());
    }
    const long after = RssKb(gem_.Pid());
    std::printf("garbage: 48 connections, %d separated, %d closed at T7 or T8, %d with a reject; "
                "resident set %ld kB, then %ld kB\n",
                separated, timedOut, rejected, before, after);
    EXPECT_LT(after - before, 16 * 1024);
    ExpectServes();
}

// A connection that never selects is closed at T7; so is one that selects
// and deselects (T7 runs again).
TEST_F(GemFaults, AHostThatDoesNotSelectIsClosedAtT7) {
    StartGem();
    for (const bool deselects : {false, true}) {
        SCOPED_TRACE(deselects ? "selects, then deselects" : "never selects");
        {
            Host h;
            auto t0 = Clock::now();
            ASSERT_TRUE(h.Connect(port_));
            if (deselects) {
                ASSERT_EQ(h.Select(), 0);
                ASSERT_TRUE(h.Write(hsms_test::Control(3, 0xDE5)));
                std::optional<Wire> w;
                while ((w = h.Next()) && !(w->stype == 4 && w->system == 0xDE5)) h.Serve(*w);
                ASSERT_TRUE(w.has_value()) << "no Deselect.rsp";
                EXPECT_EQ(w->byte3, 0);
                t0 = Clock::now();
            }
            EXPECT_TRUE(h.WaitClosed()) << "not closed at T7";
            EXPECT_GE(Since(t0), kTimer - kEarly);
        }
        ExpectServes();
    }
    EXPECT_NE(GemTrace().find("T7: not selected within 200 ms"), std::string::npos);
}

// With a linktest period: a host that answers stays selected through
// several; a silent one gets a Linktest.req and is closed T6 after it.
TEST_F(GemFaults, ASilentSelectedHostIsClosedAtT6AfterALinktest) {
    StartGem({"--linktest", "0.3"});
    {
        Host h;
        ASSERT_TRUE(h.Connect(port_));
        ASSERT_EQ(h.Select(), 0);
        Establish(h);
        int linktests = 0;
        while (linktests < 3) {
            const std::optional<Wire> w = h.Next();
            ASSERT_TRUE(w.has_value()) << "after " << linktests << " linktests";
            linktests += w->stype == 5 ? 1 : 0;
            h.Serve(*w);
        }
        EXPECT_TRUE(h.Ask(1, 1, {}).has_value());
        EXPECT_FALSE(h.Closed());
    }
    ExpectServes();
    {
        Host h;
        h.answerLinktest = false;
        ASSERT_TRUE(h.Connect(port_));
        ASSERT_EQ(h.Select(), 0);
        std::optional<Wire> w;
        while ((w = h.Next()) && w->stype != 5) h.Serve(*w);
        ASSERT_TRUE(w.has_value()) << "no Linktest.req";
        const auto t0 = Clock::now();
        EXPECT_TRUE(h.WaitClosed()) << "not closed at T6";
        EXPECT_GE(Since(t0), kTimer - kEarly);
    }
    EXPECT_NE(GemTrace().find("T6: no answer to linktest.req within 200 ms"), std::string::npos);
    ExpectServes();
}

// Two hosts at once: the second gets Select.rsp 1 (already active) and is
// closed; the first keeps working; once it has gone, the next is served.
TEST_F(GemFaults, ASecondHostIsRefusedAndTheFirstKeepsWorking) {
    StartGem();
    Host first;
    ASSERT_TRUE(first.Connect(port_));
    ASSERT_EQ(first.Select(), 0);
    Establish(first);
    {
        Host second;
        ASSERT_TRUE(second.Connect(port_));
        EXPECT_EQ(second.Select(), 1);
        EXPECT_TRUE(second.WaitClosed());
    }
    EXPECT_TRUE(first.Ask(1, 1, {}).has_value());
    const std::optional<wire::Item> sv = first.Ask(1, 3, wire::List({wire::U4(2)}));
    ASSERT_TRUE(sv.has_value());
    EXPECT_EQ((*sv)[0].Int(), 5);  // online remote
    CloseAndWait(first);
    ExpectServes();
}

// The handler's link goes down (the simulator drops the board) while a
// remote command waits for the handler's answer, which the simulator
// withholds: the host gets HandlerLinkDown and S2F42 HCACK 2 (refused: the
// handler is away), HandlerLinkUp once the link is back, and the same
// command then goes through. While it waited, S1F1 was answered at once.
TEST_F(GemFaults, TheHandlerLinkGoesDownDuringARemoteCommand) {
    StartGem();
    Host h;
    ASSERT_TRUE(h.Connect(port_));
    ASSERT_EQ(h.Select(), 0);
    Establish(h);
    const auto t0 = Clock::now();
    while (true) {  // the handler announced itself
        const std::optional<wire::Item> sv = h.Ask(1, 3, wire::List({wire::U4(kSvHandlerLink)}));
        ASSERT_TRUE(sv.has_value());
        if ((*sv)[0].Int() == 1) break;
        ASSERT_LT(Since(t0), kBound) << "the handler's link never came up";
        std::this_thread::sleep_for(Ms(20));
    }
    sim_.Say("withhold S2F101");
    sim_.Say("echo withholding");
    ASSERT_TRUE(WaitForText(dir_ / "handler.err", "withholding"));
    const Bytes start = wire::List({wire::Text("START"), wire::List({})});
    const std::uint32_t sys = h.Send(2, 41, start);
    ASSERT_TRUE(WaitForText(dir_ / "handler.sml", "S2F101")) << "the start request never came";
    EXPECT_TRUE(h.Ask(1, 1, {}).has_value()) << "S1F1 while the command waits";
    h.events.clear();
    sim_.Say("drop");
    const std::optional<Wire> s2f42 = h.Reply(sys);
    ASSERT_TRUE(s2f42.has_value());
    ASSERT_TRUE(IsData(*s2f42, 2, 42));
    const wire::Item ack = Body(*s2f42);
    ASSERT_EQ(ack.Count(), 2u);
    EXPECT_EQ(ack[0].Int(), 2);  // HCACK: refused, the handler is away
    // The control fires Dtmgr (4, 4, 4) from inside the request's wait and
    // then ends the wait: HandlerLinkDown is on the wire before the S2F42.
    ASSERT_EQ(h.events.size(), 1u) << "HandlerLinkDown before the S2F42";
    EXPECT_EQ(h.events[0], kCeHandlerLinkDown);
    ASSERT_TRUE(h.WaitEvent(kCeHandlerLinkUp));
    EXPECT_EQ(h.events.size(), 2u);

    sim_.Say("answer S2F101");
    sim_.Say("echo answering");
    ASSERT_TRUE(WaitForText(dir_ / "handler.err", "answering"));
    const std::optional<wire::Item> again = h.Ask(2, 41, start);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ((*again)[0].Int(), 0);
    CloseAndWait(h);
    ExpectServes();
}

// ---------------------------------------------------------------------------
// the state file
// ---------------------------------------------------------------------------
// S2F33 defining report `rptid` of one variable (ControlState).
Bytes DefineReport(std::uint32_t rptid) {
    using wire::List, wire::U4;
    return List({U4(rptid), List({List({U4(rptid), List({U4(2)})})})});
}

// A host selected and communicating on orx-gem.
void Open(Host& h, std::uint16_t port) {
    ASSERT_TRUE(h.Connect(port));
    ASSERT_EQ(h.Select(), 0);
    const std::optional<wire::Item> s1f14 = h.Ask(1, 13, wire::List({}));
    ASSERT_TRUE(s1f14.has_value());
}

// Whether report `rptid` is defined (S6F19: its one value, or none).
bool Defined(Host& h, std::uint32_t rptid) {
    const std::optional<wire::Item> s6f20 = h.Ask(6, 19, wire::U4(rptid));
    return s6f20.has_value() && s6f20->Count() == 1;
}

int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The disk fills under the state file (a file size limit on orx-gem: a
// write beyond it fails as on a full disk): report definitions are
// acknowledged until one cannot be stored, which is refused (DRACK 1); the
// interface says why once however many are refused, keeps serving, and a
// restart with room again finds every definition it acknowledged.
TEST_F(GemFaults, AFullDiskRefusesChangesSaysSoOnceAndLosesNothingAcknowledged) {
    StartGem();  // the state file made, then closed whole
    ASSERT_EQ(gem_.Stop(SIGTERM), 0);
    const auto dbBytes = fs::file_size(dir_ / "gem-state.db");
    // Room for the shared-memory index (32 KiB) and a few pages of the
    // write-ahead log, nothing more.
    const std::uintmax_t limit = std::max<std::uintmax_t>(dbBytes, 32768) + 12 * 1024;
    StartGem({}, {"/usr/bin/prlimit", "--fsize=" + std::to_string(limit), "--"});
    std::vector<std::uint32_t> acknowledged, refused;
    {
        Host h;
        Open(h, port_);
        for (std::uint32_t rptid = 1; rptid <= 200 && refused.size() < 3; ++rptid) {
            const std::optional<wire::Item> drack = h.Ask(2, 33, DefineReport(rptid));
            ASSERT_TRUE(drack.has_value());
            ASSERT_TRUE(drack->Int() == 0 || drack->Int() == 1) << "DRACK " << drack->Int();
            (drack->Int() == 0 ? acknowledged : refused).push_back(rptid);
        }
        ASSERT_EQ(refused.size(), 3u) << "the limit never refused a change";
        EXPECT_FALSE(acknowledged.empty());
        for (const std::uint32_t r : refused) EXPECT_FALSE(Defined(h, r)) << r;
        EXPECT_TRUE(h.Ask(1, 1, {}).has_value());
    }
    ExpectServes();
    EXPECT_EQ(CountOf(ReadFile(dir_ / "gem.err"), "changes are refused until it can"), 1)
        << ReadFile(dir_ / "gem.err");
    std::printf("full disk: %zu definitions acknowledged, then refused (state file %ju bytes, "
                "limit %ju)\n",
                acknowledged.size(), static_cast<std::uintmax_t>(dbBytes), limit);
    EXPECT_EQ(gem_.Stop(SIGTERM), 0);

    StartGem();
    Host h;
    Open(h, port_);
    for (const std::uint32_t r : acknowledged) EXPECT_TRUE(Defined(h, r)) << "lost " << r;
    for (const std::uint32_t r : refused) EXPECT_FALSE(Defined(h, r)) << r;
}

// A state file that cannot be written: orx-gem starts on what it holds,
// says so once, refuses every change and keeps serving.
TEST_F(GemFaults, AReadOnlyStateFileIsServedFromAndRefusesChanges) {
    StartGem();
    {
        Host h;
        Open(h, port_);
        ASSERT_EQ(h.Ask(2, 33, DefineReport(1))->Int(), 0);
    }
    ASSERT_EQ(gem_.Stop(SIGTERM), 0);
    const fs::path db = dir_ / "gem-state.db";
    if (::geteuid() != 0) {
        fs::permissions(db, fs::perms::owner_read);
    } else {
        // Root writes a file whatever its mode; not an immutable one.
        if (std::system(("chattr +i '" + db.string() + "' 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "root writes a read-only file, and chattr +i fails here";
        immutable_ = db;
    }
    StartGem();
    {
        Host h;
        Open(h, port_);
        EXPECT_TRUE(Defined(h, 1));
        for (std::uint32_t rptid = 2; rptid < 5; ++rptid)
            EXPECT_EQ(h.Ask(2, 33, DefineReport(rptid))->Int(), 1);
        EXPECT_FALSE(Defined(h, 2));
    }
    ExpectServes();
    EXPECT_EQ(CountOf(ReadFile(dir_ / "gem.err"), "changes are refused until it can"), 1);
}

// orx-gem killed (SIGKILL) while it stores report definitions that come
// eight at a time, at a different point each round (after the k-th
// acknowledge, k from a fixed seed): each restart opens the same state
// file, and every definition acknowledged in any round is there.
TEST_F(GemFaults, KilledWhileItWritesItLosesNothingAcknowledged) {
    std::mt19937 random(27);
    std::uniform_int_distribution<int> after(1, 24);
    std::vector<std::uint32_t> acknowledged;
    std::uint32_t next = 1;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        StartGem();
        Host h;
        Open(h, port_);
        for (const std::uint32_t r : acknowledged) ASSERT_TRUE(Defined(h, r)) << "lost " << r;
        const int killAt = after(random);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> outstanding;  // system, RPTID
        int acks = 0;
        while (acks < killAt) {
            while (outstanding.size() < 8) {
                outstanding.emplace_back(h.Send(2, 33, DefineReport(next)), next);
                ++next;
            }
            const std::optional<Wire> w = h.Reply(outstanding.front().first);
            ASSERT_TRUE(w.has_value() && IsData(*w, 2, 34));
            if (Body(*w).Int() == 0) acknowledged.push_back(outstanding.front().second);
            outstanding.erase(outstanding.begin());
            ++acks;
        }
        // Killed with eight definitions under way: some may be stored, none
        // of them acknowledged.
        EXPECT_EQ(gem_.Stop(SIGKILL), 128 + SIGKILL);
    }
    StartGem();
    Host h;
    Open(h, port_);
    for (const std::uint32_t r : acknowledged) EXPECT_TRUE(Defined(h, r)) << "lost " << r;
    std::printf("killed 6 times: %zu definitions acknowledged, every one kept\n",
                acknowledged.size());
}

}  // namespace
