// requests_test.cpp: every request of the connection and run-control
// dialogue, end to end - its bytes on the wire and its result when the
// handler accepts, answers malformed, does not answer, reports a link status
// during the wait, or when the link is down or the request flag not obtained.
#include "tests/dialogue/e2e.h"

#include "notify/notify.h"
#include "sim/handler/handler_sim.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace dialogue_test {
namespace {

using orx::CallerBuf;
using Bytes = std::vector<std::uint8_t>;

struct RequestCase {
    const char* name;
    std::uint16_t request;                  // code on the wire
    Bytes data;                             // item stream on the wire
    std::int32_t (*call)(CallerBuf, HWND);  // the request with fixed arguments
    std::int32_t done;                      // the handler answers as it should (acknowledge 0)
    std::int32_t malformed;                 // the answer's item has the wrong form
    std::int32_t failed;                    // refused, no answer in time, or a link status
};

std::int32_t CallOnline(CallerBuf b, HWND h) {
    std::array<std::uint8_t, 64> texts{};
    return orx::OnlineRequestCall(b, {texts.data(), texts.size()}, h);
}
std::int32_t CallStatus(CallerBuf b, HWND h) {
    return orx::CurrentStatusCall(b, 0, h);
}
std::int32_t CallStart(CallerBuf b, HWND h) {
    return orx::StartRequestCall(b, 5, h);
}
std::int32_t CallStop(CallerBuf b, HWND h) {
    return orx::StopRequestCall(b, 3, h);
}
std::int32_t CallLotstt(CallerBuf b, HWND h) {
    return orx::LotsttRequestCall(b, "LOT1", 7, h);
}
std::int32_t CallLotsttCancel(CallerBuf b, HWND h) {
    return orx::LotsttCancelCall(b, "LOT1", h);
}
std::int32_t CallLotend(CallerBuf b, HWND h) {
    return orx::LotendRequestCall(b, "LOT1", h);
}
std::int32_t CallTempdt(CallerBuf b, HWND h) {
    std::array<std::int16_t, 8> dt{};
    return orx::TempdtRequestCall(b, dt, h);
}
std::int32_t CallPanelsw(CallerBuf b, HWND h) {
    return orx::PanelswMaskCall(b, 0x0104, h);
}
std::int32_t CallRetest(CallerBuf b, HWND h) {
    return orx::RetestRequestCall(b, h);
}
std::int32_t CallAlarmreset(CallerBuf b, HWND h) {
    return orx::AlarmresetRequestCall(b, h);
}

const Bytes kLot1{0x41, 0x04, 'L', 'O', 'T', '1'};

const std::vector<RequestCase>& Cases() {
    static const std::vector<RequestCase> cases{
        {"Online",
         sim::kS1F65,
         {0x01, 0x04, 0x41, 0x05, '1', '2', '3', '4', '5',  0x41, 0x04, '3', '.',
          '0',  '3',  0x41, 0x04, '2', '.', '0', '2', 0x41, 0x03, 'C',  '0', '1'},
         CallOnline,
         0,
         0,
         1},
        {"CurrentStatus",
         sim::kS1F101,
         {0x21, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         CallStatus,
         0,
         255,
         255},
        {"Start", sim::kS2F101, {0x21, 0x01, 0x05}, CallStart, 0, 1, 1},
        {"Stop", sim::kS2F103, {0x21, 0x01, 0x03}, CallStop, 0, 1, 1},
        {"Lotstt",
         sim::kS2F111,
         {0x01, 0x02, 0x41, 0x04, 'L', 'O', 'T', '1', 0xB1, 0x01, 0x00, 0x00, 0x00, 0x07},
         CallLotstt,
         0,
         1,
         1},
        {"LotsttCancel", sim::kS2F115, kLot1, CallLotsttCancel, 0, 1, 1},
        {"Lotend", sim::kS2F119, kLot1, CallLotend, 0, 1, 1},
        {"Tempdt", sim::kS2F131, {}, CallTempdt, 0, 0, 1},
        {"PanelswMask", sim::kS2F137, {0x21, 0x01, 0x04}, CallPanelsw, 0, 1, 1},
        {"Retest", sim::kS2F141, {}, CallRetest, 0, 1, 1},
        {"Alarmreset", sim::kS2F143, {}, CallAlarmreset, 0, 1, 1},
    };
    return cases;
}

std::uint16_t Flags() {
    return sim::BoardFlags();
}

class Requests : public DialogueE2E {
  protected:
    void SetUp() override {
        DialogueE2E::SetUp();
        StartLink();
    }
    std::int32_t Run(const RequestCase& c) { return c.call(work_.Buf(), window_); }
};

TEST_F(Requests, SendTheirItemsInOneBlockAndSucceedWhenAnswered) {
    for (const RequestCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        sim::HandlerClearReceived();
        EXPECT_EQ(Run(c), c.done);
        // The simulator records a request after it has answered it.
        ASSERT_TRUE(sim::HandlerWaitFor(c.request).has_value());
        const std::vector<sim::HandlerMessage> got = sim::HandlerReceived();
        ASSERT_EQ(got.size(), 1u);
        const sim::HandlerMessage& m = got[0];
        EXPECT_EQ(m.code, c.request);
        EXPECT_TRUE(m.wait);
        EXPECT_EQ(m.data, c.data);
        ASSERT_EQ(m.blocks.size(), 1u);
        EXPECT_EQ(m.blocks[0][0], 10 + c.data.size());
        EXPECT_EQ(m.blocks[0][5], 0x80);  // block word 0x8001
        EXPECT_EQ(m.blocks[0][6], 0x01);
        EXPECT_EQ(m.systemHigh, 0);
        EXPECT_TRUE(m.checksumOk);
        // The reply handler clears the request flag just after it posts the reply.
        EXPECT_TRUE(PumpUntil([] { return (Flags() & kFlagHostRequest) == 0; }));
        EXPECT_TRUE(IsWindowEnabled(window_));
    }
}

TEST_F(Requests, MalformedAnswer) {
    for (const RequestCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sim::HandlerSetReplyFault(c.request, sim::ReplyFault::Malformed));
        {
            ClockDriver clock(1000, {}, Arrives(c.request));
            EXPECT_EQ(Run(c), c.malformed);
        }
        EXPECT_TRUE(PumpUntil([] { return (Flags() & kFlagHostRequest) == 0; }));
    }
}

TEST_F(Requests, NoAnswerWithinTheTimeoutFailsAndFreesTheRequestFlag) {
    for (const RequestCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sim::HandlerSetReplyFault(c.request, sim::ReplyFault::Withhold));
        const DWORD before = GetTickCount();
        {
            ClockDriver clock(1000, {}, Arrives(c.request));
            EXPECT_EQ(Run(c), c.failed);
        }
        EXPECT_GT(GetTickCount() - before, kReplyTimeoutMs);
        EXPECT_EQ(Flags() & kFlagHostRequest, 0);
        EXPECT_TRUE(IsWindowEnabled(window_));
    }
}

TEST_F(Requests, AnswerDelayedWithinTheTimeoutStillCounts) {
    for (const RequestCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sim::HandlerSetReplyFault(c.request, sim::ReplyFault::Delay, 49000));
        Beside clock([&] {
            if (sim::HandlerWaitFor(c.request)) OrxClockAdvance(49000);
        });
        EXPECT_EQ(Run(c), c.done);
        sim::HandlerClearReceived();
    }
}

TEST_F(Requests, LinkStatusDuringTheWaitEndsItAtOnce) {
    constexpr std::array<std::uint16_t, 4> kStatusFlags{0x0002, 0x0004, 0x0010, 0x0020};
    constexpr std::array<std::int32_t, 4> kStatusCodes{1, 2, 4, 5};
    std::size_t k = 0;
    for (const RequestCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::size_t s = k++ % kStatusFlags.size();
        ASSERT_TRUE(sim::HandlerSetReplyFault(c.request, sim::ReplyFault::Withhold));
        (void)events.Take();
        {
            Beside status([&] {
                if (sim::HandlerWaitFor(c.request)) sim::HandlerRaiseFlags(kStatusFlags[s]);
            });
            EXPECT_EQ(Run(c), c.failed);
        }
        const std::int32_t code = kStatusCodes[s];
        ASSERT_TRUE(PumpUntil([] { return !events.Snapshot().empty(); }));
        EXPECT_EQ(events.Take().front(),
                  (Event{static_cast<std::uint32_t>(code), {code, code, code, code, 0, 0}}));
        EXPECT_NE(Flags() & kFlagHostRequest, 0) << "a link status leaves the request flag raised";
        sim::MachineClearFlags(kFlagHostRequest);
        if (code == 4) {  // link down: the handler opens it again
            (void)sim::HandlerAnnounce();
            // The identification's notification is posted after linkDown
            // drops: wait for the notification itself, so it cannot land in
            // the next case.
            ASSERT_TRUE(PumpUntil([] { return HasEvent(kNotifyIdentification); }));
            EXPECT_EQ(linkDown.load(), 0);
            (void)events.Take();
        }
        sim::HandlerClearReceived();
    }
}

TEST_F(Requests, HandlerAcknowledgeCodesPassThrough) {
    constexpr std::uint8_t kCode = 0x42;
    for (const RequestCase& c : Cases()) {
        if (!sim::HandlerSetAck(c.request, kCode)) continue;  // no acknowledge byte
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c), kCode);
    }
    EXPECT_TRUE(sim::HandlerSetAck(sim::kS2F111, 3));
    EXPECT_EQ(orx::LotsttRequestCall(work_.Buf(), "LOT1", 7, window_), 3);
}

// A host may pass one string as both the work area and the lot name: the
// items on the wire still carry the name as it was given.
TEST_F(Requests, ALotNameInTheWorkAreaItselfReachesTheHandlerIntact) {
    const std::string kName = "LOT-IN-THE-WORK-AREA";
    std::copy(kName.begin(), kName.end(), work_.bytes.begin());
    const std::string_view lot(reinterpret_cast<const char*>(work_.bytes.data()), kName.size());
    Bytes expected{0x01, 0x02, 0x41, static_cast<std::uint8_t>(kName.size())};
    expected.insert(expected.end(), kName.begin(), kName.end());
    expected.insert(expected.end(), {0xB1, 0x01, 0, 0, 0, 7});
    sim::HandlerClearReceived();
    EXPECT_EQ(orx::LotsttRequestCall(work_.Buf(), lot, 7, window_), 0);
    ASSERT_TRUE(sim::HandlerWaitFor(sim::kS2F111).has_value());
    const std::vector<sim::HandlerMessage> got = sim::HandlerReceived();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, expected);
    // The work area holds the items that were sent.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), work_.bytes.begin()));
}

// An acknowledge whose B item has no bytes (21 00) ends the request at once
// with 1, stored in its cell, and never with the byte of the reply before.
TEST_F(Requests, EmptyAcknowledgeEndsTheRequestAtOnceWithOne) {
    const std::pair<std::uint16_t, const orx::AckCell*> kCells[] = {
        {sim::kS2F111, &orx::LotsttAck}, {sim::kS2F115, &orx::LotsttCancelAck},
        {sim::kS2F119, &orx::LotendAck}, {sim::kS2F137, &orx::PanelswMaskAck},
        {sim::kS2F141, &orx::RetestAck}, {sim::kS2F143, &orx::AlarmresetAck},
    };
    int tested = 0;
    for (const RequestCase& c : Cases()) {
        if (!sim::HandlerSetAck(c.request, 0)) continue;  // no acknowledge byte
        SCOPED_TRACE(c.name);
        const orx::AckCell* cell = nullptr;
        for (const auto& [request, ack] : kCells)
            if (request == c.request) cell = ack;
        ASSERT_NE(cell, nullptr);
        ++tested;
        // The previous reply accepted: its cell holds 0.
        ASSERT_TRUE(sim::HandlerSetReplyFault(c.request, sim::ReplyFault::None));
        ASSERT_EQ(Run(c), 0);
        ASSERT_EQ(cell->bytes[0].load(), 0);

        sim::HandlerClearReceived();
        ASSERT_TRUE(sim::HandlerSetReplyFault(c.request, sim::ReplyFault::Withhold));
        std::atomic<bool> done{false};
        const DWORD before = GetTickCount();
        std::int32_t result = -1;
        {
            Beside empty([&] {
                const auto m = sim::HandlerWaitFor(c.request);
                if (!m) return;
                sim::HandlerSend send{static_cast<std::uint16_t>(c.request + 1)};
                send.transaction = m->transaction;
                (void)sim::HandlerSendMessage(send, Bytes{0x21, 0x00});
            });
            // Hang guard only: a request left waiting is let out by its
            // timeout, and the check on the clock below then fails.
            Beside guard([&] {
                const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (!done.load() && std::chrono::steady_clock::now() < bound)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (!done.load()) OrxClockAdvance(2 * kReplyTimeoutMs);
            });
            result = Run(c);
            done.store(true);
        }
        EXPECT_EQ(result, 1);
        EXPECT_EQ(GetTickCount(), before) << "the request waited for its timeout";
        EXPECT_EQ(cell->bytes[0].load(), orx::kNoAcknowledge);
        EXPECT_TRUE(PumpUntil([] { return (Flags() & kFlagHostRequest) == 0; }));
        EXPECT_TRUE(IsWindowEnabled(window_));
        ASSERT_TRUE(sim::HandlerSetReplyFault(c.request, sim::ReplyFault::None));
    }
    EXPECT_EQ(tested, 6);
}

TEST_F(Requests, RequestFlagNotObtainedRefusesWithoutSending) {
    for (const RequestCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        sim::HandlerRaiseFlags(kFlagHandlerExchange);  // a handler exchange stays open
        {
            ClockDriver clock(100);
            EXPECT_EQ(Run(c), c.failed);
        }
        EXPECT_TRUE(sim::HandlerReceived().empty());
        // The claim's timeout clears the waited-on bits, or leaves them to the
        // link thread's next hold of the board when it held the board then.
        EXPECT_TRUE(
            PumpUntil([] { return (Flags() & (kFlagHostRequest | kFlagHandlerExchange)) == 0; }));
    }
}

class RequestsLinkDown : public DialogueE2E {};

TEST_F(RequestsLinkDown, EveryRequestIsRefusedBeforeTheHandlerAnnouncesItself) {
    sim::HandlerSetAnnounce(false);
    StartLink(false);
    ASSERT_TRUE(PumpUntil([] { return linkDown.load() == 1; }));
    for (const RequestCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(work_.Buf(), window_), c.failed);
        EXPECT_TRUE(IsWindowEnabled(window_));
    }
    orx::OfflineRequestCall(work_.Buf());
    EXPECT_TRUE(sim::HandlerReceived().empty());
    EXPECT_EQ(sim::BoardFlags() & kFlagHostRequest, 0);
}

}  // namespace
}  // namespace dialogue_test
