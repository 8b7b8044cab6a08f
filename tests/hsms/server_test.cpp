// The server on a loopback socket: a host of the tests' own (its frames
// written and read byte by byte) selects, exchanges messages both ways,
// and meets the refusals; equipment messages sent from several threads at
// once all arrive.
#include "gem/hsms/server.h"

#include "tests/hsms/host_client.h"
#include "tests/hsms/wire.h"

#include <asio.hpp>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace gem::hsms;
using namespace std::chrono_literals;
using hsms_test::Bytes;
using hsms_test::Host;
using hsms_test::Wire;

// Answers S1F1 with S1F2 <L[0]> and keeps what comes.
struct EchoEndpoint : gem::Endpoint {
    // Set by the fixture after the server is built and before it starts, because OnMessage
    // dereferences it without a check.
    gem::Session* session = nullptr;
    // Guards the counters and the message list, which the server's callbacks write while the
    // test's thread waits on them.
    std::mutex lock;
    std::condition_variable changed;
    int selected = 0;
    int deselected = 0;
    std::vector<gem::Message> messages;

    void OnSelected() override {
        std::lock_guard g(lock);
        ++selected;
        changed.notify_all();
    }
    void OnDeselected() override {
        std::lock_guard g(lock);
        ++deselected;
        changed.notify_all();
    }
    void OnMessage(const gem::Message& m) override {
        // The reply goes out before the lock is taken, so Send never runs with it held. It carries
        // the system number of the primary, which is how the host pairs the two.
        if (m.stream == 1 && m.function == 1)
            static_cast<void>(session->Send(gem::Message{1, 2, false, m.system, {0x01, 0x00}}));
        std::lock_guard g(lock);
        messages.push_back(m);
        changed.notify_all();
    }
    void OnReplyTimeout(const gem::Message&) override {}

    // The predicate runs with the lock held, so it may read the fields directly but must not lock
    // again. The result is the predicate's last value: false means ten seconds passed without it
    // coming true.
    template <class Pred>
    bool WaitFor(Pred pred) {
        std::unique_lock g(lock);
        return changed.wait_for(g, 10s, pred);
    }
};

class HsmsServer : public testing::Test {
  protected:
    // Copies the settings into the options, so a test that changes them must do so before this
    // call. Port 0 lets the system pick a free port, which Port() then reports.
    void Start() {
        ServerOptions o;
        o.settings = settings;
        o.port = 0;
        server = std::make_unique<Server>(o, endpoint, nullptr);
        endpoint.session = server.get();
        std::string why;
        ASSERT_EQ(server->Start(&why), 0) << why;
        ASSERT_NE(server->Port(), 0);
    }
    // Also runs after a test that has already called Stop itself, so a second Stop has to be
    // harmless.
    void TearDown() override {
        if (server) server->Stop();
    }
    // Plays the host's half of the handshake: stype 1 goes out, and stype 2 must come back with
    // status 0 and the same system number.
    void Select(Host& host, std::uint32_t system = 1) {
        ASSERT_TRUE(host.Connect(server->Port()));
        host.Write(hsms_test::Control(1, system));
        Wire w;
        ASSERT_TRUE(host.Read(w));
        EXPECT_EQ(w.stype, 2);
        EXPECT_EQ(w.byte3, 0);
        EXPECT_EQ(w.system, system);
    }

    Settings settings;
    EchoEndpoint endpoint;
    // Declared after the endpoint, so it is destroyed first and the endpoint it refers to outlives
    // it.
    std::unique_ptr<Server> server;
};

TEST_F(HsmsServer, SelectAndExchangeBothWays) {
    Start();
    EXPECT_EQ(server->Send(gem::Message{5, 1, true, 0, {}}), 0u);  // nothing selected
    Host host;
    Select(host);
    // The host having read the answer does not show that the callback has run, so the test waits
    // for it.
    ASSERT_TRUE(endpoint.WaitFor([&] { return endpoint.selected == 1; }));
    host.Write(hsms_test::Data(0, 1, 1, true, 0x42));
    Wire w;
    ASSERT_TRUE(host.Read(w));
    EXPECT_EQ(w.byte2, 1);
    EXPECT_EQ(w.byte3, 2);
    EXPECT_EQ(w.system, 0x42u);
    EXPECT_EQ(w.text, Bytes({0x01, 0x00}));

    // The message goes in with system 0; the number the server gave it comes back as the result
    // and must match the one on the wire.
    const std::uint32_t system = server->Send(gem::Message{5, 1, true, 0, {0x01, 0x00}});
    EXPECT_NE(system, 0u);
    ASSERT_TRUE(host.Read(w));
    // Stream 5 with the W-bit: 0x80 | 5 = 0x85.
    EXPECT_EQ(w.byte2, 0x85);
    EXPECT_EQ(w.system, system);
    host.Write(hsms_test::Data(0, 5, 2, false, system, {0x21, 0x01, 0x00}));
    // Two messages by now: the S1F1 from before and this S5F2.
    ASSERT_TRUE(endpoint.WaitFor([&] { return endpoint.messages.size() == 2; }));
    EXPECT_EQ(endpoint.messages[1].function, 2);

    host.Write(hsms_test::Control(9, 7));
    ASSERT_TRUE(endpoint.WaitFor([&] { return endpoint.deselected == 1; }));
    EXPECT_TRUE(host.ReadsEnd());
    EXPECT_FALSE(server->IsSelected());
}

TEST_F(HsmsServer, SecondHostIsRefused) {
    Start();
    Host first;
    Select(first);
    Host second;
    ASSERT_TRUE(second.Connect(server->Port()));
    second.Write(hsms_test::Control(1, 5));
    Wire w;
    ASSERT_TRUE(second.Read(w));
    EXPECT_EQ(w.stype, 2);
    EXPECT_EQ(w.byte3, kSelectAlreadyActive);
    EXPECT_TRUE(second.ReadsEnd());
    // The first one goes on.
    first.Write(hsms_test::Control(5, 6));
    ASSERT_TRUE(first.Read(w));
    EXPECT_EQ(w.stype, 6);
}

TEST_F(HsmsServer, PeerNotAllowedIsClosed) {
    // The host connects over loopback, which is not in the list. Connect still succeeds, so the
    // refusal shows only as the end of the stream, with no frame before it.
    settings.allow = AllowList{false, {"10.9.9.9"}};
    Start();
    Host host;
    ASSERT_TRUE(host.Connect(server->Port()));
    host.Write(hsms_test::Control(1, 5));
    EXPECT_TRUE(host.ReadsEnd());
    EXPECT_EQ(endpoint.selected, 0);
}

TEST_F(HsmsServer, TooLongGetsS9F11AndTheConnectionStays) {
    // Far below the 5000 bytes of text sent later, so that frame is over the limit.
    settings.maxMessage = 1000;
    Start();
    Host host;
    Select(host);
    host.Write(hsms_test::Data(0, 6, 11, true, 9, Bytes(5000, 0x33)));
    Wire w;
    ASSERT_TRUE(host.Read(w));
    EXPECT_EQ(w.byte2, 9);
    EXPECT_EQ(w.byte3, 11);
    // A normal exchange on the same connection shows that the long text was passed over to its
    // end: bytes left behind would be taken for the next frame's length.
    host.Write(hsms_test::Data(0, 1, 1, true, 10));
    ASSERT_TRUE(host.Read(w));
    EXPECT_EQ(w.byte3, 2);
    EXPECT_EQ(w.system, 10u);
}

TEST_F(HsmsServer, SendFromManyThreadsEveryMessageArrives) {
    Start();
    Host host;
    Select(host);
    ASSERT_TRUE(endpoint.WaitFor([&] { return endpoint.selected == 1; }));
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&] {
            for (int i = 0; i < kEach; ++i)
                EXPECT_NE(server->Send(gem::Message{6, 11, true, 0, {0x01, 0x00}}), 0u);
        });
    std::set<std::uint32_t> systems;
    // The host reads while the senders are still running and joins them only afterwards, so they
    // are not left writing to a peer that does not read.
    for (int i = 0; i < kThreads * kEach; ++i) {
        Wire w;
        ASSERT_TRUE(host.Read(w));
        EXPECT_EQ(w.byte2, 0x86);
        // A set drops duplicates, so its size reaches 4 * 50 = 200 only if no two messages shared
        // a system number.
        systems.insert(w.system);
        host.Write(hsms_test::Data(0, 6, 12, false, w.system, {0x21, 0x01, 0x00}));
    }
    for (std::thread& t : senders) t.join();
    EXPECT_EQ(systems.size(), static_cast<std::size_t>(kThreads * kEach));
    ASSERT_TRUE(endpoint.WaitFor(
        [&] { return endpoint.messages.size() == static_cast<std::size_t>(kThreads * kEach); }));
}

TEST_F(HsmsServer, ActiveConnectsAndSelects) {
    asio::io_context io;
    // Already listening before the server starts, so its connection attempt finds a peer even
    // though Accept is called later.
    asio::ip::tcp::acceptor listener(io, {asio::ip::make_address("127.0.0.1"), 0});
    settings.mode = Mode::Active;
    ServerOptions o;
    o.settings = settings;
    o.port = listener.local_endpoint().port();
    server = std::make_unique<Server>(o, endpoint, nullptr);
    endpoint.session = server.get();
    std::string why;
    ASSERT_EQ(server->Start(&why), 0) << why;
    Host host;
    ASSERT_TRUE(host.Accept(listener));
    Wire w;
    ASSERT_TRUE(host.Read(w));
    EXPECT_EQ(w.stype, 1);  // Select.req
    // The answer must repeat the system number the server chose for its request.
    host.Write(hsms_test::Control(2, w.system, 0));
    ASSERT_TRUE(endpoint.WaitFor([&] { return endpoint.selected == 1; }));
    host.Write(hsms_test::Data(0, 1, 1, true, 0x77));
    ASSERT_TRUE(host.Read(w));
    EXPECT_EQ(w.byte3, 2);
    EXPECT_EQ(w.system, 0x77u);
}

TEST_F(HsmsServer, StopSeparatesTheHost) {
    Start();
    Host host;
    Select(host);
    // Stop is called with the host still selected: a frame of stype 9 must reach it before the
    // stream ends.
    server->Stop();
    Wire w;
    ASSERT_TRUE(host.Read(w));
    EXPECT_EQ(w.stype, 9);
    EXPECT_TRUE(host.ReadsEnd());
}

}  // namespace
