// reports_test.cpp: the handler's own reports, end to end - the events they
// fire, the replies and transaction words, the exchange flag 0x0008, the
// multi-block abnormal-device report, and reports arriving while a request
// waits.
#include "tests/dialogue/e2e.h"

#include "notify/notify.h"
#include "panel/panel.h"
#include "sim/handler/handler_sim.h"

#include <ctime>
#include <functional>
#include <string>

namespace dialogue_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Fixture for tests that need the link up: the base set-up runs first, then the link is started,
// so a test body can send a report at once. The link-down test brings it down itself.
class Reports : public DialogueE2E {
  protected:
    void SetUp() override {
        DialogueE2E::SetUp();
        StartLink();
    }
    // Waits until the report `t` has been handled: its reply taken by the
    // simulator, or (without reply) the exchange flag cleared.
    void AwaitHandled(std::uint16_t replyCode) {
        // A failed ASSERT returns from this helper alone, skipping Drain(); the calling test
        // carries on and fails in its own checks. Code 0 means that no reply is expected, so the
        // cleared exchange flag is the sign of completion.
        if (replyCode != 0)
            ASSERT_TRUE(sim::HandlerWaitFor(replyCode));
        else
            ASSERT_TRUE(PumpUntil([] { return (sim::BoardFlags() & kFlagHandlerExchange) == 0; }));
        Drain();
    }
};

// One row of the report table. An empty events list demands that nothing fires, and with reply 0
// the test also demands that no message at all came back, so replyData is then unused.
struct ReportCase {
    const char* name;
    std::function<std::uint16_t()> send;  // returns the transaction word
    std::vector<Event> events;            // fired, in order
    std::uint16_t reply;                  // 0: none expected
    Bytes replyData;
};

// Sends hand-built item bytes, for data whose shape differs from what the typed report helpers are
// given. The third member is the opposite of wait, so each message has exactly one of the two set.
std::uint16_t SendRaw(std::uint16_t code, bool wait, Bytes data) {
    sim::HandlerSend send{code, wait, !wait};
    return sim::HandlerSendMessage(send, data);
}

// Built once, on the first call, and shared by reference; the lambdas capture nothing, so rows
// don't depend on each other. The alarm row shows how a code is split: 0x85020010 gives its top
// byte as a signed value (0x85 = 133 - 256 = -123), then 0x02 = 2, then 0x0010 = 16.
const std::vector<ReportCase>& Cases() {
    static const std::vector<ReportCase> cases{
        {"start 01",
         [] { return sim::HandlerReportStart(1); },
         {{617, {1}}},
         sim::kS2F106,
         {0x21, 0x01, 0x01}},
        {"start FF",
         [] { return sim::HandlerReportStart(0xFF); },
         {{617, {255}}},
         sim::kS2F106,
         {0x21, 0x01, 0xFF}},
        {"start with an A item",
         [] {
             // A text item where a binary byte belongs: the value counts as 0, yet the event still
             // fires and the reply carries that 0.
             return SendRaw(sim::kS2F105, true, {0x41, 0x01, 'x'});
         },
         {{617, {0}}},
         sim::kS2F106,
         {0x21, 0x01, 0x00}},
        {"stop 03",
         [] { return sim::HandlerReportStop(3); },
         {{619, {3}}},
         sim::kS2F108,
         {0x21, 0x01, 0x03}},
        {"lot end",
         [] { return sim::HandlerReportLotend(7, 120, 500); },
         {{629, {7, 120, 500}}},
         sim::kS2F118,
         {0x21, 0x01, 0x00}},
        {"lot end counts above 32767",
         [] { return sim::HandlerReportLotend(0x81, 0xFFFF, 0x8000); },
         {{629, {0x81, 0xFFFF, 0x8000}}},
         sim::kS2F118,
         {0x21, 0x01, 0x00}},
        {"lot end without a list",
         [] {
             // A bare binary item instead of a list: its 7 is not taken as the first value. All
             // three values become 0, and the report is still answered.
             return SendRaw(sim::kS2F117, true, {0x21, 0x01, 0x07});
         },
         {{629, {0, 0, 0}}},
         sim::kS2F118,
         {0x21, 0x01, 0x00}},
        {"temperature alarm 02", [] { return sim::HandlerReportTmpalm(2); }, {{647, {2}}}, 0, {}},
        {"temperature alarm 00", [] { return sim::HandlerReportTmpalm(0); }, {}, 0, {}},
        {"display",
         [] { return sim::HandlerReportDisplay(3, -2, 7, 1, -125, 9); },
         {{663, {3, -2, 7, 1, -125, 9}}},
         0,
         {}},
        {"display naming no field",
         [] { return sim::HandlerReportDisplay(2, 100, -1, 0, 5, 0); },
         {},
         0,
         {}},
        {"display without a list",
         [] {
             // Unlike the lot end report, a display report without a list fires its event with no
             // values at all rather than with zeros.
             return SendRaw(sim::kS2F151, false, {0x21, 0x01, 0x07});
         },
         {{663, {}}},
         0,
         {}},
        {"alarm",
         [] { return sim::HandlerReportAlarm({}, 0x85020010, 9, 10); },
         {{1381, {-123, 2, 16, 9, 10}}},
         0,
         {}},
        {"alarm code 0", [] { return sim::HandlerReportAlarm({}, 0, 9, 10); }, {}, 0, {}},
        {"alarm without a list",
         [] {
             // Without a list there is no alarm code, and as with code 0 no event fires.
             return SendRaw(sim::kS5F101, false, {0x41, 0x01, 'x'});
         },
         {},
         0,
         {}},
    };
    return cases;
}

// Runs every row of Cases() over one link, so a row also shows that the previous report left
// nothing behind: the event list and the received messages must match exactly, not just contain
// the expected entry.
TEST_F(Reports, FireTheirEventsAnswerInTheirTransactionAndCloseTheExchange) {
    for (const ReportCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Has to come before the send. Neighbouring rows share a reply code, so a leftover reply
        // from the row before could end the wait early or be counted as a second message.
        sim::HandlerClearReceived();
        const std::uint16_t t = c.send();
        AwaitHandled(c.reply);
        EXPECT_EQ(events.Take(), c.events);
        const std::vector<sim::HandlerMessage> got = sim::HandlerReceived();
        if (c.reply == 0) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        // Fatal on purpose: got[0] is read below and must exist.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].code, c.reply);
        EXPECT_FALSE(got[0].wait);
        // The reply must carry the transaction word of the report it answers, which is how the two
        // are paired.
        EXPECT_EQ(got[0].transaction, t);
        EXPECT_EQ(got[0].data, c.replyData);
    }
}

TEST_F(Reports, StartAndStopReportsSetAndClearTheLowBitsOfWordZero) {
    // The steps build on each other, so their order matters. Start 1 gives 1; start 6 (binary 110)
    // adds bit 1 and its bit 2 is ignored, giving 3; stop 1 clears bit 0, leaving 2; stop 0xFF
    // clears the rest.
    const struct {
        bool start;
        std::uint8_t value;
        std::uint32_t w0;
    } kSteps[] = {{true, 1, 1}, {true, 0x06, 3}, {false, 0x01, 2}, {false, 0xFF, 0}};
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.value);
        sim::HandlerClearReceived();
        if (step.start) {
            (void)sim::HandlerReportStart(step.value);
            AwaitHandled(sim::kS2F106);
        } else {
            (void)sim::HandlerReportStop(step.value);
            AwaitHandled(sim::kS2F108);
        }
        EXPECT_EQ(orx::StatusWords[0].load(), step.w0);
    }
}

TEST_F(Reports, AlarmReportTakesTheStatusBytesWithOrWithoutAnAlarm) {
    (void)sim::HandlerReportAlarm({1, 2, 3, 4, 5, 6, 7, 8}, 0, 0, 0);
    AwaitHandled(0);
    EXPECT_TRUE(events.Take().empty());
    // Status bytes are packed in pairs, low byte first: the seventh and eighth bytes, 7 and 8,
    // make word 3 = 0x0807. They are stored although alarm code 0 fires no event.
    EXPECT_EQ(orx::StatusWords[3].load(), 0x0807u);
    // L,2 { U4[2] 5 6, B[2] 11 22 }: the bytes are taken from b0 on, b2 becomes 0.
    (void)SendRaw(sim::kS5F101, false,
                  {0x01, 0x02, 0xB1, 0x02, 0, 0, 0, 5, 0, 0, 0, 6, 0x21, 0x02, 0x11, 0x22});
    AwaitHandled(0);
    EXPECT_EQ(orx::StatusWords[0].load(), 0x2211u);
    // The second report brings just two status bytes. The byte after them is zeroed and the fourth
    // keeps its 4 from the first report, hence 0x0400.
    EXPECT_EQ(orx::StatusWords[1].load(), 0x0400u);
    EXPECT_EQ(events.Take(), (std::vector<Event>{{1381, {0, 0, 6, 0, 0}}}))
        << "the U4 element at position 0 gives a0 = 5 and the alarm code a1 = 6";
}

TEST_F(Reports, ClockInquiryIsAnsweredWithTheHostsTime) {
    // The host's clock is read before the inquiry and again after the reply, so the answered time
    // can be checked against a range instead of an exact second.
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    const std::uint16_t t = sim::HandlerInquireClock();
    const auto reply = sim::HandlerWaitFor(sim::kS2F158);
    const auto after = static_cast<std::uint32_t>(std::time(nullptr));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->transaction, t);
    // The length byte counts elements, not bytes: 2 header bytes plus 5 values of 4 bytes make 22.
    ASSERT_EQ(reply->data.size(), 22u);
    EXPECT_EQ(reply->data[0], 0xB1);
    EXPECT_EQ(reply->data[1], 5);
    // Reads the i-th value, high byte first, after the two header bytes; i = 4 covers bytes 18 to
    // 21.
    auto value = [&](int i) {
        const std::uint8_t* p = reply->data.data() + 2 + 4 * i;
        return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
               static_cast<std::uint32_t>(p[2]) << 8 | p[3];
    };
    EXPECT_GE(value(0), before);
    EXPECT_LE(value(0), after);
    EXPECT_LE(value(1), 1u);
    EXPECT_LT(value(2), 1000u);
    // The fourth value is a second reading in seconds, which may equal the first but not precede
    // it.
    EXPECT_GE(value(3), value(0));
    EXPECT_LE(value(3), after);
    // Sent as unsigned but meant as signed: zones east of UTC give negative minutes. The limits
    // correspond to UTC+14 and UTC-12.
    const auto west = static_cast<std::int32_t>(value(4));
    EXPECT_GE(west, -14 * 60);
    EXPECT_LE(west, 12 * 60);
}

TEST_F(Reports, AReportWithABadChecksumIsDroppedAndTheNextOneHandled) {
    // Must precede the sends: the count of 1 is used up by the start report, so the stop report
    // after it arrives intact.
    sim::HandlerCorruptBlocks(1);
    (void)sim::HandlerReportStart(1);
    const std::uint16_t t = sim::HandlerReportStop(2);
    AwaitHandled(sim::kS2F108);
    // Had the damaged start report been handled, event 617 would stand ahead of this one.
    EXPECT_EQ(events.Take(), (std::vector<Event>{{619, {2}}}));
    const std::vector<sim::HandlerMessage> got = sim::HandlerReceived();
    ASSERT_EQ(got.size(), 1u) << "the corrupted start report is not answered";
    EXPECT_EQ(got[0].transaction, t);
}

TEST_F(Reports, AreHandledAndAnsweredWhileTheLinkIsDown) {
    sim::HandlerRaiseFlags(0x0010);
    // The link status event comes after linkDown is set: wait for the event.
    ASSERT_TRUE(PumpUntil([] { return HasEvent(4); }));
    EXPECT_EQ(linkDown.load(), 1);
    (void)events.Take();
    (void)sim::HandlerReportStop(2);
    AwaitHandled(sim::kS2F108);
    // The link event was taken out of the list before the report was sent, so what remains comes
    // from the report alone.
    EXPECT_EQ(events.Take(), (std::vector<Event>{{619, {2}}}));
}

// ---- display report and page inquiry ---------------------------------------

// The first field of the catalogue with this type.
bool FindField(orx::PrmtType type, std::int16_t& page, std::int16_t& field) {
    // The directory ends at the entry whose record is null. Page and field are written only on a
    // match; on false they keep the caller's values, so callers assert the result before using
    // them.
    for (const orx::PageEntry* e = orx::PanelDirectory(); e->record != nullptr; ++e) {
        const int n = orx::PanelFieldCount(e->page);
        for (int i = 0; i < n; ++i) {
            const orx::PfldRec* f = orx::PanelFieldRecord(e->page, i);
            if (f != nullptr && f->type == type) {
                page = e->page;
                field = static_cast<std::int16_t>(i);
                return true;
            }
        }
    }
    return false;
}

TEST_F(Reports, DisplayReportOfType2SetsANumericField) {
    std::int16_t page = 0;
    std::int16_t field = 0;
    ASSERT_TRUE(FindField(orx::PrmtType::Int, page, field));
    const std::int32_t before = orx::PanelReadField(page, field, {}, 1);
    // Types 1 and 3 run first and carry values that differ from the current one, so a wrong write
    // would show. -40000 lies outside the 16-bit range and proves that the value isn't narrowed on
    // its way to the field.
    const struct {
        std::int16_t typ;
        std::int32_t dt;
        std::int32_t after;  // the field's value afterwards
    } kCases[] = {
        {1, before + 7, before}, {3, before + 8, before}, {2, 125, 125}, {2, -40000, -40000}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.typ);
        (void)sim::HandlerReportDisplay(c.typ, page, field, 0, c.dt, 0);
        AwaitHandled(0);
        EXPECT_EQ(events.Take(), (std::vector<Event>{{663, {c.typ, page, field, 0, c.dt, 0}}}));
        EXPECT_EQ(orx::PanelReadField(page, field, {}, 1), c.after);
    }
}

TEST_F(Reports, DisplayReportLeavesTextFieldsAndMissingFieldsAlone) {
    std::int16_t page = 0;
    std::int16_t field = 0;
    ASSERT_TRUE(FindField(orx::PrmtType::Text, page, field));
    const std::string text = orx::PanelFieldText(page, field);
    (void)sim::HandlerReportDisplay(2, page, field, 0, 125, 0);
    AwaitHandled(0);
    EXPECT_EQ(orx::PanelFieldText(page, field), text);
    // The event fires even though the field was left alone; setting the field and reporting the
    // display are separate effects.
    EXPECT_EQ(events.Take().size(), 1u);
    // An index past the field table's end fires the event all the same.
    const auto past = static_cast<std::int16_t>(orx::PanelFieldCount(page) + 5);
    (void)sim::HandlerReportDisplay(2, page, past, 0, 125, 0);
    AwaitHandled(0);
    EXPECT_EQ(events.Take(), (std::vector<Event>{{663, {2, page, past, 0, 125, 0}}}));
}

TEST_F(Reports, PageInquiryIsAnsweredWithTheCurrentOrPreviousPage) {
    // Two calls are needed to have a history: 500 becomes the previous page once 100 is set.
    orx::PanelSetCurrentPage(500);
    orx::PanelSetCurrentPage(100);
    // Read from the panel rather than written as constants, so the expected replies hold whatever
    // these members contain.
    const std::int16_t mem2 = orx::PanelPageMember(2);
    const std::int16_t mem3 = orx::PanelPageMember(3);
    // Builds the expected reply: an I2 item of three elements, high byte first, so 500 = 0x01F4
    // becomes 01 F4. Going through uint16_t keeps the sign of a negative value out of the shift.
    auto i2 = [](std::int16_t a, std::int16_t b, std::int16_t c) {
        Bytes out{0x69, 0x03};
        for (const std::int16_t v : {a, b, c}) {
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
            out.push_back(static_cast<std::uint8_t>(v));
        }
        return out;
    };
    const struct {
        const char* name;
        std::function<std::uint16_t()> send;
        Bytes reply;
    } kCases[] = {
        {"current", [] { return sim::HandlerInquirePage(0); }, i2(100, mem2, mem3)},
        {"previous", [] { return sim::HandlerInquirePage(1); }, i2(500, mem2, mem3)},
        {"other selector", [] { return sim::HandlerInquirePage(5); }, i2(0, mem2, mem3)},
        {"U2 selector",
         [] {
             // The value is 0, as in the "current" case, but the item type differs, so it isn't
             // accepted as a selector and the page comes back as 0.
             return SendRaw(sim::kS2F153, true, {0xA9, 0x01, 0x00, 0x00});
         },
         i2(0, mem2, mem3)},
        {"no data", [] { return SendRaw(sim::kS2F153, true, {}); }, i2(0, mem2, mem3)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        sim::HandlerClearReceived();
        const std::uint16_t t = c.send();
        const auto reply = sim::HandlerWaitFor(sim::kS2F154);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->transaction, t);
        EXPECT_EQ(reply->data, c.reply);
    }
    EXPECT_EQ(orx::PanelPageGet(0), 100) << "an inquiry changes nothing";
}

// ---- abnormal-device report -------------------------------------------------

// n devices (i, 100 + i, -i) as the values of the report: n, then the triples.
std::vector<std::int16_t> Devices(int n) {
    std::vector<std::int16_t> v{static_cast<std::int16_t>(n)};
    for (int i = 1; i <= n; ++i) {
        v.push_back(static_cast<std::int16_t>(i));
        v.push_back(static_cast<std::int16_t>(100 + i));
        v.push_back(static_cast<std::int16_t>(-i));
    }
    return v;
}

// The report's item stream: L,(1 + 3n) { U2 each value }.
Bytes AbnormalItems(const std::vector<std::int16_t>& values) {
    // The list length is a single byte, so at most 255 values fit, which means 84 devices (1 + 3 *
    // 84 = 253).
    Bytes b{0x01, static_cast<std::uint8_t>(values.size())};
    for (const std::int16_t v : values) {
        // Negative values travel as their two's complement bits: -1 is sent as FF FF.
        const auto u = static_cast<std::uint16_t>(v);
        b.insert(b.end(),
                 {0xA9, 0x01, static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)});
    }
    return b;
}

std::vector<std::int32_t> TableNow() {
    std::array<std::int32_t, kAbnormalDutCells> all{};
    // The copy returns how many cells are in use, and the unused tail is cut off. An empty table
    // still has one cell, the count 0.
    const std::size_t n = AbnormalDutCopy(all);
    return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)};
}

TEST_F(Reports, TwoBlockAbnormalReportCompletesOnItsEndBlock) {
    const std::vector<std::int16_t> values = Devices(30);
    const Bytes items = AbnormalItems(values);
    // 30 devices give 91 values and 2 + 4 * 91 = 366 bytes: more than one block of 243, less than
    // two. The cut falls one byte into an item, so decoding works only on the joined data.
    ASSERT_GT(items.size(), 243u);
    ASSERT_LE(items.size(), 2u * 243);
    const Bytes first(items.begin(), items.begin() + 243);
    const Bytes second(items.begin() + 243, items.end());

    // Raised by hand because raw blocks are sent here. It lets the test see that the first block
    // leaves the flag set, and gives the last AwaitHandled(0) something to wait for.
    sim::HandlerRaiseFlags(kFlagHandlerExchange);
    sim::HandlerSendBlock(MachineBlock(sim::kS5F103, false, 0x0001, 9, first));
    // The clock inquiry after it is answered only once the first block has
    // been handled.
    (void)sim::HandlerInquireClock();
    AwaitHandled(sim::kS2F158);
    EXPECT_TRUE(events.Take().empty());
    EXPECT_NE(sim::BoardFlags() & kFlagHandlerExchange, 0) << "no flag cleared before the end";
    EXPECT_EQ(TableNow(), (std::vector<std::int32_t>{0}));

    // The top bit of the block word marks the end block and the low bits give its number, so
    // 0x8002 is block 2 and the last.
    sim::HandlerSendBlock(MachineBlock(sim::kS5F103, false, 0x8002, 10, second));
    AwaitHandled(0);
    EXPECT_EQ(events.Take(), (std::vector<Event>{{1383, {0}}}));
    // The values were sent as U2 but come back signed, so the -i of each triple survives.
    EXPECT_EQ(TableNow(), std::vector<std::int32_t>(values.begin(), values.end()));
}

TEST_F(Reports, AbnormalReportOfMoreThan64DevicesKeepsTheFirst64) {
    const std::vector<std::int16_t> values = Devices(70);
    (void)sim::HandlerReportAbnormal(values);
    AwaitHandled(0);
    EXPECT_EQ(events.Take(), (std::vector<Event>{{1383, {0}}}));
    std::vector<std::int32_t> expected(values.begin(), values.begin() + 1 + 3 * 64);
    // The stored count is the number of devices kept, not the 70 reported; 1 + 3 * 64 = 193 cells
    // are in use.
    expected[0] = 64;
    EXPECT_EQ(TableNow(), expected);
}

TEST_F(Reports, BlocksThatWouldNotFitTheWorkBufferAreDropped) {
    // Block 186 holds data from offset 185 * 243 = 44955: 173 bytes reach the
    // end of the 45128-byte buffer exactly, 174 would pass it. Block 0 has no
    // place at all.
    const struct {
        const char* name;
        std::uint16_t blockWord;
        std::size_t size;
        bool fires;
    } kCases[] = {
        {"last byte fits", 0x8000 | 186, 173, true},
        {"one byte past the end", 0x8000 | 186, 174, false},
        {"beyond the buffer", 0x8000 | 200, 10, false},
        {"block number 0", 0x8000, 10, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Raised anew for each case. Since AwaitHandled(0) waits for it to clear, the test also
        // requires that a dropped block still closes the exchange.
        sim::HandlerRaiseFlags(kFlagHandlerExchange);
        sim::HandlerSendBlock(MachineBlock(sim::kS5F103, false, c.blockWord, 3, Bytes(c.size, 0)));
        AwaitHandled(0);
        EXPECT_EQ(events.Take().size(), c.fires ? 1u : 0u);
    }
}

// ---- reports while a request waits -----------------------------------------

TEST_F(Reports, AReportArrivingDuringAWaitFiresItsEventDuringTheWait) {
    // Set before the request goes out, so that the reply is held back and the request is still
    // waiting when the report arrives.
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS2F111, sim::ReplyFault::Withhold));
    std::atomic<bool> firedBeforeReply{false};
    Beside handler([&] {
        if (!sim::HandlerWaitFor(sim::kS2F111)) return;
        (void)sim::HandlerReportStart(1);
        // The result is stored before the reply is released, so it is in place when the request
        // call returns. This wait leaves the event in the list, where the final check finds it.
        firedBeforeReply = events.WaitFor(kNotifyStart);
        sim::HandlerReleaseHeld(sim::kS2F111);
    });
    EXPECT_EQ(orx::LotsttRequestCall(work_.Buf(), "LOT1", 7, window_), 0);
    EXPECT_TRUE(firedBeforeReply.load());
    EXPECT_EQ(events.Take(), (std::vector<Event>{{617, {1}}}));
}

TEST_F(Reports, ASecondRequestFromAnEventHandlerDuringAWaitFailsItsClaim) {
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS2F111, sim::ReplyFault::Withhold));
    std::atomic<bool> nestedStarted{false};
    std::atomic<bool> nestedDone{false};
    // A plain variable shared between threads: it is written before nestedDone is set and read
    // after nestedDone is loaded. The -1 can't be confused with the expected result 1.
    std::int16_t nested = -1;
    // A work area of its own, so the nested request doesn't share the outer request's buffer.
    WorkArea nestedWork;
    onEvent = [&](const Event& e) {
        if (e.code != kNotifyStart) return;
        nestedStarted = true;
        nested = orx::RetestRequestCall(nestedWork.Buf(), window_);
        nestedDone = true;
    };
    Beside handler([&] {
        if (!sim::HandlerWaitFor(sim::kS2F111)) return;
        (void)sim::HandlerReportStart(1);
        // Polls for roughly five seconds at the least before giving up, so an event that never
        // comes fails the test instead of hanging it.
        for (int i = 0; i < 5000 && !nestedStarted.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            // The nested claim's 1000 ms pass; the clock stops once it has
            // ended, long before the outer request's reply timeout.
            ClockDriver clock(100, [&] { return nestedDone.load(); });
            for (int i = 0; i < 5000 && !nestedDone.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Released after the nested call has ended, so the outer request is still waiting
        // throughout the failed claim and then completes normally with 0.
        sim::HandlerReleaseHeld(sim::kS2F111);
    });
    EXPECT_EQ(orx::LotsttRequestCall(work_.Buf(), "LOT1", 7, window_), 0);
    EXPECT_TRUE(nestedDone.load());
    EXPECT_EQ(nested, 1);
    // The refused request must not have put any message on the line.
    for (const sim::HandlerMessage& m : sim::HandlerReceived()) EXPECT_NE(m.code, sim::kS2F141);
}

}  // namespace
}  // namespace dialogue_test
