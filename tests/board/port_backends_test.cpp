// Port dispatch and the platform's backends: detached ports, replacing the
// active backend, the hw backend with its OS calls replaced, and the unix
// backend's wire format and failures.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "board_host.h"

namespace {

using namespace boardtest;

// ---- dispatch ----------------------------------------------------------------
struct FakeState {
    // Accesses in the order they were made. A read is stored with value 0, so expected lists have
    // to use 0 for reads too.
    std::vector<sim::PortAccess> accesses;
    int closes = 0;
};

// Returns a fixed word that differs from the 0xFFFF of detached ports, so a test can tell which of
// the two answered.
unsigned short FakeIn(void* self, unsigned short port) {
    static_cast<FakeState*>(self)->accesses.push_back({false, port, 0});
    return 0x1234;
}
void FakeOut(void* self, unsigned short port, unsigned short value) {
    static_cast<FakeState*>(self)->accesses.push_back({true, port, value});
}
// Only counts. The state belongs to the test, which still inspects it after the close.
void FakeClose(void* self) {
    ++static_cast<FakeState*>(self)->closes;
}
// Refuses every open. The dispatch tests never call it, because they hand their FakeState straight
// to PortSetActive.
int FakeOpen(const char*, void**, char*, size_t) {
    return 1;
}

constexpr PortBackend kFake{PORT_BACKEND_VERSION, "fake", FakeOpen, FakeIn, FakeOut, FakeClose};

TEST(PortDispatch, DetachedPortsReadAllOnesAndSwallowWrites) {
    PortSetActive(nullptr, nullptr);
    EXPECT_EQ(PortActive(), nullptr);
    EXPECT_EQ(_inpw(0x312), 0xFFFF);
    // The write returns the value it was given even with no backend attached, so callers cannot
    // learn from the result whether it arrived.
    EXPECT_EQ(_outpw(0x31A, 0x0100), 0x0100);
}

TEST(PortDispatch, RoutesToTheActiveBackendAndClosesTheOneReplaced) {
    FakeState first;
    FakeState second;
    PortSetActive(&kFake, &first);
    EXPECT_EQ(PortActive(), &kFake);
    EXPECT_EQ(_inpw(0x310), 0x1234);
    _outpw(0x318, 8);
    const std::vector<sim::PortAccess> expected{{false, 0x310, 0}, {true, 0x318, 8}};
    EXPECT_EQ(first.accesses, expected);

    PortSetActive(&kFake, &first);  // the same again: kept open
    EXPECT_EQ(first.closes, 0);
    // The backend table is the same but the state differs, and that counts as a replacement.
    // Dispatch must compare both, or the first state would never be closed.
    PortSetActive(&kFake, &second);
    EXPECT_EQ(first.closes, 1);
    PortSetActive(nullptr, nullptr);
    EXPECT_EQ(second.closes, 1);
    // Closing the last backend also detaches it: the port reads all ones again instead of the
    // fake's 0x1234.
    EXPECT_EQ(_inpw(0x310), 0xFFFF);
}

// ---- hw backend ----------------------------------------------------------------
struct HwScript {
    int iopermErrno = 0;                                 // 0: ioperm succeeds
    std::vector<std::pair<unsigned long, int>> ioperms;  // (from, turnOn)
    std::vector<sim::PortAccess> accesses;
};
// Global because the replaced system calls are plain function pointers, with no argument through
// which a test could pass its own state.
HwScript g_hw;

const PortHwSyscalls kHwFake{
    [](unsigned long from, unsigned long num, int turnOn) {
        // Checked for granting and for giving back alike, so both must cover the whole port
        // window.
        EXPECT_EQ(num, static_cast<unsigned long>(PORT_SPAN));
        g_hw.ioperms.emplace_back(from, turnOn);
        if (g_hw.iopermErrno != 0) {
            // Set before returning -1, as a real system call does, because the backend builds its
            // reason from errno.
            errno = g_hw.iopermErrno;
            return -1;
        }
        return 0;
    },
    [](unsigned short port) {
        g_hw.accesses.push_back({false, port, 0});
        return static_cast<unsigned short>(0x8000);
    },
    [](unsigned short value, unsigned short port) {
        g_hw.accesses.push_back({true, port, value});
    },
};

class HwBackend : public testing::Test {
  protected:
    void SetUp() override {
        g_hw = HwScript{};
        PortHwSetSyscalls(&kHwFake);
    }
    void TearDown() override {
        // Detach before restoring the real calls. Closing the hw backend gives the ports back
        // through the permission call, and in the other order that would reach the operating
        // system instead of the fake.
        PortSetActive(nullptr, nullptr);
        PortHwSetSyscalls(nullptr);
    }
};

TEST_F(HwBackend, RefusedPortAccessGivesTheReason) {
    g_hw.iopermErrno = EPERM;
    const PortBackend* hw = PortHwBackend();
    // Starts as a non-null pointer so that the check below proves a failed open clears it.
    void* self = &g_hw;
    char why[256] = "";
    EXPECT_NE(hw->open("", &self, why, sizeof why), 0);
    EXPECT_EQ(self, nullptr);
    EXPECT_NE(std::strstr(why, "ioperm"), nullptr) << why;
    EXPECT_NE(std::strstr(why, std::strerror(EPERM)), nullptr) << why;
    EXPECT_TRUE(g_hw.accesses.empty());
    // A short reason buffer is filled, not overrun.
    char shortWhy[8];
    std::memset(shortWhy, 'x', sizeof shortWhy);
    // The buffer has 8 bytes but the call is told 4: three characters and a terminator fit, and
    // the byte at index 4 must keep its 'x'.
    EXPECT_NE(hw->open("", &self, shortWhy, 4), 0);
    EXPECT_EQ(std::strlen(shortWhy), 3u);
    EXPECT_EQ(shortWhy[4], 'x');
}

TEST_F(HwBackend, GrantedPortsAreReadAndWrittenDirectly) {
    const PortBackend* hw = PortHwBackend();
    EXPECT_STREQ(hw->name, "hw");
    void* self = nullptr;
    char why[256] = "";
    ASSERT_EQ(hw->open("", &self, why, sizeof why), 0) << why;
    PortSetActive(hw, self);
    EXPECT_EQ(_inpw(0x312), 0x8000);
    _outpw(0x31A, 0x0100);
    // 0x2FE lies just below the window that starts at 0x300, and 0x320 lies beyond its end. The
    // read gives all ones and the write vanishes; neither may appear among the recorded accesses.
    EXPECT_EQ(_inpw(0x2FE), 0xFFFF) << "outside the granted window";
    _outpw(0x320, 1);
    // Detached before the comparison, because the second permission entry, {0x300, 0}, is recorded
    // only when the backend closes.
    PortSetActive(nullptr, nullptr);

    const std::vector<sim::PortAccess> expected{{false, 0x312, 0}, {true, 0x31A, 0x0100}};
    EXPECT_EQ(g_hw.accesses, expected);
    const std::vector<std::pair<unsigned long, int>> ioperms{{0x300, 1}, {0x300, 0}};
    EXPECT_EQ(g_hw.ioperms, ioperms) << "granted at open, given back at close";
}

TEST_F(HwBackend, RealOsCallEitherGrantsOrSaysWhy) {
    // Null puts the real system calls back. Whether they succeed depends on the privileges of the
    // test run, so both outcomes are accepted.
    PortHwSetSyscalls(nullptr);
    const PortBackend* hw = PortHwBackend();
    void* self = nullptr;
    char why[256] = "";
    if (hw->open("", &self, why, sizeof why) != 0) {
        EXPECT_NE(std::strstr(why, "ioperm"), nullptr) << why;
    } else {
        hw->close(self);  // no port is touched on a machine that may have a board
    }
}

// ---- unix backend --------------------------------------------------------------
TEST(UnixBackend, OpenFailuresSayWhy) {
    const PortBackend* unixPort = PortUnixBackend();
    EXPECT_STREQ(unixPort->name, "unix");
    const std::string missing = TempSocketPath("missing");
    // A Unix socket address on Linux holds 108 bytes of path, so 200 characters cannot fit.
    const std::string tooLong(200, 'x');
    struct Case {
        const char* arg;
        const char* reason;
    };
    // The missing path has to fail within open itself, which shows that the backend connects there
    // and not at the first port access.
    const Case cases[] = {
        {"", "no socket path"},
        {tooLong.c_str(), "too long"},
        {missing.c_str(), std::strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        void* self = &g_hw;
        char why[512] = "";
        EXPECT_NE(unixPort->open(c.arg, &self, why, sizeof why), 0);
        EXPECT_EQ(self, nullptr);
        EXPECT_NE(std::strstr(why, c.reason), nullptr) << why;
    }
}

TEST(Endpoint, ParsesUnixAndTcpAndSaysWhatIsWrong) {
    struct Case {
        const char* text;
        // Zero does double duty: it marks a row that must be refused, and it turns off the checks
        // of the parsed fields.
        int kind;  // 0: refused
        unsigned port;
        int loopback;
        const char* says;  // the reason when refused
    };
    // Port 0 is valid, since it means that the system picks one, and 65535 is the highest; 65536,
    // an empty port and trailing letters are refused. Loopback covers an address elsewhere in the
    // 127 block as well as localhost. Other host names are refused rather than looked up.
    const Case cases[] = {
        {"unix:/tmp/b.sock", PORT_ENDPOINT_UNIX, 0, 0, ""},
        {"tcp:127.0.0.1:5000", PORT_ENDPOINT_TCP, 5000, 1, ""},
        {"tcp:localhost:0", PORT_ENDPOINT_TCP, 0, 1, ""},
        {"tcp:127.255.1.2:65535", PORT_ENDPOINT_TCP, 65535, 1, ""},
        {"tcp:10.0.0.7:1", PORT_ENDPOINT_TCP, 1, 0, ""},
        {"unix:", 0, 0, 0, "no socket path"},
        {"tcp:127.0.0.1", 0, 0, 0, "no port"},
        {"tcp:127.0.0.1:65536", 0, 0, 0, "port"},
        {"tcp:127.0.0.1:", 0, 0, 0, "port"},
        {"tcp:127.0.0.1:5x", 0, 0, 0, "port"},
        {"tcp:board.example:5000", 0, 0, 0, "numeric IPv4"},
        {"tcp:256.0.0.1:5000", 0, 0, 0, "numeric IPv4"},
        {"tcp:1.2.3:5000", 0, 0, 0, "numeric IPv4"},
        {"tcp:1.2.3.4.5:5000", 0, 0, 0, "numeric IPv4"},
        {"tcp:[::1]:5000", 0, 0, 0, "numeric IPv4"},
        {"udp:1.2.3.4:5", 0, 0, 0, "not unix:PATH or tcp:HOST:PORT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PortEndpoint at{};
        char why[256] = "";
        const int result = PortParseEndpoint(c.text, &at, why, sizeof why);
        EXPECT_EQ(result, c.kind == 0 ? 1 : 0);
        if (c.kind == 0) {
            EXPECT_NE(std::strstr(why, c.says), nullptr) << why;
            // After a refusal the endpoint's fields are left unchecked, so callers should not rely
            // on them.
            continue;
        }
        EXPECT_EQ(at.kind, c.kind);
        EXPECT_EQ(at.port, c.port);
        EXPECT_EQ(at.loopback, c.loopback);
    }
    // A path of exactly PORT_ENDPOINT_PATH_MAX characters is already too long, so the longest one
    // accepted is shorter than the constant.
    const std::string longPath = "unix:" + std::string(PORT_ENDPOINT_PATH_MAX, 'p');
    PortEndpoint at{};
    char why[256] = "";
    EXPECT_EQ(PortParseEndpoint(longPath.c_str(), &at, why, sizeof why), 1);
    EXPECT_NE(std::strstr(why, "too long"), nullptr) << why;
}

TEST(TcpBackend, OpenFailuresSayWhy) {
    // A port nobody listens on: bound and closed again.
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is 0, so the kernel assigns a free one and getsockname reads it
    // back. The socket never listens, so once it is closed a connection to that port is refused.
    ASSERT_EQ(bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    close(probe);
    const std::string closed = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    struct Case {
        const char* arg;
        const char* reason;
    };
    // These arguments carry no "tcp:" prefix, because the backend takes the address part alone.
    const Case cases[] = {
        {closed.c_str(), std::strerror(ECONNREFUSED)},
        {"board.example:5000", "numeric IPv4"},
        {"127.0.0.1", "no port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        void* self = &g_hw;
        char why[512] = "";
        EXPECT_NE(PortTcpBackend()->open(c.arg, &self, why, sizeof why), 0);
        EXPECT_EQ(self, nullptr);
        EXPECT_NE(std::strstr(why, c.reason), nullptr) << why;
    }
}

// A scripted peer: listens on a temporary path, accepts one client and hands
// its connection to the test.
class ScriptedPeer {
  public:
    // Binds and listens right away, so a client can connect before Accept is called; until then
    // the connection waits in the backlog.
    ScriptedPeer() : path_(TempSocketPath("peer")) {
        listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(listen_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listen_, 1), 0);
    }
    ~ScriptedPeer() {
        CloseClient();
        close(listen_);
        unlink(path_.c_str());
    }
    // The object owns two descriptors and a socket file. A copy would close and unlink them a
    // second time.
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    const std::string& Path() const { return path_; }
    void Accept() { client_ = accept(listen_, nullptr, nullptr); }
    int Fd() const { return client_; }
    std::vector<unsigned char> Receive(std::size_t size) {
        std::vector<unsigned char> bytes(size);
        std::size_t have = 0;
        while (have < size) {
            const ssize_t n = recv(client_, bytes.data() + have, size - have, 0);
            if (n <= 0) {
                bytes.resize(have);
                break;
            }
            have += static_cast<std::size_t>(n);
        }
        return bytes;
    }
    void Send(std::vector<unsigned char> bytes) {
        EXPECT_EQ(send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    void CloseClient() {
        if (client_ >= 0) {
            close(client_);
            client_ = -1;
        }
    }

  private:
    std::string path_;
    int listen_ = -1;
    int client_ = -1;
};

// Opens the unix backend on the peer: the peer takes the hello (the client
// asks for form version 2) and answers it as given (0xFFFF: a server of the
// port form only; 0x5801: form version 1).
void* OpenOnPeer(ScriptedPeer& peer, std::vector<unsigned char> helloAnswer) {
    const PortBackend* unixPort = PortUnixBackend();
    void* self = nullptr;
    std::thread board([&] {
        peer.Accept();
        EXPECT_EQ(peer.Receive(4), (std::vector<unsigned char>{'R', 0xFF, 0x58, 0x02}));
        peer.Send(helloAnswer);
    });
    char why[256] = "";
    EXPECT_EQ(unixPort->open(peer.Path().c_str(), &self, why, sizeof why), 0) << why;
    board.join();
    return self;
}

TEST(UnixBackend, SpeaksTheFourByteRequestFormat) {
    ScriptedPeer peer;
    void* self = OpenOnPeer(peer, {0xFF, 0xFF});
    ASSERT_NE(self, nullptr);
    PortSetActive(PortUnixBackend(), self);

    std::thread board([&peer] {
        EXPECT_EQ(peer.Receive(4), (std::vector<unsigned char>{'R', 0x12, 0x00, 0x00}));
        peer.Send({0x81, 0x08});
        // The offset is the port minus 0x300, so 0x31A travels as 0x1A. Taking both writes as one
        // run of eight bytes shows that the write to 0x3FE, made between them, sent nothing.
        EXPECT_EQ(peer.Receive(8),
                  (std::vector<unsigned char>{'W', 0x1A, 0x01, 0x00, 'W', 0x00, 0xAB, 0xCD}));
        EXPECT_EQ(peer.Receive(4), (std::vector<unsigned char>{'R', 0x1E, 0x00, 0x00}));
        peer.CloseClient();  // the board goes away without answering
    });
    // The answer bytes 0x81 and 0x08 combine high byte first into 0x8108.
    EXPECT_EQ(_inpw(0x312), 0x8108);
    _outpw(0x31A, 0x0100);
    _outpw(0x3FE, 0x0001);  // outside the window: nothing sent
    _outpw(0x300, 0xABCD);
    // The peer takes this request and hangs up without answering, so the read must end with all
    // ones instead of waiting.
    EXPECT_EQ(_inpw(0x31E), 0xFFFF);
    board.join();
    // Dead from now on: every read is 0xFFFF at once, writes go nowhere.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(_inpw(0x310), 0xFFFF);
        _outpw(0x318, 8);
    }
    PortSetActive(nullptr, nullptr);
}

// A program: in the port form the requests up to a stop check go out
// together; in the program form the whole program is one message.
TEST(UnixBackend, ProgramsGoOutInTheFormTheServerSpeaks) {
    // Yields three values: one from the check, none from the write and two from the repeated read.
    // The scripted check value 0x0101 lets the program run on past its stop.
    const PortOp program[] = {
        {PORT_OP_READ_STOP, 0x310, 0xFEFE},
        {PORT_OP_WRITE, 0x318, 8},
        {PORT_OP_READ_REPEAT, 0x300, 2},
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> hello;
        std::vector<std::vector<unsigned char>> requests;  // what the peer takes, in turn
        std::vector<std::vector<unsigned char>> answers;   // what it answers to each
    };
    // In the port form the check travels alone, because its value decides whether the rest may be
    // sent at all, and the repeat becomes two plain reads. In the program form everything is one
    // message of 4 + 3 * 4 = 16 bytes, answered by 4 + 3 * 2 = 10.
    const Case cases[] = {
        {"port form",
         {0xFF, 0xFF},
         {{'R', 0x10, 0, 0}, {'W', 0x18, 0, 8, 'R', 0x00, 0, 0, 'R', 0x00, 0, 0}},
         {{0x01, 0x01}, {0x12, 0x34, 0x56, 0x78}}},
        {"program form",
         {0x58, 0x01},
         {{'X', 0, 0, 3, 'S', 0x10, 0xFE, 0xFE, 'W', 0x18, 0, 8, 'N', 0x00, 0, 2}},
         {{'X', 0, 0, 3, 0x01, 0x01, 0x12, 0x34, 0x56, 0x78}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer;
        void* self = OpenOnPeer(peer, c.hello);
        ASSERT_NE(self, nullptr);
        std::thread board([&] {
            for (std::size_t i = 0; i < c.requests.size(); ++i) {
                // Takes exactly the bytes expected at this step. Anything sent too early would
                // stay queued and spoil the next comparison.
                EXPECT_EQ(peer.Receive(c.requests[i].size()), c.requests[i]);
                peer.Send(c.answers[i]);
            }
        });
        unsigned short values[3] = {};
        std::size_t got = 0;
        // Called on the backend directly, not through the active port, so the connection also has
        // to be closed by hand below.
        EXPECT_EQ(PortUnixBackend()->run(self, program, 3, values, 3, &got), PORT_RUN_DONE);
        board.join();
        EXPECT_EQ(got, 3u);
        EXPECT_EQ(values[0], 0x0101);
        EXPECT_EQ(values[1], 0x1234);
        EXPECT_EQ(values[2], 0x5678);
        PortUnixBackend()->close(self);
    }
}

// ---- the flag watch against scripted servers ------------------------------------
using Bytes = std::vector<unsigned char>;

Bytes Note(unsigned char served, unsigned short flags) {
    return {'F', served, static_cast<unsigned char>(flags >> 8),
            static_cast<unsigned char>(flags & 0xFF)};
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// What the client does in a step: the poll's flag look (the flag stop check
// on the link's mask, then a status read), the take's clear of flag 0x0002,
// a status read.
enum class Act : std::uint8_t { FlagLook, Clear, ReadStatus };
constexpr PortOp kFlagLook[] = {{PORT_OP_READ_STOP, 0x312, 0x8002}, {PORT_OP_READ, 0x310, 0}};
const Bytes kFlagLookRequest{'X', 0, 0, 2, 'S', 0x12, 0x80, 0x02, 'R', 0x10, 0, 0};
const Bytes kStatusRequest{'X', 0, 0, 1, 'R', 0x10, 0, 0};
const Bytes kClearRequest{'W', 0x1E, 0, 2};
constexpr int kGone = -1;  // ReadStatus: reads all ones; FlagLook: PORT_RUN_GONE

struct Step {
    Bytes before;  // the peer sends these first
    Act act;
    Bytes request;             // then the request the peer takes (empty: nothing reaches it)
    Bytes answer;              // and what it answers
    int result;                // FlagLook: PORT_RUN_...; ReadStatus: the value; kGone
    unsigned short value = 0;  // FlagLook: values[0]
};

struct WatchCase {
    const char* name;
    Bytes hello;  // the peer's answer to the hello
    Bytes first;  // its first note, the answer to the watch request (none: no watch asked)
    std::vector<Step> steps;
};

Bytes Received(int fd) {
    Bytes bytes(64);
    const ssize_t n = recv(fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

class FlagWatch : public testing::TestWithParam<WatchCase> {};

TEST_P(FlagWatch, AnswersFromACurrentMirrorOnlyAndKeepsTheStreamInStep) {
    const WatchCase& c = GetParam();
    ScriptedPeer peer;
    const PortBackend* unixPort = PortUnixBackend();
    void* self = nullptr;
    std::thread board([&] {
        peer.Accept();
        EXPECT_EQ(peer.Receive(4), (Bytes{'R', 0xFF, 0x58, 0x02}));
        peer.Send(c.hello);
        if (!c.first.empty()) {
            EXPECT_EQ(peer.Receive(4), (Bytes{'F', 0x12, 0, 0}));
            peer.Send(c.first);
        }
    });
    char why[256] = "";
    ASSERT_EQ(unixPort->open(peer.Path().c_str(), &self, why, sizeof why), 0) << why;
    board.join();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i);
        if (!step.before.empty()) peer.Send(step.before);
        std::thread serving([&] {
            if (step.request.empty()) return;
            EXPECT_EQ(peer.Receive(step.request.size()), step.request);
            if (!step.answer.empty()) peer.Send(step.answer);
        });
        switch (step.act) {
            case Act::FlagLook: {
                unsigned short values[2] = {0xAAAA, 0xAAAA};
                std::size_t got = 99;
                const int result = unixPort->run(self, kFlagLook, 2, values, 2, &got);
                EXPECT_EQ(result, step.result == kGone ? PORT_RUN_GONE : step.result);
                if (result == PORT_RUN_STOPPED) {
                    EXPECT_EQ(got, 1u);
                    EXPECT_EQ(values[0], step.value);
                    EXPECT_EQ(values[1], 0xAAAA);
                }
                break;
            }
            case Act::Clear:
                unixPort->out16(self, 0x31E, 0x0002);
                break;
            case Act::ReadStatus:
                EXPECT_EQ(unixPort->in16(self, 0x310), step.result == kGone ? 0xFFFF : step.result);
                break;
        }
        serving.join();
        EXPECT_EQ(Received(peer.Fd()), Bytes{}) << "nothing more reached the peer";
    }
    unixPort->close(self);
}

const Step kLookAtNoBlock{{}, Act::FlagLook, {}, {}, PORT_RUN_STOPPED, 0x8000};

const WatchCase kWatchCases[] = {
    {"NotesBeforeAndAfterAnswersAndNoteCutShort",
     {0x58, 0x02},
     Note(0, 0x8000),
     {
         kLookAtNoBlock,  // from the mirror
         {Note(0, 0x0000), Act::FlagLook, kFlagLookRequest,
          Cat({Note(0, 0x0000), {'X', 0, 0, 2, 0, 0, 0x12, 0x34}, Note(0, 0x0000), {'F', 0}}),
          PORT_RUN_DONE},
         {{0x00, 0x02}, Act::FlagLook, {}, {}, PORT_RUN_STOPPED, 0x0002},
         {{},
          Act::ReadStatus,
          kStatusRequest,
          Cat({Note(0, 0x8000), {'X', 0, 0, 1, 0x12, 0x34}}),
          0x1234},
         kLookAtNoBlock,
     }},
    {"AStaleMirrorAfterTheClearNeverTakesTheFlagAgain",
     {0x58, 0x02},
     Note(0, 0x0002),
     {
         {{}, Act::FlagLook, {}, {}, PORT_RUN_STOPPED, 0x0002},  // taken
         {{}, Act::Clear, kClearRequest, {}, 0},
         // Not served yet: the look goes to the server, which has cleared it.
         {{}, Act::FlagLook, kFlagLookRequest, {'X', 0, 0, 2, 0, 0, 0x00, 0x00}, PORT_RUN_DONE},
         // A note of the machine's from before the clear was served.
         {Note(0, 0x0002),
          Act::FlagLook,
          kFlagLookRequest,
          {'X', 0, 0, 2, 0, 0, 0x00, 0x00},
          PORT_RUN_DONE},
         {Note(1, 0x8000), Act::FlagLook, {}, {}, PORT_RUN_STOPPED, 0x8000},
     }},
    {"AServerOfVersionOneGetsEveryLook",
     {0x58, 0x01},
     {},
     {
         {{},
          Act::FlagLook,
          kFlagLookRequest,
          {'X', 1, 0, 1, 0x80, 0x00},
          PORT_RUN_STOPPED,
          0x8000},
         {{},
          Act::FlagLook,
          kFlagLookRequest,
          {'X', 1, 0, 1, 0x80, 0x00},
          PORT_RUN_STOPPED,
          0x8000},
         {{}, Act::ReadStatus, {'R', 0x10, 0, 0}, {0x12, 0x34}, 0x1234},
     }},
    {"ANoteOfWritesNeverSentKillsTheConnection",
     {0x58, 0x02},
     Note(0, 0x8000),
     {
         {Note(1, 0x8000), Act::FlagLook, {}, {}, kGone},
         {{}, Act::ReadStatus, {}, {}, kGone},
     }},
    {"AGarbledNoteAfterAnAnswerKillsTheConnectionAfterIt",
     {0x58, 0x02},
     Note(0, 0x8000),
     {
         {{},
          Act::ReadStatus,
          kStatusRequest,
          {'X', 0, 0, 1, 0x12, 0x34, 'Z', 0, 0x80, 0x00},
          0x1234},
         {{}, Act::FlagLook, {}, {}, kGone},
     }},
    {"BytesNobodyAskedForKillTheConnection",
     {0x58, 0x02},
     Note(0, 0x8000),
     {
         {{0x80, 0x00}, Act::FlagLook, {}, {}, kGone},
         {{}, Act::Clear, {}, {}, 0},
     }},
};

INSTANTIATE_TEST_SUITE_P(Scripted, FlagWatch, testing::ValuesIn(kWatchCases),
                         [](const testing::TestParamInfo<WatchCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(UnixBackend, ReadsAllOnesOnceTheBoardServerIsGone) {
    sim::BoardPowerOn();
    const std::string path = TempSocketPath("gone");
    std::string reason;
    sim::BoardServer* server = sim::BoardServerStart(path.c_str(), &reason);
    ASSERT_NE(server, nullptr) << reason;
    const PortBackend* unixPort = PortUnixBackend();
    void* self = nullptr;
    char why[256] = "";
    ASSERT_EQ(unixPort->open(path.c_str(), &self, why, sizeof why), 0) << why;
    PortSetActive(unixPort, self);
    // A real answer first shows that the connection works, so the all-ones reads that follow come
    // from stopping the server.
    EXPECT_EQ(Flags(), sim::kFlagNoBlock);

    sim::BoardServerStop(server);
    for (int i = 0; i < 3; ++i) {
        // Repeated because the first access may be the one that discovers the loss, while later
        // ones run on a connection known to be dead. The write between the reads must not raise
        // SIGPIPE, which would end the test program.
        EXPECT_EQ(Flags(), 0xFFFF);
        EXPECT_EQ(Status(), 0xFFFF);
        Control(sim::kControlBlock);
    }
    PortSetActive(nullptr, nullptr);
}

}  // namespace
