// The equipment model against a fake control and a scripted fake session:
// the state models, every message family, and the host thread's queue.
#include "gem/equipment.h"
#include "gem/model/catalogue.h"
#include "tests/gem_model/fakes.h"
#include "tests/gem_model/wire.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using gem::CommState;
using gem::ControlState;
using wire::Bytes;
namespace m = gem::model;

// Short for the catalogue's own numbering, so the tests name a constant by panel page and index,
// as in 810 and 3, and no numeric ECID is written out here.
constexpr std::uint32_t Ecid(int page, int index) { return m::PanelEcid(page, index); }

// Fixture that plays both neighbours of the equipment from one thread. OnMessage and
// OnControlEvent stand for what arrives from outside, RunPending for the host thread's turn, and
// the fake session keeps what was sent until Take removes it. Work that needs the control
// therefore happens when a test calls RunPending, which lets a test look at the state before and
// after it.
class GemModel : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the clock, control, session and the two hook
    // targets must stay declared above the equipment, which is given pointers or references to
    // them.
    gem::TestClock clock;
    fake::Control control;
    fake::Session session;
    std::vector<std::pair<int, std::string>> terminal;
    // Atomic because the wake hook may run on a different thread from the test's, as in the
    // threaded test at the end.
    std::atomic<int> wakes{0};
    std::unique_ptr<gem::Equipment> eq;
    // System bytes of the host's primaries. They are incremented before use, so the first is 101,
    // and a reply is matched by this number as well as by stream and function.
    std::uint32_t system = 100;

    // Not part of SetUp, so that a test can first fill the fake control or change the
    // configuration that the start sees. Until it has run there is no equipment to call.
    void Make(gem::Config config = {}) {
        gem::Hooks hooks;
        hooks.terminal = [this](int tid, std::string_view t) { terminal.emplace_back(tid, std::string(t)); };
        hooks.wake = [this] { ++wakes; };
        eq = std::make_unique<gem::Equipment>(control, config, hooks, &clock);
        // The session is attached before the start and before OnSelected, which sends S1F13
        // through it at once.
        eq->Attach(&session);
        eq->Start();
    }
    // Selected, and the host accepted our S1F13.
    void Connect() {
        // Leaves the session empty again: the S1F13 is taken and answered under its own system
        // bytes with COMMACK 0. A failed ASSERT in here returns from Connect and not from the test
        // that called it.
        eq->OnSelected();
        const gem::Message s1f13 = session.Take(1, 13);
        eq->OnMessage({1, 14, false, s1f13.system, wire::List({wire::Bin(0), wire::List({})})});
        ASSERT_EQ(eq->Comm(), CommState::Communicating);
    }
    void SetUp() override {
        // Raw panel words hold tenths for this constant: -300 is read back as -30.0 in the
        // constants test. The three texts of page 116 come back as the file, lot and device names.
        control.words[{810, 3}] = -300;
        control.texts[{116, 0}] = "FILENAME";
        control.texts[{116, 1}] = "LOTNAME";
        control.texts[{116, 2}] = "DUTNAME";
        control.texts[{70, 1}] = "HDLNAME";
    }
    // A primary from the host; its reply (after the host thread ran when `run`).
    gem::Message Ask(int s, int f, const Bytes& body, bool run = false) {
        // A fresh number for each primary, so a late or doubled reply to an earlier one can't be
        // mistaken for this one's.
        const std::uint32_t sys = ++system;
        eq->OnMessage({static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(f), true, sys, body});
        // Without `run` the reply must already be there when OnMessage returns. Requests that go
        // to the control are answered after the host thread's turn, and these need `run`.
        if (run) eq->RunPending();
        // A reply has the primary's function plus one, so S2F41 is answered by S2F42. Function 0
        // is kept as 0, since an abort has no reply number of its own.
        return session.Take(s, f == 0 ? 0 : f + 1, sys);
    }
    // Like Ask, but the expected answer is the abort SxF0 under the same system bytes, which is
    // how a primary is turned away when the current state does not serve it.
    gem::Message AskAbort(int s, int f, const Bytes& body) {
        const std::uint32_t sys = ++system;
        eq->OnMessage({static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(f), true, sys, body});
        return session.Take(s, 0, sys);
    }
    // The CEID of an S6F11 (and acknowledges it).
    std::uint32_t TakeEvent() {
        // The body is DATAID, CEID and the list of reports, so the CEID is item 1. Any other shape
        // returns 0 and the caller's comparison with a real CEID fails. Where several events wait
        // they come out in the order sent, so the order of TakeEvent calls in a test is part of
        // what it checks.
        const gem::Message e = session.Take(6, 11);
        const wire::Item b = fake::Body(e);
        eq->OnMessage({6, 12, false, e.system, wire::Bin(0)});
        return b.Count() == 3 ? static_cast<std::uint32_t>(b[1].Int()) : 0;
    }
    // A message that no one took fails the test. This is why the tests take even messages they
    // don't look at, and why "nothing was sent" often needs no check of its own.
    void TearDown() override { EXPECT_TRUE(session.Empty()) << "sent and not expected: " << session.Left(); }
};

// ---------------------------------------------------------------------------
// Communication state
// ---------------------------------------------------------------------------
TEST_F(GemModel, SelectedSendsEstablishCommunicationsWithTheIdentification) {
    Make();
    // Connect is not used here, because it would answer the S1F13 and pass over the WaitCra state
    // that this test looks at.
    eq->OnSelected();
    EXPECT_EQ(eq->Comm(), CommState::WaitCra);
    const gem::Message s = session.Take(1, 13);
    EXPECT_TRUE(s.wbit);
    const wire::Item b = fake::Body(s);
    ASSERT_EQ(b.Count(), 2u);
    EXPECT_EQ(b[0].Str(), "12345 3.03 2.02 C01");  // MDLN from the handler's texts
    EXPECT_EQ(b[1].Str(), "1.0.0.1");
    eq->OnMessage({1, 14, false, s.system, wire::List({wire::Bin(0), wire::List({})})});
    EXPECT_EQ(eq->Comm(), CommState::Communicating);
}

TEST_F(GemModel, RefusedOrUnansweredEstablishWaitsTheDelayAndTriesAgain) {
    Make();
    eq->OnSelected();
    gem::Message s = session.Take(1, 13);
    // COMMACK 1 is the refusal. It leads to the same delay as a missing reply, which the second
    // half of the test goes through.
    eq->OnMessage({1, 14, false, s.system, wire::List({wire::Bin(1), wire::List({})})});
    EXPECT_EQ(eq->Comm(), CommState::WaitDelay);
    // One millisecond short of the ten second delay: at 9,999 nothing may be sent, and at 10,000
    // the S1F13 goes out. The retry happens in RunPending, so moving the clock alone sends
    // nothing.
    clock.Advance(9'999);
    EXPECT_GT(eq->RunPending(), 0);
    EXPECT_EQ(session.Count(1, 13), 0u);
    clock.Advance(1);
    eq->RunPending();
    s = session.Take(1, 13);
    EXPECT_EQ(eq->Comm(), CommState::WaitCra);
    // No reply within T3: S9F9 with the primary's header, and the delay again.
    eq->OnReplyTimeout(s);
    const wire::Item h = fake::Body(session.Take(9, 9));
    // An S9 body is the ten byte header of the message it complains about. Byte 2 is the W-bit
    // over the stream, 0x80 | 1 = 0x81, and the system bytes are the last four with the highest
    // first, so byte 9 is the lowest.
    ASSERT_EQ(h.data.size(), 10u);
    EXPECT_EQ(h.data[1], 7);                   // device id
    EXPECT_EQ(h.data[2], 0x81);                // W, stream 1
    EXPECT_EQ(h.data[3], 13);
    EXPECT_EQ(h.data[9], s.system & 0xFF);
    EXPECT_EQ(eq->Comm(), CommState::WaitDelay);
    // The delay starts again from the timeout, so a full ten seconds is needed before the third
    // S1F13.
    clock.Advance(10'000);
    eq->RunPending();
    session.Take(1, 13);
}

TEST_F(GemModel, HostsEstablishIsAnsweredAndOnlyItBeforeCommunicating) {
    Make();
    eq->OnSelected();
    // Our own S1F13 is taken and stays unanswered: the host's S1F13 below is enough to reach
    // Communicating.
    session.Take(1, 13);
    AskAbort(1, 3, wire::List({}));  // not communicating yet: S1F0
    const wire::Item r = fake::Body(Ask(1, 13, wire::List({})));
    ASSERT_EQ(r.Count(), 2u);
    EXPECT_EQ(r[0].Int(), 0);  // COMMACK accepted
    EXPECT_EQ(r[1].Count(), 2u);
    EXPECT_EQ(eq->Comm(), CommState::Communicating);
    // The same request that was aborted above now gets S1F4. Another S1F0 would be left in the
    // session and fail TearDown.
    Ask(1, 3, wire::List({}));
}

TEST_F(GemModel, DisabledCommunicationDeniesTheHost) {
    gem::Config c;
    c.commEnabled = false;
    Make(c);
    eq->OnSelected();
    // Disabled works both ways: no S1F13 is sent on selection, and the host's own is answered with
    // COMMACK 1 and leaves the state as it was.
    EXPECT_EQ(session.Count(1, 13), 0u);
    EXPECT_EQ(fake::Body(Ask(1, 13, wire::List({})))[0].Int(), 1);
    EXPECT_EQ(eq->Comm(), CommState::Disabled);
}

// ---------------------------------------------------------------------------
// Control state
// ---------------------------------------------------------------------------
TEST_F(GemModel, OfflineServesOnlyEstablishAndRequestOnline) {
    gem::Config c;
    c.initialControl = ControlState::HostOffline;
    Make(c);
    // Establishing communications does not depend on the control state, so Connect succeeds while
    // offline.
    Connect();
    // S1F13 and S1F17 are left out of this list because they are the two that offline still
    // answers. The empty list as body doesn't matter, as the abort comes before the body is
    // judged.
    for (const auto& [s, f] : std::vector<std::pair<int, int>>{{1, 1}, {1, 3}, {2, 13}, {2, 41}, {5, 5}, {7, 19}, {1, 15}}) {
        SCOPED_TRACE("S" + std::to_string(s) + "F" + std::to_string(f));
        AskAbort(s, f, wire::List({}));
    }
    EXPECT_EQ(fake::Body(Ask(1, 17, {})).Int(), 0);  // ONLACK accepted
    // The configuration decides between remote and local on going online. The default gives remote
    // here, and the next test clears onlineRemote and gets local.
    EXPECT_EQ(eq->Control(), ControlState::OnlineRemote);
    EXPECT_EQ(TakeEvent(), m::kCeControlStateRemote);
    EXPECT_EQ(fake::Body(Ask(1, 17, {})).Int(), 2);  // already online
    EXPECT_EQ(fake::Body(Ask(1, 15, {})).Int(), 0);  // OFLACK
    EXPECT_EQ(TakeEvent(), m::kCeControlStateOffline);  // sent while still online
    EXPECT_EQ(eq->Control(), ControlState::HostOffline);
}

TEST_F(GemModel, OperatorSwitchGoesOnlineThroughAreYouThere) {
    gem::Config c;
    // EquipmentOffline differs from HostOffline in who may end it: S1F17 gets ONLACK 1 here and 0
    // in the test before.
    c.initialControl = ControlState::EquipmentOffline;
    c.onlineRemote = false;
    Make(c);
    Connect();
    EXPECT_EQ(fake::Body(Ask(1, 17, {})).Int(), 1);  // the operator took it offline
    // Accepted while offline, but without an event. The first control state event of this test is
    // the one taken after S1F2 arrives.
    EXPECT_EQ(eq->OperatorSwitch("local"), gem::SwitchResult::Ok);
    // Does not go online by itself. It sends S1F1 and stays in AttemptOnline until the S1F2 with
    // the same system bytes comes in or the wait for it ends.
    EXPECT_EQ(eq->OperatorSwitch("online"), gem::SwitchResult::Ok);
    EXPECT_EQ(eq->Control(), ControlState::AttemptOnline);
    const gem::Message s1f1 = session.Take(1, 1);
    eq->OnMessage({1, 2, false, s1f1.system, wire::List({})});
    EXPECT_EQ(eq->Control(), ControlState::OnlineLocal);
    EXPECT_EQ(TakeEvent(), m::kCeControlStateLocal);
    EXPECT_EQ(eq->OperatorSwitch("remote"), gem::SwitchResult::Ok);
    EXPECT_EQ(TakeEvent(), m::kCeControlStateRemote);
    // Two different refusals: a known word that doesn't fit the present state, and a word that is
    // not known.
    EXPECT_EQ(eq->OperatorSwitch("online"), gem::SwitchResult::NotAllowed);
    EXPECT_EQ(eq->OperatorSwitch("sideways"), gem::SwitchResult::UnknownWord);
    EXPECT_EQ(eq->OperatorSwitch("offline"), gem::SwitchResult::Ok);
    EXPECT_EQ(TakeEvent(), m::kCeControlStateOffline);
    // Going online again: the host does not answer, so it fails to the setting.
    eq->OperatorSwitch("online");
    // The timed out S1F1 is also reported with S9F9, which has to be taken for TearDown.
    eq->OnReplyTimeout(session.Take(1, 1));
    session.Take(9, 9);
    EXPECT_EQ(eq->Control(), ControlState::EquipmentOffline);
}

TEST_F(GemModel, LocalRefusesRemoteCommandsAndConstantChanges) {
    Make();
    Connect();
    eq->OperatorSwitch("local");
    EXPECT_EQ(TakeEvent(), m::kCeControlStateLocal);
    EXPECT_EQ(fake::Body(Ask(2, 41, wire::List({wire::Text("START"), wire::List({})})))[0].Int(), 2);
    // 0.0 lies within the limits of 810.3, so the EAC 2 comes from the local state and not from
    // the value. Both refusals are given without the host thread's turn.
    EXPECT_EQ(fake::Body(Ask(2, 15, wire::List({wire::List({wire::U4(Ecid(810, 3)), wire::Num(wire::fF8, {0})})}))).Int(), 2);
    // Requests are recorded by dispid: 8 is START and 17 is PrmtSetCall. Empty lists show that the
    // refusal came before the control was reached.
    EXPECT_TRUE(control.Calls(8).empty());
    EXPECT_TRUE(control.Calls(17).empty());
}

// ---------------------------------------------------------------------------
// Identification and status variables
// ---------------------------------------------------------------------------
TEST_F(GemModel, StatusVariablesWithNamesAndValues) {
    // Set before Make, because status variables are answered from a published copy and not read
    // from the control on request.
    control.status = {3, 0x0201, 0, 0x0807};
    control.page = 100;
    control.previousPage = 1;
    // A count, then three numbers for each device: two devices, {1, 5, 7} and {2, 6, 8}. Item 1 of
    // the variable is thus the second device, and its value 2 is 8.
    control.abnormal = {2, 1, 5, 7, 2, 6, 8};
    control.report = "OPERATION DATA :12345;now;then;R3290 ;DUT;LOT;FILE;HDL;1.0;1,2,3;4;5;6;" +
                     std::string("10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27;");
    Make();
    Connect();
    const wire::Item id = fake::Body(Ask(1, 1, {}));
    EXPECT_EQ(id[0].Str(), "12345 3.03 2.02 C01");
    // Values come back by position, without their ids. The unknown 999 must keep its place, as an
    // empty list, or the values after it would be taken for the wrong variables.
    const wire::Item v = fake::Body(Ask(1, 3, wire::List({wire::U4(m::kSvStatusWord1), wire::U4(m::kSvCurrentPage),
                                                           wire::U4(m::kSvLotName), wire::U4(m::kSvAbnormalDevices),
                                                           wire::U4(m::kSvStatisticsH), wire::U4(m::kSvControlState),
                                                           wire::U4(m::kSvHandlerLink), wire::U4(999)})));
    ASSERT_EQ(v.Count(), 8u);
    EXPECT_EQ(v[0].Int(), 0x0201);
    EXPECT_EQ(v[1].Int(), 100);
    EXPECT_EQ(v[2].Str(), "LOTNAME");
    ASSERT_EQ(v[3].Count(), 2u);
    EXPECT_EQ(v[3][1].Int(2), 8);
    // Cut out of the report text above: the fields "4;5;6;" that follow "1,2,3;" become one item
    // of three values, of which the first and last are checked.
    EXPECT_EQ(v[4].Int(0), 4);
    EXPECT_EQ(v[4].Int(2), 6);
    EXPECT_EQ(v[5].Int(), 5);
    EXPECT_EQ(v[6].Int(), 1);
    EXPECT_EQ(v[7].code, wire::fL);  // unknown: zero-length
    EXPECT_EQ(v[7].Count(), 0u);
    // An empty request list asks for the whole table. The table ends at an entry with a null name,
    // so its length is counted here and a new variable needs no change in this test.
    const wire::Item all = fake::Body(Ask(1, 11, wire::List({})));
    std::size_t n = 0;
    for (const m::VariableDesc* d = m::kStatusVariables; d->name != nullptr; ++d) ++n;
    ASSERT_EQ(all.Count(), n);
    EXPECT_EQ(all[0][1].Str(), "Clock");
    // Works because the table's ids run from 1 without gaps up to this one, so the entry of an id
    // is found at id - 1.
    EXPECT_EQ(all[m::kSvStatisticsG - 1][2].Str(), "devices");
}

TEST_F(GemModel, PublishedVariablesFollowTheRefreshOnTheTestClock) {
    Make();
    Connect();
    // Changed in the control after the start: the first answer is still the old 0. It becomes 1
    // after a second has passed on the test clock and RunPending has read the control again.
    control.status[0] = 1;
    EXPECT_EQ(fake::Body(Ask(1, 3, wire::List({wire::U4(m::kSvStatusWord0)})))[0].Int(), 0);
    clock.Advance(1000);
    eq->RunPending();
    EXPECT_EQ(fake::Body(Ask(1, 3, wire::List({wire::U4(m::kSvStatusWord0)})))[0].Int(), 1);
}

// ---------------------------------------------------------------------------
// Equipment constants
// ---------------------------------------------------------------------------
TEST_F(GemModel, ConstantsReadWithTheCataloguesLimits) {
    Make();
    Connect();
    const wire::Item v = fake::Body(Ask(2, 13, wire::List({wire::U4(Ecid(810, 3)), wire::U4(Ecid(116, 0)),
                                                           wire::U4(Ecid(500, 1)), wire::U4(m::kEcTimeFormat)})));
    ASSERT_EQ(v.Count(), 4u);
    EXPECT_EQ(v[0].code, wire::fF8);
    double d = 0;
    // Int() gives the eight bytes of an F8 as an integer, not its numeric value. Copying the bits
    // into a double gets the number back: the panel word -300 arrives as -30.0.
    const auto u = static_cast<unsigned long long>(v[0].Int());
    std::memcpy(&d, &u, 8);
    EXPECT_EQ(d, -30.0);
    EXPECT_EQ(v[1].Str(), "FILENAME");
    EXPECT_EQ(v[2].Count(), 0u);  // page 500: no such constant
    EXPECT_EQ(v[3].Int(), 1);
    // An entry is id, name, minimum, maximum, default and units, so items 2 and 3 are the limits
    // and 5 the units. For a text constant the limits are its length.
    const wire::Item a = fake::Body(Ask(2, 29, wire::List({wire::U4(Ecid(810, 3)), wire::U4(Ecid(116, 0))})));
    EXPECT_EQ(a[0][1].Str(), "Prmt810.3");
    const auto lo = static_cast<unsigned long long>(a[0][2].Int());
    std::memcpy(&d, &lo, 8);
    EXPECT_EQ(d, -55.0);
    EXPECT_EQ(a[1][2].Int(), 3);  // text lengths 3..8
    EXPECT_EQ(a[1][3].Int(), 8);
    EXPECT_EQ(a[1][5].Str(), "characters");
}

// One S2F15 for constant 810.3: the value sent, what the control answers, and then the EAC and the
// text expected from the two.
struct SetCase {
    const char* name;
    Bytes value;
    std::int32_t panel;       // PrmtSetCall's result
    int eac;
    const char* textSent;     // nullptr: PrmtSetCall not called
};

TEST_F(GemModel, ConstantSetGoesThroughPrmtSetCallWithTheWindow) {
    Make();
    Connect();
    // 0x4029000000000000 is 12.5: the exponent 0x402 stands for 2^3 and the fraction makes 1.5625,
    // and 8 x 1.5625 = 12.5. An integer counts in whole units and not in tenths, so -31 is sent as
    // "-31.0". The last two rows have the control accept, so their EAC 3 can come only from the
    // check made before the call.
    const SetCase cases[] = {
        {"accepted", wire::Num(wire::fF8, {0x4029000000000000}), 0, 0, "12.5"},       // F8 12.5
        {"an integer is a fixed-point value too", wire::I2(-31), 0, 0, "-31.0"},
        {"the handler refuses", wire::I2(20), 1, 3, "20.0"},
        {"access level too low", wire::I2(20), 2, 2, "20.0"},
        {"the link is down", wire::I2(20), 13, 2, "20.0"},
        {"no reply", wire::I2(20), 14, 2, "20.0"},
        {"below the minimum, checked first", wire::I2(-56), 0, 3, nullptr},
        {"a text for a number", wire::Text("12"), 0, 3, nullptr},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        control.results[17] = c.panel;
        // The record of calls grows over the whole loop, so a case is judged by the difference:
        // one more call, or none where no text is expected.
        const std::size_t before = control.Calls(17).size();
        const gem::Message r =
            Ask(2, 15, wire::List({wire::List({wire::U4(Ecid(810, 3)), c.value})}), true);
        EXPECT_EQ(fake::Body(r).Int(), c.eac);
        const std::vector<fake::Record> sets = control.Calls(17);
        if (c.textSent == nullptr) {
            EXPECT_EQ(sets.size(), before);
            continue;
        }
        ASSERT_EQ(sets.size(), before + 1);
        // The numbers are page, index and window. Text 0 is the work area, so the value sent is
        // text 1.
        EXPECT_EQ(sets.back().numbers, (std::vector<std::int32_t>{810, 3, control.window}));
        EXPECT_EQ(sets.back().texts[1], c.textSent);
    }
    // An unknown constant gives EAC 1 and is answered without a turn of the host thread.
    EXPECT_EQ(fake::Body(Ask(2, 15, wire::List({wire::List({wire::U4(Ecid(500, 1)), wire::Text("KWAD")})}))).Int(), 1);
}

TEST_F(GemModel, ARefusedSetPutsBackWhatTheMessageSetBefore) {
    control.words[{810, 4}] = 1250;
    Make();
    Connect();
    int n = 0;
    // Runs ahead of the control's answer and chooses it: the first set is accepted, the second
    // gets 4, and the third is accepted again. A result stays until it is changed, so it must be
    // put back to 0 or the restoring call would be refused too. The first line alone does the
    // counting, so the two must keep their order.
    control.before = [&](std::int32_t dispid) {
        if (dispid == 17 && ++n == 2) control.results[17] = 4;
        if (dispid == 17 && n == 3) control.results[17] = 0;
    };
    const gem::Message r = Ask(2, 15, wire::List({wire::List({wire::U4(Ecid(810, 3)), wire::I2(10)}),
                                                  wire::List({wire::U4(Ecid(810, 4)), wire::I2(140)})}), true);
    EXPECT_EQ(fake::Body(r).Int(), 3);
    const std::vector<fake::Record> sets = control.Calls(17);
    // 810.3, then the refused 810.4, then 810.3 once more to undo the first. The host gets one EAC
    // for the whole message, so it may not be left half done.
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[2].numbers[1], 3);
    EXPECT_EQ(sets[2].texts[1], "-300");  // the old text back
}

TEST_F(GemModel, HostLevelSettingRefusesConstantsAboveIt) {
    gem::Config c;
    c.accessLevel = 1;
    Make(c);
    Connect();
    // 810.3 is at level 5 in the catalogue.
    EXPECT_EQ(fake::Body(Ask(2, 15, wire::List({wire::List({wire::U4(Ecid(810, 3)), wire::I2(10)})}))).Int(), 2);
    // The level is compared inside the model: PrmtSetCall is not tried.
    EXPECT_TRUE(control.Calls(17).empty());
}

TEST_F(GemModel, ARemoteSetNamesTheConstantToTheHost) {
    Make();
    Connect();
    // Report 9, the constant's id and value, is defined first and linked second. A link to a
    // report that doesn't exist would be refused.
    ASSERT_EQ(fake::Body(Ask(2, 33, wire::List({wire::U4(1), wire::List({wire::List({wire::U4(9),
        wire::List({wire::U4(m::kDvChangedEcid), wire::U4(m::kDvChangedEcValue)})})})}))).Int(), 0);
    ASSERT_EQ(fake::Body(Ask(2, 35, wire::List({wire::U4(1), wire::List({wire::List({
        wire::U4(m::kCeOperatorEquipmentConstantChange), wire::List({wire::U4(9)})})})}))).Int(), 0);
    // The control's event names page and index but not the new value, so the word has to be in the
    // control before RunPending reads it.
    control.words[{810, 3}] = -100;
    const std::int32_t display[] = {3, 810, 3, 1, 0, 0};
    eq->OnControlEvent(kEventDisplay, display);
    // Goes out at once from OnControlEvent. The constant change waits for the host thread, since
    // its report needs the value from the control.
    EXPECT_EQ(TakeEvent(), m::kCeDisplayChanged);
    eq->RunPending();
    const gem::Message e = session.Take(6, 11);
    const wire::Item b = fake::Body(e);
    EXPECT_EQ(b[1].Int(), m::kCeOperatorEquipmentConstantChange);
    // The path through the body is reports, first report, its values, then the value: item 0 is
    // the ECID and item 1 the F8, where the word -100 has become -10.0.
    EXPECT_EQ(b[2][0][1][0].Int(), Ecid(810, 3));
    const auto u = static_cast<unsigned long long>(b[2][0][1][1].Int());
    double d = 0;
    std::memcpy(&d, &u, 8);
    EXPECT_EQ(d, -10.0);
}

// ---------------------------------------------------------------------------
// Reports and events
// ---------------------------------------------------------------------------
TEST_F(GemModel, LinkedReportCarriesTheEventsOwnValues) {
    Make();
    Connect();
    // Mixes three values that belong to the event with a status variable, to show that one report
    // can carry both, in the order of its definition.
    ASSERT_EQ(fake::Body(Ask(2, 33, wire::List({wire::U4(1), wire::List({wire::List({wire::U4(10),
        wire::List({wire::U4(m::kDvLotEndDt), wire::U4(m::kDvLotEndCount), wire::U4(m::kDvLotEndMax),
                    wire::U4(m::kSvLotName)})})})}))).Int(), 0);
    ASSERT_EQ(fake::Body(Ask(2, 35, wire::List({wire::U4(2), wire::List({wire::List({wire::U4(m::kCeLotEnd),
        wire::List({wire::U4(10)})})})}))).Int(), 0);
    // The three numbers become the report's first three values in this order, and the fourth is
    // the lot name from the control's texts.
    const std::int32_t lotend[] = {7, 322, 500};
    eq->OnControlEvent(kEventLotend, lotend);
    const wire::Item b = fake::Body(session.Take(6, 11));
    ASSERT_EQ(b.Count(), 3u);
    EXPECT_EQ(b[1].Int(), m::kCeLotEnd);
    ASSERT_EQ(b[2].Count(), 1u);
    EXPECT_EQ(b[2][0][0].Int(), 10);
    const wire::Item& vals = b[2][0][1];
    ASSERT_EQ(vals.Count(), 4u);
    EXPECT_EQ(vals[0].Int(), 7);
    EXPECT_EQ(vals[1].Int(), 322);
    EXPECT_EQ(vals[2].Int(), 500);
    EXPECT_EQ(vals[3].Str(), "LOTNAME");
    // Asked for: the same report with the values now.
    const wire::Item r = fake::Body(Ask(6, 15, wire::U4(m::kCeLotEnd)));
    EXPECT_EQ(r[2][0][1][1].Int(), 322);
    // S6F19 asks for one report by its id and gets the bare list of values, without the ids around
    // it, so the maximum is item 2.
    EXPECT_EQ(fake::Body(Ask(6, 19, wire::U4(10)))[2].Int(), 500);
    // Disabled: nothing goes out.
    EXPECT_EQ(fake::Body(Ask(2, 37, wire::List({wire::Bool(false), wire::List({wire::U4(m::kCeLotEnd)})}))).Int(), 0);
    // The same event as before, now disabled: an S6F11 would stay in the session and fail
    // TearDown.
    eq->OnControlEvent(kEventLotend, lotend);
    EXPECT_EQ(fake::Body(Ask(2, 37, wire::List({wire::Bool(true), wire::List({wire::U4(999)})}))).Int(), 1);
}

// One request and the acknowledge code expected for it, used for both report definitions (S2F33)
// and links (S2F35).
struct DefineCase {
    const char* name;
    Bytes body;
    int ack;
};

TEST_F(GemModel, ReportDefinitionsAreAllOrNothing) {
    Make();
    Connect();
    // These build the nested lists of S2F33: the DATAID with the reports, and a report id with its
    // variables. A report with an empty variable list deletes that report, which is used at the
    // end.
    auto def = [](std::initializer_list<Bytes> r) { return wire::List({wire::U4(1), wire::List(r)}); };
    auto rpt = [](long long id, std::initializer_list<Bytes> vids) { return wire::List({wire::U4(id), wire::List(vids)}); };
    // Report 5 stays defined for the rest of the test: the first case collides with it and the
    // links below refer to it.
    ASSERT_EQ(fake::Body(Ask(2, 33, def({rpt(5, {wire::U4(1)})}))).Int(), 0);
    // In the third case report 7 is valid and stands before the bad report 8. It must be refused
    // along with it, which the S6F19 after the loop checks.
    const DefineCase cases[] = {
        {"already defined", def({rpt(5, {wire::U4(2)})}), 3},
        {"twice in one message", def({rpt(6, {wire::U4(2)}), rpt(6, {wire::U4(3)})}), 3},
        {"no such variable", def({rpt(7, {wire::U4(2)}), rpt(8, {wire::U4(4242)})}), 4},
        {"not a report list", wire::List({wire::U4(1), wire::U4(2)}), 2},
        {"a report that is no pair", def({wire::List({wire::U4(9)})}), 2},
    };
    for (const DefineCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fake::Body(Ask(2, 33, c.body)).Int(), c.ack);
    }
    EXPECT_EQ(fake::Body(Ask(6, 19, wire::U4(7))).Count(), 0u);  // nothing of a refused message stays
    // The order counts: "linked" makes the link that "linked already" then runs into, and report 6
    // is unknown because its definition was refused above.
    const DefineCase links[] = {
        {"no such event", wire::List({wire::U4(1), wire::List({wire::List({wire::U4(1), wire::List({wire::U4(5)})})})}), 4},
        {"no such report", wire::List({wire::U4(1), wire::List({wire::List({wire::U4(m::kCeStart), wire::List({wire::U4(6)})})})}), 5},
        {"linked", wire::List({wire::U4(1), wire::List({wire::List({wire::U4(m::kCeStart), wire::List({wire::U4(5)})})})}), 0},
        {"linked already", wire::List({wire::U4(1), wire::List({wire::List({wire::U4(m::kCeStart), wire::List({wire::U4(5)})})})}), 3},
    };
    for (const DefineCase& c : links) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fake::Body(Ask(2, 35, c.body)).Int(), c.ack);
    }
    // Deleting the report unlinks it.
    EXPECT_EQ(fake::Body(Ask(2, 33, def({rpt(5, {})}))).Int(), 0);
    EXPECT_EQ(fake::Body(Ask(6, 15, wire::U4(m::kCeStart)))[2].Count(), 0u);
    // An entry is the event's id, its name and the variables that belong to it.
    const wire::Item names = fake::Body(Ask(1, 23, wire::List({wire::U4(m::kCeAlarmSet)})));
    EXPECT_EQ(names[0][1].Str(), "AlarmSet");
    EXPECT_EQ(names[0][2].Count(), 7u);
}

TEST_F(GemModel, ABurstOfHandlerReportsGivesEveryEventInOrder) {
    Make();
    Connect();
    // No S6F12 is given and RunPending is not called in between, so the events may neither wait
    // for a reply nor for the host thread.
    for (int i = 0; i < 1000; ++i) {
        const std::int32_t start[] = {i & 0xFF};
        eq->OnControlEvent(kEventStart, start);
    }
    for (int i = 0; i < 1000; ++i) {
        const gem::Message e = session.Take(6, 11);
        // DATAID starts at 1, as Connect causes no event. A lost, doubled or swapped event would
        // shift the numbers from there on.
        ASSERT_EQ(fake::Body(e)[0].Int(), i + 1);  // DATAID in order
    }
    eq->RunPending();
}

// ---------------------------------------------------------------------------
// Alarms
// ---------------------------------------------------------------------------
TEST_F(GemModel, AlarmSetOnceClearedByAnAcceptedReset) {
    Make();
    Connect();
    // The ALID is packed from the first three numbers: the low byte of -123 is 0x85, the unit is
    // 0x02 and the number 16 is 0x0010, together 0x85020010.
    const std::int32_t alarm[] = {-123, 2, 16, 9, 10};
    eq->OnControlEvent(kEventAlarm, alarm);
    const wire::Item s = fake::Body(session.Take(5, 1));
    // Bit 7 of ALCD says set, and the bits below it carry the category. The cleared messages
    // further down are told apart by this bit being 0.
    EXPECT_EQ(s[0].Int(), 0x81);
    EXPECT_EQ(s[1].code, wire::fU4);
    EXPECT_EQ(s[1].Int(), 0x85020010);
    EXPECT_EQ(s[2].Str(), "kind -123, unit 2, number 16");
    EXPECT_EQ(TakeEvent(), m::kCeAlarmSet);
    eq->OnControlEvent(kEventAlarm, alarm);  // again while set: nothing new
    const std::int32_t tmp[] = {3};
    eq->OnControlEvent(kEventTmpalm, tmp);
    EXPECT_EQ(TakeEvent(), m::kCeTemperatureAlarm);
    const wire::Item t = fake::Body(session.Take(5, 1));
    EXPECT_EQ(t[1].code, wire::fU8);
    // 2^32 + 3. Temperature alarms lie above the 32-bit range and so can't meet a packed ALID,
    // which is also why this one has to be sent as U8 while the other is U4.
    EXPECT_EQ(t[1].Int(), 0x100000003);
    EXPECT_EQ(t[2].Str(), "temperature alarm 3");
    EXPECT_EQ(TakeEvent(), m::kCeAlarmSet);
    EXPECT_EQ(fake::Body(Ask(1, 3, wire::List({wire::U4(m::kSvAlarmsSet)})))[0].Count(), 2u);
    // A refused reset clears nothing; an accepted one clears both.
    control.results[29] = 5;
    EXPECT_EQ(fake::Body(Ask(2, 41, wire::List({wire::Text("ALARMRESET"), wire::List({})}), true))[0].Int(), 2);
    control.results[29] = 0;
    EXPECT_EQ(fake::Body(Ask(2, 41, wire::List({wire::Text("ALARMRESET"), wire::List({})}), true))[0].Int(), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(fake::Body(session.Take(5, 1))[0].Int() & 0x80, 0);
        EXPECT_EQ(TakeEvent(), m::kCeAlarmCleared);
    }
    // An empty U4 asks for the full list. Both alarms are in it although they are cleared by now,
    // so a known alarm outlasts its being set.
    const wire::Item list = fake::Body(Ask(5, 5, wire::Num(wire::fU4, {})));
    EXPECT_EQ(list.Count(), 2u);
    // Disabled: no S5F1, but the event still goes.
    EXPECT_EQ(fake::Body(Ask(5, 3, wire::List({wire::Bin(0), wire::U4(0x85020010)}))).Int(), 0);
    // Counts as new because the reset cleared it. The S5F1 is held back by the disable, and one
    // sent anyway would fail TearDown.
    eq->OnControlEvent(kEventAlarm, alarm);
    EXPECT_EQ(TakeEvent(), m::kCeAlarmSet);
    EXPECT_EQ(fake::Body(Ask(5, 7, {})).Count(), 1u);  // the temperature alarm only
}

// ---------------------------------------------------------------------------
// Remote commands
// ---------------------------------------------------------------------------
struct CommandCase {
    const char* name;
    Bytes params;
    std::int32_t dispid;
    std::vector<std::int32_t> numbers;
    std::vector<std::string> texts;  // after the work area
};

TEST_F(GemModel, EveryRemoteCommandIsTheControlsOwnRequest) {
    Make();
    Connect();
    const std::int32_t w = control.window;
    // The window is the last number of each request. LOTCANCEL is sent without a LOTID and takes
    // the current lot name, "LOTNAME", from the control, while LOTEND shows a given one being
    // used.
    const CommandCase cases[] = {
        {"START", wire::List({}), 8, {1, w}, {}},
        {"STOP", wire::List({}), 9, {1, w}, {}},
        {"LOTSTART", wire::List({wire::List({wire::Text("LOTID"), wire::Text("LOT-A")}),
                                 wire::List({wire::Text("NUMBER"), wire::U4(500)})}), 10, {500, w}, {"LOT-A"}},
        {"LOTCANCEL", wire::List({}), 11, {w}, {"LOTNAME"}},
        {"LOTEND", wire::List({wire::List({wire::Text("LOTID"), wire::Text("LOT-B")})}), 12, {w}, {"LOT-B"}},
        {"RETEST", wire::List({}), 14, {w}, {}},
        {"PANELMASK", wire::List({wire::List({wire::Text("MASK"), wire::U1(3)})}), 13, {3, w}, {}},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        const wire::Item r = fake::Body(Ask(2, 41, wire::List({wire::Text(c.name), c.params}), true));
        EXPECT_EQ(r[0].Int(), 0);
        const std::vector<fake::Record> calls = control.Calls(c.dispid);
        // A dispid appears once in the table, so one recorded call means that the command was
        // carried out once and by no other request.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].numbers, c.numbers);
        EXPECT_EQ(std::vector<std::string>(calls[0].texts.begin() + 1, calls[0].texts.end()), c.texts);
    }
    control.results[10] = 3;  // the handler refuses
    EXPECT_EQ(fake::Body(Ask(2, 41, wire::List({wire::Text("LOTSTART"), wire::List({wire::List({wire::Text("LOTID"), wire::Text("X")})})}), true))[0].Int(), 2);
}

TEST_F(GemModel, BadCommandsAndParametersAreNamed) {
    Make();
    Connect();
    EXPECT_EQ(fake::Body(Ask(2, 41, wire::List({wire::Text("JUMP"), wire::List({})})))[0].Int(), 1);
    // Two bad parameters and a missing one in a single command: the reply lists all three, first
    // those sent, in their order, and then the missing LOTID.
    const wire::Item r = fake::Body(Ask(2, 41, wire::List({wire::Text("LOTSTART"), wire::List({
        wire::List({wire::Text("NUMBER"), wire::Text("five")}), wire::List({wire::Text("COLOUR"), wire::U1(1)})})})));
    EXPECT_EQ(r[0].Int(), 3);
    ASSERT_EQ(r[1].Count(), 3u);
    EXPECT_EQ(r[1][0][0].Str(), "NUMBER");
    EXPECT_EQ(r[1][0][1].Int(), 3);  // format
    EXPECT_EQ(r[1][1][0].Str(), "COLOUR");
    EXPECT_EQ(r[1][1][1].Int(), 1);  // no such name
    EXPECT_EQ(r[1][2][0].Str(), "LOTID");
    EXPECT_EQ(r[1][2][1].Int(), 1);  // missing
    // 256 is a number, so its format passes, but it is one more than a byte holds: CPACK 2 for the
    // value, where the text "five" above got 3 for the format.
    EXPECT_EQ(fake::Body(Ask(2, 41, wire::List({wire::Text("PANELMASK"), wire::List({wire::List({wire::Text("MASK"), wire::U2(256)})})})))[1][0][1].Int(), 2);
    // The handler away: HCACK 2 at once.
    const std::int32_t down[] = {4, 4, 4, 4, 0};
    eq->OnControlEvent(kEventDtmgr, down);
    EXPECT_EQ(TakeEvent(), m::kCeHandlerLinkDown);
    // Well formed and allowed in this state, so HCACK 2 is due to the link alone. It is not queued
    // for when the handler returns.
    EXPECT_EQ(fake::Body(Ask(2, 41, wire::List({wire::Text("START"), wire::List({})})))[0].Int(), 2);
    EXPECT_TRUE(control.Calls(8).empty());
}

// ---------------------------------------------------------------------------
// Process programs
// ---------------------------------------------------------------------------
Bytes Be(std::initializer_list<std::uint32_t> words) {
    Bytes b;
    for (std::uint32_t w : words)
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(w >> s));
    return b;
}

TEST_F(GemModel, AProcessProgramIsStoredListedSelectedAndDeleted) {
    Make();
    Connect();
    // Two records of group 13 (810.3, 810.4: type 9, one value word).
    const Bytes body = Be({2, 810u << 16 | 3, 9u << 16 | 4, static_cast<std::uint32_t>(-250), 810u << 16 | 4, 9u << 16 | 4, 1300});
    EXPECT_EQ(fake::Body(Ask(7, 1, wire::List({wire::Text("RCP1"), wire::U4(body.size())}))).Int(), 0);
    auto send = [&](const Bytes& b) {
        return fake::Body(Ask(7, 3, wire::List({wire::Text("RCP1"), wire::Cat({wire::Head(wire::fB, b.size()), b})}))).Int();
    };
    EXPECT_EQ(send(Be({1, 500u << 16 | 1, 2u << 16 | 16, 0, 0, 0, 0})), 1);  // passwords: never
    // Announces two records but ends after the first one's value. The refused bodies cause no
    // change event: a single one is taken after the good body.
    EXPECT_EQ(send(Be({2, 810u << 16 | 3, 9u << 16 | 4, 1})), 2);           // cut short
    EXPECT_EQ(send(body), 0);
    EXPECT_EQ(TakeEvent(), m::kCeProcessProgramChange);
    const wire::Item dir = fake::Body(Ask(7, 19, {}));
    ASSERT_EQ(dir.Count(), 1u);
    EXPECT_EQ(dir[0].Str(), "RCP1");
    const wire::Item pp = fake::Body(Ask(7, 5, wire::Text("RCP1")));
    EXPECT_EQ(pp[1].data, body);
    // Selecting it: the import (no window), then the full transfer (the window).
    const wire::Item r = fake::Body(Ask(2, 41, wire::List({wire::Text("PPSELECT"),
        wire::List({wire::List({wire::Text("PPID"), wire::Text("RCP1")})})}), true));
    EXPECT_EQ(r[0].Int(), 0);
    const std::vector<fake::Record> transfer = control.Calls(16);
    std::vector<fake::Record> ours;
    // Requests whose first number is 20 are set aside, as they are not part of the selection
    // checked here. That leaves the import and the transfer.
    for (const fake::Record& c : transfer)
        if (c.numbers[0] != 20) ours.push_back(c);
    ASSERT_EQ(ours.size(), 2u);
    EXPECT_EQ(ours[0].numbers, (std::vector<std::int32_t>{1, 0}));
    // The stored bytes turned back into words, now signed as the control takes them, so -250 is
    // seen as such.
    EXPECT_EQ(ours[0].longs, (std::vector<std::int32_t>{2, 810 << 16 | 3, 9 << 16 | 4, -250, 810 << 16 | 4, 9 << 16 | 4, 1300}));
    EXPECT_EQ(ours[1].numbers, (std::vector<std::int32_t>{0, control.window}));
    EXPECT_EQ(ours[1].texts[1], "RCP1");
    EXPECT_EQ(TakeEvent(), m::kCeProcessProgramSelected);
    EXPECT_EQ(fake::Body(Ask(1, 3, wire::List({wire::U4(m::kSvPPExecName)})))[0].Str(), "RCP1");
    EXPECT_EQ(fake::Body(Ask(7, 17, wire::List({wire::Text("NONE")}))).Int(), 4);
    // The selected program may be deleted too. An unknown name before it gets code 4 and causes no
    // event.
    EXPECT_EQ(fake::Body(Ask(7, 17, wire::List({wire::Text("RCP1")}))).Int(), 0);
    EXPECT_EQ(TakeEvent(), m::kCeProcessProgramChange);
    EXPECT_EQ(fake::Body(Ask(7, 19, {})).Count(), 0u);
}

TEST_F(GemModel, TheRunningSetIsExportedFromTheControl) {
    // Keyed by group and filled in with 13 first: the body below has the records of group 11 ahead
    // of those of 13, behind a count of 2 that the export itself does not contain.
    control.exports[13] = {810 << 16 | 3, 9 << 16 | 4, -300};
    control.exports[11] = {116 << 16 | 3, 2 << 16 | 16, 0x41424300, 0, 0, 0};
    Make();
    Connect();
    // "FILENAME" was not stored by S7F3. It is the control's current file name, so the body is put
    // together from the exports, and that takes the host thread's turn.
    const wire::Item pp = fake::Body(Ask(7, 5, wire::Text("FILENAME"), true));
    ASSERT_EQ(pp.Count(), 2u);
    EXPECT_EQ(pp[1].data, Be({2, 116u << 16 | 3, 2u << 16 | 16, 0x41424300, 0, 0, 0, 810u << 16 | 3, 9u << 16 | 4,
                              static_cast<std::uint32_t>(-300)}));
}

// ---------------------------------------------------------------------------
// Clock, terminal, errors
// ---------------------------------------------------------------------------
TEST_F(GemModel, ClockIsAnOffsetKeptByTheInterface) {
    Make();
    Connect();
    EXPECT_EQ(fake::Body(Ask(2, 17, {})).Str(), "2026010100000000");
    // Sixteen digits: date, time and hundredths. 12:30:15.50 plus the 1000 ms below reads back as
    // 12:30:16.50, so the set time goes on running with the test clock.
    EXPECT_EQ(fake::Body(Ask(2, 31, wire::Text("2027010412301550"))).Int(), 0);
    clock.Advance(1000);
    EXPECT_EQ(fake::Body(Ask(2, 17, {})).Str(), "2027010412301650");
    // Time format 0 gives the twelve digit form, with a two digit year and no hundredths. It
    // belongs to the interface itself, so the set is answered without the host thread.
    EXPECT_EQ(fake::Body(Ask(2, 15, wire::List({wire::List({wire::U4(m::kEcTimeFormat), wire::U1(0)})}))).Int(), 0);
    EXPECT_EQ(fake::Body(Ask(2, 17, {})).Str(), "270104123016");
    // A 30th of February, hour 24 with minute 60, a wrong length and a letter among the digits.
    // The clock must refuse these by value and not merely by length.
    for (const char* bad : {"2027023012301550", "270104246000", "12345", "2027x10412301550"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(fake::Body(Ask(2, 31, wire::Text(bad))).Int(), 1);
    }
    EXPECT_EQ(fake::Body(Ask(2, 31, wire::Text("991231235959"))).Int(), 0);
    EXPECT_EQ(fake::Body(Ask(2, 17, {})).Str(), "991231235959");
}

TEST_F(GemModel, TerminalTextsReachTheProgramAndTheHost) {
    Make();
    Connect();
    EXPECT_EQ(fake::Body(Ask(10, 3, wire::List({wire::Bin(1), wire::Text("hello")}))).Int(), 0);
    EXPECT_EQ(fake::Body(Ask(10, 5, wire::List({wire::Bin(2), wire::List({wire::Text("a"), wire::Text("b")})}))).Int(), 0);
    // S10F3 gives one text and S10F5 one for each of its lines, so 1 + 2 = 3, with the terminal
    // number repeated for the lines.
    ASSERT_EQ(terminal.size(), 3u);
    EXPECT_EQ(terminal[0], (std::pair<int, std::string>{1, "hello"}));
    EXPECT_EQ(terminal[2], (std::pair<int, std::string>{2, "b"}));
    eq->OnMessageRecognized();
    EXPECT_EQ(TakeEvent(), m::kCeMessageRecognition);
    EXPECT_TRUE(eq->SendTerminal("ready"));
    const wire::Item t = fake::Body(session.Take(10, 1));
    EXPECT_EQ(t[1].Str(), "ready");
}

TEST_F(GemModel, WhatIsNotAMessageOfOursGetsItsStreamNine) {
    Make();
    Connect();
    struct Case {
        int s, f;
        Bytes body;
        int s9;
    };
    // Three kinds of complaint: F3 for the stream, F5 for the function and F7 for the data. In the
    // third row the text claims five bytes and has one. The primary gets no other reply, or
    // TearDown would find it.
    const Case cases[] = {
        {3, 1, {}, 3},                                  // no such stream
        {1, 99, {}, 5},                                 // no such function
        {1, 3, {0x41, 0x05, 'a'}, 7},                   // a body that does not read
        {2, 41, wire::U4(1), 7},                        // not L,2
        {1, 1, wire::U4(1), 7},                         // S1F1 takes nothing
        {2, 37, wire::List({wire::U1(1), wire::List({})}), 7},  // CEED not BOOLEAN
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("S" + std::to_string(c.s) + "F" + std::to_string(c.f));
        eq->OnMessage({static_cast<std::uint8_t>(c.s), static_cast<std::uint8_t>(c.f), true, ++system, c.body});
        const wire::Item h = fake::Body(session.Take(9, c.s9));
        ASSERT_EQ(h.data.size(), 10u);
        // The header of the offending message again: for stream 2 with the W-bit, 0x80 | 2 = 0x82.
        EXPECT_EQ(h.data[2], 0x80 | c.s);
        EXPECT_EQ(h.data[3], c.f);
    }
}

TEST_F(GemModel, WorkOfAHostThatWentIsNotCarriedOut) {
    Make();
    Connect();
    // Sent without Ask, since no reply is to come: the command waits in the queue when the session
    // goes, and RunPending must then find nothing to do. An S2F42 would fail TearDown.
    eq->OnMessage({2, 41, true, ++system, wire::List({wire::Text("START"), wire::List({})})});
    eq->OnDeselected();
    eq->RunPending();
    EXPECT_TRUE(control.Calls(8).empty());
}

TEST_F(GemModel, HandlerReportsThatNeedTheControlAreReportedAfterItIsRead) {
    Make();
    Connect();
    // The abnormal devices: the table is read before the event goes out.
    ASSERT_EQ(fake::Body(Ask(2, 33, wire::List({wire::U4(1), wire::List({wire::List({wire::U4(3),
        wire::List({wire::U4(m::kSvAbnormalDevices), wire::U4(m::kDvAbnormalCount)})})})}))).Int(), 0);
    ASSERT_EQ(fake::Body(Ask(2, 35, wire::List({wire::U4(1), wire::List({wire::List({wire::U4(m::kCeAbnormalDevices),
        wire::List({wire::U4(3)})})})}))).Int(), 0);
    // One device with the numbers 4, 5 and 6. The stop event carries none of this, so the event
    // has to wait until the table is read in RunPending.
    control.abnormal = {1, 4, 5, 6};
    const std::int32_t fstop[] = {0};
    eq->OnControlEvent(kEventFstop, fstop);
    EXPECT_EQ(session.Count(6, 11), 0u);
    eq->RunPending();
    const wire::Item b = fake::Body(session.Take(6, 11));
    EXPECT_EQ(b[1].Int(), m::kCeAbnormalDevices);
    // Down through the first report's values to the first device in the table, whose last number
    // is 6. The value after the table is the count, 1.
    EXPECT_EQ(b[2][0][1][0][0].Int(2), 6);
    EXPECT_EQ(b[2][0][1][1].Int(), 1);
    // The handler goes and comes back: its identification is read again.
    const std::int32_t down[] = {4, 4, 4, 4, 0};
    eq->OnControlEvent(kEventDtmgr, down);
    EXPECT_EQ(TakeEvent(), m::kCeHandlerLinkDown);
    EXPECT_EQ(fake::Body(Ask(1, 3, wire::List({wire::U4(m::kSvHandlerLink)})))[0].Int(), 0);
    // Make and Connect may have read the identification already, so the calls are counted from
    // here: the link coming up adds one, made in RunPending and with the window.
    const std::size_t before = control.Calls(4).size();
    const std::int32_t up[] = {0, 0, 322, 12345, 0};
    eq->OnControlEvent(kEventDtmgr, up);
    EXPECT_EQ(TakeEvent(), m::kCeHandlerLinkUp);
    eq->RunPending();
    EXPECT_EQ(control.Calls(4).size(), before + 1);
    EXPECT_EQ(control.Calls(4).back().numbers, (std::vector<std::int32_t>{control.window}));
}

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------
TEST_F(GemModel, AnswersAtOnceWhileARequestWaitsForTheHandler) {
    Make();
    Connect();
    std::mutex mu;
    std::condition_variable cv;
    bool inside = false, release = false;
    // Holds the host thread inside LOTSTART, dispid 10, until the test lets it go. Other requests
    // pass straight through. It is set before the thread starts, so the two don't race for it.
    control.before = [&](std::int32_t dispid) {
        if (dispid != 10) return;
        std::unique_lock lock(mu);
        inside = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    };
    // RunPending is called without the mutex, because the hook locks the same one and would block
    // for good. The flag is read under it afterwards, and one last turn takes what was queued in
    // the meantime.
    std::thread host([&] {
        while (true) {
            eq->RunPending();
            std::lock_guard lock(mu);
            if (release) break;
        }
        eq->RunPending();
    });
    // Ask would take the reply straight away, and it can't be there yet. The number is kept to
    // find the S2F42 at the end.
    const std::uint32_t lot = ++system;
    eq->OnMessage({2, 41, true, lot, wire::List({wire::Text("LOTSTART"), wire::List({wire::List({wire::Text("LOTID"), wire::Text("L")})})})});
    {
        std::unique_lock lock(mu);
        // Without this wait the requests below could be answered before the lot start has reached
        // the control, and would prove nothing.
        cv.wait(lock, [&] { return inside; });
    }
    // The lot start waits in the control: the HSMS side is still served.
    for (int i = 0; i < 50; ++i) Ask(1, 3, wire::List({}));
    Ask(2, 13, wire::List({wire::U4(Ecid(810, 3))}));
    EXPECT_EQ(session.Count(2, 42), 0u);
    {
        std::lock_guard lock(mu);
        // Changed under the mutex, so the hook can't check the flag, miss the notification and
        // then sleep on.
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(session.WaitFor(2, 42));
    // Joined before the reply is looked at, and before the mutex and the flags that the thread
    // uses go out of scope.
    host.join();
    EXPECT_EQ(fake::Body(session.Take(2, 42, lot))[0].Int(), 0);
}

}  // namespace
