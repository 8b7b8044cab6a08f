// The factory side end to end in one process: the real control (created by
// its class id from a scratch class registry, headless through the one
// host) on the simulated board, whose handler the tests script through its
// library; the equipment model on the host thread (this one); the HSMS
// server on its own; a GEM host of the tests' own on a third thread, its
// frames and items written and read by the tests' own coders.
#include "gem/equipment.h"
#include "gem/hsms/server.h"
#include "gem/model/catalogue.h"
#include "gem/hosted/host_port.h"

#include "sim/handler/handler_sim.h"
#include "tests/gem_model/wire.h"
#include "tests/hsms/host_client.h"

#include <host/control_host.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

namespace {

namespace m = gem::model;
using hsms_test::Wire;
using wire::Bytes;

// The control registered in a scratch class registry for the whole program;
// the simulated board (the module plays the handler) whatever the
// environment named.
class ControlRegistry : public testing::Environment {
  public:
    // The order matters: the variables are set in this process before the registration tool
    // starts, so the tool inherits the scratch path and the control created later looks in the
    // same place.
    void SetUp() override {
        // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over
        // the X's.
        char dir[] = "/tmp/orx-gem-e2e.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        // Kept before the remaining assertions, so that TearDown can still remove the directory
        // when one of them fails.
        dir_ = dir;
        ASSERT_EQ(setenv("ORX_COM_REGISTRY", dir, 1), 0);
        ASSERT_EQ(unsetenv("ORX_BOARD"), 0);
        ASSERT_EQ(unsetenv("ORX_TRACE"), 0);
        const std::string command =
            std::string(ORX_TEST_REGSVR) + " -s " + ORX_TEST_MODULE + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // The apartment belongs to the thread that runs the tests, the same one that later creates
        // the control and pumps its queue.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    void TearDown() override {
        CoUninitialize();
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing out of the teardown.
        std::filesystem::remove_all(dir_, ec);
    }

  private:
    std::string dir_;
};
// Initialised before main, so the registration is in place when the tests run; gtest takes
// ownership of the object.
const auto* const kRegistry = testing::AddGlobalTestEnvironment(new ControlRegistry);

// A body that cannot be read through marks the test failed but still returns the item, so the
// caller goes on with whatever was read.
wire::Item Body(const Wire& w) {
    wire::Item item;
    EXPECT_TRUE(wire::ReadAll(w.text, item));
    return item;
}

// A GEM host: its transactions, and the equipment's primaries answered as
// they come (S1F13, S6F11 and S5F1 kept).
class GemHost {
  public:
    // Select.req is type 1 and Select.rsp type 2, whose byte 3 is the select status, 0 for
    // accepted. The response must be the first message read; any other gives false.
    bool Open(std::uint16_t port) {
        if (!host_.Connect(port)) return false;
        host_.Write(hsms_test::Control(1, ++system_));
        Wire w;
        return host_.Read(w) && w.stype == 2 && w.byte3 == 0;
    }
    // A primary and its reply's body.
    std::optional<wire::Item> Ask(std::uint8_t stream, std::uint8_t function, const Bytes& body) {
        // The select used 1, so the first primary carries 2. The reply must bring the same number
        // back.
        const std::uint32_t system = ++system_;
        host_.Write(hsms_test::Data(0, stream, function, true, system, body));
        Wire w;
        // Messages that arrive ahead of the reply are served here, so an event sent in between is
        // acknowledged and kept instead of lost.
        while (host_.Read(w)) {
            // The mask drops the W-bit from the stream, and a reply's function is one above its
            // primary's: S1F1 expects S1F2. An abort with function 0 does not match, and the loop
            // reads on until Read fails.
            if (w.stype == 0 && w.system == system && (w.byte2 & 0x7F) == stream &&
                w.byte3 == function + 1)
                return Body(w);
            Serve(w);
        }
        ADD_FAILURE() << "no reply to S" << int{stream} << "F" << int{function};
        return std::nullopt;
    }
    // Reads until `n` events are kept.
    bool WaitEvents(std::size_t n) {
        // `n` is a total since the connection opened, not a number of new ones. Events kept during
        // an earlier Ask count, so this may return without reading at all.
        Wire w;
        while (events.size() < n && host_.Read(w)) Serve(w);
        return events.size() >= n;
    }
    bool WaitAlarms(std::size_t n) {
        Wire w;
        while (alarms.size() < n && host_.Read(w)) Serve(w);
        return alarms.size() >= n;
    }

    std::vector<wire::Item> events;  // S6F11 bodies
    std::vector<wire::Item> alarms;  // S5F1 bodies

  private:
    // Takes what is not an awaited reply: link tests are answered, primaries that want a reply get
    // one, and the rest is dropped.
    void Serve(const Wire& w) {
        // Linktest.req (5) is answered by Linktest.rsp (6) under the same system bytes.
        if (w.stype == 5) {
            host_.Write(hsms_test::Control(6, w.system));
            return;
        }
        // The top bit of byte 2 is the W-bit: 0x86 is stream 6 with a reply wanted, 0x06 the same
        // stream without.
        if (w.stype != 0 || (w.byte2 & 0x80) == 0) return;
        const std::uint8_t stream = w.byte2 & 0x7F;
        Bytes reply;
        if (stream == 1 && w.byte3 == 13) {
            reply = wire::List({wire::Bin(0), wire::List({})});
        } else if (stream == 6 && w.byte3 == 11) {
            events.push_back(Body(w));
            reply = wire::Bin(0);
        } else if (stream == 5 && w.byte3 == 1) {
            alarms.push_back(Body(w));
            reply = wire::Bin(0);
        }
        // An empty reply means no branch above knew the message. S6F11 is answered by S6F12, an
        // unknown S2F17 by S2F0.
        const std::uint8_t function =
            reply.empty() ? 0 : static_cast<std::uint8_t>(w.byte3 + 1);  // else SxF0
        host_.Write(hsms_test::Data(0, stream, function, false, w.system, reply));
    }

    hsms_test::Host host_;
    std::uint32_t system_ = 0;
};

class GemEndToEnd : public testing::Test {
  protected:
    void SetUp() override {
        // The simulator is reached through free functions and not through the fixture, so its
        // record is emptied before each test.
        sim::HandlerClearReceived();
        // Hooked up before the control exists, so that no early event is missed. Equipment is
        // built after this line, hence the null check inside.
        host_.OnEvent([this](const orxhost::Event& e) {
            // The size is tested before the third value is read. The matching event only raises
            // the flag; it still goes on to the model like the others.
            if (e.desc != nullptr && std::string_view(e.desc->name) == "Dtmgr" &&
                e.values.size() > 2 && e.values[2] == 322)
                announced_ = true;
            if (equipment_) equipment_->OnControlEvent(e.id, e.values);
        });
        equipment_ = std::make_unique<gem::Equipment>(port_, gem::Config{}, gem::Hooks{});
        ASSERT_TRUE(SUCCEEDED(host_.Create(orxhost::kOrxProgId)));
        gem::hsms::ServerOptions o;
        // Port 0 lets the system pick a free one; Drive asks the server which it was.
        o.port = 0;
        server_ = std::make_unique<gem::hsms::Server>(o, *equipment_, nullptr);
        // Server and model refer to each other, so the second link can be made only once both
        // exist.
        equipment_->Attach(server_.get());
        ASSERT_TRUE(SUCCEEDED(host_.StartLink()));
        ASSERT_TRUE(orxhost::PumpUntil([this] { return announced_; }, 30000));
        // The model starts before the server does, so the first host to connect meets a running
        // one.
        equipment_->Start();
        std::string why;
        ASSERT_EQ(server_->Start(&why), 0) << why;
    }
    // The reverse of the setup: no more host traffic, then no more sending, then no control. The
    // null checks cover a SetUp that stopped halfway.
    void TearDown() override {
        if (server_) server_->Stop();
        // The server is destroyed before the model, which would otherwise be left holding a
        // dangling pointer.
        if (equipment_) equipment_->Attach(nullptr);
        host_.Destroy();
    }

    // Runs the host's script on a thread of its own while this thread, the
    // control's, pumps its queue and runs the model's work.
    void Drive(const std::function<void(GemHost&)>& script) {
        // Written by the client thread and read by the pump's condition on this one, hence atomic.
        std::atomic<bool> done{false};
        // An ASSERT that fails in the script returns from the script alone, so `done` is still set
        // and the pump ends.
        std::thread client([&] {
            GemHost gem;
            if (gem.Open(server_->Port()))
                script(gem);
            else
                ADD_FAILURE() << "no select";
            done = true;
        });
        orxhost::SetIdleHook([this] { static_cast<void>(equipment_->RunPending()); });
        // EXPECT and not ASSERT: on a timeout the hook must still be removed and the thread
        // joined, since destroying a joinable thread ends the program.
        EXPECT_TRUE(orxhost::PumpUntil([&] { return done.load(); }, 60000, 5));
        orxhost::SetIdleHook(nullptr);
        client.join();
    }

    // A failed ASSERT here leaves only this helper; the script that called it continues.
    static void Establish(GemHost& gem) {
        const auto s1f14 = gem.Ask(1, 13, wire::List({}));
        ASSERT_TRUE(s1f14.has_value());
        EXPECT_EQ((*s1f14)[0].Int(), 0);
    }

    // The order of declaration counts: members are destroyed from the last up, so server, model
    // and port each go before what they refer to.
    orxhost::ControlHost host_;
    gem::hosted::HostControlPort port_{host_};
    std::unique_ptr<gem::Equipment> equipment_;
    std::unique_ptr<gem::hsms::Server> server_;
    bool announced_ = false;
};

// The simulated handler's identification texts, as MDLN joins them.
constexpr const char* kMdln = "12345 3.03 2.02 C01";

TEST_F(GemEndToEnd, ALotRunSeenByAHost) {
    Drive([](GemHost& gem) {
        Establish(gem);
        const auto s1f2 = gem.Ask(1, 1, {});
        ASSERT_TRUE(s1f2.has_value());
        ASSERT_EQ(s1f2->Count(), 2u);
        EXPECT_EQ((*s1f2)[0].Str(), kMdln);  // the handler's identification texts
        EXPECT_EQ((*s1f2)[1].Str(), "1.0.0.1");
        const auto sv =
            gem.Ask(1, 3, wire::List({wire::U4(m::kSvControlState), wire::U4(m::kSvHandlerLink)}));
        ASSERT_TRUE(sv.has_value());
        EXPECT_EQ((*sv)[0].Int(), 5);  // online remote
        EXPECT_EQ((*sv)[1].Int(), 1);  // the handler is there

        using wire::List, wire::U4;
        // Reports are defined first, then linked to events, then the events enabled; a link can
        // name only a report that exists. Report 1 holds three lot values, report 2 the control
        // state.
        EXPECT_EQ(
            gem.Ask(2, 33,
                    List({U4(1), List({List({U4(1), List({U4(m::kDvLotEndDt), U4(m::kDvLotEndCount),
                                                          U4(m::kDvLotEndMax)})}),
                                       List({U4(2), List({U4(m::kSvControlState)})})})}))
                ->Int(),
            0);
        EXPECT_EQ(gem.Ask(2, 35,
                          List({U4(2), List({List({U4(m::kCeStart), List({U4(2)})}),
                                             List({U4(m::kCeLotEnd), List({U4(1)})}),
                                             List({U4(m::kCeStop), List({U4(2)})})})}))
                      ->Int(),
                  0);
        EXPECT_EQ(gem.Ask(2, 37,
                          List({wire::Bool(true),
                                List({U4(m::kCeStart), U4(m::kCeLotEnd), U4(m::kCeStop)})}))
                      ->Int(),
                  0);

        // Sent only after the enabling was acknowledged, so none of the three events can be
        // dropped as disabled.
        sim::HandlerReportStart(1);
        sim::HandlerReportLotend(1, 322, 500);
        sim::HandlerReportStop(1);
        ASSERT_TRUE(gem.WaitEvents(3));
        const std::uint32_t order[] = {m::kCeStart, m::kCeLotEnd, m::kCeStop};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(gem.events[i][1].Int(), order[i]);
            ASSERT_EQ(gem.events[i][2].Count(), 1u);
        }
        // The path through the body: item 2 is the list of reports, 0 its first report, which is a
        // pair of report id and values.
        const wire::Item& lotEnd = gem.events[1][2][0];
        EXPECT_EQ(lotEnd[0].Int(), 1);
        ASSERT_EQ(lotEnd[1].Count(), 3u);
        // The values come in the order report 1 named them and match the arguments of
        // HandlerReportLotend: 1, 322, 500.
        EXPECT_EQ(lotEnd[1][0].Int(), 1);
        EXPECT_EQ(lotEnd[1][1].Int(), 322);
        EXPECT_EQ(lotEnd[1][2].Int(), 500);
        EXPECT_EQ(gem.events[0][2][0][1][0].Int(), 5);  // ControlState with Start
    });
}

// The top bit is set, so the number needs an unsigned four-byte item.
constexpr std::uint32_t kAlid = 0x85020010;

TEST_F(GemEndToEnd, AnAlarmIsSetThenClearedByAnAcceptedReset) {
    Drive([](GemHost& gem) {
        Establish(gem);
        // S5F3 with 0x80 enables this one alarm before the handler raises it.
        EXPECT_EQ(gem.Ask(5, 3, wire::List({wire::Bin(0x80), wire::U4(kAlid)}))->Int(), 0);
        sim::HandlerReportAlarm({0, 0, 0, 0, 0, 0, 0, 0}, kAlid, 9, 10);
        ASSERT_TRUE(gem.WaitAlarms(1));
        // The top bit of the alarm code tells set from cleared; the second report below must have
        // it at 0.
        EXPECT_NE(gem.alarms[0][0].Int() & 0x80, 0);
        EXPECT_EQ(gem.alarms[0][1].Int(), kAlid);
        const auto s2f42 = gem.Ask(2, 41, wire::List({wire::Text("ALARMRESET"), wire::List({})}));
        ASSERT_TRUE(s2f42.has_value());
        EXPECT_EQ((*s2f42)[0].Int(), 0);
        // Two in total, the first included. A clearing report that overtook S2F42 was already kept
        // by Ask.
        ASSERT_TRUE(gem.WaitAlarms(2));
        EXPECT_EQ(gem.alarms[1][0].Int() & 0x80, 0);
        EXPECT_EQ(gem.alarms[1][1].Int(), kAlid);
    });
}

TEST_F(GemEndToEnd, AConstantSetReachesTheHandlerAsS7F65) {
    const std::uint32_t ecid = m::PanelEcid(50, 0);  // level 0, 0..50000
    Drive([ecid](GemHost& gem) {
        Establish(gem);
        const auto s2f16 =
            gem.Ask(2, 15, wire::List({wire::List({wire::U4(ecid), wire::I4(1234)})}));
        ASSERT_TRUE(s2f16.has_value());
        EXPECT_EQ(s2f16->Int(), 0);
        const auto s2f14 = gem.Ask(2, 13, wire::List({wire::U4(ecid)}));
        ASSERT_TRUE(s2f14.has_value());
        ASSERT_EQ(s2f14->Count(), 1u);
        EXPECT_EQ((*s2f14)[0].Int(), 1234);
    });
    // The high byte is the stream and the low byte the function: 0x07 is 7, 0x41 is 65.
    EXPECT_TRUE(sim::HandlerWaitFor(0x0741, 0, 1000).has_value());  // S7F65
}

}  // namespace
