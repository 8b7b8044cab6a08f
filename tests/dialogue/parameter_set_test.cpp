// parameter_set_test.cpp: single parameter and page changes end to end -
// PrmtSetCall and PageSetCall on the wire and in the model for every answer
// of the handler, the handler's own page change, the handler's remote reads
// and sets (S7F67 / S7F68), and the change marker, sent once whether an
// operator change or a remote set triggers it.
#include "tests/dialogue/e2e.h"

#include "notify/notify.h"
#include "panel/panel.h"
#include "sim/handler/handler_parameters.h"
#include "sim/handler/secs.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace dialogue_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace secs = sim::secs;

// Parameters the cases use.
constexpr std::int16_t kConfigPage = 810;  // word 3: type 9 (1 decimal), -55.0..60.0,
constexpr std::int16_t kWord3 = 3;         // change marker, level 5; load value -30.0
constexpr std::int16_t kFlagPage = 70;     // 70.0: the device-data changed flag
constexpr std::int16_t kNamePage = 70;     // 70.1: text, 3..8 characters, level 2
constexpr std::int16_t kNameIndex = 1;
constexpr std::int16_t kLocalPage = 426;  // 426.0: type 12 (kept in the control only)

// The S7F65 messages the handler received, as (page, index) pairs in order.
std::vector<std::pair<std::int64_t, std::int64_t>> ParameterSends() {
    std::vector<std::pair<std::int64_t, std::int64_t>> sends;
    for (const sim::HandlerMessage& m : sim::HandlerReceived()) {
        if (m.code != sim::kS7F65) continue;
        const auto items = secs::DecodeAll(m.data);
        if (!items || items->empty() || items->front().items.empty()) continue;
        const secs::Item& head = items->front().items[0];
        if (head.values.size() == 3) sends.emplace_back(head.values[0], head.values[1]);
    }
    return sends;
}

// The simulator answers a message before it records it: a test that has its
// answer waits for the record of the n-th message too.
void AwaitReceived(std::uint16_t code, std::size_t n) {
    if (n > 0) {
        ASSERT_TRUE(sim::HandlerWaitFor(code, n - 1).has_value());
    }
}

std::size_t CountReceived(std::uint16_t code) {
    std::size_t n = 0;
    for (const sim::HandlerMessage& m : sim::HandlerReceived()) n += m.code == code ? 1 : 0;
    return n;
}

class ParameterSet : public DialogueE2E {
  protected:
    void SetUp() override {
        DialogueE2E::SetUp();
        StartLink();
    }
    std::int32_t Set(std::int16_t pg, std::int16_t fld, std::string_view txt, HWND hwnd,
                     std::string* writtenBack = nullptr) {
        std::array<std::uint8_t, 80> out{};
        out.fill(0xEE);
        const std::int32_t r =
            orx::PrmtSetCall(work_.Buf(), pg, fld, txt, {out.data(), out.size()}, hwnd);
        if (writtenBack != nullptr)
            *writtenBack = out[0] == 0xEE ? "(untouched)"
                                          : std::string(reinterpret_cast<const char*>(out.data()));
        return r;
    }
};

// ---- PrmtSetCall -----------------------------------------------------------------

TEST_F(ParameterSet, SendsTheStoredValueAndKeepsItWhenAccepted) {
    struct Case {
        const char* name;
        std::int16_t pg, fld;
        const char* txt;
        Bytes wire;               // S7F65's item stream
        std::string writtenBack;  // the stored value's text, back in txt
        sim::KeptParameter kept;  // what the handler keeps
    };
    const Case kCases[] = {
        {"one decimal: 12.5 goes as I4 125",
         kConfigPage,
         kWord3,
         "12.5",
         {0x01, 0x02, 0x69, 0x03, 0x03, 0x2A, 0x00, 0x03, 0x00, 0x09, 0x71, 0x01, 0x00, 0x00, 0x00,
          0x7D},
         "12.5",
         {9, "", 125}},
        {"one decimal, negative, further decimals cut",
         kConfigPage,
         kWord3,
         "-1.57",
         {0x01, 0x02, 0x69, 0x03, 0x03, 0x2A, 0x00, 0x03, 0x00, 0x09, 0x71, 0x01, 0xFF, 0xFF, 0xFF,
          0xF1},
         "-1.5",
         {9, "", -15}},
        {"text parameter goes as A",
         kNamePage,
         kNameIndex,
         "HDL2",
         {0x01, 0x02, 0x69, 0x03, 0x00, 0x46, 0x00, 0x01, 0x00, 0x02, 0x41, 0x04, 'H', 'D', 'L',
          '2'},
         "HDL2",
         {2, "HDL2", 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        sim::HandlerClearReceived();
        std::string back;
        EXPECT_EQ(Set(c.pg, c.fld, c.txt, nullptr, &back), 0);
        EXPECT_EQ(back, c.writtenBack);
        const auto m = sim::HandlerWaitFor(sim::kS7F65);
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->data, c.wire);
        EXPECT_TRUE(m->wait);
        EXPECT_EQ(sim::HandlerKeptParameter(c.pg, c.fld), c.kept);
        EXPECT_EQ(orx::PanelPrmtText(c.pg, c.fld), c.writtenBack);
        EXPECT_TRUE(PumpUntil([] { return (sim::BoardFlags() & kFlagHostRequest) == 0; }));
    }
}

// Every way the change can fail: its result, what is sent, and the value the
// model holds afterwards (810.3 holds -30.0 before each case).
TEST_F(ParameterSet, RefusalsAndFailures) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* txt;
        HWND hwnd;
        std::int32_t result;
        std::size_t sent;  // S7F65 messages on the wire
        const char* after;
        bool clock = false;  // the protocol clock must run (a timeout ends the case)
    };
    const std::string longText(64, '1');
    const Case kCases[] = {
        {"64 characters", [] {}, longText.c_str(), nullptr, 13, 0, "-30.0"},
        {"empty text", [] {}, "", nullptr, 13, 0, "-30.0"},
        {"below the minimum", [] {}, "-55.1", nullptr, 3, 0, "-30.0"},
        {"above the maximum", [] {}, "60.1", nullptr, 4, 0, "-30.0"},
        {"access level (a window asks for the test)", [] {}, "12.5", reinterpret_cast<HWND>(1), 2,
         0, "-30.0"},
        {"handler refuses with 1: old value back",
         [] { ASSERT_TRUE(sim::HandlerSetAck(sim::kS7F65, 1)); }, "12.5", nullptr, 1, 1, "-30.0"},
        {"handler refuses with 0x42: passed through",
         [] { ASSERT_TRUE(sim::HandlerSetAck(sim::kS7F65, 0x42)); }, "12.5", nullptr, 0x42, 1,
         "-30.0"},
        {"reply without a Boolean item: 13, old value back",
         [] { ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS7F65, sim::ReplyFault::Malformed)); },
         "12.5", nullptr, 13, 1, "-30.0"},
        {"no reply in time: 14, old value back",
         [] { ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS7F65, sim::ReplyFault::Withhold)); },
         "12.5", nullptr, 14, 1, "-30.0", true},
        {"request flag not obtained: 14, the new value stays unsent",
         [] { sim::HandlerRaiseFlags(kFlagHandlerExchange); }, "12.5", nullptr, 14, 0, "12.5",
         true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        orx::PanelReset();
        sim::HandlerDefaults();
        ASSERT_EQ(orx::PanelStorePrmt(kFlagPage, 0, 3, "1", false), 0);  // no change marker
        c.arrange();
        {
            std::optional<ClockDriver> clock;
            if (c.clock) clock.emplace(1000, nullptr, c.sent > 0 ? Arrives(sim::kS7F65) : nullptr);
            EXPECT_EQ(Set(kConfigPage, kWord3, c.txt, c.hwnd), c.result);
        }
        AwaitReceived(sim::kS7F65, c.sent);
        EXPECT_EQ(CountReceived(sim::kS7F65), c.sent);
        EXPECT_EQ(orx::PanelPrmtText(kConfigPage, kWord3), c.after);
        sim::MachineClearFlags(kFlagHostRequest | kFlagHandlerExchange);
    }
}

TEST_F(ParameterSet, KeptInTheControlOnlySendsNothing) {
    EXPECT_EQ(Set(kLocalPage, 0, "1", nullptr), 0);
    EXPECT_EQ(orx::PanelReadPrmt(kLocalPage, 0, {}, 1), 1);
    EXPECT_EQ(Set(kLocalPage, 0, "2", nullptr), 4);
    EXPECT_TRUE(sim::HandlerReceived().empty());
}

TEST_F(ParameterSet, LinkDownLeavesTheNewValueUnsent) {
    sim::HandlerRaiseFlags(0x0010);  // link status 4: link down
    ASSERT_TRUE(PumpUntil([] { return linkDown.load() == 1; }));
    std::string back;
    EXPECT_EQ(Set(kConfigPage, kWord3, "12.5", nullptr, &back), 13);
    EXPECT_EQ(back, "(untouched)");
    EXPECT_EQ(orx::PanelPrmtText(kConfigPage, kWord3), "12.5");
    EXPECT_EQ(CountReceived(sim::kS7F65), 0u);
}

TEST_F(ParameterSet, LinkStatusDuringTheWaitPutsTheOldValueBack) {
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS7F65, sim::ReplyFault::Withhold));
    Beside status([] {
        if (sim::HandlerWaitFor(sim::kS7F65)) sim::HandlerRaiseFlags(0x0002);
    });
    EXPECT_EQ(Set(kConfigPage, kWord3, "12.5", nullptr), 14);
    EXPECT_EQ(orx::PanelPrmtText(kConfigPage, kWord3), "-30.0");
}

// ---- the change marker --------------------------------------------------------------

TEST_F(ParameterSet, ChangeMarkerSendsTheFlagOnceAfterEachTransfer) {
    using Sends = std::vector<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(Set(kConfigPage, kWord3, "12.5", nullptr), 0);
    EXPECT_EQ(Set(kConfigPage, kWord3, "13.0", nullptr), 0);
    AwaitReceived(sim::kS7F65, 3);
    // The first change sends the flag as "1" right after its own answer; the
    // second sends nothing more.
    EXPECT_EQ(ParameterSends(), (Sends{{810, 3}, {70, 0}, {810, 3}}));
    EXPECT_EQ(sim::HandlerKeptParameter(kFlagPage, 0), (sim::KeptParameter{3, "", 1}));
    EXPECT_EQ(orx::PanelReadPrmt(kFlagPage, 0, {}, 1), 1);

    // A full transfer clears the flag: the next change sends it once more.
    ASSERT_EQ(orx::PanelStorePrmt(kFlagPage, 0, 3, "0", false), 0);
    sim::HandlerClearReceived();
    EXPECT_EQ(Set(kConfigPage, kWord3, "14.0", nullptr), 0);
    AwaitReceived(sim::kS7F65, 2);
    EXPECT_EQ(ParameterSends(), (Sends{{810, 3}, {70, 0}}));

    // A parameter without the marker (the flag's neighbour 70.2) sends only
    // itself.
    ASSERT_EQ(orx::PanelStorePrmt(kFlagPage, 0, 3, "0", false), 0);
    sim::HandlerClearReceived();
    EXPECT_EQ(Set(kFlagPage, 2, "1", nullptr), 0);
    AwaitReceived(sim::kS7F65, 1);
    EXPECT_EQ(ParameterSends(), (Sends{{70, 2}}));
    EXPECT_EQ(orx::PanelReadPrmt(kFlagPage, 0, {}, 1), 0);
}

// ---- remote parameter access -----------------------------------------------------------

Bytes RemoteBody(std::vector<secs::Item> items) {
    return secs::Encode(secs::L(std::move(items)));
}

struct RemoteCase {
    const char* name;
    std::function<void()> arrange;
    Bytes request;                // S7F67's item stream
    Bytes reply;                  // S7F68's item stream
    std::vector<Event> events;    // fired
    const char* after = nullptr;  // 810.3's text afterwards (nullptr: not checked)
};

Bytes Status(std::uint16_t pg, std::uint16_t fld, std::uint16_t type, std::uint16_t result) {
    return {0xA9,
            0x04,
            static_cast<std::uint8_t>(pg >> 8),
            static_cast<std::uint8_t>(pg),
            static_cast<std::uint8_t>(fld >> 8),
            static_cast<std::uint8_t>(fld),
            static_cast<std::uint8_t>(type >> 8),
            static_cast<std::uint8_t>(type),
            static_cast<std::uint8_t>(result >> 8),
            static_cast<std::uint8_t>(result)};
}
Bytes Reply(const Bytes& status, const Bytes& value) {
    Bytes r{0x01, 0x02};
    r.insert(r.end(), status.begin(), status.end());
    r.insert(r.end(), value.begin(), value.end());
    return r;
}
Bytes U4Value(std::uint32_t v) {
    return {0xB1,
            0x01,
            static_cast<std::uint8_t>(v >> 24),
            static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

const Event kDisplay810{kNotifyDisplay, {3, 810, 3, 1, 0, 0}};

const std::vector<RemoteCase>& RemoteCases() {
    using namespace secs;
    static const std::string tooLong(64, '1');
    static const std::vector<RemoteCase> cases{
        {"read a text parameter",
         [] {},
         RemoteBody({U2({70, 1}), A("S7F67_DUMMY")}),
         Reply(Status(70, 1, 2, 0), {0x41, 0x07, 'H', 'D', 'L', 'N', 'A', 'M', 'E'}),
         {}},
        {"read a negative fixed-point value: two's complement",
         [] { ASSERT_EQ(orx::PanelStorePrmt(810, 3, 9, "-1.5", false), 0); },
         RemoteBody({U2({810, 3}), A("S7F67_DUMMY")}),
         Reply(Status(810, 3, 9, 0), U4Value(0xFFFFFFF1)),
         {},
         "-1.5"},
        {"set 12.5: stored 125, Display fired",
         [] {},
         RemoteBody({U2({810, 3}), A("12.5")}),
         Reply(Status(810, 3, 9, 0), U4Value(125)),
         {kDisplay810},
         "12.5"},
        {"numbers as I2, text first",
         [] {},
         RemoteBody({A("12.5"), I2({810, 3})}),
         Reply(Status(810, 3, 9, 0), U4Value(125)),
         {kDisplay810},
         "12.5"},
        {"last items count; other sizes skipped",
         [] {},
         RemoteBody({U2({1, 1}), A("7"), U4({99}), U2({810, 3, 55}), A("12.5")}),
         Reply(Status(810, 3, 9, 0), U4Value(125)),
         {kDisplay810},
         "12.5"},
        {"above the maximum: 4, unchanged, nothing fired",
         [] {},
         RemoteBody({U2({810, 3}), A("60.1")}),
         Reply(Status(810, 3, 9, 4), U4Value(static_cast<std::uint32_t>(-300))),
         {},
         "-30.0"},
        {"kept in the control only: stored, fired, 0",
         [] {},
         RemoteBody({U2({426, 0}), A("1")}),
         Reply(Status(426, 0, 12, 0), U4Value(1)),
         {{kNotifyDisplay, {3, 426, 0, 1, 0, 0}}}},
        {"no text item: 13 with the current value",
         [] {},
         RemoteBody({U2({810, 3})}),
         Reply(Status(810, 3, 9, 13), U4Value(static_cast<std::uint32_t>(-300))),
         {},
         "-30.0"},
        {"text of 64 characters: 4, unchanged",
         [] {},
         RemoteBody({U2({810, 3}), A(tooLong)}),
         Reply(Status(810, 3, 9, 4), U4Value(static_cast<std::uint32_t>(-300))),
         {},
         "-30.0"},
        {"a page without parameters",
         [] {},
         RemoteBody({U2({9999, 0}), A("1")}),
         Reply(Status(9999, 0, 0, 1), U4Value(0)),
         {}},
        {"not a list: refused",
         [] {},
         Encode(U2({810, 3})),
         Reply(Status(0, 0, 0, 1), U4Value(0)),
         {},
         "-30.0"},
        {"no numbers item: refused",
         [] {},
         RemoteBody({A("12.5")}),
         Reply(Status(0, 0, 0, 1), U4Value(0)),
         {},
         "-30.0"},
        {"a numbers item of one value: refused",
         [] {},
         RemoteBody({U2({810}), A("12.5")}),
         Reply(Status(0, 0, 0, 1), U4Value(0)),
         {},
         "-30.0"},
        {"empty message: refused", [] {}, {}, Reply(Status(0, 0, 0, 1), U4Value(0)), {}, "-30.0"},
        {"list longer than its block: read as far as it goes",
         [] {},
         Bytes{0x01, 0x05, 0xA9, 0x02, 0x03, 0x2A, 0x00, 0x03, 0x41, 0x02, '1', '2'},
         Reply(Status(810, 3, 9, 0), U4Value(120)),
         {kDisplay810},
         "12.0"},
        {"item longer than its block: skipped",
         [] {},
         Bytes{0x01, 0x02, 0xA9, 0x02, 0x03, 0x2A, 0x00, 0x03, 0x41, 0x09, '1', '2'},
         Reply(Status(810, 3, 9, 13), U4Value(static_cast<std::uint32_t>(-300))),
         {},
         "-30.0"},
    };
    return cases;
}

TEST_F(ParameterSet, RemoteReadsAndSetsAreAnsweredInTheirTransaction) {
    for (const RemoteCase& c : RemoteCases()) {
        SCOPED_TRACE(c.name);
        orx::PanelReset();
        ASSERT_EQ(orx::PanelStorePrmt(kFlagPage, 0, 3, "1", false), 0);  // marker silent here
        c.arrange();
        sim::HandlerClearReceived();
        (void)events.Take();
        const std::uint16_t t =
            sim::HandlerSendMessage(sim::HandlerSend{sim::kS7F67, true}, c.request);
        const auto reply = sim::HandlerWaitFor(sim::kS7F68);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->data, c.reply);
        EXPECT_EQ(reply->transaction, t);
        EXPECT_FALSE(reply->wait);
        Drain();  // the notification was posted before the reply went out
        EXPECT_EQ(events.Take(), c.events);
        if (c.after != nullptr) {
            EXPECT_EQ(orx::PanelPrmtText(810, 3), c.after);
        }
        EXPECT_EQ(CountReceived(sim::kS7F65), 0u);
    }
}

// A remote set of a device parameter runs the change marker on the link
// thread, which cannot wait for the handler's answer: the flag goes out from
// the window's thread, once, after the S7F68.
TEST_F(ParameterSet, RemoteSetSendsTheChangeMarkerOnceAfterItsReply) {
    (void)sim::HandlerRemoteSet(kConfigPage, kWord3, "12.5");
    (void)sim::HandlerRemoteSet(kConfigPage, kWord3, "13.0");
    ASSERT_TRUE(sim::HandlerWaitFor(sim::kS7F68, 1).has_value());
    ASSERT_TRUE(PumpUntil([] { return sim::HandlerKeptParameter(kFlagPage, 0).has_value(); }));
    AwaitReceived(sim::kS7F65, 1);
    const std::vector<sim::HandlerMessage> got = sim::HandlerReceived();
    std::vector<std::uint16_t> codes;
    for (const sim::HandlerMessage& m : got) codes.push_back(m.code);
    // The flag's S7F65 follows the first S7F68; the second set finds it sent
    // or on its way.
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes.front(), sim::kS7F68);
    EXPECT_EQ(CountReceived(sim::kS7F68), 2u);
    EXPECT_EQ(ParameterSends(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{70, 0}}));
    EXPECT_EQ(orx::PanelReadPrmt(kFlagPage, 0, {}, 1), 1);
    // Nothing more is sent later.
    (void)sim::HandlerRemoteSet(kConfigPage, kWord3, "14.0");
    ASSERT_TRUE(sim::HandlerWaitFor(sim::kS7F68, 2).has_value());
    Drain();
    EXPECT_EQ(ParameterSends().size(), 1u);
    EXPECT_EQ(orx::PanelPrmtText(kConfigPage, kWord3), "14.0");
}

// A remote set while a request of the host waits: the flag's request waits
// for that request to end instead of competing for the request flag.
TEST_F(ParameterSet, DeferredChangeMarkerWaitsForTheRequestInProgress) {
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS2F131, sim::ReplyFault::Withhold));
    std::array<std::int16_t, 4> dt{};
    std::atomic<bool> returned{false};
    {
        Beside handler([&returned] {
            if (!sim::HandlerWaitFor(sim::kS2F131)) return;
            (void)sim::HandlerRemoteSet(kConfigPage, kWord3, "12.5");
            // The deferred marker reaches the window inside the wait; only
            // then does the handler answer the waiting request.
            auto waitFor = [](const std::function<bool()>& done) {
                const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (!done() && std::chrono::steady_clock::now() < bound)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return done();
            };
            EXPECT_TRUE(waitFor([] { return deferredRuns.load() > 0; }));
            EXPECT_EQ(sim::HandlerReleaseHeld(sim::kS2F131), 1u);
            // Should the marker have run inside the wait and taken the
            // request's answer, the request never ends: let its timeout end it.
            if (!waitFor([&returned] { return returned.load(); })) OrxClockAdvance(60000);
        });
        EXPECT_EQ(orx::TempdtRequestCall(work_.Buf(), dt, window_), 0);
        returned.store(true);
    }
    EXPECT_EQ(deferredRuns.load(), 1);
    EXPECT_EQ(dt[0], 250);
    AwaitReceived(sim::kS7F65, 1);
    std::vector<std::uint16_t> codes;
    for (const sim::HandlerMessage& m : sim::HandlerReceived()) codes.push_back(m.code);
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{sim::kS2F131, sim::kS7F68, sim::kS7F65}));
    EXPECT_EQ(sim::HandlerKeptParameter(kFlagPage, 0), (sim::KeptParameter{3, "", 1}));
}

// ---- PageSetCall and the handler's page change ----------------------------------------------

std::array<std::int16_t, 3> Members(std::int16_t page) {
    return {static_cast<std::int16_t>(orx::PanelMemberWord(page, 1)->load()),
            static_cast<std::int16_t>(orx::PanelMemberWord(page, 2)->load()),
            static_cast<std::int16_t>(orx::PanelMemberWord(page, 3)->load())};
}

TEST_F(ParameterSet, PageSetSendsThePageAndItsMemberWords) {
    const auto m = Members(100);
    std::array<std::int16_t, 6> dtp{-1, -1, -1, -1, -1, -1};
    EXPECT_EQ(orx::PageSetCall(work_.Buf(), std::span(dtp).first(5), 100, window_), 0);
    const auto sent = sim::HandlerWaitFor(sim::kS2F155);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->data,
              (Bytes{0x69, 0x04, 0x00, 0x64, 0x00, static_cast<std::uint8_t>(m[0]), 0x00,
                     static_cast<std::uint8_t>(m[1]), 0x00, static_cast<std::uint8_t>(m[2])}));
    EXPECT_EQ(dtp, (std::array<std::int16_t, 6>{0, 100, m[0], m[1], m[2], -1}));
    EXPECT_EQ(orx::PanelPageGet(0), 100);
    EXPECT_EQ(orx::PanelPageGet(1), 0);
}

TEST_F(ParameterSet, PageSetFailures) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::int16_t page;
        std::int16_t result;
        std::size_t sent;
        bool clock = false;
    };
    const Case kCases[] = {
        {"entry level above the access level", [] {}, 121, 2, 0},
        {"handler refuses with 5", [] { ASSERT_TRUE(sim::HandlerSetAck(sim::kS2F155, 5)); }, 100, 5,
         1},
        {"no reply: 14, not the page number",
         [] { ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS2F155, sim::ReplyFault::Withhold)); },
         100, 14, 1, true},
        {"no reply for page 0: 14, not success",
         [] {
             ASSERT_EQ(orx::PanelEnterPage(100), 0);
             ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS2F155, sim::ReplyFault::Withhold));
         },
         0, 14, 1, true},
        {"reply without its I2 item for page 0: 14",
         [] {
             ASSERT_EQ(orx::PanelEnterPage(100), 0);
             ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS2F155, sim::ReplyFault::Malformed));
         },
         0, 14, 1},
        {"request flag not obtained: 14", [] { sim::HandlerRaiseFlags(kFlagHandlerExchange); }, 100,
         14, 0, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        orx::PanelReset();
        sim::HandlerDefaults();
        c.arrange();
        const std::int16_t before = orx::PanelPageGet(0);
        std::int16_t dtp = -1;  // one value, as a by-reference short gives
        {
            std::optional<ClockDriver> clock;
            if (c.clock) clock.emplace(1000, nullptr, c.sent > 0 ? Arrives(sim::kS2F155) : nullptr);
            EXPECT_EQ(orx::PageSetCall(work_.Buf(), std::span(&dtp, 1), c.page, window_), c.result);
        }
        AwaitReceived(sim::kS2F155, c.sent);
        EXPECT_EQ(CountReceived(sim::kS2F155), c.sent);
        EXPECT_EQ(orx::PanelPageGet(0), before);
        if (c.sent > 0) {
            EXPECT_EQ(orx::PanelPageGet(1), c.page);  // the page that failed
        }
        sim::MachineClearFlags(kFlagHostRequest | kFlagHandlerExchange);
    }
}

// A reply whose I2 item holds no value carries no result: for page 0 it
// must not read as a confirmation.
TEST_F(ParameterSet, PageSetReplyWithAnEmptyI2ConfirmsNothing) {
    ASSERT_EQ(orx::PanelEnterPage(100), 0);
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS2F155, sim::ReplyFault::Withhold));
    std::array<std::int16_t, 5> dtp{};
    {
        Beside handler([] {
            const auto request = sim::HandlerWaitFor(sim::kS2F155);
            if (!request) return;
            const Bytes empty{0x69, 0x00};
            (void)sim::HandlerSendMessage(
                sim::HandlerSend{sim::kS2F156, false, false, request->transaction}, empty);
        });
        EXPECT_EQ(orx::PageSetCall(work_.Buf(), dtp, 0, window_), 14);
    }
    EXPECT_EQ(orx::PanelPageGet(0), 100);
}

TEST_F(ParameterSet, HandlerPageChange) {
    struct Case {
        const char* name;
        std::function<std::uint16_t()> send;
        std::int16_t result;
        std::int16_t current;  // CurrentPage afterwards (and in the reply)
        std::vector<Event> events;
    };
    const Case kCases[] = {
        {"page 100", [] { return sim::HandlerChangePage(100); }, 0, 100, {{kNotifyPgset, {100}}}},
        {"level too high", [] { return sim::HandlerChangePage(121); }, 2, 0, {}},
        {"no I2 item",
         [] {
             const Bytes data{0x41, 0x01, 'x'};
             return sim::HandlerSendMessage(sim::HandlerSend{sim::kS2F155, true}, data);
         },
         1,
         0,
         {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        orx::PanelReset();
        sim::HandlerClearReceived();
        (void)events.Take();
        const std::uint16_t t = c.send();
        const auto reply = sim::HandlerWaitFor(sim::kS2F156);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->transaction, t);
        const auto m = Members(c.current);
        const auto items = secs::DecodeAll(reply->data);
        ASSERT_TRUE(items.has_value());
        EXPECT_EQ(*items,
                  (std::vector<secs::Item>{secs::I2({c.result, c.current, m[0], m[1], m[2]})}));
        EXPECT_EQ(orx::PanelPageGet(0), c.current);
        Drain();
        EXPECT_EQ(events.Take(), c.events);
    }
}

// ---- late replies -------------------------------------------------------------------

// A reply that comes after its request has given up writes nowhere: the
// caller's storage may be gone, and the next request must not take it.
TEST_F(ParameterSet, LateRepliesWriteNowhere) {
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS2F155, sim::ReplyFault::Withhold));
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS7F65, sim::ReplyFault::Withhold));
    ASSERT_EQ(orx::PanelStorePrmt(kFlagPage, 0, 3, "1", false), 0);
    std::array<std::int16_t, 5> dtp{-1, -1, -1, -1, -1};
    {
        ClockDriver clock(1000, {}, Arrives(sim::kS2F155));
        EXPECT_EQ(orx::PageSetCall(work_.Buf(), dtp, 100, window_), 14);
    }
    {
        ClockDriver clock(1000, {}, Arrives(sim::kS7F65));
        EXPECT_EQ(Set(kConfigPage, kWord3, "12.5", nullptr), 14);
    }
    const auto before = dtp;
    // The test clock ran the waits out at once: each request must be in the
    // simulator's record (its answer held) before it is released.
    ASSERT_TRUE(sim::HandlerWaitFor(sim::kS2F155, 0, kLongWaitMs).has_value());
    ASSERT_TRUE(sim::HandlerWaitFor(sim::kS7F65, 0, kLongWaitMs).has_value());
    EXPECT_EQ(sim::HandlerReleaseHeld(sim::kS2F155), 1u);
    EXPECT_EQ(sim::HandlerReleaseHeld(sim::kS7F65), 1u);
    // The link takes blocks in order: once a later request has its answer,
    // the late replies have been handled.
    EXPECT_EQ(orx::CurrentStatusCall(work_.Buf(), 0, window_), 0);
    Drain();
    EXPECT_EQ(dtp, before);
    EXPECT_EQ(orx::PanelPageGet(0), 0);
    EXPECT_EQ(orx::PanelPrmtText(kConfigPage, kWord3), "-30.0");
}

// The late acknowledge of a set that gave up (ack 7) arrives while the next
// request waits, that request's storage on the stack the set's cell stood
// on. The acknowledge writes nowhere and does not end the wait: the page set
// ends on its own answer, with its own values or, when the answer carries
// none, with its storage exactly as it laid it out.
TEST_F(ParameterSet, ALateAcknowledgeLeavesTheNextRequestsStorageAlone) {
    const struct {
        const char* name;
        bool values;  // the page set's answer carries its I2 values
        std::int16_t result;
        std::array<std::int16_t, 5> dtp;  // members filled in below
    } kCases[] = {
        {"answer with values", true, 0, {0, 100, 0, 0, 0}},
        {"answer without values", false, 14, {100, 0, 0, 0, -1}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        orx::PanelReset();
        sim::HandlerDefaults();
        ASSERT_EQ(orx::PanelStorePrmt(kFlagPage, 0, 3, "1", false), 0);  // no change marker
        ASSERT_TRUE(sim::HandlerSetAck(sim::kS7F65, 7));
        ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS7F65, sim::ReplyFault::Withhold));
        {
            ClockDriver clock(1000, {}, Arrives(sim::kS7F65));
            EXPECT_EQ(Set(kConfigPage, kWord3, "12.5", nullptr), 14);
        }
        ASSERT_TRUE(sim::HandlerWaitFor(sim::kS7F65, 0, kLongWaitMs).has_value());
        if (!c.values) sim::HandlerSetAnswer(sim::kS2F155, sim::kS2F156, Bytes{0x69, 0x00});
        ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS2F155, sim::ReplyFault::Withhold));
        const auto m = Members(100);
        auto expected = c.dtp;
        std::copy(m.begin(), m.end(), expected.begin() + (c.values ? 2 : 1));
        std::array<std::int16_t, 5> dtp{-1, -1, -1, -1, -1};
        std::int16_t result = -1;
        {
            // Once the page set waits: the set's acknowledge, then the page's
            // answer (the link takes them in that order).
            const Beside handler([] {
                if (!sim::HandlerWaitFor(sim::kS2F155, 0, kLongWaitMs)) return;
                EXPECT_EQ(sim::HandlerReleaseHeld(sim::kS7F65), 1u);
                EXPECT_EQ(sim::HandlerReleaseHeld(sim::kS2F155), 1u);
            });
            result = orx::PageSetCall(work_.Buf(), dtp, 100, window_);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dtp, expected);
        EXPECT_EQ(orx::PanelPrmtText(kConfigPage, kWord3), "-30.0");  // the set was put back
        sim::HandlerClearAnswer(sim::kS2F155);
        Drain();
        (void)events.Take();
    }
}

}  // namespace
}  // namespace dialogue_test
