// The equipment model over the real control, in-process, on the simulated
// board with the handler simulator answering: the port a host implements
// (here over IDispatch with the control tests' helpers), the model's
// assumptions about the members (the texts they write, the local export and
// import), and a constant set, a remote command and a process program select
// reaching the handler. Protocol time stands still (no wait can time out);
// GEM's own time runs on a test clock.
#include "control/control.h"
#include "gem/equipment.h"
#include "gem/model/catalogue.h"
#include "link/link.h"
#include "sim/handler/handler_parameters.h"
#include "sim/handler/handler_sim.h"
#include "sim/handler/handler_transfer.h"
#include "sim_board.h"
#include "tests/control/control_support.h"
#include "tests/gem_model/fakes.h"
#include "tests/gem_model/wire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>

namespace {

namespace m = gem::model;
using wire::Bytes;

// The control's members behind the port, as a host implements it.
class DispatchPort final : public gem::ControlPort {
public:
    // Borrows the control without AddRef, so whoever makes the port must keep the control alive
    // for as long as calls can come through it.
    explicit DispatchPort(IDispatch* control) : control_(control) {}

    // Checks the argument count against the member's description, turns the arguments into
    // VARIANTs, calls the control and copies the texts back into the caller's buffers. Numbers
    // passed by reference need no copy back, since their VARIANTs point straight into the caller's
    // shorts and longs.
    gem::CallResult Call(std::int32_t dispid, std::span<gem::Arg> args) override {
        const MemberDesc* desc = FindMember(dispid);
        if (desc == nullptr || desc->paramCount != args.size()) return {gem::CallStatus::BadArguments, 0, 0};
        std::vector<VARIANTARG> v;
        // Sized once and not grown afterwards: the VARIANTs hold the addresses of these elements,
        // which a reallocation would leave dangling.
        std::vector<BSTR> strings(args.size(), nullptr);
        for (std::size_t i = 0; i < args.size(); ++i) {
            gem::Arg& a = args[i];
            switch (a.type) {
                case ArgType::Short: v.push_back(I2(static_cast<std::int16_t>(a.value))); break;
                case ArgType::Long: v.push_back(I4(a.value)); break;
                case ArgType::BufRef:
                    // The bytes go in unwidened, so the string's byte length equals the text's
                    // size.
                    strings[i] = SysAllocStringByteLen(a.text->data(), static_cast<UINT>(a.text->size()));
                    v.push_back(BstrRef(&strings[i]));
                    break;
                case ArgType::TextRef: {
                    OleText wide;  // each byte one character
                    // The step through unsigned char stops sign extension: where char is signed, a
                    // byte 0xE9 would otherwise become 0xFFE9 instead of 0x00E9.
                    for (const char c : *a.text) wide.push_back(static_cast<OLECHAR>(static_cast<unsigned char>(c)));
                    strings[i] = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
                    v.push_back(BstrRef(&strings[i]));
                    break;
                }
                case ArgType::ShortRef: v.push_back(I2Ref(a.shorts.data())); break;
                case ArgType::LongRef: v.push_back(I4Ref(a.longs.data())); break;
            }
        }
        VARIANT r;
        const HRESULT hr = ::Call(control_, dispid, v, &r,
                                  desc->kind == MemberKind::Property ? DISPATCH_PROPERTYGET : DISPATCH_METHOD);
        // Runs before the HRESULT is judged, so the strings are freed after a failed call too.
        // Number arguments have no string and are skipped.
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (strings[i] == nullptr) continue;
            // The shorter side bounds the copy, because a member may hand back a string of another
            // length. The caller's text keeps its size: if 10 bytes come back for a 64-byte text,
            // the last 54 stay as they were.
            const std::size_t n = std::min<std::size_t>(args[i].text->size(), SysStringByteLen(strings[i]));
            std::memcpy(args[i].text->data(), strings[i], n);
            SysFreeString(strings[i]);
        }
        // Success codes other than S_OK count as failures too; the HRESULT travels in the last
        // field.
        if (hr != S_OK) return {gem::CallStatus::Failed, 0, static_cast<std::int32_t>(hr)};
        // Only 16-bit and 32-bit integer results are passed on; a call that gives no result, or
        // one of another type, yields 0.
        return {gem::CallStatus::Ok, r.vt == VT_I2 ? r.iVal : r.vt == VT_I4 ? r.lVal : 0, 0};
    }
    std::int32_t Window() const override { return GetLong(control_, 2); }

private:
    IDispatch* control_;
};

// Goes through the class factory as a host would. The caller owns the one reference returned,
// which TearDown releases.
IDispatch* NewControl() {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(OrxGetClassObject(CLSID_OrxCtrl, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IDispatch* control = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&control)), S_OK);
    factory->Release();
    return control;
}

// Brings up handler, control, link and model in that order, so a test body starts with the link up
// and the S1F13 exchange already answered.
class GemOverTheControl : public ::testing::Test {
protected:
    void SetUp() override {
        // Switched on before the control exists and switched off as TearDown's last step, so the
        // control and the link spend their whole life on the test clock.
        OrxClockUseTest(TRUE, 1000000, 0);
        sim::BoardPowerOn();
        sim::HandlerDefaults();
        sim::HandlerSetIdent({"12345", "3.03", "2.02", "C01"});
        control_ = NewControl();
        ASSERT_NE(control_, nullptr);
        IOleObject* ole = nullptr;
        ASSERT_EQ(control_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)), S_OK);
        ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, nullptr), S_OK);
        ole->Release();
        port_ = std::make_unique<DispatchPort>(control_);
        eq_ = std::make_unique<gem::Equipment>(*port_, gem::Config{}, gem::Hooks{}, &clock_);
        eq_->Attach(&session_);
        sink_ = new RecordingSink(IID_DOrxEvents);
        // The lambda looks up eq_ when an event fires, so the model must exist for as long as the
        // control can fire one.
        sink_->onEvent = [this](const FiredEvent& e) { eq_->OnControlEvent(e.dispid, e.values); };
        AdviseSink(control_, IID_DOrxEvents, sink_);
        // The link, and the handler's announcement.
        sim::HandlerStart();
        VARIANT r;
        ASSERT_EQ(::Call(control_, 3, {I4(GetLong(control_, 2))}, &r), S_OK);
        ASSERT_TRUE(sim::HandlerWaitFor(sim::kS1F66).has_value());
        // The handler having received S1F66 is not enough: the model is started only once this
        // side, too, counts the link as up, which may need messages dispatched on this thread.
        ASSERT_TRUE(Pump([] { return linkDown.load() == 0; }));
        eq_->Start();
        eq_->OnSelected();
        // Being selected makes the model send S1F13. The answer must carry that message's system
        // bytes to be matched with it, and its leading 0 accepts the communication.
        const gem::Message s1f13 = session_.Take(1, 13);
        eq_->OnMessage({1, 14, false, s1f13.system, wire::List({wire::Bin(0), wire::List({})})});
        PumpMessages();
        eq_->RunPending();
    }
    // The order matters: the link and the handler stop while the model still exists, because an
    // event arriving after eq_.reset() would call through a null pointer. The control is released
    // only after the model that calls it has gone.
    void TearDown() override {
        VARIANT r;
        EXPECT_EQ(::Call(control_, 3, {I4(0)}, &r), S_OK);
        LinkShutdown();
        sim::HandlerStop();
        eq_.reset();
        control_->Release();
        sink_->Release();
        // Drains what is still queued for this thread, so the next test does not dispatch it.
        PumpMessages();
        OrxClockUseTest(FALSE, 0, 0);
    }
    // Dispatches this thread's messages until done() (a real-time bound
    // against a hang only).
    static bool Pump(const std::function<bool()>& done) {
        // Measured on the steady clock, because the control's own clock stands still here and
        // would not end the loop.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > bound) return false;
            if (PumpMessages() == 0) OrxWaitMessage(5);
        }
        // Dispatches once more after done() holds, so that messages queued behind the awaited one
        // are handled before the test looks at the results.
        PumpMessages();
        return true;
    }
    // Sends a primary message to the model and takes the reply, which is the next function number
    // with the same system bytes. Pass run for requests answered from the model's pending work, as
    // the tests do for S2F15, S2F41 and S7F5; Take does not wait for a late reply.
    gem::Message Ask(int s, int f, const Bytes& body, bool run = false) {
        const std::uint32_t sys = ++system_;
        eq_->OnMessage({static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(f), true, sys, body});
        if (run) eq_->RunPending();
        return session_.Take(s, f + 1, sys);
    }

    gem::TestClock clock_;
    fake::Session session_;
    IDispatch* control_ = nullptr;
    RecordingSink* sink_ = nullptr;
    std::unique_ptr<DispatchPort> port_;
    // Built on clock_, session_ and the port, so it is declared after them and would be destroyed
    // before them.
    std::unique_ptr<gem::Equipment> eq_;
    // Ask numbers from 101 and the fake session numbers the model's own messages from 0x1001, so
    // the two ranges stay apart in these short tests.
    std::uint32_t system_ = 100;
};

// Int() hands over the eight bytes of an F8 item as an integer, and the copy reads the same bits
// as a double: 0xC03E000000000000 is -30.0.
double F8(const wire::Item& i) {
    const auto u = static_cast<unsigned long long>(i.Int());
    double d = 0;
    std::memcpy(&d, &u, 8);
    return d;
}

TEST_F(GemOverTheControl, IdentificationVariablesAndConstantsAreTheControls) {
    EXPECT_EQ(fake::Body(Ask(1, 1, {}))[0].Str(), "12345 3.03 2.02 C01");
    const wire::Item v = fake::Body(Ask(1, 3, wire::List({wire::U4(m::kSvLotName), wire::U4(m::kSvHandlerName),
                                                           wire::U4(m::kSvPPExecName), wire::U4(m::kSvHandlerLink)})));
    EXPECT_EQ(v[0].Str(), "LOTNAME");
    EXPECT_EQ(v[1].Str(), "HDLNAME");
    EXPECT_EQ(v[2].Str(), "FILENAME");
    EXPECT_EQ(v[3].Int(), 1);
    const wire::Item c = fake::Body(Ask(2, 13, wire::List({wire::U4(m::PanelEcid(810, 3)), wire::U4(m::PanelEcid(810, 4)),
                                                           wire::U4(m::PanelEcid(70, 1))})));
    EXPECT_EQ(F8(c[0]), -30.0);
    EXPECT_EQ(F8(c[1]), 125.0);
    EXPECT_EQ(c[2].Str(), "HDLNAME");
}

TEST_F(GemOverTheControl, AConstantSetReachesTheHandlerAsS7F65) {
    // Forgets what the handler received during SetUp, so the waits below see only this test's
    // messages.
    sim::HandlerClearReceived();
    const gem::Message r = Ask(2, 15, wire::List({wire::List({wire::U4(m::PanelEcid(810, 4)), wire::I2(130)})}), true);
    // 810.4 is level 5: the panel's level (0) refuses it before anything is sent.
    EXPECT_EQ(fake::Body(r).Int(), 2);
    EXPECT_FALSE(sim::HandlerWaitFor(sim::kS7F65, 0, 100).has_value());
    // 70.0 (level 0, 0..1) goes to the handler.
    const gem::Message ok = Ask(2, 15, wire::List({wire::List({wire::U4(m::PanelEcid(70, 0)), wire::U1(1)})}), true);
    EXPECT_EQ(fake::Body(ok).Int(), 0);
    const auto sent = sim::HandlerWaitFor(sim::kS7F65);
    ASSERT_TRUE(sent.has_value());
    // L,2 { I2[3] { 70, 0, type 3 }, I4 1 } as the link codes it.
    const std::vector<std::uint8_t> want = {0x01, 0x02, 0x69, 0x03, 0, 70, 0, 0, 0, 3, 0x71, 0x01, 0, 0, 0, 1};
    // The link's length byte counts elements, not bytes: 0x69 0x03 heads three I2 values in six
    // bytes, where the factory side's coding has 0x69 0x06. The host's U1 goes out as an I4.
    EXPECT_EQ(sent->data, want);
    EXPECT_EQ(fake::Body(Ask(2, 13, wire::List({wire::U4(m::PanelEcid(70, 0))})))[0].Int(), 1);
    // The handler refuses: EAC 3, and the value stays as it was.
    ASSERT_TRUE(sim::HandlerSetAck(sim::kS7F65, 1));
    EXPECT_EQ(fake::Body(Ask(2, 15, wire::List({wire::List({wire::U4(m::PanelEcid(70, 0)), wire::U1(0)})}), true)).Int(), 3);
    EXPECT_EQ(fake::Body(Ask(2, 13, wire::List({wire::U4(m::PanelEcid(70, 0))})))[0].Int(), 1);
}

TEST_F(GemOverTheControl, LotStartAndTheHandlersLotEnd) {
    // Defines report 1 with two values and ties it to the lot end event; the S6F11 below carries
    // its values in this same order.
    ASSERT_EQ(fake::Body(Ask(2, 33, wire::List({wire::U4(1), wire::List({wire::List({wire::U4(1),
        wire::List({wire::U4(m::kDvLotEndCount), wire::U4(m::kDvLotEndMax)})})})}))).Int(), 0);
    ASSERT_EQ(fake::Body(Ask(2, 35, wire::List({wire::U4(1), wire::List({wire::List({wire::U4(m::kCeLotEnd),
        wire::List({wire::U4(1)})})})}))).Int(), 0);
    sim::HandlerClearReceived();
    const wire::Item r = fake::Body(Ask(2, 41, wire::List({wire::Text("LOTSTART"), wire::List({
        wire::List({wire::Text("LOTID"), wire::Text("LOT-A")}), wire::List({wire::Text("NUMBER"), wire::U4(500)})})}), true));
    EXPECT_EQ(r[0].Int(), 0);
    const auto lot = sim::HandlerWaitFor(sim::kS2F111);
    ASSERT_TRUE(lot.has_value());
    const std::vector<std::uint8_t> want = {0x01, 0x02, 0x41, 0x05, 'L', 'O', 'T', '-', 'A', 0xB1, 0x01, 0, 0, 1, 0xF4};
    EXPECT_EQ(lot->data, want);
    sim::HandlerReportLotend(7, 322, 500);
    ASSERT_TRUE(Pump([this] { return session_.Count(6, 11) > 0; }));
    const wire::Item e = fake::Body(session_.Take(6, 11));
    EXPECT_EQ(e[1].Int(), m::kCeLotEnd);
    // The path runs through the list of reports, the first report, its list of values, then the
    // value itself.
    EXPECT_EQ(e[2][0][1][0].Int(), 322);
    EXPECT_EQ(e[2][0][1][1].Int(), 500);
}

TEST_F(GemOverTheControl, TheRunningSetIsAProcessProgramThatSelectsAsAFullTransfer) {
    const wire::Item pp = fake::Body(Ask(7, 5, wire::Text("FILENAME"), true));
    ASSERT_EQ(pp.Count(), 2u);
    const Bytes body = pp[1].data;
    ASSERT_GT(body.size(), 4u);
    // Stores the uploaded bytes unchanged under a second name. The header is built from the body's
    // size because the number of length bytes depends on it.
    EXPECT_EQ(fake::Body(Ask(7, 3, wire::List({wire::Text("RCP1"), wire::Cat({wire::Head(wire::fB, body.size()), body})}))).Int(), 0);
    // Must be taken here: Take hands out the oldest match, so if left it would be read as the
    // selection event at the end.
    session_.Take(6, 11);  // ProcessProgramChange
    sim::HandlerClearReceived();
    const wire::Item r = fake::Body(Ask(2, 41, wire::List({wire::Text("PPSELECT"),
        wire::List({wire::List({wire::Text("PPID"), wire::Text("RCP1")})})}), true));
    EXPECT_EQ(r[0].Int(), 0);
    const auto set = sim::HandlerDownloadedSet();
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(set->first, "RCP1");
    EXPECT_EQ(fake::Body(Ask(1, 3, wire::List({wire::U4(m::kSvPPExecName)})))[0].Str(), "RCP1");
    EXPECT_EQ(fake::Body(session_.Take(6, 11))[1].Int(), m::kCeProcessProgramSelected);
}

TEST_F(GemOverTheControl, AHandlerAlarmIsSetAndClearedByAnAcceptedReset) {
    sim::HandlerReportAlarm({1, 0, 0, 0, 0, 0, 0, 0}, 0x85020010, 9, 10);
    ASSERT_TRUE(Pump([this] { return session_.Count(5, 1) > 0; }));
    const wire::Item set = fake::Body(session_.Take(5, 1));
    EXPECT_EQ(set[0].Int(), 0x81);
    EXPECT_EQ(set[1].Int(), 0x85020010);
    // The text is the alarm number taken apart: 0x85 as a signed byte is -123, 0x02 is the unit
    // and 0x0010 is number 16.
    EXPECT_EQ(set[2].Str(), "kind -123, unit 2, number 16");
    EXPECT_EQ(fake::Body(session_.Take(6, 11))[1].Int(), m::kCeAlarmSet);
    sim::HandlerClearReceived();
    EXPECT_EQ(fake::Body(Ask(2, 41, wire::List({wire::Text("ALARMRESET"), wire::List({})}), true))[0].Int(), 0);
    EXPECT_TRUE(sim::HandlerWaitFor(sim::kS2F143).has_value());
    const wire::Item cleared = fake::Body(session_.Take(5, 1));
    // The same code as the 0x81 above with its top bit, which marks an alarm as set, now off.
    EXPECT_EQ(cleared[0].Int(), 0x01);
    EXPECT_EQ(fake::Body(session_.Take(6, 11))[1].Int(), m::kCeAlarmCleared);
}

}  // namespace
