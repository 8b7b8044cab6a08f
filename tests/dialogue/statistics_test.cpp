// statistics_test.cpp: the statistics requests and the handler's statistics
// notice, end to end - the wire bytes of S6F101 and S6F103, the statistics
// store and lot name filled from S6F104 (one item, all items, multi-block
// replies, hand-made replies of every shape), a reply arriving when no
// request waits, the failures, and the Sttdt event of S6F105.
#include "tests/dialogue/e2e.h"

#include "datamgr/statistics.h"
#include "notify/notify.h"
#include "panel/text_slots.h"
#include "sim/handler/handler_transfer.h"

#include <numeric>
#include <string>

namespace dialogue_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Fixture for the tests that need a live link. A request goes out through the caller's work area,
// its reply is placed in the shared statistics store and the lot name slot, and the helpers read
// both back. Store and slot outlast a single call, so a test that makes several calls has to reset
// them or account for what the last reply left.
class Statistics : public DialogueE2E {
  protected:
    void SetUp() override {
        DialogueE2E::SetUp();
        StartLink();
    }
    // Sized by the item's own word count, so comparing the result with a full vector checks the
    // item's length as well as its values.
    static std::vector<std::int32_t> Stored(int set, int item) {
        std::vector<std::int32_t> v(orx::SttdtItemWords(set, item));
        for (std::size_t w = 0; w < v.size(); ++w) v[w] = orx::SttdtGet(set, item, w);
        return v;
    }
    // The same slot supplies the lot name sent with S6F103 and takes the one in the reply, so a
    // successful request can change what the next one sends.
    static std::string Slot5() {
        return orx::TextSlotText(static_cast<int>(orx::TextSlot::LotName));
    }
};

// Distinct values for every word of an item (negative ones included).
std::vector<std::int32_t> Pattern(int set, int item) {
    std::vector<std::int32_t> v(orx::SttdtItemWords(set, item));
    // The word index sits in the low digits and every third word is negative: set 2, item 3 gives
    // -230000, 230001, 230002, -230003. Values stay distinct across sets and items while an item
    // has fewer than 10000 words, so a word stored in the wrong place shows up.
    for (std::size_t w = 0; w < v.size(); ++w)
        v[w] = static_cast<std::int32_t>((set * 100000 + item * 10000 + static_cast<int>(w)) *
                                         (w % 3 == 0 ? -1 : 1));
    return v;
}

TEST_F(Statistics, ClearSendsTheSetAndItemBytesAndReturnsTheAcknowledge) {
    struct Case {
        std::int16_t dt, kind;
        std::uint8_t ack;
        Bytes wire;
    };
    // Both arguments are 16-bit, but each travels as one unsigned byte: 0x0102 goes out as 02 and
    // -1 as FF. The nonzero acknowledge 7 shows that the handler's byte is returned as it came,
    // not reduced to 0 or 1.
    const Case kCases[] = {
        {1, 3, 0, {0x01, 0x02, 0xA5, 0x01, 0x01, 0xA5, 0x01, 0x03}},
        {0x0102, -1, 7, {0x01, 0x02, 0xA5, 0x01, 0x02, 0xA5, 0x01, 0xFF}},  // low bytes
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.ack);
        ASSERT_TRUE(sim::HandlerSetAck(sim::kS6F101, c.ack));
        // Without this, the wait below could be met by the request of the previous round.
        sim::HandlerClearReceived();
        EXPECT_EQ(orx::SttdtClearCall(work_.Buf(), c.dt, c.kind, window_), c.ack);
        const auto m = sim::HandlerWaitFor(sim::kS6F101);
        ASSERT_TRUE(m.has_value());
        EXPECT_TRUE(m->wait);
        EXPECT_EQ(m->data, c.wire);
        EXPECT_EQ(orx::SttdtClearAck.bytes[0].load(), c.ack);
    }
}

TEST_F(Statistics, ClearEmptiesTheHandlersItem) {
    const std::vector<std::int32_t> v{1, 2, 3};
    ASSERT_TRUE(sim::HandlerSetStatistics(1, 3, v));
    ASSERT_TRUE(sim::HandlerSetStatistics(1, 7, v));
    EXPECT_EQ(orx::SttdtClearCall(work_.Buf(), 1, 3, window_), 0);
    EXPECT_EQ(sim::HandlerStatistics(1, 3), std::vector<std::int32_t>(3, 0));
    // Item 7 was loaded with the same values and must keep them: the clear reaches only the item
    // it names.
    EXPECT_EQ(sim::HandlerStatistics(1, 7)[0], 1);
}

TEST_F(Statistics, RequestSendsTheLotNameAndFillsTheStore) {
    ASSERT_EQ(orx::TextSlotSet(static_cast<int>(orx::TextSlot::LotName), "LOT77"), 5);
    // The handler's lot name differs from the one sent, so the slot check at the end can tell the
    // reply's name from the request's.
    sim::HandlerSetStatisticsLot("LOTB");
    const std::vector<std::int32_t> item3{5, 6, 7};
    ASSERT_TRUE(sim::HandlerSetStatistics(1, 3, item3));
    EXPECT_EQ(orx::SttdtRequestCall(work_.Buf(), 1, 3, window_), 0);
    const auto m = sim::HandlerWaitFor(sim::kS6F103);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->data, (Bytes{0x01, 0x03, 0xA5, 0x01, 0x01, 0xA5, 0x01, 0x03, 0x41, 0x05, 'L', 'O',
                              'T', '7', '7'}));
    EXPECT_EQ(Stored(1, 3), item3);
    EXPECT_EQ(Stored(2, 3), std::vector<std::int32_t>(3, 0)) << "set 2 untouched";
    EXPECT_EQ(Slot5(), "LOTB");
}

// Item 9 asks for all eight items; set 2's site table makes the reply span
// many blocks (about 15 KB).
TEST_F(Statistics, EveryItemOfEitherSetArrivesWordByWord) {
    for (const int set : {1, 2}) {
        SCOPED_TRACE(set);
        for (int item = 1; item <= 8; ++item)
            ASSERT_TRUE(sim::HandlerSetStatistics(set, item, Pattern(set, item)));
        // Set 2 is asked for with selector 5; the hand-made replies below reach it with 3.
        EXPECT_EQ(orx::SttdtRequestCall(work_.Buf(), static_cast<std::int16_t>(set == 1 ? 1 : 5), 9,
                                        window_),
                  0);
        for (int item = 1; item <= 8; ++item) {
            SCOPED_TRACE(item);
            EXPECT_EQ(Stored(set, item), Pattern(set, item));
        }
    }
    const auto m = sim::HandlerWaitFor(sim::kS6F103, 1, kLongWaitMs);
    ASSERT_TRUE(m.has_value());
}

// Replies made by hand: each element by its position and size.
TEST_F(Statistics, RepliesOfEveryShape) {
    struct Case {
        const char* name;
        Bytes reply;
        int set, item;
        // Only this many leading words are compared; the rest of a longer item is not looked at.
        std::vector<std::int32_t> words;  // from word 0 of (set, item)
        const char* lot;                  // slot 5 afterwards
    };
    // The length byte counts elements, not bytes: 02 is followed by eight bytes of values.
    const Bytes u4_12{0xB1, 0x02, 0, 0, 0, 1, 0, 0, 0, 2};  // U4[2] {1, 2}
    // Puts the elements behind a list header whose count is a single byte, so it can take at most
    // 255 of them. Each element brings its own header.
    auto list = [](std::initializer_list<Bytes> elements) {
        Bytes b{0x01, static_cast<std::uint8_t>(elements.size())};
        for (const Bytes& e : elements) b.insert(b.end(), e.begin(), e.end());
        return b;
    };
    // Position 0 carries the set, position 1 the item, position 2 the lot name, and values start
    // at position 3. When position 0 holds two bytes it gives both set and item, and the 'X' at
    // position 1 is ignored. With item 9, position n fills item n - 2, so the I4 at position 4
    // puts -2 in item 2. Item 2 has room for one word, so {1, 2} leaves only 1 there.
    const std::vector<Case> kCases{
        {"set and item in one B[2] at position 0",
         list({{0x21, 0x02, 0x01, 0x07}, {0x41, 0x01, 'X'}, {0x41, 0x00}, u4_12}),
         1,
         7,
         {1, 2},
         ""},
        {"item 0 addresses item 8",
         list({{0x21, 0x01, 0x01}, {0x21, 0x01, 0x00}, {0x41, 0x02, 'L', '1'}, u4_12}),
         1,
         8,
         {1, 2},
         "L1"},
        {"item 10 addresses item 8, selector 3 set 2",
         list({{0x21, 0x01, 0x03}, {0x21, 0x01, 0x0A}, {0x41, 0x02, 'L', '2'}, u4_12}),
         2,
         8,
         {1, 2},
         "L2"},
        {"item 9: position 3 fills item 1, position 4 item 2",
         list({{0x21, 0x01, 0x01},
               {0x21, 0x01, 0x09},
               {0x41, 0x02, 'L', '3'},
               u4_12,
               {0x71, 0x01, 0xFF, 0xFF, 0xFF, 0xFE}}),
         1,
         2,
         {-2},
         "L3"},
        {"values past the item's end are dropped",
         list({{0x21, 0x01, 0x01}, {0x21, 0x01, 0x02}, {0x41, 0x01, 'M'}, u4_12}),
         1,
         2,
         {1},
         "M"},
        {"lot name cut to 15 characters",
         list({{0x21, 0x01, 0x01}, {0x21, 0x01, 0x03}, {0x41, 0x14, 'A', 'B', 'C', 'D', 'E', 'F',
                                                        'G',  'H',  'I', 'J', 'K', 'L', 'M', 'N',
                                                        'O',  'P',  'Q', 'R', 'S', 'T'}}),
         1,
         3,
         {0, 0, 0},
         "ABCDEFGHIJKLMNO"},
        {"not a list: nothing stored, the request still ends",
         {0x41, 0x01, 'Z'},
         1,
         1,
         {0, 0, 0, 0, 0, 0},
         "LOTNAME"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Several cases expect zeros, which values from the case before would spoil. The preset
        // lot name separates a reply that empties the slot from one that never touches it.
        orx::SttdtStoreReset();
        ASSERT_EQ(orx::TextSlotSet(static_cast<int>(orx::TextSlot::LotName), "LOTNAME"), 7);
        ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS6F103, sim::ReplyFault::Withhold));
        // Has to come before the helper thread starts, or that thread could take the previous
        // case's request for this one and answer its transaction.
        sim::HandlerClearReceived();
        Beside reply([&] { AnswerInstead(sim::kS6F103, sim::kS6F104, c.reply); });
        // The request always names set 1, item 1, while most replies name another item: values are
        // stored where the reply says, not where the request asked.
        EXPECT_EQ(orx::SttdtRequestCall(work_.Buf(), 1, 1, window_), 0);
        const std::vector<std::int32_t> got = Stored(c.set, c.item);
        // Guards the iterator range below, which would run past the end of a shorter item.
        ASSERT_GE(got.size(), c.words.size());
        EXPECT_EQ(std::vector<std::int32_t>(
                      got.begin(), got.begin() + static_cast<std::ptrdiff_t>(c.words.size())),
                  c.words);
        EXPECT_EQ(Slot5(), c.lot);
    }
}

// A reply that arrives after its request gave up (or without a request)
// stores nothing and leaves the lot name alone.
TEST_F(Statistics, ReplyWhenNoRequestWaitsWritesNowhere) {
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS6F103, sim::ReplyFault::Withhold));
    ASSERT_TRUE(sim::HandlerSetStatistics(1, 3, std::vector<std::int32_t>{9, 9, 9}));
    {
        // The block ends the clock driver before the next request, which could otherwise time out
        // under a clock still racing ahead.
        ClockDriver clock(1000, {}, Arrives(sim::kS6F103));
        EXPECT_EQ(orx::SttdtRequestCall(work_.Buf(), 1, 3, window_), 1);
    }
    ASSERT_TRUE(sim::HandlerWaitFor(sim::kS6F103, 0, kLongWaitMs).has_value());  // answer held
    ASSERT_EQ(sim::HandlerReleaseHeld(sim::kS6F103), 1u);
    // The late reply has been handled once the request flag it clears is
    // raised and cleared again by a request that follows it.
    ASSERT_TRUE(sim::HandlerSetAck(sim::kS6F101, 0));
    // Clears a different item from the one checked next, so the zeros found there cannot be this
    // clear's doing.
    EXPECT_EQ(orx::SttdtClearCall(work_.Buf(), 2, 2, window_), 0);
    EXPECT_EQ(Stored(1, 3), std::vector<std::int32_t>(3, 0));
    EXPECT_EQ(Slot5(), "LOTNAME");
}

TEST_F(Statistics, FailuresGiveOne) {
    // No reply within 50 s.
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS6F103, sim::ReplyFault::Withhold));
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS6F101, sim::ReplyFault::Withhold));
    {
        ClockDriver clock(1000, {}, Arrives(sim::kS6F103));
        EXPECT_EQ(orx::SttdtRequestCall(work_.Buf(), 1, 3, window_), 1);
    }
    {
        ClockDriver clock(1000, {}, Arrives(sim::kS6F101));
        EXPECT_EQ(orx::SttdtClearCall(work_.Buf(), 1, 3, window_), 1);
    }
    // A malformed acknowledge (an A item) ends the clear by its timeout.
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS6F101, sim::ReplyFault::Malformed));
    {
        // Unlike an empty B item, an A item leaves the clear waiting, so the clock must be driven
        // here for the call to return.
        ClockDriver clock(1000, {}, Arrives(sim::kS6F101));
        EXPECT_EQ(orx::SttdtClearCall(work_.Buf(), 1, 3, window_), 1);
    }
}

// A clear acknowledged with an empty B item ends at once, refused, even right
// after a clear the handler accepted.
TEST_F(Statistics, EmptyAcknowledgeEndsTheClearWithOne) {
    // The accepted clear leaves 0 in the acknowledge cell. If the empty reply did not replace it,
    // the second clear would return that 0.
    ASSERT_TRUE(sim::HandlerSetAck(sim::kS6F101, 0));
    EXPECT_EQ(orx::SttdtClearCall(work_.Buf(), 1, 3, window_), 0);
    // The simulator records a request only after answering it. Clearing the record before this one
    // is in would let it appear later and be answered in place of the second clear.
    ASSERT_TRUE(sim::HandlerWaitFor(sim::kS6F101, 0, kLongWaitMs).has_value());
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS6F101, sim::ReplyFault::Withhold));
    sim::HandlerClearReceived();
    Beside empty([] { AnswerInstead(sim::kS6F101, sim::kS6F102, {0x21, 0x00}); });
    EXPECT_EQ(orx::SttdtClearCall(work_.Buf(), 1, 3, window_), 1);
}

// A reply too large to keep ends the request at once with 1 and stores
// nothing.
TEST_F(Statistics, ReplyTooLargeToKeepFailsAtOnce) {
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS6F103, sim::ReplyFault::Withhold));
    sim::HandlerClearReceived();
    // L,1 { U4[12000] }: 48,000 bytes of values, more than the work buffer holds.
    Bytes big{0x01, 0x01, 0xB2, 0x2E, 0xE0};
    // Adds 48,000 bytes of 01 after the five header bytes (2E E0 is 12000). Nonzero filler makes
    // any stored word visible.
    big.resize(big.size() + 12000 * 4, 0x01);
    Beside reply([&] { AnswerInstead(sim::kS6F103, sim::kS6F104, big); });
    const std::vector<std::int32_t> before = Stored(1, 1);
    // No clock driver runs here, so the request cannot be ending by its timeout.
    EXPECT_EQ(orx::SttdtRequestCall(work_.Buf(), 1, 1, window_), 1);
    EXPECT_EQ(Stored(1, 1), before);
}

// Does not derive from Statistics, whose SetUp would already have brought the link up.
class StatisticsLinkDown : public DialogueE2E {};

TEST_F(StatisticsLinkDown, RequestsAreRefusedWithoutSending) {
    // The announcement must be off before the link starts, or the handler could open the link
    // first.
    sim::HandlerSetAnnounce(false);
    StartLink(false);
    ASSERT_TRUE(PumpUntil([] { return linkDown.load() == 1; }));
    EXPECT_EQ(orx::SttdtClearCall(work_.Buf(), 1, 3, window_), 1);
    EXPECT_EQ(orx::SttdtRequestCall(work_.Buf(), 1, 3, window_), 1);
    EXPECT_TRUE(sim::HandlerReceived().empty());
}

TEST_F(Statistics, NoticeFiresSttdt) {
    struct Case {
        const char* name;
        std::function<void()> send;
        Event event;
    };
    // The event's third value is d1; d0 does not appear in it. The fourth packs num into the high
    // half and kind into the low half: 7 and 3 give 0x00070003, -1 and -2 give 0xFFFFFFFE.
    const std::vector<Case> kCases{
        {"kind, num, d0, d1",
         [] { (void)sim::HandlerReportSttdt(3, 7, 100, 200); },
         {kNotifySttdt, {3, 7, 200, 0x00070003}}},
        {"negative values widen with their sign",
         [] { (void)sim::HandlerReportSttdt(-2, -1, -5, -6); },
         {kNotifySttdt, {-2, -1, -6, static_cast<std::int32_t>(0xFFFFFFFE)}}},
        {"missing values are 0",
         [] {
             const Bytes data{0x01, 0x01, 0x69, 0x01, 0x00, 0x04};  // L,1 { I2[1] 4 }
             (void)sim::HandlerSendMessage(sim::HandlerSend{sim::kS6F105, false, true}, data);
         },
         {kNotifySttdt, {4, 0, 0, 4}}},
        {"not a list: all 0",
         [] {
             const Bytes data{0x41, 0x01, 'x'};
             (void)sim::HandlerSendMessage(sim::HandlerSend{sim::kS6F105, false, true}, data);
         },
         {kNotifySttdt, {0, 0, 0, 0}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        (void)events.Take();
        c.send();
        ASSERT_TRUE(PumpUntil([] { return HasEvent(kNotifySttdt); }));
        // Comparing the whole list also proves that the notice fired exactly one event.
        EXPECT_EQ(events.Take(), std::vector<Event>{c.event});
        // The handler's exchange must be closed before the next case sends its notice.
        EXPECT_TRUE(PumpUntil([] { return (sim::BoardFlags() & kFlagHandlerExchange) == 0; }));
    }
}

}  // namespace
}  // namespace dialogue_test
