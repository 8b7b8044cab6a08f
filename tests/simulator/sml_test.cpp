// sml_test.cpp: the SML reader's tolerance and its errors, messages, and the
// round trip printer -> reader over many generated items; the simulator's
// printer and the link's trace printer agree on any bytes.
#include "link/trace.h"
#include "sim/handler/secs.h"
#include "sim/handler/sml.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using sim::secs::Format;
using sim::secs::Item;
namespace sml = sim::sml;

// Checks the SML reader and printer against tables written by hand and against each other. The
// tables fix which spellings are accepted, where and why reading stops, and how message headers
// are taken apart. Random items then go through the printer and back through the reader, and must
// return equal both as items and as encoded bytes. A last test gives whole, damaged and purely
// random bytes to two separate printers and compares their texts. RandomItem supplies both random
// tests, each with its own fixed seed.
struct ReadCase {
    const char* text;
    Item item;
};

TEST(Sml, TheReaderTakesEveryAcceptedSpelling) {
    // The expected items show what a spelling means: 0x1F, 31, 037, 0o37 and 0b11111 are all 31,
    // since a leading 0 makes 037 octal (3 * 8 + 7). Quoted pieces and bare character codes in one
    // A item are joined, so 0x0D and 10 append "\r\n". Values are held as signed 64-bit numbers,
    // which is why the largest U8 is expected as -1, the same 64 bits.
    const ReadCase cases[] = {
        {R"(<A[3] "abc">)", sim::secs::A("abc")},
        {R"(<A 'abc'>)", sim::secs::A("abc")},
        {R"(<a [3] "ab" 'c'>)", sim::secs::A("abc")},
        {R"(<A "it's" ' "q" ' 0x0D 10>)", sim::secs::A("it's \"q\" \r\n")},
        {"<A>", sim::secs::A("")},
        {"<A[0]>", sim::secs::A("")},
        {"<B 0x1F 31 037 0o37 0b11111>", sim::secs::B({31, 31, 31, 31, 31})},
        {"<B 0 00 0x0>", sim::secs::B({0, 0, 0})},
        {"<BOOLEAN T F TRUE FALSE true false True 1 0 0x02>",
         sim::secs::Bool({1, 0, 1, 0, 1, 0, 1, 1, 0, 2})},
        {"<bool[2] t f>", sim::secs::Bool({1, 0})},
        {"<I1 -128 127 +5>", sim::secs::I1({-128, 127, 5})},
        {"<I2 -32768 32767 -0x10>", sim::secs::I2({-32768, 32767, -16})},
        {"<I4 -2147483648 2147483647>", sim::secs::I4({-2147483648LL, 2147483647})},
        {"<I8 -9223372036854775808>",
         sim::secs::Numbers(Format::I8, {std::numeric_limits<std::int64_t>::min()})},
        {"<U8 18446744073709551615>", sim::secs::Numbers(Format::U8, {-1})},
        {"<U1 255> ", sim::secs::U1({255})},
        {"<U2 65535 0xFFFF>", sim::secs::U2({65535, 65535})},
        {"<U4 4294967295>", sim::secs::U4({4294967295LL})},
        {"<J 0x1234>", sim::secs::Numbers(Format::J, {0x1234})},
        {"<F8 0x3F800000>", sim::secs::Numbers(Format::F8, {0x3F800000})},
        {"<0x20 1 2>", sim::secs::B({1, 2})},
        {"<0xA8[1] 7>", sim::secs::U2({7})},
        {"<L>", sim::secs::L({})},
        {"<L[2] <A> <L>>", sim::secs::L({sim::secs::A(""), sim::secs::L({})})},
        {"  < L /* a list */ [ 2 ]\n  <B 1> // first\n  # second\n  <U2[1] 2>\n>",
         sim::secs::L({sim::secs::B({1}), sim::secs::U2({2})})},
        {"<L<B 1><B 2>>", sim::secs::L({sim::secs::B({1}), sim::secs::B({2})})},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.text);
        sml::Error error;
        const auto item = sml::ParseItem(c.text, &error);
        // ASSERT rather than EXPECT, because the next line dereferences the optional; the first
        // text refused ends the whole test, and later rows do not run.
        ASSERT_TRUE(item.has_value()) << sml::ErrorText(error);
        EXPECT_EQ(*item, c.item);
    }
}

TEST(Sml, AFormatOutsideTheTableTakesSixteenBytesAnElement) {
    std::string text = "<0x48[1]";
    // Sixteen numbers, 0 to 15, one for each byte of the single element that the count [1]
    // announces.
    for (int i = 0; i < 16; ++i) text += " " + std::to_string(i);
    text += ">";
    const auto item = sml::ParseItem(text, nullptr);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->format, 0x48);
    EXPECT_EQ(item->Count(), 1u);
    // Two bytes of header (the format byte and one length byte, enough for a length of 16), then
    // the element's sixteen bytes.
    EXPECT_EQ(sim::secs::Encode(*item).size(), 2u + 16u);
    // Two numbers do not fill a sixteen-byte element, so the item is refused rather than padded.
    EXPECT_FALSE(sml::ParseItem("<0x48 1 2>", nullptr).has_value());
}

struct ErrorCase {
    const char* text;
    const char* what;  // part of the reason
    std::size_t line;
    std::size_t column;
};

TEST(Sml, TheReaderNamesWhereAndWhyItStopped) {
    // Several rows sit one step past a limit: 256 for U1, 128 and -129 for I1, and a count of
    // 16777216, one more than three length bytes can hold. "08" fails because the leading 0 makes
    // it octal, where 8 is no digit.
    const ErrorCase cases[] = {
        {R"(<A[4] "abc">)", "the count says 4 but 3", 1, 1},
        {"<U1 256>", "out of range for U1 (0..255)", 1, 5},
        {"<U2 -1>", "out of range for U2", 1, 5},
        {"<I1 128>", "out of range for I1 (-128..127)", 1, 5},
        {"<I1 -129>", "out of range", 1, 5},
        {"<B 08>", "not a octal", 1, 4},
        {"<B 0x>", "needs digits", 1, 4},
        {"<B 12ab>", "not a decimal", 1, 4},
        {"<B 99999999999999999999999>", "too large", 1, 4},
        {"<X 1>", "unknown format \"X\"", 1, 2},
        {"<0x21 1>", "two low bits 0", 1, 2},
        {"<A \"abc>", "closing quote", 1, 4},
        {"<A \"ab\nc\">", "closing quote", 1, 4},
        {"<B \"a\">", "quoted text belongs in an A item", 1, 4},
        {"<B <B>>", "only a list holds items", 1, 4},
        {"<BOOLEAN maybe>", "expected T, F, TRUE, FALSE", 1, 10},
        {"<L\n  <B 1>\n  <B 2>", "opened at line 1, column 1 is not closed", 3, 8},
        {"<A[16777216]>", "a count is 0..16777215", 1, 4},
        {"<B 1] >", "expected a number", 1, 5},
        {"<L <B 1> 2>", "expected '>' to close the item", 1, 10},
        {"<L> <L>", "text after the item", 1, 5},
        {"B 1>", "expected '<'", 1, 1},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        sml::Error error;
        EXPECT_FALSE(sml::ParseItem(c.text, &error).has_value());
        // Only a part of the reason is compared, so its wording may grow around that part; the
        // position must match exactly.
        EXPECT_NE(error.what.find(c.what), std::string::npos) << error.what;
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.column, c.column);
    }
}

TEST(Sml, ListsNestSixtyFourDeepAndNoDeeper) {
    // Wraps one empty B item in the given number of lists: 2 gives "<L <L <B>>>".
    auto text = [](int lists) {
        std::string t;
        for (int i = 0; i < lists; ++i) t += "<L ";
        t += "<B>";
        for (int i = 0; i < lists; ++i) t += ">";
        return t;
    };
    // The B item inside the innermost list does not count as a level: kMaxDepth lists around it
    // are still accepted, one more is not.
    EXPECT_TRUE(sml::ParseItem(text(sml::kMaxDepth), nullptr).has_value());
    sml::Error error;
    EXPECT_FALSE(sml::ParseItem(text(sml::kMaxDepth + 1), &error).has_value());
    EXPECT_NE(error.what.find("deeper"), std::string::npos);
    // A hundred thousand open lists stop at the limit, not at the stack's end.
    EXPECT_FALSE(sml::ParseItem(std::string(100000, '<'), nullptr).has_value());
}

struct MessageCase {
    const char* text;
    // The stream is the high byte and the function the low one: S2F105 is 0x02 and 0x69, so
    // 0x0269. The wait bit is kept apart, and S1F1 with W is still 0x0101.
    std::uint16_t code;
    bool wait;
    std::size_t items;
};

TEST(Sml, MessagesTakeTheirHeaderWaitBitItemsAndPeriod) {
    const MessageCase cases[] = {
        {"S2F105 W <B 0x01>.", 0x0269, true, 1},
        {"s2f105 w\n<B 0x01>\n.", 0x0269, true, 1},
        {"S1F67.", 0x0143, false, 0},
        {"S1F67", 0x0143, false, 0},
        {"S1F1W <L>.", 0x0101, true, 1},
        {"S127F255 <B> <A>", 0x7FFF, false, 2},
        {"// a comment first\nS6F105 /* no reply */ <L <U2 1>>", 0x0669, false, 1},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        sml::Error error;
        const auto m = sml::ParseMessage(c.text, &error);
        ASSERT_TRUE(m.has_value()) << sml::ErrorText(error);
        EXPECT_EQ(m->Code(), c.code);
        EXPECT_EQ(m->wait, c.wait);
        EXPECT_EQ(m->items.size(), c.items);
    }
    // A stream over 127, a function over 255, a wrong first letter and a missing function each
    // spoil the header. The last text has a good message first, but the stray '<' after it makes
    // ParseMessage refuse the whole text.
    for (const char* bad : {"S128F1", "S1F256", "X1F1", "S1", "S2F105 W <B 1> <"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(sml::ParseMessage(bad, nullptr).has_value());
    }
}

TEST(Sml, AMessageWithoutItemsEndsRightAfterItsHeader) {
    // A reader that goes line by line still finds the line end.
    const std::string text = "S1F67 W\nS2F105 <B 1>";
    std::size_t pos = 0;
    const auto m = sml::ReadMessage(text, pos, nullptr);
    ASSERT_TRUE(m.has_value());
    // "S1F67 W" is seven characters, so the position rests on the line break; the search for a
    // first item must not have moved it past that.
    EXPECT_EQ(pos, 7u);
    const auto all = sml::ParseMessages(text, nullptr);
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ((*all)[1].Code(), 0x0269);
}

TEST(Sml, PrintedMessagesReadBack) {
    const sml::Message m{
        2, 151, false, {sim::secs::L({sim::secs::I2({2, 100, 3, 0}), sim::secs::I4({125, 0})})}};
    const std::string text = sml::PrintMessage(m);
    EXPECT_EQ(text, "S2F151\n<L[2]\n  <I2[4] 2 100 3 0>\n  <I4[2] 125 0>\n>\n.\n");
    // An empty optional never equals a message, so this fails too if the text cannot be read at
    // all.
    EXPECT_EQ(sml::ParseMessage(text, nullptr), m);
    // The top bit of the code is not part of the stream: 0x81 gives stream 1, and 0x41 is function
    // 65.
    EXPECT_EQ(sml::PrintHeader(0x8141, true), "S1F65 W");
}

// A random item of every format, lists nested a few deep.
Item RandomItem(std::mt19937& random, int depth) {
    static constexpr std::uint8_t kFormats[] = {0x00, 0x20, 0x24, 0x40, 0x44, 0x60, 0x64, 0x68,
                                                0x70, 0x80, 0xA0, 0xA4, 0xA8, 0xB0, 0x48, 0xFC};
    // The list format stands first in the table so that it can be left out: below depth 4 the
    // index is 0..15, from there on 1..15. That ends the recursion, with at most four lists inside
    // one another.
    const std::uint8_t format = kFormats[random() % (depth > 3 ? 15 : 16) + (depth > 3 ? 1 : 0)];
    // Mostly 0 to 4 elements, and about one time in eight 0 to 39; zero is wanted too, for empty
    // items.
    const std::size_t count = random() % (random() % 8 == 0 ? 40 : 5);
    Item item;
    item.format = format;
    if (format == 0) {
        for (std::size_t i = 0; i < count; ++i) item.items.push_back(RandomItem(random, depth + 1));
    } else if (format == 0x40 || sim::secs::FormatName(format) == nullptr) {
        // Text takes one byte an element, a format without a name sixteen, so the bytes always
        // make whole elements.
        const std::size_t bytes = count * (format == 0x40 ? 1 : 16);
        for (std::size_t i = 0; i < bytes; ++i) item.text.push_back(static_cast<char>(random()));
    } else {
        // The value as the link carries it, so that reading gives it back.
        const std::size_t size = sim::secs::ElementSize(format);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint64_t u = (std::uint64_t{random()} << 32) | random();
            // Keeps only the bits the element can hold, such as 0xFFFF for two bytes. Eight-byte
            // elements skip this, as a shift by 64 is undefined.
            if (size < 8) u &= (std::uint64_t{1} << (8 * size)) - 1;
            auto v = static_cast<std::int64_t>(u);
            // Extends the sign of a narrow signed value: for I1, 0x80 has bit 7 set, so all higher
            // bits are set and the value becomes -128, as the reader would return it.
            if (sim::secs::IsSigned(static_cast<Format>(format)) && size < 8 &&
                (u >> (8 * size - 1)) != 0)
                v = static_cast<std::int64_t>(u | ~((std::uint64_t{1} << (8 * size)) - 1));
            item.values.push_back(v);
        }
    }
    return item;
}

TEST(Sml, EveryPrintedItemReadsBackToTheSameItemAndBytes) {
    std::mt19937 random(20240501);
    for (int i = 0; i < 2000; ++i) {
        const Item item = RandomItem(random, 0);
        const std::string text = sml::PrintItem(item);
        SCOPED_TRACE(text);
        sml::Error error;
        const auto back = sml::ParseItem(text, &error);
        ASSERT_TRUE(back.has_value()) << sml::ErrorText(error);
        EXPECT_EQ(*back, item);
        EXPECT_EQ(sim::secs::Encode(*back), sim::secs::Encode(item));
    }
}

TEST(Sml, BothPrintersAgreeOnAnyBytes) {
    std::mt19937 random(7);
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::uint8_t> bytes;
        if (i % 2 == 0) {
            // Whole items, sometimes cut short or followed by noise.
            bytes = sim::secs::Encode(RandomItem(random, 0));
            // The remainder is below the size, so at least one byte is lost and possibly all of
            // them. The check for empty keeps the remainder from dividing by zero.
            if (i % 6 == 0 && !bytes.empty()) bytes.resize(random() % bytes.size());
            if (i % 10 == 0) bytes.push_back(static_cast<std::uint8_t>(random()));
        } else {
            // 0 to 63 bytes with no structure, so headers may be invalid and lengths may run past
            // the end; both printers must still give the same text.
            bytes.resize(random() % 64);
            for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        }
        SCOPED_TRACE(i);
        EXPECT_EQ(SmlMessageText(0x0669, bytes), sml::PrintWire(0x0669, false, bytes));
    }
}

}  // namespace
