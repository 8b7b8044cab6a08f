// SECS-II item writers and readers, including the reader's bounds.
#include "link/link.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// One ItemPut call and its result. A row fills at most one of the three source vectors, and an
// empty expected means that nothing may be written.
struct PutCase {
    const char* name;
    std::uint8_t format;
    // Counts elements, not bytes: the I2 row has count 2 and four data bytes.
    std::uint32_t count;
    Bytes bytes;                     // 1-byte formats
    std::vector<std::uint16_t> u16;  // 2-byte formats, host order
    std::vector<std::uint32_t> u32;  // 4-byte formats, host order
    Bytes expected;                  // the item as written
};

// The table is built on the first call and lives until the program ends, so the reference stays
// valid.
const std::vector<PutCase>& PutCases() {
    static const std::vector<PutCase> cases = {
        {"ascii ABC", kItemA, 3, {'A', 'B', 'C'}, {}, {}, {0x41, 0x03, 0x41, 0x42, 0x43}},
        {"I2 1 and -2 counts elements",
         kItemI2,
         2,
         {},
         {1, 0xFFFE},
         {},
         {0x69, 0x02, 0x00, 0x01, 0xFF, 0xFE}},
        {"U4 258", kItemU4, 1, {}, {}, {258}, {0xB1, 0x01, 0x00, 0x00, 0x01, 0x02}},
        {"I4 -1", kItemI4, 1, {}, {}, {0xFFFFFFFFu}, {0x71, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"J is two bytes", kItemJ, 1, {}, {0x1234}, {}, {0x45, 0x01, 0x12, 0x34}},
        {"U2 two values",
         kItemU2,
         2,
         {},
         {0x0102, 0xA0B0},
         {},
         {0xA9, 0x02, 0x01, 0x02, 0xA0, 0xB0}},
        {"U1", kItemU1, 1, {0xFF}, {}, {}, {0xA5, 0x01, 0xFF}},
        {"I1", kItemI1, 2, {0x80, 0x7F}, {}, {}, {0x65, 0x02, 0x80, 0x7F}},
        {"B", kItemB, 2, {0x00, 0x10}, {}, {}, {0x21, 0x02, 0x00, 0x10}},
        {"Boolean", kItemBoolean, 1, {1}, {}, {}, {0x25, 0x01, 0x01}},
        {"empty ascii", kItemA, 0, {}, {}, {}, {0x41, 0x00}},
        {"F8 not written", kItemF8, 1, {}, {}, {1}, {}},
        {"I8 not written", kItemI8, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {}, {}},
        {"U8 not written", kItemU8, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {}, {}},
        {"list not written by ItemPut", kItemList, 2, {}, {}, {}, {}},
        {"format byte with length bits not written", kItemU4 | 1, 1, {}, {}, {258}, {}},
    };
    return cases;
}

// The first byte of an item is the format with the number of length bytes in its low two bits, so
// kItemA with one length byte is written as 0x41. Then come the count and the elements, high byte
// first.
TEST(ItemPut, WritesEachFormatBigEndianWithElementCounts) {
    for (const PutCase& c : PutCases()) {
        SCOPED_TRACE(c.name);
        std::array<std::uint8_t, 64> out{};
        // The filler makes a stray write visible. For a row that writes nothing, written is 0 and
        // the check below looks at the very first byte.
        out.fill(0xEE);
        // Picks the vector that the row filled. If all are empty the pointer refers to no data, so
        // ItemPut must not read through it; those rows have count 0 or a format that is not
        // written.
        const void* source = !c.u16.empty()   ? static_cast<const void*>(c.u16.data())
                             : !c.u32.empty() ? static_cast<const void*>(c.u32.data())
                                              : static_cast<const void*>(c.bytes.data());
        // Starting at 5 shows that ItemPut adds to the size instead of setting it: the ABC row
        // takes five bytes and ends at 10.
        int size = 5;  // a running size owned by the caller
        // The returned pointer is one past the item, or the unchanged start when nothing was
        // written.
        std::uint8_t* end = ItemPut(source, ItemFormatCount(c.format, c.count), out.data(), size);
        const auto written = static_cast<std::size_t>(end - out.data());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(written)), c.expected);
        EXPECT_EQ(size, 5 + static_cast<int>(c.expected.size()));
        EXPECT_EQ(out[written], 0xEE) << "wrote past its item";
    }
}

// A count up to 255 takes one length byte, up to 65535 two, and above that three, so the rows sit
// on both sides of each step. The U2 rows show that elements are counted: 65535 of them still fit
// two length bytes although they fill 131070 bytes.
TEST(ItemPutHeader, LengthBytesFollowTheCount) {
    struct Case {
        std::uint8_t format;
        std::uint32_t count;
        Bytes expected;
    };
    const Case cases[] = {
        {kItemList, 4, {0x01, 0x04}},
        {kItemList, 0, {0x01, 0x00}},
        {kItemA, 255, {0x41, 0xFF}},
        {kItemA, 256, {0x42, 0x01, 0x00}},
        {kItemU2, 65535, {0xAA, 0xFF, 0xFF}},
        {kItemU2, 65536, {0xAB, 0x01, 0x00, 0x00}},
        {kItemB, 0xFFFFFF, {0x23, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        // The format is widened to int so that the trace prints a number and not a character.
        SCOPED_TRACE(testing::Message() << "format " << int{c.format} << " count " << c.count);
        std::array<std::uint8_t, 8> out{};
        int size = 0;
        const std::uint8_t* end = ItemPutHeader(out.data(), c.format, c.count, size);
        // The cast gives both iterators the same type, which the vector's range constructor
        // requires.
        EXPECT_EQ(Bytes(static_cast<const std::uint8_t*>(out.data()), end), c.expected);
        EXPECT_EQ(size, static_cast<int>(c.expected.size()));
    }
}

TEST(ItemPut, LongItemsCarryAllTheirElements) {
    const std::string text(256, 'x');
    // Larger than the 259 bytes needed, so the end is checked through size and the returned
    // pointer.
    std::vector<std::uint8_t> out(300);
    int size = 0;
    const std::uint8_t* end = ItemPut(text.data(), ItemFormatCount(kItemA, 256), out.data(), size);
    EXPECT_EQ(size, 3 + 256);
    EXPECT_EQ(end, out.data() + size);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{0x42, 0x01, 0x00}));

    const std::vector<std::uint16_t> values(65536, 0x0102);
    // Exactly the four header bytes plus 131072 data bytes, so the size written must equal the
    // buffer's.
    std::vector<std::uint8_t> big(4 + 2 * 65536);
    size = 0;
    ItemPut(values.data(), ItemFormatCount(kItemU2, 65536), big.data(), size);
    EXPECT_EQ(size, static_cast<int>(big.size()));
    EXPECT_EQ(Bytes(big.begin(), big.begin() + 6), (Bytes{0xAB, 0x01, 0x00, 0x00, 0x01, 0x02}));
    // The low byte of the last element; the zero-filled buffer would show 0 here if the elements
    // stopped short.
    EXPECT_EQ(big.back(), 0x02);
}

// The size follows from the format alone: the low two bits are ignored, so kItemU4 | 3 still gives
// 4. On this link J takes two bytes and F8 four, a list has no data size of its own, and an
// unknown format counts as 16.
TEST(ItemElementSize, FollowsThisLinksSizes) {
    const std::pair<std::uint8_t, int> cases[] = {
        {kItemList, 0}, {kItemB, 1},  {kItemBoolean, 1}, {kItemA, 1},        {kItemJ, 2},
        {kItemI8, 8},   {kItemI1, 1}, {kItemI2, 2},      {kItemI4, 4},       {kItemF8, 4},
        {kItemU8, 8},   {kItemU1, 1}, {kItemU2, 2},      {kItemU4, 4},       {0x48, 16},
        {0x84, 16},     {0xFC, 16},   {kItemU4 | 3, 4},  {kItemList | 1, 0}, {kItemJ | 2, 2},
        {0xFF, 16},
    };
    for (const auto& [format, size] : cases) {
        SCOPED_TRACE(int{format});
        EXPECT_EQ(ItemElementSize(format), size);
    }
}

// Extends a copy of the header with filler; the tests look at where the data lies, not at its
// values.
Bytes WithData(Bytes header, std::size_t dataBytes) {
    header.resize(header.size() + dataBytes, 0x5A);
    return header;
}

// The data starts after the format byte and its length bytes, and next lies count times the
// element size further on. For 0x6A, 0x00, 0x03 the low bits say two length bytes, so the count is
// 3, the data starts at offset 3 and next is 6 bytes after it.
TEST(ItemGet, ReadsHeadersOfOneTwoAndThreeLengthBytes) {
    struct Case {
        const char* name;
        Bytes item;  // header, then exactly the item's data
        std::uint8_t format;
        std::uint32_t count;
        std::ptrdiff_t dataAt;         // from the item start
        std::ptrdiff_t nextAfterData;  // from the data
    };
    const Case cases[] = {
        {"I2 two length bytes", WithData({0x6A, 0x00, 0x03}, 6), kItemI2, 3, 3, 6},
        {"F8 counts four bytes", WithData({0x81, 0x02}, 8), kItemF8, 2, 2, 8},
        {"list: next is its first element", {0x01, 0x02}, kItemList, 2, 2, 0},
        {"zero length bits read as three", WithData({0x40, 0x00, 0x00, 0x02}, 2), kItemA, 2, 4, 2},
        {"three length bytes", WithData({0x23, 0x00, 0x00, 0x01}, 1), kItemB, 1, 4, 1},
        {"unknown format sized 16", WithData({0x49, 0x01}, 16), 0x48, 1, 2, 16},
        {"empty text", {0x41, 0x00}, kItemA, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint8_t* at = c.item.data();
        // The end is exactly the item's end, so an item that fills its buffer to the last byte
        // must still be valid.
        const ItemView v = ItemGet(at, at + c.item.size());
        EXPECT_TRUE(v.valid);
        EXPECT_EQ(v.format, c.format);
        EXPECT_EQ(v.count, c.count);
        EXPECT_EQ(v.data, at + c.dataAt);
        EXPECT_EQ(v.next, v.data + c.nextAfterData);
    }
}

// Counts come from the other side of the link: an item that would run past
// the end of its buffer is absent, whatever part of it is cut off.
TEST(ItemGet, AnItemRunningPastTheEndIsAbsent) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The element size has to enter the check: two U4 values need 8 bytes where the row has 7, and
    // the huge count asks for 0xFFFFFF times 4 bytes where 16 are left.
    const Case cases[] = {
        {"nothing left", {}},
        {"header cut", {0x42, 0x01}},
        {"three-byte header cut", {0x43, 0x00, 0x00}},
        {"one data byte short", WithData({0x41, 0x05}, 4)},
        {"U4 count in elements, bytes short", WithData({0xB1, 0x02}, 7)},
        {"huge count", WithData({0xB3, 0xFF, 0xFF, 0xFF}, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint8_t* at = c.bytes.data();
        const std::uint8_t* end = at + c.bytes.size();
        const ItemView v = ItemGet(at, end);
        EXPECT_FALSE(v.valid);
        EXPECT_EQ(v.count, 0u);
        // With next at the end and a count of 0, a caller that goes on from an absent item has
        // nothing more to walk.
        EXPECT_EQ(v.next, end);
    }
    // A null range is simply an empty one.
    EXPECT_FALSE(ItemGet(nullptr, nullptr).valid);
}

// A scalar (one element of 1, 2 or 4 bytes) is read by a path of its own;
// it gives what the general reader gives for every format byte, count and
// cut, and passes every other item to it.
TEST(ItemGet, TheScalarPathAgreesWithTheGeneralReader) {
    // Runs 256 format bytes, 3 counts and 8 cuts, 6144 inputs in all.
    for (unsigned head = 0; head < 0x100; ++head) {
        for (const std::uint8_t count : {0, 1, 2}) {
            // Two header bytes and five more: a four-byte scalar ends at byte 6, so the cuts
            // include one byte short, an exact fit and one byte to spare. Heads with other length
            // bits take some of the later bytes as part of the count.
            Bytes bytes = {static_cast<std::uint8_t>(head), count, 0x12, 0x34, 0x56, 0x78, 0x9A};
            for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
                SCOPED_TRACE(testing::Message()
                             << "head " << head << " count " << int{count} << " bytes " << cut);
                const std::uint8_t* at = bytes.data();
                const ItemView fast = ItemGet(at, at + cut);
                const ItemView general = ItemGetAny(at, at + cut);
                EXPECT_EQ(fast.valid, general.valid);
                EXPECT_EQ(fast.format, general.format);
                EXPECT_EQ(fast.count, general.count);
                // Compared for absent items too, so both readers must return the same pointers
                // even when valid is false.
                EXPECT_EQ(fast.data, general.data);
                EXPECT_EQ(fast.next, general.next);
            }
        }
    }
}

// The readers return the number of elements copied and give 0 for a null destination. Each block
// reads twice into the same array, so that leftovers of the first read show whether the second
// wrote too much.
TEST(ItemReaders, CopyBigEndianValuesAndTerminateText) {
    const Bytes data = {0x41, 0x42, 0x00, 0x01, 0xFF, 0xFE, 0x80, 0x00};
    // Filled with x so that the terminator can only come from the reader.
    char text[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(ItemGetText(2, data.data(), text), 2u);
    EXPECT_STREQ(text, "AB");
    // Even an empty text writes its terminator, which clears the AB left from before.
    EXPECT_EQ(ItemGetText(0, data.data(), text), 0u);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(ItemGetText(2, data.data(), nullptr), 0u);

    std::uint16_t u16[4] = {};
    EXPECT_EQ(ItemGetU16(4, data.data(), u16), 4u);
    EXPECT_EQ(u16[0], 0x4142);
    EXPECT_EQ(u16[2], 0xFFFE);  // not sign-extended: the caller interprets it
    EXPECT_EQ(ItemGetU16(1, data.data(), nullptr), 0u);
    // Starts at the bytes 0xFF, 0xFE; the second slot must keep the 0x0001 of the four-value read.
    EXPECT_EQ(ItemGetU16(1, data.data() + 4, u16), 1u);
    EXPECT_EQ(u16[0], 0xFFFE);
    EXPECT_EQ(u16[1], 0x0001) << "one value written, no more";

    std::uint32_t u32[2] = {};
    EXPECT_EQ(ItemGetU32(2, data.data(), u32), 2u);
    EXPECT_EQ(u32[0], 0x41420001u);
    EXPECT_EQ(u32[1], 0xFFFE8000u);
    EXPECT_EQ(ItemGetU32(1, data.data(), nullptr), 0u);
    // One byte further on, the four bytes are 0x42, 0x00, 0x01, 0xFF.
    EXPECT_EQ(ItemGetU32(1, data.data() + 1, u32), 1u);
    EXPECT_EQ(u32[0], 0x420001FFu) << "unaligned";
    EXPECT_EQ(u32[1], 0xFFFE8000u);
}

// A message as the builders lay it out, walked back as the parsers do.
TEST(Items, AListMessageRoundTrips) {
    std::array<std::uint8_t, 128> buf{};
    int size = 0;
    const char name[] = "LOT42";
    const std::uint16_t shorts[] = {7, 0xFFFF};
    const std::uint32_t longs[] = {0x01020304};
    // The list header counts its three items, not their bytes; the items simply follow it.
    std::uint8_t* out = ItemPutHeader(buf.data(), kItemList, 3, size);
    out = ItemPut(name, ItemFormatCount(kItemA, 5), out, size);
    out = ItemPut(shorts, ItemFormatCount(kItemI2, 2), out, size);
    out = ItemPut(longs, ItemFormatCount(kItemU4, 1), out, size);
    // The running size has collected 2 bytes for the list header, 7 for the text, 6 for the I2
    // pair and 6 for the U4: 21 in all.
    ASSERT_EQ(out, buf.data() + size);

    // The end comes from the size written, not from the array, so the unused zero bytes behind the
    // message are out of reach for the reader.
    const std::uint8_t* end = buf.data() + size;
    const ItemView list = ItemGet(buf.data(), end);
    ASSERT_TRUE(list.valid);
    ASSERT_EQ(list.count, 3u);
    // For a list, next is its first element, so the walk goes into the list and not past it.
    const std::uint8_t* at = list.next;
    char text[8];
    std::uint16_t s[2];
    std::uint32_t l[1];
    for (std::uint32_t i = 0; i < list.count; ++i) {
        const ItemView item = ItemGet(at, end);
        ASSERT_TRUE(item.valid) << i;
        // The element size alone selects the reader. Signed and unsigned formats share one, which
        // is why -1 comes back as 0xFFFF.
        switch (ItemElementSize(item.format)) {
            case 1:
                ItemGetText(item.count, item.data, text);
                break;
            case 2:
                ItemGetU16(item.count, item.data, s);
                break;
            case 4:
                ItemGetU32(item.count, item.data, l);
                break;
            default:
                FAIL() << "unexpected size";
        }
        // Each step relies on the item being valid, which the assertion above has made sure of.
        at = item.next;
    }
    // The three items must use up the message exactly, with no byte left over.
    EXPECT_EQ(at, end);
    EXPECT_STREQ(text, "LOT42");
    EXPECT_EQ(s[0], 7);
    EXPECT_EQ(s[1], 0xFFFF);
    EXPECT_EQ(l[0], 0x01020304u);
    // One item more than the list holds: the walk stays inside the buffer.
    EXPECT_FALSE(ItemGet(at, end).valid);
}

}  // namespace
