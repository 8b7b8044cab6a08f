// The HSMS protocol's states and timers on the tests' own clock: every
// timer runs by advancing that clock, never by waiting.
#include "gem/hsms/protocol.h"

#include "tests/hsms/wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using namespace gem::hsms;
using namespace std::chrono_literals;
using hsms_test::Bytes;
using hsms_test::Wire;

// Plain numbers as they stand on the wire, kept apart from the library's SType so that a wrong
// value there shows up as a failing test.
constexpr std::uint8_t kSelectReq = 1, kSelectRsp = 2, kDeselectReq = 3, kDeselectRsp = 4,
                       kLinktestReq = 5, kLinktestRsp = 6, kRejectReq = 7, kSeparateReq = 9;

// Records what the protocol asks for and does nothing else. Connect and Close never call back, so
// a test reports the outcome itself through Connected, ConnectFailed or Closed on the protocol.
struct FakeTransport : Transport {
    std::map<ConnectionId, std::vector<Bytes>> written;
    std::vector<ConnectionId> closed;
    int connects = 0;
    void Write(ConnectionId id, std::vector<std::uint8_t> frame) override {
        written[id].push_back(std::move(frame));
    }
    void Close(ConnectionId id) override { closed.push_back(id); }
    void Connect() override { ++connects; }
};

// Counts state changes and keeps copies of messages, so a test can check both that something
// arrived and that it arrived once. Nothing is sent back from inside the callbacks.
struct Recorder : gem::Endpoint {
    int selected = 0;
    int deselected = 0;
    std::vector<gem::Message> messages;
    std::vector<gem::Message> timeouts;
    void OnSelected() override { ++selected; }
    void OnDeselected() override { ++deselected; }
    void OnMessage(const gem::Message& m) override { messages.push_back(m); }
    void OnReplyTimeout(const gem::Message& m) override { timeouts.push_back(m); }
};

// Keeps the texts by kind. For data messages only the note is stored; direction, header and body
// are dropped.
struct CaptureLog : Log {
    std::vector<std::string> notes;
    std::vector<std::string> warnings;
    std::vector<std::string> data;  // the notes of data messages
    void Note(const std::string& t) override { notes.push_back(t); }
    void Warn(const std::string& t) override { warnings.push_back(t); }
    void Data(bool, const Header&, std::span<const std::uint8_t>, const std::string& n) override {
        data.push_back(n);
    }
};

const Peer kLoopback{"127.0.0.1", 40000, true};

// Drives a Protocol by hand through fakes and a clock that moves only in Advance. A test changes
// `settings` first, then calls Make, then plays the peer with Accept, Feed and Select. Without
// Make, `p` is null.
class HsmsProtocol : public testing::Test {
  protected:
    // A second call in one test replaces the Protocol, but the transport, endpoint, log and clock
    // keep what they hold. Tests that loop over cases therefore take a new connection id each time
    // and clear whatever they count.
    void Make() {
        p = std::make_unique<Protocol>(settings, transport, endpoint, &log);
        p->Start(now);
    }
    // The clock moves by d, every deadline on the way run in its turn.
    void Advance(Millis d) {
        const Time target = now + d;
        // The next deadline is asked for again after each Tick, because a Tick can set a new one
        // inside the same span: a T6 close, for instance, starts the T5 wait. Each Tick has to
        // clear or move the deadline it serves, or this loop never ends.
        for (auto next = p->NextDeadline(); next && *next <= target; next = p->NextDeadline()) {
            // A deadline already past must not turn the clock back.
            now = std::max(now, *next);
            p->Tick(now);
        }
        now = target;
        // Runs even if no deadline falls on the target, so the protocol has seen the final time
        // before a test looks at it.
        p->Tick(now);
    }
    void Feed(ConnectionId id, const Bytes& b) { p->Received(now, id, b); }
    void Accept(ConnectionId id, const Peer& peer = kLoopback) { p->Accepted(now, id, peer); }
    // Plays a passive-mode host: connect, then Select.req. The answer counts as a written frame,
    // so tests that count later frames take Written as their starting point.
    void Select(ConnectionId id, std::uint32_t system = 100) {
        Accept(id);
        Feed(id, hsms_test::Control(kSelectReq, system));
    }
    std::size_t Written(ConnectionId id) { return transport.written[id].size(); }
    // Returns a Wire, and ASSERT macros work only in void functions; hence EXPECT plus an explicit
    // check, so that an empty list fails the test instead of reading past its end.
    Wire Last(ConnectionId id) {
        Wire w;
        EXPECT_FALSE(transport.written[id].empty());
        if (!transport.written[id].empty()) {
            EXPECT_TRUE(hsms_test::Parse(transport.written[id].back(), w));
        }
        return w;
    }
    // Tells whether the protocol asked the transport to close `id`. This is the opposite direction
    // from p->Closed, which tells the protocol that a connection has gone. Ids are never removed
    // from the list.
    bool Closed(ConnectionId id) {
        return std::count(transport.closed.begin(), transport.closed.end(), id) > 0;
    }

    Settings settings;
    FakeTransport transport;
    Recorder endpoint;
    CaptureLog log;
    // Declared after the settings, transport, endpoint and log it was given, so it is destroyed
    // before them.
    std::unique_ptr<Protocol> p;
    // An hour past the epoch, so a default Time{} lies in the past and is not mistaken for the
    // present.
    Time now = Time{} + 1h;
};

TEST_F(HsmsProtocol, SelectAnswersZeroAndTellsTheEndpoint) {
    Make();
    Select(1, 0x01020304);
    const Wire w = Last(1);
    EXPECT_EQ(w.session, 0xFFFF);
    EXPECT_EQ(w.stype, kSelectRsp);
    EXPECT_EQ(w.byte3, 0);
    // The system bytes come back unchanged; they are how a host pairs an answer with its request.
    EXPECT_EQ(w.system, 0x01020304u);
    EXPECT_EQ(endpoint.selected, 1);
    EXPECT_TRUE(p->IsSelected());
    // A Select.req on the selected connection: "already active", nothing else.
    Feed(1, hsms_test::Control(kSelectReq, 5));
    EXPECT_EQ(Last(1).byte3, kSelectAlreadyActive);
    EXPECT_FALSE(Closed(1));
    EXPECT_EQ(endpoint.selected, 1);
}

TEST_F(HsmsProtocol, SecondHostGetsAlreadyActiveAndIsClosed) {
    Make();
    Select(1);
    Accept(2);
    // Same request as a repeated select on the selected connection and the same status in reply,
    // but here the connection is closed as well, and the first host notices nothing.
    Feed(2, hsms_test::Control(kSelectReq, 7));
    const Wire w = Last(2);
    EXPECT_EQ(w.stype, kSelectRsp);
    EXPECT_EQ(w.byte3, kSelectAlreadyActive);
    EXPECT_TRUE(Closed(2));
    EXPECT_FALSE(Closed(1));
    EXPECT_TRUE(p->IsSelected());
    EXPECT_EQ(endpoint.deselected, 0);
    ASSERT_EQ(log.warnings.size(), 1u);
    // Once the first host is gone, another one is selected.
    p->Closed(now, 1, "test");
    EXPECT_EQ(endpoint.deselected, 1);
    Select(3);
    EXPECT_EQ(Last(3).byte3, kSelectOk);
}

TEST_F(HsmsProtocol, PeerNotAllowedIsClosedBeforeSelect) {
    struct Case {
        AllowList allow;
        Peer peer;
        bool allowed;
    };
    // A default list lets in the loopback peers, IPv4 and IPv6, and refuses others. With false as
    // its first member, only listed addresses pass, and loopback gets no exception. With true
    // there, an unlisted address that is not loopback is still refused.
    const Case cases[] = {
        {{}, kLoopback, true},
        {{}, {"::1", 1, true}, true},
        {{}, {"10.0.0.5", 1, false}, false},
        {{false, {"10.0.0.5"}}, {"10.0.0.5", 1, false}, true},
        {{false, {"10.0.0.5"}}, kLoopback, false},
        {{true, {"10.0.0.5"}}, {"10.0.0.6", 1, false}, false},
    };
    ConnectionId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peer.address);
        settings.allow = c.allow;
        log.warnings.clear();
        Make();
        Accept(id, c.peer);
        EXPECT_EQ(Closed(id), !c.allowed);
        EXPECT_EQ(log.warnings.size(), c.allowed ? 0u : 1u);
        // A refused peer gets no frame at all, not even a Separate.req.
        EXPECT_EQ(Written(id), 0u);
        EXPECT_EQ(p->ConnectionCount(), c.allowed ? 1u : 0u);
        ++id;
    }
}

TEST_F(HsmsProtocol, BeyondTheMostKeptTheOldestUnselectedGivesWay) {
    // Kept connections go 1, 2, 3, then 2, 3, 4, then 2, 4, 5. At the last step 2 is the oldest,
    // but being selected it is passed over and 3 goes.
    settings.maxConnections = 3;
    Make();
    Accept(1);
    Select(2);
    Accept(3);
    Accept(4);  // 1 gives way
    EXPECT_TRUE(Closed(1));
    Accept(5);  // 3 gives way, never the selected 2
    EXPECT_TRUE(Closed(3));
    EXPECT_FALSE(Closed(2) || Closed(4) || Closed(5));
    EXPECT_EQ(p->ConnectionCount(), 3u);
    EXPECT_TRUE(p->IsSelected());
    // With only the selected one kept, a new one is refused.
    settings.maxConnections = 1;
    Make();
    Select(6);
    // The only place is held by the selected host, so nothing can give way and the newcomer itself
    // is closed.
    Accept(7);
    EXPECT_TRUE(Closed(7));
    EXPECT_FALSE(Closed(6));
}

TEST_F(HsmsProtocol, T7ClosesAConnectionThatSelectsNothing) {
    settings.timers.t7 = 10s;
    Make();
    Accept(1);
    // One millisecond short, then the last one: the timer fires at exactly 10 s, neither before
    // nor a tick after. The other timer tests use the same pair of steps.
    Advance(9999ms);
    EXPECT_FALSE(Closed(1));
    Advance(1ms);
    EXPECT_TRUE(Closed(1));
    EXPECT_EQ(endpoint.selected, 0);
    // A selected host is not subject to T7; deselected, it is again.
    Select(2);
    // Nothing here answers a linktest, so this hour also relies on the default settings not
    // sending one that would run into T6.
    Advance(1h);
    EXPECT_FALSE(Closed(2));
    Feed(2, hsms_test::Control(kDeselectReq, 9));
    EXPECT_EQ(Last(2).stype, kDeselectRsp);
    EXPECT_EQ(Last(2).byte3, kDeselectOk);
    EXPECT_EQ(endpoint.deselected, 1);
    EXPECT_FALSE(p->IsSelected());
    // T7 starts afresh at the deselect, which itself leaves the connection open; the hour spent
    // selected does not count.
    Advance(10s);
    EXPECT_TRUE(Closed(2));
}

TEST_F(HsmsProtocol, DeselectWhenNotSelectedAnswersOne) {
    Make();
    Accept(1);
    // A known request in the wrong state gets a Deselect.rsp with a status, not a Reject.req. The
    // endpoint was never told of a selection, so it hears of no end to one either.
    Feed(1, hsms_test::Control(kDeselectReq, 9));
    EXPECT_EQ(Last(1).byte3, kDeselectNotSelected);
    EXPECT_EQ(endpoint.deselected, 0);
}

TEST_F(HsmsProtocol, LinktestIsAnsweredInEveryState) {
    Make();
    Accept(1);
    Feed(1, hsms_test::Control(kLinktestReq, 0x55));
    EXPECT_EQ(Last(1).stype, kLinktestRsp);
    EXPECT_EQ(Last(1).system, 0x55u);
    Feed(1, hsms_test::Control(kSelectReq, 1));
    Feed(1, hsms_test::Control(kLinktestReq, 0x56));
    EXPECT_EQ(Last(1).stype, kLinktestRsp);
    EXPECT_EQ(Last(1).system, 0x56u);
}

TEST_F(HsmsProtocol, OurLinktestPeriodAndT6) {
    settings.timers.linktest = 30s;
    settings.timers.t6 = 5s;
    Make();
    Select(1);
    // The Select.rsp is already among the written frames, so the linktests are counted from here.
    const std::size_t before = Written(1);
    Advance(29s);
    EXPECT_EQ(Written(1), before);
    Advance(1s);
    ASSERT_EQ(Written(1), before + 1);
    Wire req = Last(1);
    EXPECT_EQ(req.stype, kLinktestReq);
    EXPECT_EQ(req.session, 0xFFFF);
    // Answered within T6: the connection stays, the next one a period on.
    Advance(4s);
    Feed(1, hsms_test::Control(kLinktestRsp, req.system));
    // The period runs from the last request, not from its answer. Requests go out at 30 s and 60
    // s; the answer came at 34 s, and counting from it would give 64 s. At this point the clock
    // stands at 59 s.
    Advance(25s);
    EXPECT_EQ(Written(1), before + 1);
    Advance(1s);
    ASSERT_EQ(Written(1), before + 2);
    req = Last(1);
    EXPECT_EQ(req.stype, kLinktestReq);
    // Not answered: T6 closes the connection and the host is deselected.
    Advance(4999ms);
    EXPECT_FALSE(Closed(1));
    Advance(1ms);
    EXPECT_TRUE(Closed(1));
    EXPECT_EQ(endpoint.deselected, 1);
    EXPECT_FALSE(p->IsSelected());
}

TEST_F(HsmsProtocol, T8DropsAHostThatStopsInsideAMessage) {
    settings.timers.t8 = 5s;
    Make();
    Select(1);
    const Bytes f = hsms_test::Data(0, 1, 1, true, 2, {0x41, 0x03, 'a', 'b', 'c'});
    // Byte by byte, each within T8: read whole.
    for (std::size_t i = 0; i < f.size(); ++i) {
        Feed(1, Bytes{f[i]});
        Advance(4s);
    }
    EXPECT_FALSE(Closed(1));
    ASSERT_EQ(endpoint.messages.size(), 1u);
    EXPECT_EQ(endpoint.messages[0].body, Bytes({0x41, 0x03, 'a', 'b', 'c'}));
    // Between frames no T8 runs.
    Advance(1h);
    EXPECT_FALSE(Closed(1));
    // Stopping inside one: dropped at T8.
    Feed(1, Bytes(f.begin(), f.begin() + 6));
    Advance(4999ms);
    EXPECT_FALSE(Closed(1));
    Advance(1ms);
    EXPECT_TRUE(Closed(1));
    EXPECT_EQ(endpoint.deselected, 1);
    ASSERT_FALSE(log.warnings.empty());
    EXPECT_NE(log.warnings.back().find("T8"), std::string::npos);
}

TEST_F(HsmsProtocol, SeparateClosesTheConnection) {
    Make();
    Select(1);
    Feed(1, hsms_test::Control(kSeparateReq, 3));
    EXPECT_TRUE(Closed(1));
    EXPECT_EQ(endpoint.deselected, 1);
    EXPECT_FALSE(p->IsSelected());
    // The connection is forgotten at once, without waiting for the transport to report it closed.
    EXPECT_EQ(p->ConnectionCount(), 0u);
}

TEST_F(HsmsProtocol, RejectsWhatIsNoHsmsOrNotExpected) {
    struct Case {
        const char* what;
        bool selected;
        Bytes frame;
        std::uint8_t byte2;  // the rejected SType (PType for reason 2)
        std::uint8_t reason;
    };
    // Three kinds of refusal: a type that is not known, data before a select, and an answer to a
    // request never made. A data message has SType 0, hence the 0 for the one sent before a
    // select.
    const Case cases[] = {
        {"stype 8", true, hsms_test::Control(8, 0x10), 8, kRejectSTypeNotSupported},
        {"stype 10", false, hsms_test::Control(10, 0x10), 10, kRejectSTypeNotSupported},
        {"stype 255", true, hsms_test::Control(255, 0x10), 255, kRejectSTypeNotSupported},
        {"ptype 1", true, hsms_test::Frame({0, 0x81, 1, 1, 0, 0x10, {}}), 1,
         kRejectPTypeNotSupported},
        {"data not selected", false, hsms_test::Data(0, 1, 1, true, 0x10), 0, kRejectNotSelected},
        {"linktest.rsp unasked", true, hsms_test::Control(kLinktestRsp, 0x10), kLinktestRsp,
         kRejectTransactionNotOpen},
        {"select.rsp unasked", false, hsms_test::Control(kSelectRsp, 0x10), kSelectRsp,
         kRejectTransactionNotOpen},
        {"deselect.rsp unasked", true, hsms_test::Control(kDeselectRsp, 0x10), kDeselectRsp,
         kRejectTransactionNotOpen},
    };
    ConnectionId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Protocol for each case; with the old one, a host selected earlier would turn the
        // next Select into "already active".
        Make();
        if (c.selected)
            Select(id);
        else
            Accept(id);
        Feed(id, c.frame);
        const Wire w = Last(id);
        EXPECT_EQ(w.stype, kRejectReq);
        EXPECT_EQ(w.byte2, c.byte2);
        EXPECT_EQ(w.byte3, c.reason);
        // The Reject.req repeats the system bytes of the refused message, and the connection stays
        // open: only that message is lost.
        EXPECT_EQ(w.system, 0x10u);
        EXPECT_FALSE(Closed(id));
        EXPECT_TRUE(endpoint.messages.empty());
        ++id;
    }
}

TEST_F(HsmsProtocol, LengthBelowTheHeaderSeparates) {
    Make();
    Select(1);
    // A length of 3 is less than a header, so the stream cannot be followed any further. The
    // protocol says so with a Separate.req and closes, where a Reject.req would keep the
    // connection.
    Feed(1, Bytes{0, 0, 0, 3, 1, 2, 3});
    EXPECT_EQ(Last(1).stype, kSeparateReq);
    EXPECT_TRUE(Closed(1));
    EXPECT_EQ(endpoint.deselected, 1);
}

TEST_F(HsmsProtocol, WrongDeviceIdGetsS9F1WithTheHeader) {
    settings.deviceId = 7;
    Make();
    Select(1);
    const Bytes f = hsms_test::Data(8, 1, 3, true, 0x0A0B0C0D, {0x01, 0x00});
    Feed(1, f);
    EXPECT_TRUE(endpoint.messages.empty());
    const Wire w = Last(1);
    // The reply carries our own device id, 7, not the wrong 8 it was sent to.
    EXPECT_EQ(w.session, 7);
    EXPECT_EQ(w.byte2, 9);  // S9, no W bit
    EXPECT_EQ(w.byte3, 1);
    EXPECT_EQ(w.stype, 0);
    // The body is one SECS-II binary item: 0x21 is binary with one length byte, 0x0A is its 10
    // bytes. They are the refused message's header, found at bytes 4 to 13 of the frame, after the
    // length field.
    Bytes mhead = {0x21, 0x0A};
    mhead.insert(mhead.end(), f.begin() + 4, f.begin() + 14);
    EXPECT_EQ(w.text, mhead);
    // The right device id reaches the endpoint.
    Feed(1, hsms_test::Data(7, 1, 3, true, 0x0A0B0C0E, {0x01, 0x00}));
    ASSERT_EQ(endpoint.messages.size(), 1u);
    EXPECT_EQ(endpoint.messages[0].stream, 1);
    EXPECT_EQ(endpoint.messages[0].function, 3);
    EXPECT_TRUE(endpoint.messages[0].wbit);
    EXPECT_EQ(endpoint.messages[0].system, 0x0A0B0C0Eu);
    EXPECT_EQ(endpoint.messages[0].body, Bytes({0x01, 0x00}));
}

// Over the maximum: S9F11 from the header, the text passed over, the
// connection stays and the next message is read.
TEST_F(HsmsProtocol, TooLongGetsS9F11AndTheConnectionStays) {
    struct Case {
        const char* what;
        std::uint32_t length;  // the length field
        std::size_t sent;      // text bytes that follow
    };
    // 1010 is the 10 header bytes and 1000 of text, 10 over the maximum of 1000, and all of it is
    // sent. The second case announces far more than the 100000 bytes that follow, so its frame
    // never ends.
    const Case cases[] = {{"over", 1010, 1000}, {"4 GB", 0xFFFFFFFF, 100000}};
    ConnectionId id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.maxMessage = 1000;
        // The recorder outlives Make, and the first case leaves a message in it that would fail
        // the second one's checks for none.
        endpoint = {};
        Make();
        Select(id);
        // Built by hand so that the length can differ from what is sent: S6F11 with the W bit,
        // system bytes 0x1234.
        Bytes head = {static_cast<std::uint8_t>(c.length >> 24),
                      static_cast<std::uint8_t>(c.length >> 16),
                      static_cast<std::uint8_t>(c.length >> 8),
                      static_cast<std::uint8_t>(c.length),
                      0,
                      0,
                      0x86,
                      11,
                      0,
                      0,
                      0,
                      0,
                      0x12,
                      0x34};
        Feed(id, head);
        // No text has been fed yet, so the S9F11 can only come from the length and the header.
        Wire w = Last(id);
        EXPECT_EQ(w.byte2, 9);
        EXPECT_EQ(w.byte3, 11);
        Bytes mhead = {0x21, 0x0A};
        mhead.insert(mhead.end(), head.begin() + 4, head.end());
        EXPECT_EQ(w.text, mhead);
        EXPECT_TRUE(endpoint.messages.empty());
        // The text, in pieces within T8, is skipped.
        const Bytes piece(c.sent / 10, 0xEE);
        // Skipped bytes still count as activity for T8: each piece restarts it, provided T8 is
        // longer than the 1 s between pieces.
        for (int i = 0; i < 10; ++i) {
            Feed(id, piece);
            Advance(1s);
        }
        EXPECT_FALSE(Closed(id));
        EXPECT_TRUE(endpoint.messages.empty());
        if (c.length == 1010) {
            // Read correctly only if exactly 1000 bytes were skipped; one more or less would shift
            // the next length field.
            Feed(id, hsms_test::Data(0, 1, 1, true, 0x99));
            ASSERT_EQ(endpoint.messages.size(), 1u);
            EXPECT_EQ(endpoint.messages[0].system, 0x99u);
        } else {
            // The rest never comes: T8.
            Advance(settings.timers.t8);
            EXPECT_TRUE(Closed(id));
        }
        ++id;
    }
}

TEST_F(HsmsProtocol, T3EndsTheWaitForAReply) {
    settings.timers.t3 = 45s;
    Make();
    Select(1);
    gem::Message s6f11{6, 11, true, 0, {0x01, 0x00}};
    // Taken before the message is sent, so the caller knows which system bytes a reply or a
    // timeout will carry.
    const std::uint32_t first = p->NextSystem();
    s6f11.system = first;
    p->Send(now, s6f11);
    Wire w = Last(1);
    EXPECT_EQ(w.byte2, 0x86);
    EXPECT_EQ(w.byte3, 11);
    EXPECT_EQ(w.system, first);
    EXPECT_EQ(w.text, Bytes({0x01, 0x00}));
    EXPECT_EQ(p->RepliesAwaited(), 1u);
    // A second one, 10 s later, answered in time.
    Advance(10s);
    s6f11.system = 0;
    p->Send(now, s6f11);
    // Read from the written frame, since the message went in with system 0.
    const std::uint32_t second = Last(1).system;
    EXPECT_NE(second, first);
    Advance(30s);
    // The reply is matched by its system bytes, so the second request is settled while the first,
    // which is older, goes on waiting.
    Feed(1, hsms_test::Data(0, 6, 12, false, second, {0x21, 0x01, 0x00}));
    ASSERT_EQ(endpoint.messages.size(), 1u);
    EXPECT_EQ(endpoint.messages[0].function, 12);
    // The first: no reply within T3.
    Advance(4999ms);
    EXPECT_TRUE(endpoint.timeouts.empty());
    Advance(1ms);
    ASSERT_EQ(endpoint.timeouts.size(), 1u);
    EXPECT_EQ(endpoint.timeouts[0].stream, 6);
    EXPECT_EQ(endpoint.timeouts[0].function, 11);
    EXPECT_EQ(endpoint.timeouts[0].system, first);
    // The second request would have run out at 55 s; still one timeout after an hour shows that
    // its reply ended that wait.
    Advance(1h);
    EXPECT_EQ(endpoint.timeouts.size(), 1u);
    // Its reply coming late is dropped, not passed on.
    Feed(1, hsms_test::Data(0, 6, 12, false, first, {0x21, 0x01, 0x00}));
    EXPECT_EQ(endpoint.messages.size(), 1u);
    EXPECT_EQ(p->RepliesAwaited(), 0u);
}

TEST_F(HsmsProtocol, NothingIsSentWhenNoHostIsSelected) {
    Make();
    Accept(1);
    // An open connection is not enough; the host must be selected. The message asks for a reply,
    // but as it was not sent no wait is opened, so no timeout follows either.
    p->Send(now, gem::Message{1, 1, true, 0, {}});
    EXPECT_EQ(Written(1), 0u);
    EXPECT_EQ(p->RepliesAwaited(), 0u);
    Select(2);
    Feed(2, hsms_test::Control(kSeparateReq, 1));
    // The count before the send is kept because connection 2 already holds its Select.rsp; nothing
    // may be added after the separate.
    const std::size_t before = Written(2);
    p->Send(now, gem::Message{1, 1, true, 0, {}});
    EXPECT_EQ(Written(2), before);
    EXPECT_EQ(p->RepliesAwaited(), 0u);
    EXPECT_EQ(log.data.back(), "no host is selected: not sent");
}

TEST_F(HsmsProtocol, ActiveConnectsSelectsAndRetriesAfterT5) {
    settings.mode = Mode::Active;
    settings.timers.t5 = 10s;
    settings.timers.t6 = 5s;
    // Start makes the first attempt itself, with no Tick needed. Attempts then follow at 10 s
    // after the failure and at 25 s: the second connects at 10 s, T6 closes it at 15 s, and T5
    // counts from that close.
    Make();
    EXPECT_EQ(transport.connects, 1);
    p->ConnectFailed(now, "refused");
    Advance(9999ms);
    EXPECT_EQ(transport.connects, 1);
    Advance(1ms);
    EXPECT_EQ(transport.connects, 2);
    p->Connected(now, 1, kLoopback);
    Wire req = Last(1);
    EXPECT_EQ(req.stype, kSelectReq);
    // No answer within T6: closed, and the next attempt T5 later.
    Advance(5s);
    EXPECT_TRUE(Closed(1));
    Advance(9999ms);
    EXPECT_EQ(transport.connects, 2);
    Advance(1ms);
    EXPECT_EQ(transport.connects, 3);
    p->Connected(now, 2, kLoopback);
    req = Last(2);
    // The answer has to repeat the system bytes of our Select.req, so they are read from the
    // written frame; others would be refused as a transaction not open.
    Feed(2, hsms_test::Control(kSelectRsp, req.system, kSelectOk));
    EXPECT_TRUE(p->IsSelected());
    EXPECT_EQ(endpoint.selected, 1);
    Advance(1h);
    EXPECT_FALSE(Closed(2));
    // While a host is selected no T5 wait runs, so the hour brings no further attempt.
    EXPECT_EQ(transport.connects, 3);
    // Refused: closed, tried again.
    p->Closed(now, 2, "gone");
    // A connection lost from the other end starts the same T5 wait as a failed attempt or a T6
    // close.
    Advance(10s);
    EXPECT_EQ(transport.connects, 4);
    p->Connected(now, 3, kLoopback);
    Feed(3, hsms_test::Control(kSelectRsp, Last(3).system, kSelectAlreadyActive));
    EXPECT_TRUE(Closed(3));
    EXPECT_FALSE(p->IsSelected());
}

TEST_F(HsmsProtocol, StopSeparatesTheSelectedHost) {
    Make();
    Select(1);
    // Open but not selected, to show that Stop closes every kept connection and not just the
    // selected one.
    Accept(2);
    p->Stop(now);
    EXPECT_EQ(Last(1).stype, kSeparateReq);
    EXPECT_TRUE(Closed(1));
    EXPECT_TRUE(Closed(2));
    EXPECT_EQ(endpoint.deselected, 1);
    // A connection can still be handed over after Stop; it is closed at once instead of being
    // kept.
    Accept(3);
    EXPECT_TRUE(Closed(3));
}

}  // namespace
