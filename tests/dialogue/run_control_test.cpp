// run_control_test.cpp: start and stop, lot texts, temperature data,
// acknowledge bytes and the abnormal-device read-out, end to end.
#include "tests/dialogue/e2e.h"

#include "notify/notify.h"
#include "sim/handler/handler_sim.h"

#include <memory>
#include <string>

namespace dialogue_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

class RunControl : public DialogueE2E {
  protected:
    void SetUp() override {
        DialogueE2E::SetUp();
        StartLink();
    }
    // Withholds the simulator's own answer to `request` and sends `answer`
    // (an item stream) as the reply instead, in the request's transaction.
    static void AnswerWith(std::uint16_t request, Bytes answer) {
        ASSERT_TRUE(sim::HandlerSetReplyFault(request, sim::ReplyFault::Withhold));
        replacement_ = std::make_unique<Beside>([request, answer] {
            const auto m = sim::HandlerWaitFor(request);
            if (!m) return;
            sim::HandlerSend send{static_cast<std::uint16_t>(request + 1)};
            send.transaction = m->transaction;
            (void)sim::HandlerSendMessage(send, answer);
        });
    }
    void TearDown() override {
        replacement_.reset();
        DialogueE2E::TearDown();
    }
    static inline std::unique_ptr<Beside> replacement_;
};

TEST_F(RunControl, StartSetsAndStopClearsTheLowTwoBitsOfWordZero) {
    EXPECT_EQ(orx::StartRequestCall(work_.Buf(), 5, window_), 0);
    EXPECT_EQ(orx::StatusWords[0].load(), 1u) << "5 AND 3 = 1";
    EXPECT_EQ(orx::StatusReadCall(0, 0x0010, 1), 0x0011);
    EXPECT_EQ(orx::StartRequestCall(work_.Buf(), 2, window_), 0);
    EXPECT_EQ(orx::StatusWords[0].load(), 0x0013u);
    EXPECT_EQ(orx::StopRequestCall(work_.Buf(), 3, window_), 0);
    EXPECT_EQ(orx::StatusWords[0].load(), 0x0010u);
}

TEST_F(RunControl, StartSendsTheLowByteAndIgnoresTheHandlersByte) {
    EXPECT_EQ(orx::StartRequestCall(work_.Buf(), 0x0102, window_), 0);
    const auto sent = sim::HandlerWaitFor(sim::kS2F101);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->data, (Bytes{0x21, 0x01, 0x02}));
    sim::HandlerClearReceived();
    AnswerWith(sim::kS2F101, {0x21, 0x01, 0x01});
    EXPECT_EQ(orx::StartRequestCall(work_.Buf(), 1, window_), 0);
}

TEST_F(RunControl, FailedStartLeavesTheStatusWordsAlone) {
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS2F101, sim::ReplyFault::Withhold));
    ClockDriver clock(1000, {}, Arrives(sim::kS2F101));
    EXPECT_EQ(orx::StartRequestCall(work_.Buf(), 3, window_), 1);
    EXPECT_EQ(orx::StatusWords[0].load(), 0u);
}

TEST_F(RunControl, AnAcknowledgeWithoutBytesIsNoAcknowledge) {
    AnswerWith(sim::kS2F141, {0x21, 0x00});
    ClockDriver clock(1000, {}, Arrives(sim::kS2F141));
    EXPECT_EQ(orx::RetestRequestCall(work_.Buf(), window_), 1);
}

TEST_F(RunControl, ALongLotTextGoesOutInTwoBlocks) {
    const std::string lot(300, 'L');
    std::array<std::uint8_t, 4> small{};
    EXPECT_EQ(orx::LotendRequestCall({small.data(), small.size()}, lot, window_), 0);
    const auto sent = sim::HandlerWaitFor(sim::kS2F119);
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->blocks.size(), 2u);
    EXPECT_EQ(sent->blocks[0][0], 253);
    EXPECT_EQ(sent->blocks[1][0], 10 + 303 - 243);
    Bytes expected{0x42, 0x01, 0x2C};
    expected.insert(expected.end(), lot.begin(), lot.end());
    EXPECT_EQ(sent->data, expected);
    EXPECT_EQ(small, (std::array<std::uint8_t, 4>{}));
}

TEST_F(RunControl, TemperaturesFillTheCallersArray) {
    std::array<std::int16_t, 4> dt{7, 7, 7, 7};
    EXPECT_EQ(orx::TempdtRequestCall(work_.Buf(), dt, window_), 0);
    EXPECT_EQ(dt, (std::array<std::int16_t, 4>{250, -100, 300, 7}));
}

TEST_F(RunControl, TemperaturesAreWrittenOnlyWithinTheCallersArray) {
    std::array<std::int16_t, 4> dt{7, 7, 7, 7};
    EXPECT_EQ(orx::TempdtRequestCall(work_.Buf(), std::span(dt).first(2), window_), 0);
    EXPECT_EQ(dt, (std::array<std::int16_t, 4>{250, -100, 7, 7}));
}

TEST_F(RunControl, TemperatureElementsLandAtTheirPosition) {
    // L,3 { I2 250, A "x", U2[2] 7 8 }: the A element leaves dt[1] alone and
    // the two values of element 2 go to dt[2] and dt[3].
    AnswerWith(sim::kS2F131, {0x01, 0x03, 0x69, 0x01, 0x00, 0xFA, 0x41, 0x01, 'x', 0xA9, 0x02, 0x00,
                              0x07, 0x00, 0x08});
    std::array<std::int16_t, 5> dt{-1, -1, -1, -1, -1};
    EXPECT_EQ(orx::TempdtRequestCall(work_.Buf(), dt, window_), 0);
    EXPECT_EQ(dt, (std::array<std::int16_t, 5>{250, -1, 7, 8, -1}));
}

TEST_F(RunControl, TemperaturesArrivingAfterTheTimeoutWriteNowhere) {
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS2F131, sim::ReplyFault::Withhold));
    std::array<std::int16_t, 4> dt{7, 7, 7, 7};
    {
        ClockDriver clock(1000, {}, Arrives(sim::kS2F131));
        EXPECT_EQ(orx::TempdtRequestCall(work_.Buf(), dt, window_), 1);
    }
    sim::MachineRaiseFlags(kFlagHostRequest);
    ASSERT_TRUE(sim::HandlerWaitFor(sim::kS2F131, 0, kLongWaitMs).has_value());  // answer held
    ASSERT_EQ(sim::HandlerReleaseHeld(sim::kS2F131), 1u);
    ASSERT_TRUE(PumpUntil([] { return (sim::BoardFlags() & kFlagHostRequest) == 0; }));
    EXPECT_EQ(dt, (std::array<std::int16_t, 4>{7, 7, 7, 7}));
}

TEST_F(RunControl, AbnormalDutCallCopiesTheCountAndItsTriples) {
    const std::int16_t table[] = {2, 1, 5, 7, 2, 6, 8};
    ASSERT_EQ(AbnormalDutStore(table), 2);
    std::array<std::int32_t, 193> dt{};
    dt.fill(-9);
    EXPECT_EQ(orx::AbnormalDutCall(work_.Buf(), dt, window_), 0);
    EXPECT_EQ(std::vector<std::int32_t>(dt.begin(), dt.begin() + 8),
              (std::vector<std::int32_t>{2, 1, 5, 7, 2, 6, 8, -9}));
    // Room for four values only: four are written.
    std::array<std::int32_t, 6> few{};
    few.fill(-9);
    EXPECT_EQ(orx::AbnormalDutCall(work_.Buf(), std::span(few).first(4), window_), 0);
    EXPECT_EQ(few, (std::array<std::int32_t, 6>{2, 1, 5, 7, -9, -9}));

    const std::int16_t empty[] = {0};
    ASSERT_EQ(AbnormalDutStore(empty), 0);
    dt.fill(-9);
    EXPECT_EQ(orx::AbnormalDutCall(work_.Buf(), dt, window_), 0);
    EXPECT_EQ(dt[0], 0);
    EXPECT_EQ(dt[1], -9);
}

// A byte-wide block keeps the board busy for writes until the link thread
// has read it. A request sent just after such a report arrives waits for that
// read (one poll period) without holding the board, so the link thread can
// make it: the report's event fires, the request's block reaches the
// handler, and the request ends with its reply, far below the board's 1000 ms
// deadline (the protocol time runs on the test clock, moved about 1 ms per
// real ms here).
TEST_F(RunControl, ARequestRightAfterAByteWideReportWaitsOnlyForItsRead) {
    constexpr DWORD kBoundMs = kBoardTimeoutMs / 4;
    for (std::uint8_t round = 1; round <= 5; ++round) {
        SCOPED_TRACE(round);
        (void)events.Take();
        sim::HandlerClearReceived();
        ClockDriver clock(1);
        sim::FaultByteWide(1);
        (void)sim::HandlerReportStart(round);
        const DWORD before = GetTickCount();
        EXPECT_EQ(orx::StartRequestCall(work_.Buf(), 1, window_), 0);
        const DWORD took = GetTickCount() - before;
        EXPECT_LT(took, kBoundMs);
        EXPECT_TRUE(sim::HandlerWaitFor(sim::kS2F101).has_value()) << "the request block arrived";
        ASSERT_TRUE(PumpUntil([] { return HasEvent(kNotifyStart); }));
        EXPECT_EQ(events.Take().front(), (Event{kNotifyStart, {round, 0, 0, 0, 0, 0}}));
    }
}

}  // namespace
}  // namespace dialogue_test
