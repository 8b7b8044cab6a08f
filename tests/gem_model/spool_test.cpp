// Spooling and the kept state, against the fake control and session and a
// store in memory: what is spooled while the host is away and how it comes
// back (S6F23, MaxSpoolTransmit, a full spool), what was in flight when
// communication failed, S2F43, what survives a new model on the same store
// (the spool, DATAIDs), nothing spooled while offline, and a store that
// refuses a change.
#include "gem/equipment.h"
#include "gem/model/catalogue.h"
#include "tests/gem_model/fakes.h"
#include "tests/gem_model/wire.h"

#include <gtest/gtest.h>

namespace {

using gem::CommState;
using wire::Bytes;
namespace m = gem::model;

class GemSpool : public ::testing::Test {
protected:
    gem::TestClock clock;
    fake::Control control;
    fake::Session session;
    gem::state::MemoryStore store;
    std::unique_ptr<gem::Equipment> eq;
    std::uint32_t system = 500;
    gem::Config config;

    void Make() {
        eq.reset();
        gem::Hooks hooks;
        hooks.terminal = [](int, std::string_view) {};
        eq = std::make_unique<gem::Equipment>(control, config, hooks, &clock, &store);
        eq->Attach(&session);
        eq->Start();
    }
    void Connect() {
        session.selected = true;
        eq->OnSelected();
        const gem::Message s1f13 = session.Take(1, 13);
        eq->OnMessage({1, 14, false, s1f13.system, wire::List({wire::Bin(0), wire::List({})})});
        ASSERT_EQ(eq->Comm(), CommState::Communicating);
    }
    // After a communication failure: the delay, our S1F13, the host's yes.
    void Reestablish() {
        clock.Advance(10'000);
        eq->RunPending();
        const gem::Message s1f13 = session.Take(1, 13);
        eq->OnMessage({1, 14, false, s1f13.system, wire::List({wire::Bin(0), wire::List({})})});
        ASSERT_EQ(eq->Comm(), CommState::Communicating);
    }
    void Lose() {
        session.selected = false;
        eq->OnDeselected();
    }
    gem::Message Ask(int s, int f, const Bytes& body) {
        const std::uint32_t sys = ++system;
        eq->OnMessage({static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(f), true, sys, body});
        return session.Take(s, f + 1, sys);
    }
    // The acknowledge code of the reply (S2F44: its first item).
    long long Ack(int s, int f, const Bytes& body) {
        const wire::Item r = fake::Body(Ask(s, f, body));
        return r.code == wire::fL ? (r.Count() > 0 ? r[0].Int() : -1) : r.Int();
    }
    // Report 1 (the operator's command) linked to OperatorCommandIssued.
    void Define() {
        ASSERT_EQ(Ack(2, 33, wire::List({wire::U4(1), wire::List({wire::List({wire::U4(1), wire::List({wire::U4(m::kDvOperatorCommand)})})})})), 0);
        ASSERT_EQ(Ack(2, 35, wire::List({wire::U4(1), wire::List({wire::List({wire::U4(m::kCeOperatorCommandIssued), wire::List({wire::U4(1)})})})})), 0);
    }
    // The next S6F11: its CEID and, for the operator's command, its text;
    // acknowledged when `ack`.
    std::pair<std::uint32_t, std::string> Event(bool ack = true) {
        const gem::Message e = session.Take(6, 11);
        const wire::Item b = fake::Body(e);
        if (ack) eq->OnMessage({6, 12, false, e.system, wire::Bin(0)});
        if (b.Count() != 3) return {0, {}};
        const auto ceid = static_cast<std::uint32_t>(b[1].Int());
        std::string text;
        if (ceid == m::kCeOperatorCommandIssued && b[2].Count() == 1) text = b[2][0][1][0].Str();
        return {ceid, text};
    }
    // The events the spool sends up to SpoolingDeactivated: "activated" for
    // SpoolingActivated, the text of each operator's command.
    std::vector<std::string> Unspooled() {
        std::vector<std::string> got;
        for (;;) {
            const auto [ceid, text] = Event();
            if (ceid == m::kCeSpoolingDeactivated) return got;
            got.push_back(ceid == m::kCeSpoolingActivated ? "activated" : text);
        }
    }
    std::vector<long long> Variables(std::initializer_list<long long> ids) {
        std::vector<Bytes> list;
        for (long long id : ids) list.push_back(wire::U4(id));
        const wire::Item r = fake::Body(Ask(1, 3, wire::ListOf(list)));
        std::vector<long long> v;
        for (std::size_t i = 0; i < r.Count(); ++i) v.push_back(r[i].code == wire::fA ? static_cast<long long>(r[i].data.size()) : r[i].Int());
        return v;
    }
    void TearDown() override { EXPECT_TRUE(session.Empty()) << "sent and not expected: " << session.Left(); }
};

TEST_F(GemSpool, WhatHappensWhileTheHostIsAwayComesBackInOrderWhenItAsks) {
    config.maxSpoolMessages = 1000;
    Make();
    Connect();
    Define();
    ASSERT_EQ(Ack(2, 15, wire::List({wire::List({wire::U4(m::kEcMaxSpoolTransmit), wire::U4(2)})})), 0);
    Lose();
    for (int i = 0; i < 4; ++i) eq->OnOperatorCommand("c" + std::to_string(i));
    EXPECT_EQ(session.Count(6, 11), 0u);
    Connect();
    // Counted: SpoolingActivated and the four commands; the start time is a text of TimeFormat 1.
    EXPECT_EQ(Variables({m::kSvSpoolCountActual, m::kSvSpoolCountTotal, m::kSvSpoolStartTime}),
              (std::vector<long long>{5, 5, 16}));
    // A new event goes straight to the host; the spool waits for S6F23.
    eq->OnOperatorCommand("now");
    EXPECT_EQ(Event().second, "now");
    // Transmit: one at a time, the next when the reply came, two per request.
    EXPECT_EQ(Ack(6, 23, wire::U1(0)), 0);
    EXPECT_EQ(Event().first, m::kCeSpoolingActivated);
    EXPECT_EQ(session.Count(6, 11), 1u);
    EXPECT_EQ(Event().second, "c0");
    EXPECT_EQ(session.Count(6, 11), 0u);
    EXPECT_EQ(Variables({m::kSvSpoolCountActual})[0], 3);
    EXPECT_EQ(Ack(6, 23, wire::U1(0)), 0);
    EXPECT_EQ(Event().second, "c1");
    // A transmit in progress: busy.
    EXPECT_EQ(Ack(6, 23, wire::U1(0)), 1);
    EXPECT_EQ(Event().second, "c2");
    EXPECT_EQ(Ack(6, 23, wire::U1(0)), 0);
    EXPECT_EQ(Event().second, "c3");
    // Emptied: spooling ends, and there is nothing more.
    EXPECT_EQ(Event().first, m::kCeSpoolingDeactivated);
    EXPECT_EQ(Ack(6, 23, wire::U1(0)), 2);
    EXPECT_EQ(Variables({m::kSvSpoolCountActual, m::kSvSpoolStartTime}), (std::vector<long long>{0, 0}));
}

TEST_F(GemSpool, PurgeEmptiesTheSpoolAndAMessageWithoutReplyStaysFirst) {
    Make();
    Connect();
    Define();
    Lose();
    eq->OnOperatorCommand("a");
    eq->OnOperatorCommand("b");
    Connect();
    EXPECT_EQ(Ack(6, 23, wire::U1(0)), 0);
    const gem::Message first = session.Take(6, 11);
    eq->OnReplyTimeout(first);  // no reply: communication failed, it stays
    session.Take(9, 9);
    EXPECT_EQ(eq->Comm(), CommState::WaitDelay);
    Reestablish();
    EXPECT_EQ(Variables({m::kSvSpoolCountActual})[0], 3);
    EXPECT_EQ(Ack(6, 23, wire::U1(0)), 0);
    EXPECT_EQ(Event().first, m::kCeSpoolingActivated);  // again, the same message
    EXPECT_EQ(Event(false).second, "a");
    // Purge while one waits for its reply: busy; once it came, purge.
    EXPECT_EQ(Ack(6, 23, wire::U1(1)), 1);
    Lose();
    Connect();
    EXPECT_EQ(Ack(6, 23, wire::U1(1)), 0);
    EXPECT_EQ(Event().first, m::kCeSpoolingDeactivated);
    EXPECT_EQ(Variables({m::kSvSpoolCountActual, m::kSvSpoolCountTotal})[0], 0);
    EXPECT_EQ(Ack(6, 23, wire::U1(1)), 2);
}

struct FullCase {
    bool overwrite;
    std::vector<std::string> kept;  // the operator's commands left in a spool of room 3
    long long total;
};

class GemSpoolFull : public GemSpool, public ::testing::WithParamInterface<FullCase> {};

TEST_P(GemSpoolFull, AFullSpoolDropsItsOldestOrTheNewMessage) {
    config.maxSpoolMessages = 3;
    Make();
    Connect();
    Define();
    if (GetParam().overwrite) {
        ASSERT_EQ(Ack(2, 15, wire::List({wire::List({wire::U4(m::kEcOverWriteSpool), wire::Bool(true)})})), 0);
    }
    Lose();  // SpoolingActivated is the first
    for (const char* c : {"a", "b", "c", "d"}) eq->OnOperatorCommand(c);
    Connect();
    EXPECT_EQ(Variables({m::kSvSpoolCountActual, m::kSvSpoolCountTotal}),
              (std::vector<long long>{3, GetParam().total}));
    EXPECT_EQ(Ack(6, 23, wire::U1(0)), 0);
    EXPECT_EQ(Unspooled(), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Cases, GemSpoolFull,
                         ::testing::Values(FullCase{false, {"activated", "a", "b"}, 3},
                                           FullCase{true, {"b", "c", "d"}, 5}));

// The same room when communication fails with an event in flight: it drops
// the oldest spooled one, or is not spooled.
class GemSpoolFullInFlight : public GemSpool, public ::testing::WithParamInterface<FullCase> {};

TEST_P(GemSpoolFullInFlight, AFullSpoolTakesWhatWasInFlightAsANewMessage) {
    config.maxSpoolMessages = 3;
    Make();
    Connect();
    Define();
    if (GetParam().overwrite) {
        ASSERT_EQ(Ack(2, 15,
                      wire::List({wire::List({wire::U4(m::kEcOverWriteSpool), wire::Bool(true)})})),
                  0);
    }
    Lose();
    for (const char* c : {"a", "b"}) eq->OnOperatorCommand(c);
    Connect();  // the spool waits for S6F23; new events go to the host
    eq->OnOperatorCommand("c");
    session.Take(6, 11);  // no reply
    Lose();
    Connect();
    EXPECT_EQ(Variables({m::kSvSpoolCountActual, m::kSvSpoolCountTotal}),
              (std::vector<long long>{3, GetParam().total}));
    EXPECT_EQ(Ack(6, 23, wire::U1(0)), 0);
    EXPECT_EQ(Unspooled(), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Cases, GemSpoolFullInFlight,
                         ::testing::Values(FullCase{false, {"activated", "a", "b"}, 3},
                                           FullCase{true, {"a", "b", "c"}, 4}));

TEST_F(GemSpool, TheHostChoosesWhatSpools) {
    Make();
    Connect();
    Define();
    struct Case {
        Bytes request;
        long long rspack;
        std::vector<std::pair<long long, long long>> refused;  // STRID, STRACK
    };
    const Case cases[] = {
        {wire::List({wire::List({wire::U1(1), wire::List({})})}), 1, {{1, 1}}},
        {wire::List({wire::List({wire::U1(7), wire::List({})})}), 1, {{7, 2}}},
        {wire::List({wire::List({wire::U1(6), wire::List({wire::U1(13)})})}), 1, {{6, 3}}},
        {wire::List({wire::List({wire::U1(6), wire::List({wire::U1(12)})})}), 1, {{6, 4}}},
        {wire::List({wire::List({wire::U1(5), wire::List({wire::U1(1)})})}), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rspack);
        const wire::Item r = fake::Body(Ask(2, 43, c.request));
        ASSERT_EQ(r.Count(), 2u);
        EXPECT_EQ(r[0].Int(), c.rspack);
        ASSERT_EQ(r[1].Count(), c.refused.size());
        for (std::size_t i = 0; i < c.refused.size(); ++i) {
            EXPECT_EQ(r[1][i][0].Int(), c.refused[i].first);
            EXPECT_EQ(r[1][i][1].Int(), c.refused[i].second);
        }
    }
    // Only S5F1 spools now: the events of the time away are lost.
    Lose();
    eq->OnOperatorCommand("lost");
    Connect();
    EXPECT_EQ(Ack(6, 23, wire::U1(0)), 2);
    // Nothing spooled: spooling ended when the host came back.
    EXPECT_EQ(Event().first, m::kCeSpoolingDeactivated);
}

// Two events are sent and not answered when communication fails (the first
// one's T3, or the host gone): both are spooled first, as they were sent (the
// same DATAID), ahead of SpoolingActivated and what came after.
struct InFlightCase {
    const char* name;
    bool timeout;  // no reply within T3 (its header only comes back); else the host is gone
};

void PrintTo(const InFlightCase& c, std::ostream* os) {
    *os << c.name;
}

class GemSpoolInFlight : public GemSpool, public ::testing::WithParamInterface<InFlightCase> {};

TEST_P(GemSpoolInFlight, WhatWasInFlightWhenCommunicationFailedIsSpooledFirstInOrder) {
    Make();
    Connect();
    Define();
    eq->OnOperatorCommand("answered");
    EXPECT_EQ(Event().second, "answered");
    eq->OnOperatorCommand("first");
    eq->OnOperatorCommand("second");
    const gem::Message first = session.Take(6, 11);
    const gem::Message second = session.Take(6, 11);
    if (GetParam().timeout) {
        eq->OnReplyTimeout({6, 11, true, first.system, {}});
        session.Take(9, 9);
    } else {
        Lose();
    }
    EXPECT_EQ(eq->Comm(), CommState::WaitDelay);
    eq->OnOperatorCommand("later");
    EXPECT_EQ(session.Count(6, 11), 0u);
    if (GetParam().timeout) {
        Reestablish();
    } else {
        Connect();
    }
    EXPECT_EQ(Variables({m::kSvSpoolCountActual, m::kSvSpoolCountTotal}),
              (std::vector<long long>{4, 4}));
    EXPECT_EQ(Ack(6, 23, wire::U1(0)), 0);
    for (const gem::Message* sent : {&first, &second}) {
        const gem::Message again = session.Take(6, 11);
        EXPECT_EQ(again.body, sent->body);
        eq->OnMessage({6, 12, false, again.system, wire::Bin(0)});
    }
    EXPECT_EQ(Event().first, m::kCeSpoolingActivated);
    EXPECT_EQ(Event().second, "later");
    EXPECT_EQ(Event().first, m::kCeSpoolingDeactivated);
    EXPECT_EQ(Ack(6, 23, wire::U1(0)), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, GemSpoolInFlight,
                         ::testing::Values(InFlightCase{"timeout", true},
                                           InFlightCase{"gone", false}),
                         [](const ::testing::TestParamInfo<InFlightCase>& p) {
                             return std::string(p.param.name);
                         });

// The process ends (a kill) while an event waits for its reply: the next
// process on the same store spools it; the answered one is not sent again.
TEST_F(GemSpool, AnEventInFlightWhenTheProcessEndsIsSpooledByTheNext) {
    Make();
    Connect();
    Define();
    eq->OnOperatorCommand("answered");
    EXPECT_EQ(Event().second, "answered");
    eq->OnOperatorCommand("unanswered");
    const gem::Message sent = session.Take(6, 11);
    Make();  // a new process on the same store
    Connect();
    EXPECT_EQ(Ack(6, 23, wire::U1(0)), 0);
    const gem::Message again = session.Take(6, 11);
    EXPECT_EQ(again.body, sent.body);
    eq->OnMessage({6, 12, false, again.system, wire::Bin(0)});
    EXPECT_EQ(Event().first, m::kCeSpoolingActivated);
    EXPECT_EQ(Event().first, m::kCeSpoolingDeactivated);
}

// DATAIDs keep increasing across restarts, past those the spool still holds
// (S6F11 sent or spooled, S6F16).
TEST_F(GemSpool, DataIdsKeepIncreasingAcrossRestarts) {
    const auto dataId = [](const gem::Message& msg) { return fake::Body(msg)[0].Int(); };
    Make();
    Connect();
    Define();
    eq->OnOperatorCommand("a");
    const gem::Message a = session.Take(6, 11);
    eq->OnMessage({6, 12, false, a.system, wire::Bin(0)});
    Lose();
    eq->OnOperatorCommand("spooled");  // after SpoolingActivated
    Make();
    Connect();
    eq->OnOperatorCommand("b");
    const gem::Message b = session.Take(6, 11);
    eq->OnMessage({6, 12, false, b.system, wire::Bin(0)});
    Make();
    Connect();
    const long long report = dataId(Ask(6, 15, wire::U4(m::kCeOperatorCommandIssued)));
    EXPECT_EQ(Ack(6, 23, wire::U1(0)), 0);
    const gem::Message activated = session.Take(6, 11);
    eq->OnMessage({6, 12, false, activated.system, wire::Bin(0)});
    const gem::Message spooled = session.Take(6, 11);
    eq->OnMessage({6, 12, false, spooled.system, wire::Bin(0)});
    EXPECT_EQ(Event().first, m::kCeSpoolingDeactivated);
    EXPECT_LT(dataId(a), dataId(activated));
    EXPECT_LT(dataId(activated), dataId(spooled));
    EXPECT_LT(dataId(spooled), dataId(b));
    EXPECT_LT(dataId(b), report);
}

// Offline (the operator's switch, or the host's S1F15) the equipment reports
// nothing, and spooling is for a communication failure only: an event then
// is neither sent nor spooled, and nothing of it comes once it is online.
TEST_F(GemSpool, AnEventWhileOfflineIsNeitherSentNorSpooledNorSentLater) {
    Make();
    Connect();
    Define();
    for (const bool host : {false, true}) {
        SCOPED_TRACE(host ? "host offline" : "equipment offline");
        if (host) {
            EXPECT_EQ(Ack(1, 15, {}), 0);
        } else {
            EXPECT_EQ(eq->OperatorSwitch("offline"), gem::SwitchResult::Ok);
        }
        EXPECT_EQ(Event().first, m::kCeControlStateOffline);
        eq->OnOperatorCommand("while offline");
        EXPECT_EQ(session.Count(6, 11), 0u);
        EXPECT_EQ(eq->Spool().count, 0u);
        EXPECT_FALSE(eq->Spool().active);
        if (host) {
            EXPECT_EQ(Ack(1, 17, {}), 0);
        } else {
            EXPECT_EQ(eq->OperatorSwitch("online"), gem::SwitchResult::Ok);
            const gem::Message s1f1 = session.Take(1, 1);
            eq->OnMessage({1, 2, false, s1f1.system, wire::List({})});
        }
        EXPECT_EQ(Event().first, m::kCeControlStateRemote);
        EXPECT_EQ(session.Count(6, 11), 0u);
        EXPECT_EQ(Ack(6, 23, wire::U1(0)), 2);
    }
}

TEST_F(GemSpool, NothingSpoolsBeforeCommunicationWasEverEstablished) {
    Make();
    session.selected = true;
    eq->OnSelected();
    session.Take(1, 13);
    Lose();
    eq->OnOperatorCommand("x");
    Connect();
    EXPECT_EQ(Ack(6, 23, wire::U1(0)), 2);
}

TEST_F(GemSpool, WhatTheHostSetAndTheSpoolSurviveANewModelOnTheSameStore) {
    Make();
    Connect();
    Define();
    ASSERT_EQ(Ack(2, 37, wire::List({wire::Bool(false), wire::List({wire::U4(m::kCeStop)})})), 0);
    ASSERT_EQ(Ack(5, 3, wire::List({wire::Bin(0), wire::U4(0x01020003)})), 0);
    ASSERT_EQ(Ack(2, 15, wire::List({wire::List({wire::U4(m::kEcTimeFormat), wire::U1(0)})})), 0);
    ASSERT_EQ(Ack(7, 3, wire::List({wire::Text("P1"), wire::Num(wire::fB, {0, 0, 0, 0})})), 0);
    Event();  // ProcessProgramChange
    eq->OperatorSwitch("local");
    Event();  // ControlStateLocal
    Lose();
    eq->OnOperatorCommand("kept");
    Make();  // a new process on the same store
    Connect();
    EXPECT_EQ(eq->Control(), gem::ControlState::OnlineLocal);
    // The report, its link and the enables hold.
    EXPECT_EQ(fake::Body(Ask(6, 19, wire::U4(1))).Count(), 1u);
    const wire::Item enabled = fake::Body(Ask(1, 3, wire::List({wire::U4(m::kSvEventsEnabled)})))[0];
    for (std::size_t i = 0; i < enabled.Count(); ++i) EXPECT_NE(enabled[i].Int(), m::kCeStop);
    EXPECT_EQ(fake::Body(Ask(2, 13, wire::List({wire::U4(m::kEcTimeFormat)})))[0].Int(), 0);
    EXPECT_EQ(fake::Body(Ask(7, 19, wire::List({}))).Count(), 1u);
    // The spool too: activated, then the command.
    EXPECT_EQ(Ack(6, 23, wire::U1(0)), 0);
    EXPECT_EQ(Event().first, m::kCeSpoolingActivated);
    EXPECT_EQ(Event().second, "kept");
    EXPECT_EQ(Event().first, m::kCeSpoolingDeactivated);
}

TEST_F(GemSpool, AChangeTheStoreRefusesIsRefusedToTheHostAndNotMade) {
    Make();
    Connect();
    store.failing = true;
    struct Case {
        int s, f;
        Bytes body;
        long long ack;
    };
    const Case cases[] = {
        {2, 33, wire::List({wire::U4(1), wire::List({wire::List({wire::U4(9), wire::List({wire::U4(m::kSvClock)})})})}), 1},
        {2, 37, wire::List({wire::Bool(false), wire::List({wire::U4(m::kCeStop)})}), 1},
        {5, 3, wire::List({wire::Bin(0), wire::U4(0x01020003)}), 1},
        {2, 15, wire::List({wire::List({wire::U4(m::kEcTimeFormat), wire::U1(0)})}), 2},
        {7, 3, wire::List({wire::Text("P1"), wire::Num(wire::fB, {0, 0, 0, 0})}), 1},
        {2, 43, wire::List({}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        EXPECT_EQ(Ack(c.s, c.f, c.body), c.ack);
    }
    // None of them was made.
    EXPECT_EQ(fake::Body(Ask(6, 19, wire::U4(9))).Count(), 0u);
    EXPECT_EQ(fake::Body(Ask(1, 3, wire::List({wire::U4(m::kSvEventsEnabled)})))[0].Count(), 22u);
    EXPECT_EQ(fake::Body(Ask(2, 13, wire::List({wire::U4(m::kEcTimeFormat)})))[0].Int(), 1);
    EXPECT_EQ(fake::Body(Ask(7, 19, wire::List({}))).Count(), 0u);
    // The store takes changes again.
    store.failing = false;
    EXPECT_EQ(Ack(2, 37, wire::List({wire::Bool(false), wire::List({wire::U4(m::kCeStop)})})), 0);
}

}  // namespace
