// trace_test.cpp: reading traces as both ends write them, and comparing two
// traces message by message.
#include "sim/replay/trace_diff.h"
#include "sim/replay/trace_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using sim::trace::Entry;

// Turns text into entries for the tests that expect it to read. A trace that fails to read is
// recorded as a non-fatal failure with the reader's error and the text, and an empty vector comes
// back. Callers therefore assert the size before they index.
std::vector<Entry> Read(const std::string& text) {
    sim::sml::Error error;
    auto entries = sim::trace::ReadTrace(text, &error);
    EXPECT_TRUE(entries.has_value()) << sim::sml::ErrorText(error) << "\n" << text;
    return entries.value_or(std::vector<Entry>{});
}

// A lot start as the control writes it: request and reply.
constexpr const char* kControl =
    "// 12:34:56.789 host -> handler  tx 0x0001\n"
    "S2F111 W\n<L[2]\n  <A[4] \"LOT1\">\n  <U4[1] 9>\n>\n.\n"
    "// 12:34:56.801 handler -> host  tx 0x0001\n"
    "S2F112\n<B[1] 0x00>\n.\n";

TEST(TraceRead, TheControlsTraceGivesEachMessageItsDirectionTimeAndLine) {
    const auto entries = Read(kControl);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].fromHost);
    EXPECT_FALSE(entries[1].fromHost);
    // The stamp writes the transaction in hex after "tx"; the entry holds it as a number.
    EXPECT_EQ(entries[0].transaction, 1);
    // The stream is the high byte and the function the low one: S2F111 gives 0x02 and 111 = 0x6F.
    EXPECT_EQ(entries[0].message.Code(), 0x026F);
    EXPECT_TRUE(entries[0].message.wait);
    // Lines count from 1. `line` is that of the direction line and `messageLine` that of the SML
    // header below it, so the reply, after seven lines of request, starts at 8.
    EXPECT_EQ(entries[0].line, 1u);
    EXPECT_EQ(entries[0].messageLine, 2u);
    EXPECT_EQ(entries[1].line, 8u);
    EXPECT_EQ(*entries[1].ms - *entries[0].ms, 12);
    // A stamp without a date counts milliseconds from midnight: 12:34:56.789 is 45296 s and 789
    // ms, so 45296789.
    EXPECT_EQ(*entries[0].ms, ((12 * 60 + 34) * 60 + 56) * 1000 + 789);
    // Text gives the SML alone, without the direction line, so a caller that writes a trace has to
    // add that line itself.
    EXPECT_EQ(sim::trace::Text(entries[0]),
              "S2F111 W\n<L[2]\n  <A[4] \"LOT1\">\n  <U4[1] 9>\n>\n.\n");
}

TEST(TraceRead, StampsWithOrWithoutDateAndCommentsOfEveryKind) {
    // Only five of these comments introduce a message. The "block dropped" line names a direction
    // too, but another direction line follows it before any SML, so it must yield no entry and
    // must not lend its stamp to the next message.
    const std::string text =
        "# ORX trace 2026-12-15 10:00:00 ORX 1.0.0.1 board unix:/tmp/b.sock\n"
        "/* a session header\n   over two lines */\n"
        "// 2026-12-15 23:59:59.990 handler -> host  tx 0x0007  sys 0x0001\n"
        "S2F105 W\n<B[1] 0x01>\n.\n"
        "// 2026-12-15 23:59:59.995 link status 4: the board went away\n"
        "// 00:00:00.010 handler -> host  block dropped, its check failed: 0D 00 00\n"
        "// 2026-12-16T00:00:00.005 host -> handler  tx 0x0007\n"
        "S2F106 <B 1>.\n"
        "// 23:59:59.999 handler -> host  tx 0x0002\nS1F67\n.\n"
        "// 00:00:00.001 handler -> host  tx 0x0003\nS1F67\n.\n"
        "// handler -> host\nS1F67\n.\n";
    const auto e = Read(text);
    ASSERT_EQ(e.size(), 5u);
    // 23:59:59.990 to 00:00:00.005 on the next day is 15 ms; the second stamp also has a "T"
    // between date and time, which must read like the space.
    EXPECT_EQ(*e[1].ms - *e[0].ms, 15);  // past midnight, with the date
    EXPECT_EQ(e[0].line, 4u);
    EXPECT_EQ(e[1].line, 10u);
    EXPECT_TRUE(e[1].fromHost);
    // 23:59:59.999 is followed by 00:00:00.001. With no date to go by, the clock running backwards
    // has to count as a new day, or the gap would come out negative.
    EXPECT_EQ(*e[3].ms - *e[2].ms, 2);  // past midnight without it
    // A direction line without a time is still valid; `ms` stays empty, so code that subtracts
    // times must check it first.
    EXPECT_FALSE(e[4].ms.has_value());
}

TEST(TraceRead, FaultsOnTheDirectionLineMarkAMessageDamaged) {
    const std::string text =
        "// 10:00:00.000 handler -> host  tx 0x0001  checksum spoiled\nS2F135\n<B[1] 0x04>\n.\n"
        "// 10:00:00.000 host -> handler  tx 0x0002  bad checksum, not answered\nS1F1 W\n.\n"
        "// 10:00:00.000 host -> handler  tx 0x0003  not accepted by the board\nS1F1 W\n.\n"
        "// 10:00:00.000 handler -> host  tx 0x0004  2 blocks  cut: no last block\nS1F1\n.\n"
        "// 10:00:00.000 handler -> host  tx 0x0005  3 blocks\nS1F1\n.\n";
    const auto e = Read(text);
    ASSERT_EQ(e.size(), 5u);
    // One wording for each fault: a spoiled checksum, a bad checksum, a message not accepted and
    // one that was cut. The messages themselves read normally, so the mark comes from the
    // direction line alone.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(e[i].damaged) << i;
    // A block count by itself is no fault; the fourth message is damaged because of "cut", not
    // because of its "2 blocks".
    EXPECT_FALSE(e[4].damaged);
}

TEST(TraceRead, BytesThatMakeNoItemAreReadBack) {
    const std::string text =
        "// 10:00:00.000 handler -> host  tx 0x0001\n"
        "S2F105 W\n<B[1] 0x01>\n// 3 bytes that make no item: 21 05 AB\n.\n";
    const auto e = Read(text);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].leftover, (std::vector<std::uint8_t>{0x21, 0x05, 0xAB}));
    // The data is the item encoded again (21 01 01 for <B[1] 0x01>) with the leftover bytes
    // appended in order, so nothing the trace recorded is lost.
    EXPECT_EQ(sim::trace::EntryData(e[0]),
              (std::vector<std::uint8_t>{0x21, 0x01, 0x01, 0x21, 0x05, 0xAB}));
    EXPECT_EQ(sim::trace::Text(e[0]),
              "S2F105 W\n<B[1] 0x01>\n// 3 bytes that make no item: 21 05 AB\n.\n");
    // The same words inside a text are the text's.
    const auto quoted = Read(
        "// 10:00:00.000 handler -> host\nS2F105 W\n<A \"// 1 bytes that make no item: 01\">\n.\n");
    ASSERT_EQ(quoted.size(), 1u);
    // The phrase sits inside a quoted A item here, so a plain search for it in the raw text would
    // wrongly produce a leftover byte.
    EXPECT_TRUE(quoted[0].leftover.empty());
}

TEST(TraceRead, ATruncatedOrHandEditedTraceFailsWithLineAndColumn) {
    const struct {
        const char* name;
        std::string text;
        std::size_t line, column;
        // A fragment to be found in the error's text, so the wording around it may change without
        // breaking the case.
        const char* what;
    } cases[] = {
        {"cut inside an item", std::string(kControl).substr(0, 66), 4, 9, "is not closed"},
        {"cut after the header", "// 10:00:00.000 handler -> host  tx 0x0001\nS2F105 W\n", 2, 9,
         "no closing '.'"},
        {"value out of range",
         "// 10:00:00.000 host -> handler\nS2F111 W\n<L <A \"LOT1\"> <U2 70000>>.\n", 3, 19,
         "value out of range for U2"},
        {"count that disagrees", "// 10:00:00.000 host -> handler\nS2F106\n<B[2] 0x01>\n.\n", 3, 1,
         "the count says 2 but 1 elements follow"},
        {"direction line deleted", std::string(kControl).substr(43), 1, 1,
         "without its direction line"},
        {"stray text", std::string(kControl) + "oops\n", 12, 1, "expected a message"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::sml::Error error;
        // One fault fails the whole trace: even the stray text after two complete messages yields
        // no entries.
        EXPECT_FALSE(sim::trace::ReadTrace(c.text, &error).has_value());
        EXPECT_EQ(error.line, c.line) << sim::sml::ErrorText(error);
        EXPECT_EQ(error.column, c.column) << sim::sml::ErrorText(error);
        EXPECT_NE(error.what.find(c.what), std::string::npos) << error.what;
    }
}

TEST(TraceRead, TheSimulatorsTraceReadsAsTheControlsDoes) {
    sim::HandlerMessage m{
        0x026F, true,
        0x0001, 0,
        {},     {0x01, 0x02, 0x41, 0x04, 'L', 'O', 'T', '1', 0xB1, 0x01, 0x00, 0x00, 0x00, 0x09},
        true,   0};
    // With a single block the direction line has to come out as bare as kControl's, without a
    // block count.
    m.blocks.resize(1);
    sim::HandlerMessage reply{0x0270, false, 0x0001, 0, {}, {0x21, 0x01, 0x00}, true, 0};
    reply.blocks.resize(1);
    const std::string text = sim::trace::SimulatorEntryText(true, m, "12:34:56.789") +
                             sim::trace::SimulatorEntryText(false, reply, "12:34:56.801");
    // This variable shares its name with the namespace, but a name before :: is looked up among
    // namespaces and types only, so sim::trace below still resolves.
    const auto sim = Read(text);
    const auto control = Read(kControl);
    ASSERT_EQ(sim.size(), 2u);
    EXPECT_TRUE(sim::trace::CompareTraces(sim, control, {}).empty());
    // Written alike, character for character.
    const std::string written = kControl;
    // The search starts at 3 to step over the "// " that opens the text, so it stops at the
    // reply's direction line. What is compared is the whole request entry, direction line
    // included.
    EXPECT_EQ(text.substr(0, text.find("// ", 3)), written.substr(0, written.find("// ", 3)));
}

// ---- comparing -------------------------------------------------------------------------
std::string Message(const char* direction, const std::string& sml, int tx = 1,
                    const char* time = "10:00:00.000") {
    // The number is appended in decimal after "0x000", so `tx` must stay between 0 and 9 to give
    // four hex digits. Extra words passed in `direction` land before "tx", which is how a test
    // marks a message damaged.
    return std::string("// ") + time + " " + direction + "  tx 0x000" + std::to_string(tx) + "\n" +
           sml + "\n";
}

TEST(TraceDiff, TimeAndTransactionDoNotCountEverythingElseDoes) {
    const std::string a = Message("host -> handler", "S2F111 W <L <A \"LOT1\"> <U4 9>>.") +
                          Message("handler -> host", "S2F112 <B 0>.");
    // The same two messages with another transaction, another time, a date on only one of them and
    // a different gap between them.
    const std::string same = Message("host -> handler", "S2F111 W <L <A \"LOT1\"> <U4 9>>.", 5,
                                     "2026-12-15 11:00:00.000") +
                             Message("handler -> host", "S2F112 <B 0>.", 5, "11:00:01.000");
    EXPECT_TRUE(sim::trace::CompareTraces(Read(a), Read(same), {}).empty());

    const struct {
        const char* name;
        std::string b;
        sim::trace::Difference::Kind kind;
        // Item paths count from 1 at each level, so "item 1.1" is the first element of the outer
        // list. It is empty when the message exists in one trace only, as there is nothing to
        // compare it with.
        const char* where;
    } cases[] = {
        {"an item",
         Message("host -> handler", "S2F111 W <L <A \"LOT2\"> <U4 9>>.") +
             Message("handler -> host", "S2F112 <B 0>."),
         sim::trace::Difference::Kind::Changed, "item 1.1"},
        {"the wait bit",
         Message("host -> handler", "S2F111 <L <A \"LOT1\"> <U4 9>>.") +
             Message("handler -> host", "S2F112 <B 0>."),
         sim::trace::Difference::Kind::Changed, "the wait bit"},
        {"the direction",
         Message("handler -> host", "S2F111 W <L <A \"LOT1\"> <U4 9>>.") +
             Message("handler -> host", "S2F112 <B 0>."),
         sim::trace::Difference::Kind::Changed, "the direction"},
        {"a message missing", Message("handler -> host", "S2F112 <B 0>."),
         sim::trace::Difference::Kind::OnlyA, ""},
        {"a message more", a + Message("handler -> host", "S2F105 W <B 1>."),
         sim::trace::Difference::Kind::OnlyB, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ea = Read(a), eb = Read(c.b);
        const auto found = sim::trace::CompareTraces(ea, eb, {});
        // Each case must give one difference and no more: a changed message is not also reported
        // as one missing and one added, and a missing request must not drag its intact reply
        // along.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].kind, c.kind);
        EXPECT_EQ(found[0].where, c.where);
    }
}

TEST(TraceDiff, TheTextNamesBothPositionsAndShowsTheMessages) {
    const auto a = Read(kControl);
    const auto b = Read(Message("host -> handler", "S2F111 W <L <A \"LOT2\"> <U4 9>>.") +
                        Message("handler -> host", "S2F112 <B 0>."));
    const auto found = sim::trace::CompareTraces(a, b, {});
    ASSERT_EQ(found.size(), 1u);
    const std::string text = sim::trace::DifferenceText(found[0], a, b, "a.sml", "b.sml");
    // The first line is the summary. Its positions are those of the direction lines, and both
    // values appear in the written form with counts, although trace b was typed as <A "LOT2">
    // without one.
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "a.sml:1 and b.sml:1 differ at item 1.1: <A[4] \"LOT1\"> against <A[4] \"LOT2\">");
    EXPECT_NE(text.find("    S2F111 W\n    <L[2]\n      <A[4] \"LOT2\">\n"), std::string::npos)
        << text;
}

TEST(TraceDiff, IgnoredAndDamagedMessagesArePassedOver) {
    const std::string a = Message("handler -> host", "S1F65 W <L <A \"1\">>.") + kControl;
    const std::string b = std::string(kControl) +
                          Message("handler -> host  checksum spoiled", "S2F135 <B 4>.") +
                          Message("handler -> host", "S5F101 <L>.");
    sim::trace::DiffOptions options;
    // Codes again: 0x0141 is S1F65 and 0x0565 is S5F101, the messages that only one trace has. The
    // spoiled S2F135 is not listed, since damage alone must exclude it.
    options.ignore = {0x0141, 0x0565};
    EXPECT_TRUE(sim::trace::CompareTraces(Read(a), Read(b), options).empty());
    // Without the list those two messages count, one on each side. The total stays at 2 because
    // the damaged one is passed over regardless of options.
    EXPECT_EQ(sim::trace::CompareTraces(Read(a), Read(b), {}).size(), 2u);
}

TEST(TraceDiff, AfterADifferenceTheTracesMeetAgain) {
    std::string a, b;
    for (int i = 0; i < 6; ++i) {
        const std::string m = Message("handler -> host", "S2F135 <B " + std::to_string(i) + ">.");
        a += m;
        // Trace b becomes 0 1 3 4 5, then 9. From the gap on, a comparison by position would
        // report each pair as changed; only lining up 3, 4 and 5 again leaves the two real
        // differences.
        if (i != 2) b += m;
    }
    b += Message("handler -> host", "S2F135 <B 9>.");
    const auto found = sim::trace::CompareTraces(Read(a), Read(b), {});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].kind, sim::trace::Difference::Kind::OnlyA);
    EXPECT_EQ(found[0].a, 2u);
    EXPECT_EQ(found[1].kind, sim::trace::Difference::Kind::OnlyB);
    // `a` and `b` are indexes from 0 into their own trace, so the 9 is at 5 in b, although six
    // messages precede it in a.
    EXPECT_EQ(found[1].b, 5u);
}

}  // namespace

namespace {

TEST(TraceDiff, AMaskedPasswordStandsForAnyText) {
    const auto masked = Read(Message("host -> handler", "S2F137 W <L <A \"******\"> <I2 3>>."));
    const auto clear = Read(Message("host -> handler", "S2F137 W <L <A \"secret\"> <I2 3>>."));
    const auto other = Read(Message("host -> handler", "S2F137 W <L <A \"secret\"> <I2 4>>."));
    ASSERT_EQ(masked.size(), 1u);
    EXPECT_TRUE(sim::trace::SameMessage(masked[0], clear[0]));
    EXPECT_FALSE(sim::trace::SameMessage(masked[0], other[0]));
    // The masked text at 1.1 counts as equal, so the first difference is the number after it. The
    // mask excuses that text only, not the rest of the message.
    EXPECT_EQ(sim::trace::FirstDifference(masked[0], other[0], nullptr, nullptr), "item 1.2");
}

}  // namespace

namespace {

TEST(TraceRead, AReplyTracedBeforeItsRequestIsPutAfterIt) {
    // The link thread read the reply (and the handler's start that followed
    // it) before the host thread had written its request's line.
    const auto e = Read(Message("handler -> host", "S2F112 <B 0>.", 4) +
                        Message("handler -> host", "S2F105 W <B 1>.", 2) +
                        Message("host -> handler", "S2F111 W <L <A \"LOT1\"> <U4 9>>.", 4) +
                        Message("host -> handler", "S2F106 <B 1>.", 2) +
                        Message("handler -> host", "S2F112 <B 0>.", 5));  // no request: stays
    ASSERT_EQ(e.size(), 5u);
    const std::vector<std::uint16_t> codes{e[0].message.Code(), e[1].message.Code(),
                                           e[2].message.Code(), e[3].message.Code(),
                                           e[4].message.Code()};
    // The late request moves up to its reply at the front; the reply does not move down, or S2F105
    // would come first. The last S2F112 has transaction 5, which no request carries, so it keeps
    // its place.
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{0x026F, 0x0270, 0x0269, 0x026A, 0x0270}));
    // Entries keep the line they were read from even when moved: each message takes two lines, so
    // the request, third in the text, still says 5.
    EXPECT_EQ(e[0].line, 5u);
    EXPECT_EQ(e[1].line, 1u);
}

}  // namespace

namespace {

// The entries as the simulator writes them: a direction line, then the SML.
std::string WrittenBack(const std::vector<Entry>& entries) {
    std::string text;
    for (const Entry& e : entries) {
        char head[64];
        // The time is the same for each entry, so nothing but the order of the text and the
        // transactions can guide the reader when it reads this back. The line is 43 characters
        // long and fits the buffer; a longer format would be cut by snprintf.
        std::snprintf(head, sizeof head, "// 10:00:00.000 %s  tx 0x%04X\n",
                      sim::trace::DirectionText(e.fromHost), e.transaction);
        text += head + sim::trace::Text(e);
    }
    return text;
}

// Reduces entries to direction and content, leaving out line numbers, which change once a moved
// request is written in its new place.
std::vector<std::string> Order(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const Entry& e : entries)
        out.push_back(std::string(e.fromHost ? "> " : "< ") + sim::trace::OneLine(e));
    return out;
}

TEST(TraceRead, ARequestPutBackReadsInThePlaceItWasPutWhenWrittenAgain) {
    // A lot start's reply whose request the trace does not hold, the reply
    // to a second lot start, the handler's reports, and that request traced
    // late, further from the first reply than the reader looks ahead. Put
    // back before its own reply, the request stands right after the first
    // one: written so and read again, it stays there.
    std::string text = Message("handler -> host", "S2F112 <B 0>.", 7) +
                       Message("handler -> host", "S2F112 <B 0>.", 7);
    // The count matters: the request ends up nine places after the first reply, out of reach, but
    // eight after the second, within it. Fewer or more reports would change which reply it is put
    // before.
    for (int i = 0; i < 7; ++i) text += Message("handler -> host", "S2F105 W <B 1>.", 7);
    text += Message("host -> handler", "S2F111 W <L <A \"LOT1\"> <U4 9>>.", 7);
    const auto first = Read(text);
    ASSERT_EQ(first.size(), 10u);
    EXPECT_FALSE(first[0].fromHost);
    EXPECT_TRUE(first[1].fromHost);
    EXPECT_EQ(first[1].line, 19u);
    EXPECT_EQ(first[2].line, 3u);
    // Now the request directly follows the first reply and shares its transaction, well within the
    // reader's reach. It must still not be pulled ahead of that reply, or each rewrite could shift
    // the order once more.
    const auto again = Read(WrittenBack(first));
    EXPECT_EQ(Order(again), Order(first));
}

}  // namespace
