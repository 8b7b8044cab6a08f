// connection_test.cpp: identification exchange, status and the offline
// notice, end to end.
#include "tests/dialogue/e2e.h"

#include "notify/notify.h"
#include "panel/text_slots.h"
#include "sim/handler/handler_sim.h"

#include <sim_board.h>

#include <cstdlib>
#include <cstring>
#include <string>

#ifndef _WIN32
#include <unistd.h>  // getpid
#endif

namespace dialogue_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// These tests run a whole exchange between the machine's side, reached through the orx calls, and
// the simulated handler. Each test starts on a link that is already up: StartLink has waited for
// the handler's first announcement and then emptied the event log and the received messages. The
// tests act on one side and check the other, together with the events reported.
class Connection : public DialogueE2E {
  protected:
    void SetUp() override {
        DialogueE2E::SetUp();
        StartLink();
    }
};

// The texts of a list of A items as they stand in an item stream.
Bytes IdentItems(const std::array<std::string, 4>& texts) {
    // The header announces four entries; each text follows as 0x41, a one-byte length and its
    // characters, so "A" becomes 41 01 41 and an empty text just 41 00. The length byte limits a
    // text to 255 characters.
    Bytes b{0x01, 0x04};
    for (const std::string& t : texts) {
        b.push_back(0x41);
        b.push_back(static_cast<std::uint8_t>(t.size()));
        b.insert(b.end(), t.begin(), t.end());
    }
    return b;
}

TEST_F(Connection, HandlerIdentificationIsStoredAnsweredAndReported) {
    const std::array<std::string, 4> sent{"98765xyz", "A", "", "LONGER-THAN-FIFTEEN"};
    // Only the last text changes: its 19 characters are cut to 15, and both the answer and the
    // text slots must hold the cut form.
    const std::array<std::string, 4> kept{"98765xyz", "A", "", "LONGER-THAN-FIF"};
    sim::HandlerSetIdent(sent);
    const std::uint16_t t = sim::HandlerAnnounce();
    const auto answer = sim::HandlerWaitFor(sim::kS1F66);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->transaction, t);
    EXPECT_FALSE(answer->wait);
    EXPECT_EQ(answer->data, IdentItems(kept));
    ASSERT_TRUE(PumpUntil([] { return HasEvent(kNotifyIdentification); }));
    EXPECT_EQ(events.Take(), (std::vector<Event>{{322, {0, 0, 322, 98765, 0, 0}}}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(orx::TextSlotText(1 + i), kept[static_cast<std::size_t>(i)]);
}

TEST_F(Connection, IdentificationNumberIsTheValueOfTheFirstFiveCharacters) {
    // Five characters are taken before the number is read: "1234567" gives 12345, and four blanks
    // before "12" give 1, because the 2 is the sixth character. Reading stops at a character that
    // is no digit, as in "+7x9"; without a leading number the value is 0.
    const struct {
        const char* text;
        std::int32_t number;
    } kCases[] = {{"12345", 12345}, {"1234567", 12345}, {"A12", 0},    {" -12", -12}, {"+7x9", 7},
                  {"", 0},          {"   12", 12},      {"    12", 1}, {"00042", 42}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        sim::HandlerSetIdent({c.text, "3.03", "2.02", "C01"});
        (void)sim::HandlerAnnounce();
        ASSERT_TRUE(PumpUntil([] { return HasEvent(kNotifyIdentification); }));
        // Take empties the log, so the wait in the next pass cannot be met by this pass's event.
        EXPECT_EQ(events.Take().at(0).args[3], c.number);
    }
}

TEST_F(Connection, AnnounceWithoutAListClearsTheTextsAndStillOpensTheLink) {
    sim::HandlerSend send{sim::kS1F65, true};
    // A single text item of three characters where the list of four belongs. The first text then
    // counts as empty, so the number reported is 0.
    const Bytes notAList{0x41, 0x03, 'A', 'B', 'C'};
    (void)sim::HandlerSendMessage(send, notAList);
    const auto answer = sim::HandlerWaitFor(sim::kS1F66);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->data, IdentItems({"", "", "", ""}));
    ASSERT_TRUE(PumpUntil([] { return HasEvent(kNotifyIdentification); }));
    EXPECT_EQ(events.Take().at(0).args[3], 0);
}

TEST_F(Connection, OnlineRequestWritesTheHandlerTextsEverySixteenBytes) {
    sim::HandlerSetIdent({"H1", "VER-2", "", "C99"});
    std::array<char, 64> texts;
    texts.fill('#');
    EXPECT_EQ(
        orx::OnlineRequestCall(
            work_.Buf(), {reinterpret_cast<std::uint8_t*>(texts.data()), texts.size()}, window_),
        0);
    EXPECT_STREQ(texts.data() + 0, "H1");
    EXPECT_STREQ(texts.data() + 16, "VER-2");
    EXPECT_STREQ(texts.data() + 32, "");
    EXPECT_STREQ(texts.data() + 48, "C99");
    EXPECT_EQ(texts[3], '#') << "bytes after a text's NUL are left alone";
}

TEST_F(Connection, OnlineRequestOutputIsCutToTheCallersStorage) {
    std::array<char, 32> texts;
    texts.fill('#');
    // Twenty bytes handed in: "12345" fits at 0, "3.03" is cut to "3.0" at
    // 16, the other two texts have no room at all.
    EXPECT_EQ(orx::OnlineRequestCall(work_.Buf(),
                                     {reinterpret_cast<std::uint8_t*>(texts.data()), 20}, window_),
              0);
    EXPECT_STREQ(texts.data(), "12345");
    EXPECT_STREQ(texts.data() + 16, "3.0");
    for (std::size_t i = 20; i < texts.size(); ++i) EXPECT_EQ(texts[i], '#') << i;
}

TEST_F(Connection, AWorkAreaTooSmallIsLeftAloneAndTheRequestStillGoesOut) {
    std::array<std::uint8_t, 8> small;
    small.fill(0xEE);
    std::array<std::uint8_t, 64> texts{};
    EXPECT_EQ(orx::OnlineRequestCall({small.data(), 5}, {texts.data(), texts.size()}, window_), 0);
    for (const std::uint8_t b : small) EXPECT_EQ(b, 0xEE);
    const auto sent = sim::HandlerWaitFor(sim::kS1F65);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->data, IdentItems({"12345", "3.03", "2.02", "C01"}));
}

TEST_F(Connection, AnAnswerArrivingAfterTheTimeoutWritesNowhere) {
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS1F65, sim::ReplyFault::Withhold));
    std::array<char, 64> texts;
    texts.fill('#');
    {
        // The clock starts once the request has reached the handler, so it is the wait for the
        // answer that runs out. Leaving the block stops the clock before the late answer is
        // released.
        ClockDriver clock(1000, {}, Arrives(sim::kS1F65));
        EXPECT_EQ(orx::OnlineRequestCall(
                      work_.Buf(), {reinterpret_cast<std::uint8_t*>(texts.data()), texts.size()},
                      window_),
                  1);
    }
    // The late S1F66 is handled (it clears the request flag again) ...
    sim::MachineRaiseFlags(kFlagHostRequest);
    ASSERT_TRUE(sim::HandlerWaitFor(sim::kS1F65, 0, kLongWaitMs).has_value());  // answer held
    ASSERT_EQ(sim::HandlerReleaseHeld(sim::kS1F65), 1u);
    ASSERT_TRUE(PumpUntil([] { return (sim::BoardFlags() & kFlagHostRequest) == 0; }));
    // ... and the storage of the request that gave up is not touched.
    for (const char c : texts) EXPECT_EQ(c, '#');
}

TEST_F(Connection, StatusReadSetsClearsAndReadsOneWord) {
    // The arguments are a word's index, a mask and the operation: 1 sets the mask's bits, 2 clears
    // them, 0 just reads. Clearing bit 0 takes word 0 from 3 to 2. Indexes 4 and -1 lie outside
    // the four words and give 0, and 0x8000 comes back positive.
    EXPECT_EQ(orx::StatusReadCall(0, 3, 1), 3);
    EXPECT_EQ(orx::StatusReadCall(0, 1, 2), 2);
    EXPECT_EQ(orx::StatusReadCall(0, 0, 0), 2);
    EXPECT_EQ(orx::StatusReadCall(4, 1, 1), 0);
    EXPECT_EQ(orx::StatusReadCall(-1, 1, 1), 0);
    EXPECT_EQ(orx::StatusReadCall(3, 0x8000, 1), 0x8000);
    EXPECT_EQ(orx::StatusReadCall(1, 0, 0), 0);
}

TEST_F(Connection, CurrentStatusBuildsTheWordsFromTheHandlersBytes) {
    sim::HandlerSetStatusBytes({1, 2, 3, 4, 5, 6, 7, 8});
    // Each word takes two bytes, the low one first: the fifth and sixth bytes, 5 and 6, make word
    // 2, 0x0605. The one answer fills all four words, whichever index was asked for.
    EXPECT_EQ(orx::CurrentStatusCall(work_.Buf(), 2, window_), 0x0605);
    const std::array<std::uint32_t, 4> words{0x0201, 0x0403, 0x0605, 0x0807};
    for (std::size_t k = 0; k < words.size(); ++k) EXPECT_EQ(orx::StatusWords[k].load(), words[k]);
    EXPECT_EQ(orx::CurrentStatusCall(work_.Buf(), 4, window_), 0);
    EXPECT_EQ(orx::CurrentStatusCall(work_.Buf(), -1, window_), 0);
}

TEST_F(Connection, ShortStatusAnswerZeroesTheNextByteAndKeepsThePreset) {
    // The handler answers with B[2] = 34 12 after the request's 0xFF preset.
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS1F101, sim::ReplyFault::Withhold));
    // CurrentStatusCall blocks until its answer arrives, so the hand-made one must be sent from
    // beside it, under the request's own transaction number.
    Beside answer([] {
        const auto request = sim::HandlerWaitFor(sim::kS1F101);
        if (!request) return;
        const Bytes shortStatus{0x21, 0x02, 0x34, 0x12};
        sim::HandlerSend send{sim::kS1F102};
        send.transaction = request->transaction;
        (void)sim::HandlerSendMessage(send, shortStatus);
    });
    EXPECT_EQ(orx::CurrentStatusCall(work_.Buf(), 0, window_), 0x1234);
    // The eight status bytes end as 34 12 00 FF FF FF FF FF: two from the answer, the zero after
    // them and five left from the preset. Paired low byte first, they give these words.
    const std::array<std::uint32_t, 4> words{0x1234, 0xFF00, 0xFFFF, 0xFFFF};
    for (std::size_t k = 0; k < words.size(); ++k) EXPECT_EQ(orx::StatusWords[k].load(), words[k]);
}

TEST_F(Connection, OfflineNoticeIsOneHeaderOnlyBlockAndAwaitsNothing) {
    orx::OfflineRequestCall(work_.Buf());
    const auto sent = sim::HandlerWaitFor(sim::kS1F67);
    ASSERT_TRUE(sent);
    EXPECT_FALSE(sent->wait);
    ASSERT_EQ(sent->blocks.size(), 1u);
    // The length byte counts the ten header bytes and no data. Bytes 5 and 6 are the block word,
    // here the end bit with block number 1.
    EXPECT_EQ(sent->blocks[0][0], 10);
    EXPECT_EQ(sent->blocks[0][5], 0x80);
    EXPECT_EQ(sent->blocks[0][6], 0x01);
    EXPECT_EQ(linkDown.load(), 0) << "an offline notice does not close the connection";
    // The simulated handler clears the request flag when it takes the notice,
    // so the next request claims it at once.
    EXPECT_EQ(orx::RetestRequestCall(work_.Buf(), window_), 0);
}

TEST_F(Connection, HandlerOfflineNoticeClosesTheExchange) {
    sim::HandlerRaiseFlags(kFlagHandlerExchange);
    (void)sim::HandlerOfflineNotice();
    ASSERT_TRUE(PumpUntil([] { return (sim::BoardFlags() & kFlagHandlerExchange) == 0; }));
    EXPECT_EQ(linkDown.load(), 0);
}

#ifndef _WIN32  // the board server of the Linux build
// The handler's board served over a socket only after DtmgrInitCall.
class LateBoard : public DialogueE2E {
  protected:
    // ORX_BOARD must name the endpoint before the base SetUp powers the board on. The process id
    // in the socket's name keeps test processes running side by side apart.
    void SetUp() override {
        if (const char* v = std::getenv("ORX_BOARD")) saved_ = v;
        endpoint_ = "unix:/tmp/orx-late-board-" + std::to_string(getpid()) + ".sock";
        setenv("ORX_BOARD", endpoint_.c_str(), 1);
        DialogueE2E::SetUp();
    }
    void TearDown() override {
        // The link and the handler are stopped before the board server goes, and the environment
        // is put back last. A variable that was not set is removed again.
        DialogueE2E::TearDown();
        sim::BoardServerStop(server_);
        if (saved_.empty())
            unsetenv("ORX_BOARD");
        else
            setenv("ORX_BOARD", saved_.c_str(), 1);
    }
    std::string endpoint_;
    sim::BoardServer* server_ = nullptr;

  private:
    std::string saved_;
};

// The link starts without the board: Dtmgr (4, 4, 4, 4, 0), requests refused;
// once the board is served, the link resets it, the handler announces itself
// (Dtmgr 0, 0, 322, 12345, 0) and requests are answered.
TEST_F(LateBoard, TheHandlerIsPickedUpWhenItsBoardIsServed) {
    // Without a board no announcement can come, so StartLink must not wait for one.
    StartLink(false);
    ASSERT_TRUE(PumpUntil([] { return HasEvent(kNotifyLinkStatus4); }));
    EXPECT_EQ(events.Take(), (std::vector<Event>{{4, {4, 4, 4, 4, 0, 0}}}));
    EXPECT_EQ(linkDown.load(), 1);
    EXPECT_EQ(orx::RetestRequestCall(work_.Buf(), window_), 1) << "refused while down";

    std::string why;
    server_ = sim::BoardServerStart(endpoint_.c_str(), &why);
    ASSERT_NE(server_, nullptr) << why;
    ASSERT_TRUE(sim::HandlerWaitFor(sim::kS1F66).has_value()) << "no S1F66 answer";
    ASSERT_TRUE(PumpUntil([] { return HasEvent(kNotifyIdentification); }));
    EXPECT_EQ(events.Take(), (std::vector<Event>{{322, {0, 0, 322, 12345, 0, 0}}}));
    EXPECT_EQ(linkDown.load(), 0);
    EXPECT_EQ(orx::RetestRequestCall(work_.Buf(), window_), 0);
}
#endif

}  // namespace
}  // namespace dialogue_test
