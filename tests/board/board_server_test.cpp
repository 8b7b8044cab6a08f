// The board server: its socket file, raw clients, and the blocking form.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "board_host.h"

namespace {

using namespace boardtest;

// Uses lstat so that a symbolic link pointing at a socket does not count. A missing path gives
// false as well.
bool IsSocket(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

sockaddr_un Address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds. Since the structure starts zeroed, the
    // path stays terminated whatever its length.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// Returns a connected descriptor that the caller closes, or -1 with nothing left open. That makes
// it usable in a retry loop while a server is still starting.
int Connect(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = Address(path);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads up to size bytes; fewer when the server closes the connection.
std::vector<unsigned char> Receive(int fd, std::size_t size) {
    std::vector<unsigned char> bytes(size);
    std::size_t have = 0;
    while (have < size) {
        // A stream may deliver an answer in pieces, so each call asks only for what is still
        // missing.
        const ssize_t n = recv(fd, bytes.data() + have, size - have, 0);
        // An orderly close and an error both end the loop, keeping the bytes already received. An
        // empty result is how the tests recognise a connection the server has dropped.
        if (n <= 0) {
            break;
        }
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    return bytes;
}

// Gives each test a freshly powered board and a socket path. The unlink in TearDown removes
// whatever a test leaves at that path, such as an ordinary file; its failure when nothing is there
// does not matter.
class BoardServerTest : public testing::Test {
  protected:
    void SetUp() override {
        sim::BoardPowerOn();
        path_ = TempSocketPath("server");
    }
    void TearDown() override {
        unlink(path_.c_str());
        sim::BoardPowerOn();
    }
    std::string path_;
};

TEST_F(BoardServerTest, SocketFileLivesExactlyAsLongAsTheServer) {
    std::string why;
    sim::BoardServer* server = sim::BoardServerStart(path_.c_str(), &why);
    ASSERT_NE(server, nullptr) << why;
    EXPECT_TRUE(IsSocket(path_));
    // The first server is still listening, so the second start must return null, explain itself in
    // why and leave the running server in place.
    EXPECT_EQ(sim::BoardServerStart(path_.c_str(), &why), nullptr) << "already served";
    EXPECT_NE(why.find("another server"), std::string::npos) << why;
    sim::BoardServerStop(server);
    EXPECT_FALSE(IsSocket(path_));
    // Stopping a null server is allowed, so a caller can pass on the result of a failed start.
    sim::BoardServerStop(nullptr);
}

TEST_F(BoardServerTest, StaleSocketIsReplacedOtherFilesAreLeftAlone) {
    // A socket file nobody listens on, as a crashed server leaves it.
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = Address(path_);
    ASSERT_EQ(bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Closing a bound socket does not remove its name from the file system. The path now exists
    // without a listener, and a plain bind would fail on it just as it does on a live one, so the
    // server has to tell the two apart.
    close(stale);
    ASSERT_TRUE(IsSocket(path_));
    std::string why;
    sim::BoardServer* server = sim::BoardServerStart(path_.c_str(), &why);
    ASSERT_NE(server, nullptr) << why;
    sim::BoardServerStop(server);

    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before the server looks at the path.
    std::ofstream(path_) << "keep me";
    EXPECT_EQ(sim::BoardServerStart(path_.c_str(), &why), nullptr);
    EXPECT_NE(why.find("not a socket"), std::string::npos) << why;
    std::ifstream kept(path_);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");
}

TEST_F(BoardServerTest, RequestsSentTogetherAreServedInOrder) {
    std::string why;
    sim::BoardServer* server = sim::BoardServerStart(path_.c_str(), &why);
    ASSERT_NE(server, nullptr) << why;
    const int client = Connect(path_);
    ASSERT_GE(client, 0);
    // Raise 0x0100, read the flags, clear 0x0100, read them again: one send.
    const unsigned char requests[] = {'W', 0x1A, 0x01, 0x00, 'R', 0x12, 0, 0,
                                      'W', 0x1E, 0x01, 0x00, 'R', 0x12, 0, 0};
    ASSERT_EQ(send(client, requests, sizeof requests, MSG_NOSIGNAL),
              static_cast<ssize_t>(sizeof requests));
    EXPECT_EQ(Receive(client, 4), (std::vector<unsigned char>{0x81, 0x00, 0x80, 0x00}));
    close(client);
    sim::BoardServerStop(server);
}

TEST_F(BoardServerTest, UnknownRequestDropsTheClientAndTheNextIsServed) {
    std::string why;
    sim::BoardServer* server = sim::BoardServerStart(path_.c_str(), &why);
    ASSERT_NE(server, nullptr) << why;
    const int bad = Connect(path_);
    ASSERT_GE(bad, 0);
    const unsigned char garbage[] = {'Z', 0x12, 0, 0};
    ASSERT_EQ(send(bad, garbage, sizeof garbage, MSG_NOSIGNAL), 4);
    // Blocks until the server closes the connection, so an empty result shows that the request was
    // neither answered nor left pending.
    EXPECT_TRUE(Receive(bad, 2).empty()) << "connection closed";
    close(bad);

    const int good = Connect(path_);
    ASSERT_GE(good, 0);
    const unsigned char read[] = {'R', 0x12, 0, 0};
    ASSERT_EQ(send(good, read, sizeof read, MSG_NOSIGNAL), 4);
    // The idle flag word 0x8000 shows that dropping one client ended neither the server nor its
    // later connections.
    EXPECT_EQ(Receive(good, 2), (std::vector<unsigned char>{0x80, 0x00}));
    close(good);
    sim::BoardServerStop(server);
}

TEST_F(BoardServerTest, StoppingClosesTheConnectedClient) {
    std::string why;
    sim::BoardServer* server = sim::BoardServerStart(path_.c_str(), &why);
    ASSERT_NE(server, nullptr) << why;
    const int client = Connect(path_);
    ASSERT_GE(client, 0);
    const unsigned char read[] = {'R', 0x10, 0, 0};
    ASSERT_EQ(send(client, read, sizeof read, MSG_NOSIGNAL), 4);
    // A finished round trip proves the server has accepted this client. A successful connect alone
    // would not, since it can return while the connection still waits in the backlog. Only the
    // length matters here, not the status word.
    EXPECT_EQ(Receive(client, 2).size(), 2u);
    sim::BoardServerStop(server);
    // The client has closed nothing itself, so the end of the stream can only come from the server
    // being stopped.
    EXPECT_TRUE(Receive(client, 2).empty());
    close(client);
}

bool NothingWaiting(int fd) {
    unsigned char byte = 0;
    return recv(fd, &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
}

void SendRequests(int fd, const std::vector<unsigned char>& bytes) {
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
}

// The flag watch over a real server: the machine side's changes are noted
// at once (the server is woken, it does not look every few milliseconds),
// the host's writes are counted; a client of form version 1 gets no note.
TEST_F(BoardServerTest, TheFlagWatchNotesTheMachinesChangesAndOnlyToWhoAskedForIt) {
    std::string why;
    sim::BoardServer* server = sim::BoardServerStart(path_.c_str(), &why);
    ASSERT_NE(server, nullptr) << why;
    const int old = Connect(path_);
    const int client = Connect(path_);
    ASSERT_GE(old, 0);
    ASSERT_GE(client, 0);
    SendRequests(old, {'R', 0xFF, 0x58, 0x01});
    EXPECT_EQ(Receive(old, 2), (std::vector<unsigned char>{0x58, 0x01}));
    SendRequests(client, {'R', 0xFF, 0x58, 0x02, 'F', 0x12, 0, 0});
    EXPECT_EQ(Receive(client, 6), (std::vector<unsigned char>{0x58, 0x02, 'F', 0, 0x80, 0x00}));

    sim::MachineRaiseFlags(0x0002);
    EXPECT_EQ(Receive(client, 4), (std::vector<unsigned char>{'F', 0, 0x80, 0x02}));
    sim::MachineQueueBlock(MakeBlock(1));
    EXPECT_EQ(Receive(client, 4), (std::vector<unsigned char>{'F', 0, 0x00, 0x02}));
    SendRequests(client, {'W', 0x1E, 0, 2});
    EXPECT_EQ(Receive(client, 4), (std::vector<unsigned char>{'F', 1, 0x00, 0x00}));
    sim::MachineClearFlags(0x0001);  // no change: no note
    SendRequests(client, {'X', 0, 0, 1, 'R', 0x12, 0, 0});
    EXPECT_EQ(Receive(client, 6), (std::vector<unsigned char>{'X', 0, 0, 1, 0x00, 0x00}));
    EXPECT_TRUE(NothingWaiting(client));

    // The old client reads as ever, and nothing came to it meanwhile.
    SendRequests(old, {'R', 0x12, 0, 0});
    EXPECT_EQ(Receive(old, 2), (std::vector<unsigned char>{0x00, 0x00}));
    EXPECT_TRUE(NothingWaiting(old));
    // With the watch on a port form read is out of format: dropped.
    SendRequests(client, {'R', 0x12, 0, 0});
    EXPECT_TRUE(Receive(client, 1).empty());
    close(client);
    close(old);
    sim::BoardServerStop(server);
}

TEST_F(BoardServerTest, ServeBoardRunsOnTheCallingThreadUntilStopped) {
    std::atomic<bool> stop{false};
    std::string why;
    // The stop flag is still false, so this call returns only because the empty path is refused
    // before any serving begins.
    EXPECT_EQ(sim::ServeBoard("", &stop, &why), 1);
    EXPECT_NE(why.find("no socket path"), std::string::npos) << why;

    int result = -1;
    // ServeBoard blocks, so it gets its own thread. That thread writes result and why, and the
    // test reads them only after the join.
    std::thread serving([&] { result = sim::ServeBoard(path_.c_str(), &stop, &why); });
    int client = -1;
    // Wait for the socket to appear (the server binds on its own thread).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client < 0 && std::chrono::steady_clock::now() < giveUp) {
        // A failed attempt closes its own descriptor, so retrying every millisecond does not use
        // descriptors up.
        client = Connect(path_);
        if (client < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_GE(client, 0);
    const unsigned char read[] = {'R', 0x12, 0, 0};
    ASSERT_EQ(send(client, read, sizeof read, MSG_NOSIGNAL), 4);
    EXPECT_EQ(Receive(client, 2), (std::vector<unsigned char>{0x80, 0x00}));
    // The client is still connected at this point, so ServeBoard has to return without waiting for
    // it to leave.
    stop.store(true);
    serving.join();
    EXPECT_EQ(result, 0) << why;
    EXPECT_FALSE(IsSocket(path_));
    close(client);
}

}  // namespace

namespace {

using Bytes = std::vector<std::uint8_t>;

// The server's decoding of a client's byte stream, request by request.
TEST(BoardServeRequests, DecodesBothFormsAndRefusesWhatBreaksThem) {
    struct Case {
        const char* name;
        int form;  // the newest form the server offers: 0 the port form only, 1 programs, 2 the
                   // watch
        Bytes input;
        long consumed;  // -1: the client is dropped
        Bytes answers;
    };
    constexpr std::uint8_t kHello2[] = {'R', 0xFF, 0x58, 0x02, 'F', 0x12, 0, 0};
    const auto watching = [&kHello2](Bytes then) {
        Bytes input(std::begin(kHello2), std::end(kHello2));
        input.insert(input.end(), then.begin(), then.end());
        return input;
    };
    const Case cases[] = {
        {"port form read", 2, {'R', 0x12, 0, 0}, 4, {0x80, 0x00}},
        {"port form write, answered by nothing", 2, {'W', 0x1A, 0x01, 0x00}, 4, {}},
        {"hello, program form offered", 2, {'R', 0xFF, 0x58, 0x01}, 4, {0x58, 0x01}},
        {"hello to a server of the port form only", 0, {'R', 0xFF, 0x58, 0x01}, 4, {0xFF, 0xFF}},
        {"a partial request waits", 2, {'R', 0x12, 0}, 0, {}},
        {"program: flag word twice",
         2,
         {'X', 0, 0, 2, 'R', 0x12, 0, 0, 'N', 0x12, 0, 1},
         12,
         {'X', 0, 0, 2, 0x80, 0x00, 0x80, 0x00}},
        {"program stopped by its check",
         2,
         {'X', 0, 0, 2, 'S', 0x12, 0x80, 0x00, 'R', 0x10, 0, 0},
         12,
         {'X', 1, 0, 1, 0x80, 0x00}},
        {"empty program", 2, {'X', 0, 0, 0}, 4, {'X', 0, 0, 0}},
        {"a program still arriving waits",
         2,
         {'R', 0x12, 0, 0, 'X', 0, 0, 2, 'R', 0x12, 0, 0},
         4,
         {0x80, 0x00}},
        {"program to a server of the port form only", 0, {'X', 0, 0, 0}, -1, {}},
        {"program with an unknown operation", 2, {'X', 0, 0, 1, 'Q', 0x12, 0, 0}, -1, {}},
        {"program longer than allowed", 2, {'X', 0, 0x08, 0x01}, -1, {}},
        {"program reading too much", 2, {'X', 0, 0, 2, 'N', 0, 0x0F, 0xFF, 'N', 0, 0, 2}, -1, {}},
        {"unknown request", 2, {'Z', 0x12, 0, 0}, -1, {}},
        {"hello asking for version 2", 2, {'R', 0xFF, 0x58, 0x02}, 4, {0x58, 0x02}},
        {"hello asking for version 2 of a server of version 1",
         1,
         {'R', 0xFF, 0x58, 0x02},
         4,
         {0x58, 0x01}},
        {"watch: the first note at once", 2, watching({}), 8, {0x58, 0x02, 'F', 0, 0x80, 0x00}},
        {"watch: writes served are counted, one note after what came together",
         2,
         watching({'W', 0x1A, 0x01, 0x00, 'X', 0, 0, 1, 'R', 0x12, 0, 0, 'W', 0x1A, 0, 2}),
         24,
         {0x58, 0x02, 'X', 0, 0, 1, 0x81, 0x00, 'F', 2, 0x81, 0x02}},
        {"watch: a program counts once however many writes it has, run or not",
         2,
         watching({'X', 0, 0, 3, 'S', 0x12, 0x80, 0, 'W', 0x1A, 0, 2, 'W', 0x1E, 0, 2}),
         24,
         {0x58, 0x02, 'X', 1, 0, 1, 0x80, 0x00, 'F', 1, 0x80, 0x00}},
        {"watch: a port form read breaks the format", 2, watching({'R', 0x12, 0, 0}), -1, {}},
        {"watch without the hello of version 2", 2, {'F', 0x12, 0, 0}, -1, {}},
        {"watch after the hello of version 1", 2, {'R', 0xFF, 0x58, 0x01, 'F', 0x12, 0, 0}, -1, {}},
        {"watch of a server of version 1", 1, watching({}), -1, {}},
        {"watch of another register", 2, {'R', 0xFF, 0x58, 0x02, 'F', 0x10, 0, 0}, -1, {}},
        {"watch asked twice", 2, watching({'F', 0x12, 0, 0}), -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::BoardPowerOn();
        sim::BoardSession session;
        session.programs = c.form >= 1;
        session.watchOffered = c.form >= 2;
        Bytes answers;
        EXPECT_EQ(sim::BoardServeRequests(session, c.input.data(), c.input.size(), answers),
                  c.consumed);
        if (c.consumed >= 0) {
            EXPECT_EQ(answers, c.answers);
        }
    }
    sim::BoardPowerOn();
}

TEST_F(BoardServerTest, TcpServesLoopbackOnAPortItPicks) {
    std::string why;
    // Port 0 lets the system choose a free port, so parallel test runs do not collide. The real
    // number has to be read back through BoardServerEndpoint.
    sim::BoardServer* server = sim::BoardServerStart("tcp:127.0.0.1:0", &why);
    ASSERT_NE(server, nullptr) << why;
    const std::string endpoint = sim::BoardServerEndpoint(server);
    ASSERT_EQ(endpoint.rfind("tcp:127.0.0.1:", 0), 0u) << endpoint;
    EXPECT_NE(endpoint, "tcp:127.0.0.1:0");
    void* self = nullptr;
    char reason[256] = "";
    // Skips the four characters of "tcp:", because the backend's open takes only HOST:PORT while
    // the server takes the whole endpoint.
    ASSERT_EQ(PortTcpBackend()->open(endpoint.c_str() + 4, &self, reason, sizeof reason), 0)
        << reason;
    PortSetActive(PortTcpBackend(), self);
    EXPECT_EQ(Flags(), sim::kFlagNoBlock);
    // Detaching closes the backend's connection, so the client side is gone before the server
    // stops.
    PortSetActive(nullptr, nullptr);
    sim::BoardServerStop(server);
}

TEST_F(BoardServerTest, ServesOtherMachinesOnlyWhenAllowed) {
    // One is the wildcard address, which listens on every interface, and the other belongs to a
    // range reserved for documentation. The reason must name the loopback rule, so a mere failure
    // to bind would not pass.
    for (const char* endpoint : {"tcp:0.0.0.0:0", "tcp:192.0.2.1:5000"}) {
        SCOPED_TRACE(endpoint);
        std::string why;
        EXPECT_EQ(sim::BoardServerStart(endpoint, &why), nullptr);
        EXPECT_NE(why.find("not a loopback address"), std::string::npos) << why;
        EXPECT_NE(why.find("--allow-remote"), std::string::npos) << why;
    }
    std::string why;
    // The host is acceptable here, so the refusal can only come from the port, which is above
    // 65535.
    EXPECT_EQ(sim::BoardServerStart("tcp:localhost:99999", &why), nullptr);
    EXPECT_NE(why.find("port"), std::string::npos) << why;
}

// A request left unfinished for the socket timeout frees the server for the
// next client (real time: the bound is a socket's).
TEST_F(BoardServerTest, AClientThatStallsMidRequestIsDropped) {
    std::string why;
    sim::BoardServer* server = sim::BoardServerStart(path_.c_str(), &why);
    ASSERT_NE(server, nullptr) << why;
    const int stalled = Connect(path_);
    ASSERT_GE(stalled, 0);
    // Half of a four-byte request: too little to serve, yet enough that the client counts as being
    // in the middle of one.
    const unsigned char half[] = {'R', 0x12};
    ASSERT_EQ(send(stalled, half, sizeof half, MSG_NOSIGNAL), 2);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Receive(stalled, 2).empty()) << "dropped";
    // Receive returns only when the server closes the connection, so this measures the drop
    // itself, with one second of slack over the socket timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(PORT_SOCKET_TIMEOUT_MS + 1000));
    close(stalled);
    const int next = Connect(path_);
    const unsigned char read[] = {'R', 0x12, 0, 0};
    ASSERT_EQ(send(next, read, sizeof read, MSG_NOSIGNAL), 4);
    EXPECT_EQ(Receive(next, 2), (std::vector<unsigned char>{0x80, 0x00}));
    close(next);
    sim::BoardServerStop(server);
}

// Clients are served side by side: one that connects and sends nothing holds
// nobody up, and is served itself when it asks.
TEST_F(BoardServerTest, AnIdleClientLocksNobodyOut) {
    std::string why;
    sim::BoardServer* server = sim::BoardServerStart(path_.c_str(), &why);
    ASSERT_NE(server, nullptr) << why;
    // The silent client connects first. A server that handled one connection at a time would be
    // stuck on it, and the answer to the second client would never come.
    const int idle = Connect(path_);
    ASSERT_GE(idle, 0);
    const int next = Connect(path_);
    ASSERT_GE(next, 0);
    const unsigned char read[] = {'R', 0x12, 0, 0};
    ASSERT_EQ(send(next, read, sizeof read, MSG_NOSIGNAL), 4);
    EXPECT_EQ(Receive(next, 2), (std::vector<unsigned char>{0x80, 0x00}));
    ASSERT_EQ(send(idle, read, sizeof read, MSG_NOSIGNAL), 4);
    EXPECT_EQ(Receive(idle, 2), (std::vector<unsigned char>{0x80, 0x00}));
    close(idle);
    close(next);
    sim::BoardServerStop(server);
}

// With eight clients connected, the one idle longest gives way to a ninth
// once it has sent nothing for the board deadline; the others stay.
TEST_F(BoardServerTest, AFullServerMakesRoomByDroppingTheLongestIdle) {
    std::string why;
    sim::BoardServer* server = sim::BoardServerStart(path_.c_str(), &why);
    ASSERT_NE(server, nullptr) << why;
    const unsigned char read[] = {'R', 0x12, 0, 0};
    std::vector<int> clients;
    // The round trip makes sure each client is accepted before the next one connects. It also
    // fixes the order of their last activity, which leaves client 0 as the oldest.
    for (int i = 0; i < 8; ++i) {
        clients.push_back(Connect(path_));
        ASSERT_GE(clients.back(), 0);
        ASSERT_EQ(send(clients.back(), read, sizeof read, MSG_NOSIGNAL), 4);
        ASSERT_EQ(Receive(clients.back(), 2).size(), 2u) << i;  // each accepted in turn
    }
    // The connect succeeds although all eight places are taken, because the kernel completes it
    // before the server accepts.
    const int ninth = Connect(path_);  // waits in the backlog
    ASSERT_GE(ninth, 0);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(send(ninth, read, sizeof read, MSG_NOSIGNAL), 4);
    // Meanwhile the others but the first keep asking, so the first is idle longest.
    std::thread busy([&] {
        // Fifteen rounds with a pause of 100 ms keep clients 1 to 7 active for at least 1.5
        // seconds. Results are ignored here, since the loop after the join checks that these
        // clients are still served.
        for (int round = 0; round < 15; ++round) {
            for (std::size_t i = 1; i < clients.size(); ++i) {
                (void)send(clients[i], read, sizeof read, MSG_NOSIGNAL);
                (void)Receive(clients[i], 2);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    EXPECT_EQ(Receive(ninth, 2), (std::vector<unsigned char>{0x80, 0x00}));
    // Client 0 fell silent a little before start was taken, so the time measured can be shorter
    // than the full timeout. Half of it is still enough to rule out immediate eviction.
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(PORT_SOCKET_TIMEOUT_MS / 2))
        << "room only once the first has been idle for the deadline";
    // Both threads would otherwise read from the same sockets and could take each other's answers.
    busy.join();
    EXPECT_TRUE(Receive(clients[0], 2).empty()) << "the first was dropped";
    for (std::size_t i = 1; i < clients.size(); ++i) {
        ASSERT_EQ(send(clients[i], read, sizeof read, MSG_NOSIGNAL), 4);
        EXPECT_EQ(Receive(clients[i], 2).size(), 2u) << i;
    }
    for (const int fd : clients) close(fd);
    close(ninth);
    sim::BoardServerStop(server);
}

}  // namespace
