// Both item codings against the known byte vectors: the control's writers and
// readers (link) and the handler simulator's own coding; and the SML text
// both sides print (the link's trace, the simulator's printer), which the
// simulator's SML reader takes back to the same bytes.
#include "tests/golden/item_vectors.h"

#include "link/link.h"
#include "link/trace.h"
#include "link/trace_secrets.h"
#include "sim/handler/secs.h"
#include "sim/handler/sml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using golden::ItemVector;

// Text vectors are built through A from text, which is the only member they fill; all others pass
// their numbers on with the table's format byte, whose length bits are zero.
sim::secs::Item SimItem(const ItemVector& v) {
    if (v.format == 0x40) return sim::secs::A(v.text);
    return sim::secs::Numbers(static_cast<sim::secs::Format>(v.format), v.values);
}

// Counts elements, not bytes, as the item headers do: "I2 1,-2" gives 2 although its data takes
// four bytes.
std::uint32_t Count(const ItemVector& v) {
    return static_cast<std::uint32_t>(v.format == 0x40 ? v.text.size() : v.values.size());
}

// The link's writer, fed as its callers feed it: bytes, or arrays of host-order
// 16-bit or 32-bit values.
std::vector<std::uint8_t> LinkEncode(const ItemVector& v) {
    // Eight spare bytes let an encoding slightly longer than expected still land in the buffer and
    // show up as a mismatch; the resize at the end cuts the buffer to what was written.
    std::vector<std::uint8_t> out(v.bytes.size() + 8);
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint16_t> words;
    std::vector<std::uint32_t> longs;
    // For A the source stays at the text. The other cases repoint it at a vector declared outside
    // the switch, because the storage must still be alive when ItemPut reads it.
    const void* source = v.text.data();
    switch (ItemElementSize(v.format)) {
        case 1:
            if (v.format != 0x40) {
                for (auto x : v.values) bytes.push_back(static_cast<std::uint8_t>(x));
                source = bytes.data();
            }
            break;
        case 2:
            // The cast keeps the low 16 bits, so -2 becomes 0xFFFE and has to come out as FF FE.
            // ItemPut is handed host-order values and the expected bytes are big-endian, so this
            // also checks the byte swap.
            for (auto x : v.values) words.push_back(static_cast<std::uint16_t>(x));
            source = words.data();
            break;
        // The vector table holds only formats of one, two or four bytes an element, so whatever
        // arrives here is taken as 32-bit values.
        default:
            for (auto x : v.values) longs.push_back(static_cast<std::uint32_t>(x));
            source = longs.data();
            break;
    }
    int size = 0;
    ItemPut(source, ItemFormatCount(v.format, Count(v)), out.data(), size);
    out.resize(static_cast<std::size_t>(size));
    return out;
}

// Each vector is written and read by both codings separately against the same literal bytes. A
// mistake shared by a writer and its own reader would pass a plain round trip but fails here.
TEST(GoldenItems, BothCodingsWriteAndReadEveryVector) {
    for (const ItemVector& v : golden::ItemVectors()) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(sim::secs::Encode(SimItem(v)), v.bytes);
        const auto decoded = sim::secs::DecodeAll(v.bytes);
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(decoded->size(), 1u);
        EXPECT_EQ(decoded->front(), SimItem(v));

        EXPECT_EQ(LinkEncode(v), v.bytes);
        const std::uint8_t* end = v.bytes.data() + v.bytes.size();
        const ItemView view = ItemGet(v.bytes.data(), end);
        ASSERT_TRUE(view.valid);
        EXPECT_EQ(view.format, v.format);
        EXPECT_EQ(view.count, Count(v));
        // The next pointer landing exactly on the end proves that header length, count and element
        // size were combined correctly: for the A of 256 characters that is 3 header bytes plus
        // 256.
        EXPECT_EQ(view.next, end);
        std::vector<std::int64_t> read;
        if (ItemElementSize(v.format) == 2) {
            std::vector<std::uint16_t> w(view.count);
            ItemGetU16(view.count, view.data, w.data());
            // ItemGetU16 delivers unsigned words, so the sign is restored from the format: FF FE
            // reads as 65534 and becomes -2 for I2, while a U2 of 65535 stays as it is.
            for (auto x : w) read.push_back(v.format == 0x68 ? static_cast<std::int16_t>(x) : x);
        } else if (ItemElementSize(v.format) == 4) {
            std::vector<std::uint32_t> w(view.count);
            ItemGetU32(view.count, view.data, w.data());
            // The unsigned arm is widened to 64 bits on purpose. With a plain x the two arms would
            // meet in uint32_t, and an I4 of -2 would be read as 4294967294.
            for (auto x : w)
                read.push_back(v.format == 0x70 ? static_cast<std::int32_t>(x) : std::int64_t{x});
        } else {
            // The buffer has one byte more than the count; the resize takes it off again, so that
            // the comparison sees the text alone.
            std::string t(view.count + 1, '\0');
            ItemGetText(view.count, view.data, t.data());
            t.resize(view.count);
            // A text vector has its expectation in text and leaves values empty. Without the
            // continue its characters would be collected as numbers and compared with that empty
            // list.
            if (v.format == 0x40) {
                EXPECT_EQ(t, v.text);
                continue;
            }
            // Whether plain char is signed depends on the platform, so both arms cast explicitly:
            // FF is -1 as I1, and C8 is 200 as U1.
            for (char c : t)
                read.push_back(v.format == 0x64 ? static_cast<signed char>(c)
                                                : static_cast<unsigned char>(c));
        }
        EXPECT_EQ(read, v.values);
    }
}

TEST(GoldenItems, BothCodingsWalkEveryList) {
    for (const golden::ListVector& v : golden::ListVectors()) {
        SCOPED_TRACE(v.name);
        const auto decoded = sim::secs::DecodeAll(v.bytes);
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(decoded->size(), 1u);
        // The count covers the outer list's direct elements only: "L,2 nested" has 2, although
        // three items lie below it.
        EXPECT_EQ(decoded->front().items.size(), v.count);
        EXPECT_EQ(sim::secs::Encode(decoded->front()), v.bytes);

        // The link's walk: each element from the previous one's next pointer,
        // nested lists stepped into, ends exactly at the end of the bytes.
        const std::uint8_t* end = v.bytes.data() + v.bytes.size();
        const ItemView list = ItemGet(v.bytes.data(), end);
        ASSERT_TRUE(list.valid);
        EXPECT_EQ(list.format, 0);
        EXPECT_EQ(list.count, v.count);
        // For a list, next points just behind its header, at the first element, not behind the
        // whole list. That is what lets the walk step into nested lists.
        const std::uint8_t* at = list.next;
        std::size_t pending = list.count;
        // Pending is the number of items still to be read. In "L,2 nested" it starts at 2; the
        // inner L,1 adds one and takes one, leaving 2, then B[0] and A[0] bring it to 0. For L,0
        // the loop is skipped, and the end must follow the header directly.
        while (pending > 0) {
            const ItemView e = ItemGet(at, end);
            ASSERT_TRUE(e.valid);
            at = e.next;
            pending += e.format == 0 ? e.count : 0;
            --pending;
        }
        EXPECT_EQ(at, end);
    }
}

// These headers are only read, not written back: the count 3 would fit in one length byte, and the
// readers must still accept it spread over two.
TEST(GoldenItems, FormatsOfOtherSizesStepAsTheLinkDoes) {
    // 6A 00 03: I2 with two length bytes, three elements, next item 6 bytes on;
    // 81 02: F8 (four bytes an element here), next item 8 bytes on.
    const std::vector<std::uint8_t> i2(3 + 6, 0), f8(2 + 8, 0);
    std::vector<std::uint8_t> a = i2, b = f8;
    a[0] = 0x6A, a[1] = 0x00, a[2] = 0x03;
    b[0] = 0x81, b[1] = 0x02;
    for (const auto& [bytes, count] : {std::pair{a, 3u}, std::pair{b, 2u}}) {
        const ItemView view = ItemGet(bytes.data(), bytes.data() + bytes.size());
        EXPECT_EQ(view.count, count);
        EXPECT_EQ(view.next, bytes.data() + bytes.size());
        const auto decoded = sim::secs::DecodeAll(bytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->front().Count(), count);
    }
}

// The message S1F1 W around one item's SML text.
std::string InMessage(const std::string& itemSml) {
    // The item text must already end in a line feed, as the table's texts do, so that the closing
    // dot stands on its own line.
    return "S1F1 W\n" + itemSml + ".\n";
}

// The top bit is the wait bit, the rest of the high byte is the stream and the low byte is the
// function.
constexpr std::uint16_t kS1F1W = 0x8101;

TEST(GoldenItems, BothSidesPrintTheSameSmlAndItReadsBackToTheBytes) {
    for (const ItemVector& v : golden::ItemVectors()) {
        // The two vectors without SML are the long ones, which are there for their two and three
        // length bytes.
        if (v.sml == nullptr) continue;
        SCOPED_TRACE(v.name);
        EXPECT_EQ(sim::sml::PrintItem(SimItem(v)), v.sml);
        EXPECT_EQ(SmlMessageText(kS1F1W, v.bytes), InMessage(v.sml));
        sim::sml::Error error;
        const auto read = sim::sml::ParseItem(v.sml, &error);
        ASSERT_TRUE(read.has_value()) << sim::sml::ErrorText(error);
        // Encoding the parsed text shows that printing loses nothing: the quote and the line end,
        // printed as 0x22 and 0x0A, must come back as characters of the same four-byte A item.
        EXPECT_EQ(sim::secs::Encode(*read), v.bytes);
    }
    for (const golden::ListVector& v : golden::ListVectors()) {
        if (v.sml == nullptr) continue;
        SCOPED_TRACE(v.name);
        const auto decoded = sim::secs::DecodeAll(v.bytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(sim::sml::PrintItem(decoded->front()), v.sml);
        EXPECT_EQ(SmlMessageText(kS1F1W, v.bytes), InMessage(v.sml));
        sim::sml::Error error;
        const auto read = sim::sml::ParseItem(v.sml, &error);
        ASSERT_TRUE(read.has_value()) << sim::sml::ErrorText(error);
        EXPECT_EQ(sim::secs::Encode(*read), v.bytes);
    }
}

// A list counts as whole only with all its elements. In 21 00 01 02 21 00 the first B[0] is
// printed, but the list after it lacks its second element, so all four of its bytes are left over,
// including the element that is complete.
TEST(GoldenItems, BothSidesPrintStreamsThatAreNotWholeAlike) {
    for (const golden::StreamVector& v : golden::StreamVectors()) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(sim::sml::PrintWire(kS1F1W, true, v.bytes), v.sml);
        EXPECT_EQ(SmlMessageText(kS1F1W, v.bytes), v.sml);
    }
}

TEST(GoldenItems, TheSimulatorRefusesItemsCutShort) {
    // In order: no length byte, a text two characters short, a list without its second element, a
    // missing second length byte, and half of a U2 element.
    const std::vector<std::vector<std::uint8_t>> cut{
        {0x41}, {0x41, 0x03, 'A'}, {0x01, 0x02, 0x21, 0x00}, {0x6A, 0x00}, {0xA9, 0x01, 0x00}};
    for (const auto& bytes : cut) EXPECT_FALSE(sim::secs::DecodeAll(bytes).has_value());
    // Lists nested deeper than the coding takes.
    std::vector<std::uint8_t> deep;
    // A hundred L,1 headers closed by an L,0 make 101 nested lists. The bytes are complete, so
    // only the depth can be the reason for the refusal.
    for (int i = 0; i < 100; ++i) deep.insert(deep.end(), {0x01, 0x01});
    deep.insert(deep.end(), {0x01, 0x00});
    EXPECT_FALSE(sim::secs::DecodeAll(deep).has_value());
}

// ---- passwords in the traces ------------------------------------------------------
// Item bytes as the tests below write them.
std::vector<std::uint8_t> Text(std::uint8_t format, const std::string& text) {
    // Or-ing in 1 announces a single length byte, so these helpers suit at most 255 characters,
    // values or items.
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(format | 1),
                                  static_cast<std::uint8_t>(text.size())};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}
std::vector<std::uint8_t> Words(std::uint8_t format, std::vector<std::uint16_t> values) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(format | 1),
                                  static_cast<std::uint8_t>(values.size())};
    // The length byte counts values, and each value goes out high byte first: 500 becomes 01 F4.
    for (const std::uint16_t v : values) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}
std::vector<std::uint8_t> List(std::vector<std::vector<std::uint8_t>> items) {
    std::vector<std::uint8_t> out{0x01, static_cast<std::uint8_t>(items.size())};
    for (const auto& i : items) out.insert(out.end(), i.begin(), i.end());
    return out;
}

constexpr std::uint8_t kA = 0x40, kB = 0x20, kU1 = 0xA4, kI2 = 0x68, kU2 = 0xA8;
constexpr std::uint16_t kS7F65W = 0x8741, kS7F67W = 0x8743, kS7F67 = 0x0743, kS7F68 = 0x0744;

TEST(TraceSecrets, EveryMessageFormThatCanCarryAPasswordIsWrittenMaskedByBothSides) {
    const std::vector<std::uint8_t> secret = Text(kA, "QORTEL");
    const std::vector<std::uint8_t> at500 = Words(kU2, {500, 1});
    std::vector<std::uint8_t> cut = List({at500, Text(kA, "QORTEL")});
    cut.resize(cut.size() - 3);  // the text runs past the end: "QOR" left
    // The rows with a count of 0 matter as much as the others: they hold the masking to parameter
    // 500.1, to the parameter messages and to texts other than the read-only request's, so that
    // the traces stay readable.
    const struct {
        const char* name;
        std::uint16_t code;
        std::vector<std::uint8_t> bytes;
        int masked;         // items masked
        // The mask byte is an asterisk, which each format prints its own way: as * in A, 0x2A in
        // B, 42 in U1, and 2A among left-over bytes.
        const char* shows;  // a part of the text as the traces write it
    } cases[] = {
        {"S7F67 to 500.1", kS7F67W, List({at500, secret}), 1, "<A[6] \"******\">"},
        {"S7F67 from the host side", kS7F67, List({at500, secret}), 1, "<A[6] \"******\">"},
        {"S7F67 text first, I2 numbers", kS7F67W, List({secret, Words(kI2, {500, 1})}), 1,
         "<A[6] \"******\">\n  <I2[2] 500 1>"},
        {"S7F67 numbers with more elements", kS7F67W, List({Words(kU2, {500, 1, 9}), secret}), 1,
         "<A[6] \"******\">"},
        {"S7F67 two texts", kS7F67W, List({Text(kA, "KWAD"), at500, secret}), 2,
         "<A[4] \"****\">\n  <U2[2] 500 1>\n  <A[6] \"******\">"},
        {"S7F67 text as B", kS7F67W, List({at500, Text(kB, "QORTEL")}), 1,
         "<B[6] 0x2A 0x2A 0x2A 0x2A 0x2A 0x2A>"},
        {"S7F67 text as U1", kS7F67W, List({at500, Text(kU1, "QORTEL")}), 1,
         "<U1[6] 42 42 42 42 42 42>"},
        {"S7F67 inside a further list", kS7F67W, List({List({at500, secret})}), 1,
         "<A[6] \"******\">"},
        {"S7F67 cut inside its text", kS7F67W, cut, 1,
         "no item: 01 02 A9 02 01 F4 00 01 41 06 2A 2A 2A"},
        {"S7F68 echoing 500.1", kS7F68, List({Words(kU2, {500, 1, 2, 17}), secret}), 1,
         "<U2[4] 500 1 2 17>\n  <A[6] \"******\">"},
        {"S7F65 setting 500.1", kS7F65W, List({Words(kI2, {500, 1, 2}), secret}), 1,
         "<A[6] \"******\">"},
        {"S7F67 read-only request", kS7F67W, List({at500, Text(kA, "S7F67_DUMMY")}), 0,
         "<A[11] \"S7F67_DUMMY\">"},
        {"S7F67 to 500.0", kS7F67W, List({Words(kU2, {500, 0}), Text(kA, "3")}), 0, "<A[1] \"3\">"},
        {"S7F67 to 501.1", kS7F67W, List({Words(kU2, {501, 1}), Text(kA, "QORTEL")}), 0,
         "<A[6] \"QORTEL\">"},
        {"S7F68 of another parameter", kS7F68, List({Words(kU2, {116, 1, 2, 0}), secret}), 0,
         "<A[6] \"QORTEL\">"},
        {"S1F1 is no parameter message", 0x8101, List({at500, secret}), 0, "<A[6] \"QORTEL\">"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // MaskPasswords overwrites the bytes in place, so it works on a copy; both trace printers
        // below must get the unmasked original and do the masking themselves.
        std::vector<std::uint8_t> masked = c.bytes;
        EXPECT_EQ(trace_secrets::MaskPasswords(c.code, masked), c.masked);
        const std::string link = SmlTraceText(c.code, c.bytes);
        // The simulator takes the wait bit apart from the code: 0x8743 is passed as 0x0743 and
        // true.
        const std::string simulator = sim::sml::PrintTraced(
            static_cast<std::uint16_t>(c.code & 0x7FFF), (c.code & 0x8000) != 0, c.bytes);
        EXPECT_EQ(link, simulator);
        // The trace must equal the plain print of the masked bytes, so masking is the only
        // difference between the two printers.
        EXPECT_EQ(link, SmlMessageText(c.code, masked));
        EXPECT_NE(link.find(c.shows), std::string::npos) << link;
        if (c.masked > 0) {
            // Searching for the first letters alone also covers the row cut after "QOR", and each
            // further search covers another notation in which the same letters could appear.
            EXPECT_EQ(link.find("QOR"), std::string::npos) << link;
            EXPECT_EQ(link.find("51 4F 52"), std::string::npos) << link;  // "QOR" as hex
            EXPECT_EQ(link.find("0x51 0x4F"), std::string::npos) << link;
            EXPECT_EQ(link.find("81 79 82"), std::string::npos) << link;  // as U1 numbers
            // The mask keeps the length, so item headers still fit their data and the trace shows
            // the true size.
            EXPECT_EQ(masked.size(), c.bytes.size());
        } else {
            EXPECT_EQ(masked, c.bytes);
        }
    }
}

TEST(TraceSecrets, ThePasswordParameterIsPage500sEnteredPassword) {
    EXPECT_TRUE(trace_secrets::IsPasswordParameter(500, 1));
    EXPECT_FALSE(trace_secrets::IsPasswordParameter(500, 0));
    // Requests are recognised with and without the wait bit, S7F68 in its reply form. S7F66, code
    // 0x0742, lies between them and must not match, so a plain range check would fail.
    for (const std::uint16_t code : {0x0741, 0x0743, 0x0744, 0x8741, 0x8743})
        EXPECT_TRUE(trace_secrets::MayCarryPassword(code));
    for (const std::uint16_t code : {0x0717, 0x071A, 0x029B, 0x0742})
        EXPECT_FALSE(trace_secrets::MayCarryPassword(code));  // S7F23, S7F26, S2F155, S7F66
}

}  // namespace
