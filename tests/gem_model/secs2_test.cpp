// The standard SECS-II coding of the factory side: known byte vectors
// against the product's writer and reader and the tests' own coder, the
// reader's bounds, and the SML text of the trace.
#include "gem/secs2/secs2.h"
#include "link/link.h"
#include "tests/gem_model/wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using gem::secs2::Format;
using gem::secs2::ReadResult;
using gem::secs2::Writer;
using wire::Bytes;

// The handler's link codes the formats it knows with the same codes.
static_assert(static_cast<int>(Format::List) == kItemList);
static_assert(static_cast<int>(Format::Binary) == kItemB);
static_assert(static_cast<int>(Format::Boolean) == kItemBoolean);
static_assert(static_cast<int>(Format::Ascii) == kItemA);
static_assert(static_cast<int>(Format::Jis8) == kItemJ);
static_assert(static_cast<int>(Format::I8) == kItemI8);
static_assert(static_cast<int>(Format::I1) == kItemI1);
static_assert(static_cast<int>(Format::I2) == kItemI2);
static_assert(static_cast<int>(Format::I4) == kItemI4);
static_assert(static_cast<int>(Format::F8) == kItemF8);
static_assert(static_cast<int>(Format::U8) == kItemU8);
static_assert(static_cast<int>(Format::U1) == kItemU1);
static_assert(static_cast<int>(Format::U2) == kItemU2);
static_assert(static_cast<int>(Format::U4) == kItemU4);
// F4 is held against the tests' own coder instead of a link constant.
static_assert(static_cast<int>(Format::F4) == wire::fF4);

// One item coded up to three ways. The hand-written bytes are the reference for both coders, so a
// mistake the two share still shows.
struct Vector {
    const char* name;
    std::function<void(Writer&)> write;  // the product's writer
    Bytes tests;                         // the tests' own coder (empty: not written by it)
    Bytes known;                         // written out by hand
};

// Appends n copies of one byte to a hand-written header, which keeps the long vectors readable:
// Repeat({0x42, 0x01, 0x00}, 256, 'z') is a 259-byte text item.
Bytes Repeat(Bytes head, std::size_t n, std::uint8_t c) {
    head.insert(head.end(), n, c);
    return head;
}

// An item's first byte is its format code plus the number of length bytes in the low two bits:
// text is 0x40, so 0x41 has one length byte and 0x43 three. The length counts items for a list and
// bytes for the other formats, so 128 U2 values give 256, written 0xAA 0x01 0x00.
const std::vector<Vector>& Vectors() {
    static const std::vector<Vector> v = {
        {"empty list", [](Writer& w) { w.List(0); }, wire::List({}), {0x01, 0x00}},
        {"list of two", [](Writer& w) { w.List(2); w.Unsigned(Format::U1, 1); w.Ascii("x"); },
         wire::List({wire::U1(1), wire::Text("x")}), {0x01, 0x02, 0xA5, 0x01, 0x01, 0x41, 0x01, 0x78}},
        {"A", [](Writer& w) { w.Ascii("ABC"); }, wire::Text("ABC"), {0x41, 0x03, 0x41, 0x42, 0x43}},
        {"empty A", [](Writer& w) { w.Ascii(""); }, wire::Text(""), {0x41, 0x00}},
        {"J", [](Writer& w) { w.Header(Format::Jis8, 1); w.out.push_back('a'); },
         wire::Text("a", wire::fJ), {0x45, 0x01, 0x61}},
        {"B", [](Writer& w) { const std::uint8_t b[] = {1, 2}; w.Binary(b); },
         wire::Num(wire::fB, {1, 2}), {0x21, 0x02, 0x01, 0x02}},
        {"BOOLEAN", [](Writer& w) { w.Boolean(true); }, wire::Bool(true), {0x25, 0x01, 0x01}},
        {"U1", [](Writer& w) { w.Unsigned(Format::U1, 255); }, wire::U1(255), {0xA5, 0x01, 0xFF}},
        {"U2 two", [](Writer& w) { const std::uint64_t x[] = {1, 0x1234}; w.Unsigneds(Format::U2, x); },
         wire::Num(wire::fU2, {1, 0x1234}), {0xA9, 0x04, 0x00, 0x01, 0x12, 0x34}},
        {"U4", [](Writer& w) { w.Unsigned(Format::U4, 0x01020304); }, wire::U4(0x01020304),
         {0xB1, 0x04, 0x01, 0x02, 0x03, 0x04}},
        {"U8", [](Writer& w) { w.Unsigned(Format::U8, 1); }, wire::Num(wire::fU8, {1}),
         {0xA1, 0x08, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"I1", [](Writer& w) { w.Signed(Format::I1, -1); }, wire::Num(wire::fI1, {-1}), {0x65, 0x01, 0xFF}},
        {"I2", [](Writer& w) { w.Signed(Format::I2, -2); }, wire::I2(-2), {0x69, 0x02, 0xFF, 0xFE}},
        {"I4", [](Writer& w) { w.Signed(Format::I4, -1); }, wire::I4(-1), {0x71, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"I8", [](Writer& w) { w.Signed(Format::I8, -256); }, wire::Num(wire::fI8, {-256}),
         {0x61, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}},
        {"F4", [](Writer& w) { w.F4(1.0f); }, Bytes{0x91, 0x04, 0x3F, 0x80, 0x00, 0x00},
         {0x91, 0x04, 0x3F, 0x80, 0x00, 0x00}},
        {"F8", [](Writer& w) { w.F8(-2.0); }, Bytes{0x81, 0x08, 0xC0, 0, 0, 0, 0, 0, 0, 0},
         {0x81, 0x08, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"A of 256: two length bytes", [](Writer& w) { w.Ascii(std::string(256, 'z')); },
         wire::Text(std::string(256, 'z')), Repeat({0x42, 0x01, 0x00}, 256, 'z')},
        {"A of 65536: three length bytes", [](Writer& w) { w.Ascii(std::string(65536, 'q')); },
         wire::Text(std::string(65536, 'q')), Repeat({0x43, 0x01, 0x00, 0x00}, 65536, 'q')},
        {"U2 of 128: length counts bytes", [](Writer& w) { w.Unsigneds(Format::U2, std::vector<std::uint64_t>(128, 0)); },
         Bytes{}, Repeat({0xAA, 0x01, 0x00}, 256, 0)},
    };
    return v;
}

TEST(Secs2, KnownVectorsWriteAndReadBack) {
    for (const Vector& v : Vectors()) {
        SCOPED_TRACE(v.name);
        Writer w;
        v.write(w);
        ASSERT_FALSE(w.failed);
        EXPECT_EQ(w.out, v.known);
        if (!v.tests.empty()) {
            EXPECT_EQ(v.tests, v.known);
        }
        // The hand-written bytes are read into a tree and written again. Equal output shows that
        // the tree keeps format and values, and that the writer picks the same number of length
        // bytes.
        gem::secs2::Node node;
        ASSERT_EQ(gem::secs2::ReadTree(v.known, node), ReadResult::Ok);
        Writer again;
        gem::secs2::Write(again, node);
        EXPECT_EQ(again.out, v.known);
    }
}

// The accessors take an element index, the first element when it is left out, and return false
// when the value has no exact place in the wanted type.
TEST(Secs2, AccessorsConvertEachFormat) {
    gem::secs2::Node n;
    ASSERT_EQ(gem::secs2::ReadTree(wire::Num(wire::fI2, {-5, 7}), n), ReadResult::Ok);
    std::int64_t s = 0;
    std::uint64_t u = 0;
    EXPECT_TRUE(gem::secs2::AsSigned(n, s, 0));
    EXPECT_EQ(s, -5);
    EXPECT_FALSE(gem::secs2::AsUnsigned(n, u, 0));  // negative
    EXPECT_TRUE(gem::secs2::AsUnsigned(n, u, 1));
    EXPECT_EQ(u, 7u);
    EXPECT_FALSE(gem::secs2::AsSigned(n, s, 2));  // no such element
    EXPECT_EQ(n.Count(), 2u);

    // Eight 0xFF bytes as a U8 are the largest unsigned value, which is above what a signed 64-bit
    // integer can hold.
    ASSERT_EQ(gem::secs2::ReadTree(Bytes{0xA1, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, n),
              ReadResult::Ok);
    EXPECT_TRUE(gem::secs2::AsUnsigned(n, u));
    EXPECT_EQ(u, UINT64_MAX);
    EXPECT_FALSE(gem::secs2::AsSigned(n, s));  // does not fit

    double d = 0;
    // 0x40200000 has exponent 128, so a factor of 2, and fraction 0.25: 1.25 times 2 is 2.5.
    ASSERT_EQ(gem::secs2::ReadTree(Bytes{0x91, 0x04, 0x40, 0x20, 0x00, 0x00}, n), ReadResult::Ok);
    EXPECT_TRUE(gem::secs2::AsDouble(n, d));
    EXPECT_EQ(d, 2.5);
    EXPECT_FALSE(gem::secs2::AsUnsigned(n, u));

    ASSERT_EQ(gem::secs2::ReadTree(wire::Text("PPID-1"), n), ReadResult::Ok);
    EXPECT_EQ(gem::secs2::AsText(n), "PPID-1");
    EXPECT_FALSE(gem::secs2::AsUnsigned(n, u));
}

struct BadCase {
    const char* name;
    Bytes body;
    ReadResult result;
};

// Wraps depth one-item lists around an empty one, so Nested(1) is 01 01 01 00 and the result holds
// depth + 1 lists. The innermost is the one the limit is tested on: 32 levels below the outermost
// list still read, 33 do not.
Bytes Nested(int depth) {
    Bytes b;
    for (int i = 0; i < depth; ++i) b.insert(b.end(), {0x01, 0x01});
    b.insert(b.end(), {0x01, 0x00});
    return b;
}

TEST(Secs2, ReaderRefusesWhatTheBodyCannotHold) {
    // A length that is no multiple of the element size is BadLength, while one that reaches past
    // the body is Truncated. In the faulty list the first item is good, so the result has to come
    // up from the second. 0x0D and 0xFD are the unknown codes 0x0C and 0xFC with one length byte.
    const BadCase cases[] = {
        {"empty body", {}, ReadResult::End},
        {"length bytes missing", {0x41}, ReadResult::Truncated},
        {"two length bytes, one there", {0x42, 0x00}, ReadResult::Truncated},
        {"no length bytes", {0x40, 0x00}, ReadResult::BadLength},
        {"text past the end", {0x41, 0x05, 'a'}, ReadResult::Truncated},
        {"16 MiB claimed", {0x43, 0xFF, 0xFF, 0xFF, 0x00}, ReadResult::Truncated},
        {"U2 of three bytes", {0xA9, 0x03, 0, 0, 0}, ReadResult::BadLength},
        {"F8 of four bytes", {0x81, 0x04, 0, 0, 0, 0}, ReadResult::BadLength},
        {"a list of 5 in 2 bytes", {0x01, 0x05, 0x01, 0x00}, ReadResult::Truncated},
        {"a list of 16 M items", {0x03, 0xFF, 0xFF, 0xFF, 0x01, 0x00}, ReadResult::Truncated},
        {"no format 0x0C", {0x0D, 0x00}, ReadResult::BadFormat},
        {"no format 0xFC", {0xFD, 0x00}, ReadResult::BadFormat},
        {"list item faulty", {0x01, 0x02, 0xA5, 0x01, 0x01, 0xA9, 0x01, 0x00}, ReadResult::BadLength},
        {"32 lists deep reads", Nested(32), ReadResult::Ok},
        {"33 lists deep", Nested(33), ReadResult::TooDeep},
        {"bytes after the item", {0x01, 0x00, 0x00}, ReadResult::Trailing},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        gem::secs2::Node node;
        EXPECT_EQ(gem::secs2::ReadTree(c.body, node), c.result);
    }
}

TEST(Secs2, TreeHoldsAtMostItsNodeLimit) {
    // A list of kMaxNodes - 1 empty lists reads; one more does not.
    for (const std::size_t n : {gem::secs2::kMaxNodes - 1, gem::secs2::kMaxNodes}) {
        SCOPED_TRACE(n);
        // The count goes into three length bytes, high byte first, so 0x012345 would be 01 23 45.
        // This form holds as long as n stays below 2 to the 24th.
        Bytes body = {0x03, static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                      static_cast<std::uint8_t>(n)};
        for (std::size_t i = 0; i < n; ++i) body.insert(body.end(), {0x01, 0x00});
        gem::secs2::Node node;
        // The outer list is a node too: kMaxNodes - 1 children fill the limit exactly, and
        // kMaxNodes children exceed it by one.
        EXPECT_EQ(gem::secs2::ReadTree(body, node),
                  n < gem::secs2::kMaxNodes ? ReadResult::Ok : ReadResult::TooLarge);
    }
}

// For a list, next points at its first item rather than behind the list, so repeated reads walk
// into it. Here the items start at 0, 2 and 8, and the last next is 12, the body's size, which
// gives End.
TEST(Secs2, ItemViewStepsThroughAListWithoutCopying) {
    const Bytes body = wire::List({wire::U4(9), wire::Text("ab")});
    gem::secs2::ItemView v;
    ASSERT_EQ(gem::secs2::ReadItem(body, 0, v), ReadResult::Ok);
    EXPECT_EQ(v.format, Format::List);
    EXPECT_EQ(v.length, 2u);
    ASSERT_EQ(gem::secs2::ReadItem(body, v.next, v), ReadResult::Ok);
    EXPECT_EQ(v.format, Format::U4);
    // Counts bytes, unlike the list's length above, which counts items.
    EXPECT_EQ(v.length, 4u);
    ASSERT_EQ(gem::secs2::ReadItem(body, v.next, v), ReadResult::Ok);
    EXPECT_EQ(v.format, Format::Ascii);
    ASSERT_EQ(v.data.size(), 2u);
    EXPECT_EQ(v.data[1], 'b');
    EXPECT_EQ(gem::secs2::ReadItem(body, v.next, v), ReadResult::End);
}

TEST(Secs2, WriterRefusesALengthBeyondThreeBytes) {
    Writer w;
    // One more than three length bytes can express. The header is refused as a whole, so no
    // partial item is left in the output.
    w.Header(Format::Binary, gem::secs2::kMaxLength + 1);
    EXPECT_TRUE(w.failed);
    EXPECT_TRUE(w.out.empty());
    // Because a failure sticks, a caller can write a whole message and check failed once at the
    // end.
    w.Ascii("later");  // stays failed
    EXPECT_TRUE(w.failed);
    EXPECT_TRUE(w.out.empty());
}

TEST(Secs2, SmlInTheTracesForm) {
    // The text holds a quote and a carriage return, which the trace writes as hex bytes between
    // the quoted runs; A[5] counts all five bytes, however they are shown.
    const Bytes body = wire::List({wire::Num(wire::fU4, {1, 2}), wire::Text("Cl\"k\r"), wire::List({}),
                                   wire::Bool(false), wire::Num(wire::fB, {0x0A}), wire::I2(-3),
                                   Bytes{0x91, 0x04, 0x40, 0x20, 0x00, 0x00}});
    EXPECT_EQ(gem::secs2::SmlMessage(1, 3, true, body),
              "S1F3 W\n"
              "<L[7]\n"
              "  <U4[2] 1 2>\n"
              "  <A[5] \"Cl\" 0x22 \"k\" 0x0D>\n"
              "  <L[0]>\n"
              "  <BOOLEAN[1] FALSE>\n"
              "  <B[1] 0x0A>\n"
              "  <I2[1] -3>\n"
              "  <F4[1] 2.5>\n"
              ">\n"
              ".\n");
    // An empty body leaves only the header line and the closing dot, and without the reply bit
    // there is no W.
    EXPECT_EQ(gem::secs2::SmlMessage(1, 14, false, {}), "S1F14\n.\n");
}

TEST(Secs2, SmlNamesWhereABodyStopsReading) {
    // The list and its U1 take bytes 0 to 4. The text at byte 5 claims nine bytes and has one, so
    // the items read so far are printed, the list stays unclosed, and the remaining bytes follow
    // in hex.
    const Bytes body = {0x01, 0x02, 0xA5, 0x01, 0x07, 0x41, 0x09, 'a'};
    EXPECT_EQ(gem::secs2::SmlBody(body),
              "<L[2]\n"
              "  <U1[1] 7>\n"
              "// bad item at byte 5: Truncated; 3 bytes that make no item: 41 09 61\n");
}

}  // namespace
