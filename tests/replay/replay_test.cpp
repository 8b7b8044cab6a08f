// replay_test.cpp: the replay engine against the handler simulator, fed the
// host's messages directly (no link): what it sends, when, in which
// transaction, and the one line it says where the host differs.
#include "sim/handler/handler_sim.h"
#include "sim/replay/replay.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// Plays a short recorded exchange through the replay engine and checks what the handler side
// sends. The tests act as the host through Arrive; the simulator's trace callback stores the
// handler's messages in g_sent, and remarks about differences go through Say into said_. A test
// sets the options, calls ReplayBegin, feeds messages or advances the test clock and ticks, and
// ends with ReplayFinish, whose result is checked against the number of remarks.
struct Sent {
    std::uint16_t code;
    bool wait;
    std::uint16_t transaction;
    std::vector<std::uint8_t> data;
};

// Guards g_sent. std::mutex is not recursive, so SentCodes must not be called while the lock is
// held.
std::mutex g_lock;
std::vector<Sent> g_sent;

void OnMessage(bool fromHost, const sim::HandlerMessage& m) {
    if (fromHost) return;
    std::lock_guard guard(g_lock);
    g_sent.push_back({m.code, m.wait, m.transaction, m.data});
}

std::vector<std::uint16_t> SentCodes() {
    std::lock_guard guard(g_lock);
    std::vector<std::uint16_t> codes;
    for (const Sent& s : g_sent) codes.push_back(s.code);
    return codes;
}

void Say(void* self, const std::string& line) {
    static_cast<std::vector<std::string>*>(self)->push_back(line);
}

// The handler announces itself, the host answers; the handler starts, the
// host answers; two seconds later the host starts a lot; the handler
// accepts it and shows a count.
constexpr const char* kTrace =
    "// 10:00:00.000 handler -> host  tx 0x0001\nS1F65 W\n<L[1] <A \"12345\">>\n.\n"
    "// 10:00:00.010 host -> handler  tx 0x0001\nS1F66\n<L[1] <A \"12345\">>\n.\n"
    "// 10:00:01.000 handler -> host  tx 0x0002\nS2F105 W\n<B 1>\n.\n"
    "// 10:00:01.010 host -> handler  tx 0x0002\nS2F106\n<B 1>\n.\n"
    "// 10:00:03.000 host -> handler  tx 0x0009\nS2F111 W\n<L <A \"LOT1\"> <U4 9>>\n.\n"
    "// 10:00:03.005 handler -> host  tx 0x0009\nS2F112\n<B 0>\n.\n"
    "// 10:00:03.500 handler -> host  tx 0x0003\nS2F151\n<L <I2 2 0 4 1> <I4 0 0>>\n.\n";

// The code has the stream in its high byte and the function in its low one: 0x026F is S2F111, as
// 0x6F is 111.
constexpr sim::HandlerMessage Host(std::uint16_t code, bool wait, std::uint16_t tx) {
    return sim::HandlerMessage{code, wait, tx, 0, {}, {}, true, 0};
}
sim::HandlerMessage WithData(sim::HandlerMessage m, std::vector<std::uint8_t> data) {
    m.data = std::move(data);
    return m;
}

// Items of the trace in binary form: a type byte, a count, then the values. The count is in values
// and not in bytes: 0xB1 0x01 in LotStart is followed by the four bytes of one U4, high byte
// first.
const std::vector<std::uint8_t> kIdent{0x01, 0x01, 0x41, 0x05, '1', '2', '3', '4', '5'};
const std::vector<std::uint8_t> kOne{0x21, 0x01, 0x01};
// Only the last character of the lot name varies: '1' matches the trace, '2' gives the content
// difference.
std::vector<std::uint8_t> LotStart(char last) {
    return {0x01, 0x02, 0x41, 0x04, 'L',  'O', 'T', static_cast<std::uint8_t>(last),
            0xB1, 0x01, 0x00, 0x00, 0x00, 0x09};
}

class ReplayEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        // Step 0 keeps the clock still between readings, so time passes only through
        // OrxClockAdvance and the millisecond checks are exact.
        OrxClockUseTest(TRUE, 500000, 0);
        sim::BoardPowerOn();
        sim::HandlerDefaults();
        {
            std::lock_guard guard(g_lock);
            g_sent.clear();
        }
        sim::HandlerSetTrace(OnMessage);
        replay_.say = Say;
        replay_.self = &said_;
        // Lets ReplayBegin send the first message at once; the reset test turns the option on.
        replay_.options.waitForReset = false;
        sim::sml::Error error;
        ASSERT_EQ(sim::replay::ReplayLoad(replay_, kTrace, &error), 0)
            << sim::sml::ErrorText(error);
    }
    void TearDown() override {
        sim::HandlerSetTrace(nullptr);
        sim::HandlerDefaults();
        OrxClockUseTest(FALSE, 0, 0);
    }
    void Arrive(const sim::HandlerMessage& m) {
        sim::replay::ReplayArrived(replay_, m, GetTickCount());
    }
    // The host does what the trace holds up to the lot start.
    void HostAsRecorded(char lot = '1') {
        Arrive(WithData(Host(0x0142, false, 0x0001), kIdent));
        Arrive(WithData(Host(0x026A, false, 0x0002), kOne));
        // The request comes with 0x0044 where the trace has 0x0009, which shows whether the reply
        // follows the live request or the recording.
        Arrive(WithData(Host(0x026F, true, 0x0044), LotStart(lot)));
    }

    sim::replay::Replay replay_;
    std::vector<std::string> said_;
};

TEST_F(ReplayEngine, FastModeSendsEachMessageOnceWhatCameBeforeItHasArrived) {
    replay_.options.fast = true;
    sim::replay::ReplayBegin(replay_, GetTickCount());
    EXPECT_EQ(SentCodes(), (std::vector<std::uint16_t>{0x0141}));
    // S1F66 releases S2F105, and the lot start releases both its reply S2F112 and the display
    // S2F151, without a tick or any clock movement.
    HostAsRecorded();
    EXPECT_EQ(SentCodes(), (std::vector<std::uint16_t>{0x0141, 0x0269, 0x0270, 0x0297}));
    EXPECT_TRUE(sim::replay::ReplayDone(replay_));
    EXPECT_EQ(sim::replay::ReplayFinish(replay_), 0u) << (said_.empty() ? "" : said_.front());
    std::lock_guard guard(g_lock);
    // The reply goes in the transaction the host's request came with; the
    // handler's own messages in their recorded one.
    EXPECT_EQ(g_sent[2].transaction, 0x0044);
    EXPECT_EQ(g_sent[1].transaction, 0x0002);
    EXPECT_TRUE(g_sent[1].wait);
    EXPECT_EQ(g_sent[3].data,
              (std::vector<std::uint8_t>{0x01, 0x02, 0x69, 0x04, 0, 2, 0, 0, 0, 4, 0,
                                         1,    0x71, 0x02, 0,    0, 0, 0, 0, 0, 0, 0}));
}

// The gaps come from the trace times: 01.000 - 00.010 is 990 ms, 03.005 - 03.000 is 5 ms and
// 03.500 - 03.005 is 495 ms. Each is tried one millisecond short, where a tick must send nothing,
// and then at the exact value.
TEST_F(ReplayEngine, TimedModeKeepsTheRecordedSpacing) {
    sim::replay::ReplayBegin(replay_, GetTickCount());
    EXPECT_EQ(SentCodes().size(), 1u);
    Arrive(WithData(Host(0x0142, false, 0x0001), kIdent));
    OrxClockAdvance(989);  // S2F105 is due 990 ms after S1F66 came
    sim::replay::ReplayTick(replay_, GetTickCount());
    EXPECT_EQ(SentCodes().size(), 1u);
    OrxClockAdvance(1);
    sim::replay::ReplayTick(replay_, GetTickCount());
    EXPECT_EQ(SentCodes().size(), 2u);
    Arrive(WithData(Host(0x026A, false, 0x0002), kOne));
    // The trace has the lot start 1990 ms after S2F106. Here it comes at once and ReplayFinish
    // still returns 0, so an early host message is not reported as a difference.
    Arrive(WithData(Host(0x026F, true, 0x0044), LotStart('1')));
    // The reply goes with its 5 ms; the display 495 ms after it.
    OrxClockAdvance(4);
    sim::replay::ReplayTick(replay_, GetTickCount());
    EXPECT_EQ(SentCodes().size(), 2u);
    OrxClockAdvance(1);
    sim::replay::ReplayTick(replay_, GetTickCount());
    EXPECT_EQ(SentCodes().size(), 3u);
    OrxClockAdvance(494);
    sim::replay::ReplayTick(replay_, GetTickCount());
    EXPECT_EQ(SentCodes().size(), 3u);
    OrxClockAdvance(1);
    sim::replay::ReplayTick(replay_, GetTickCount());
    EXPECT_EQ(SentCodes().size(), 4u);
    EXPECT_EQ(sim::replay::ReplayFinish(replay_), 0u);
}

TEST_F(ReplayEngine, ItWaitsForTheBoardResetWhenAsked) {
    replay_.options.waitForReset = true;
    replay_.options.fast = true;
    sim::replay::ReplayBegin(replay_, GetTickCount());
    // Even in fast mode a tick sends nothing before the reset.
    sim::replay::ReplayTick(replay_, GetTickCount());
    EXPECT_TRUE(SentCodes().empty());
    sim::BoardOut(sim::kPortReset, 0);  // the link starting
    sim::replay::ReplayTick(replay_, GetTickCount());
    EXPECT_EQ(SentCodes(), (std::vector<std::uint16_t>{0x0141}));
    static_cast<void>(sim::replay::ReplayFinish(replay_));
}

TEST_F(ReplayEngine, WhereTheHostDiffersItSaysSoOnceAndGoesOn) {
    // A message takes four lines of the trace and is named by its header line, so the fifth is at
    // 17 and the seventh at 25. Different content does not stop the play: all four handler
    // messages still go. A missing S2F106 holds back S2F151 but not the reply to the lot start,
    // which leaves 2 messages unplayed; without the lot start 4 remain.
    const struct {
        const char* name;
        std::vector<sim::HandlerMessage> host;
        std::vector<std::string> said;
        std::vector<std::uint16_t> sent;
    } cases[] = {
        {"content",
         {WithData(Host(0x0142, false, 1), kIdent), WithData(Host(0x026A, false, 2), kOne),
          WithData(Host(0x026F, true, 7), LotStart('2'))},
         {"line 17: expected host -> handler S2F111 W <L[2] <A[4] \"LOT1\"> <U4[1] 9>>, came "
          "S2F111 W <L[2] <A[4] \"LOT2\"> <U4[1] 9>> (differs at item 1.1)"},
         {0x0141, 0x0269, 0x0270, 0x0297}},
        {"out of order",
         {WithData(Host(0x0142, false, 1), kIdent), WithData(Host(0x026F, true, 7), LotStart('1'))},
         {"line 13: expected host -> handler S2F106 <B[1] 0x01>, came S2F111 W <L[2] <A[4] "
          "\"LOT1\"> <U4[1] 9>>, which the trace has later, at line 17",
          "line 13: expected host -> handler S2F106 <B[1] 0x01>, but the host sent nothing more "
          "(2 message(s) of the trace not played)"},
         {0x0141, 0x0269, 0x0270}},
        {"not in the trace",
         {WithData(Host(0x0142, false, 1), kIdent), Host(0x0101, true, 3)},
         {"line 13: expected host -> handler S2F106 <B[1] 0x01>, came S1F1 W, which the trace "
          "does not have from here on",
          "line 13: expected host -> handler S2F106 <B[1] 0x01>, but the host sent nothing more "
          "(4 message(s) of the trace not played)"},
         {0x0141, 0x0269}},
        {"after the end",
         {WithData(Host(0x0142, false, 1), kIdent), WithData(Host(0x026A, false, 2), kOne),
          WithData(Host(0x026F, true, 7), LotStart('1')), Host(0x0101, true, 3)},
         {"after the end of the trace (line 25): came S1F1 W"},
         {0x0141, 0x0269, 0x0270, 0x0297}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once; running it again for each case reloads the
        // trace and resets the clock, the simulator and g_sent.
        SetUp();
        replay_.options.fast = true;
        sim::replay::ReplayBegin(replay_, GetTickCount());
        for (const sim::HandlerMessage& m : c.host) Arrive(m);
        const std::size_t n = sim::replay::ReplayFinish(replay_);
        EXPECT_EQ(said_, c.said);
        EXPECT_EQ(n, c.said.size());
        EXPECT_EQ(SentCodes(), c.sent);
        // SetUp does not empty said_, so without this the remarks would carry over into the next
        // case.
        said_.clear();
        TearDown();
    }
}

}  // namespace
