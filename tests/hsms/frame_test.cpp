// The frame reader and writer: known bytes, every split of a stream, the
// maximum checked from the length alone, and a stream that cannot be
// followed.
#include "gem/hsms/frame.h"

#include "tests/hsms/wire.h"

#include <gtest/gtest.h>

namespace {

using namespace gem::hsms;
using hsms_test::Bytes;

TEST(HsmsFrame, WritesKnownBytes) {
    // The length field counts the 10 header bytes and the text but not itself: 10 + 2 = 0x0C. Byte
    // 0x81 is the W bit (0x80) over stream 1, and the system bytes go out high byte first.
    const Bytes text = {0x01, 0x00};
    const Bytes frame = EncodeFrame(DataHeader(0x1234, 1, 3, true, 0xA1B2C3D4), text);
    const Bytes expected = {0x00, 0x00, 0x00, 0x0C, 0x12, 0x34, 0x81, 0x03,
                            0x00, 0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0x01, 0x00};
    EXPECT_EQ(frame, expected);
    const Bytes select =
        EncodeFrame(ControlHeader(SType::SelectRsp, 7, 0, kSelectAlreadyActive), {});
    // Control messages carry session 0xFFFF. The select status travels in byte 3, here 1, and the
    // SType of 2 sits in its own byte after the PType.
    EXPECT_EQ(select, hsms_test::Frame({0xFFFF, 0, 1, 0, 2, 7, {}}));
}

struct Got {
    ReadEvent event;
    Header header;
    Bytes text;
};

// Feeds `stream` in pieces of `piece` bytes and collects every event.
std::vector<Got> FeedAll(FrameReader& reader, const Bytes& stream, std::size_t piece) {
    std::vector<Got> got;
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t n = std::min(piece, stream.size() - at);
        std::span<const std::uint8_t> in(stream.data() + at, n);
        while (!in.empty()) {
            const ReadResult r = reader.Feed(in);
            in = in.subspan(r.taken);
            // None ends the work on this piece, so Feed has to have used all of its input before
            // it returns None; bytes left over here would be lost.
            if (r.event == ReadEvent::None) break;
            Bytes text(reader.Text().begin(), reader.Text().end());
            got.push_back({r.event, reader.FrameHeader(), text});
            // A broken reader takes no more bytes, so going on would loop forever on the same
            // input.
            if (r.event == ReadEvent::Broken) return got;
        }
        at += n;
    }
    return got;
}

TEST(HsmsFrame, ReadsAStreamSplitAnywhere) {
    Bytes stream;
    const Bytes s1f1 = hsms_test::Data(0, 1, 1, true, 5);
    const Bytes s1f3 = hsms_test::Data(0, 1, 3, true, 6, {0x01, 0x01, 0xB1, 0x04, 0, 0, 0, 1});
    const Bytes link = hsms_test::Control(5, 7);
    for (const Bytes* f : {&s1f1, &s1f3, &link}) stream.insert(stream.end(), f->begin(), f->end());
    // The stream is 14 + 22 + 14 = 50 bytes. Pieces of 1 cut through each length field and header,
    // while a piece of 50 hands over all three frames in one call.
    for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
        SCOPED_TRACE(piece);
        FrameReader reader(1000);
        const std::vector<Got> got = FeedAll(reader, stream, piece);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].event, ReadEvent::Frame);
        EXPECT_EQ(got[0].header, DataHeader(0, 1, 1, true, 5));
        EXPECT_TRUE(got[0].text.empty());
        EXPECT_EQ(got[1].header.Function(), 3);
        EXPECT_EQ(got[1].text, Bytes({0x01, 0x01, 0xB1, 0x04, 0, 0, 0, 1}));
        EXPECT_EQ(got[2].header.stype, 5);
        EXPECT_FALSE(reader.InsideFrame());
    }
}

TEST(HsmsFrame, InsideFrameFromTheFirstByteToTheLast) {
    const Bytes f = hsms_test::Data(0, 1, 3, true, 6, {0x41, 0x01, 'x'});
    FrameReader reader;
    // Stops one byte short: 16 of the 17 bytes go in here, and the last one, fed below, ends the
    // frame.
    for (std::size_t i = 0; i + 1 < f.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reader.Feed(std::span(&f[i], 1)).event, ReadEvent::None);
        EXPECT_TRUE(reader.InsideFrame());
    }
    EXPECT_EQ(reader.Feed(std::span(&f.back(), 1)).event, ReadEvent::Frame);
    EXPECT_FALSE(reader.InsideFrame());
}

// A data message over the maximum is reported at its header; its text is
// passed over without being stored, and the next frame reads as usual.
TEST(HsmsFrame, TooLongFromItsLengthAlone) {
    struct Case {
        std::uint32_t max;
        std::size_t textBytes;
        bool tooLong;
    };
    // The maximum is held against the length field, header included: with 100, 90 text bytes give
    // exactly 100 and pass, and 91 give 101 and do not.
    const Case cases[] = {{10, 0, false}, {10, 1, true}, {100, 90, false}, {100, 91, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max * 1000 + c.textBytes);
        FrameReader reader(c.max);
        Bytes stream = hsms_test::Data(0, 6, 11, true, 9, Bytes(c.textBytes, 0xAB));
        const Bytes next = hsms_test::Data(0, 1, 1, true, 10);
        stream.insert(stream.end(), next.begin(), next.end());
        // Pieces of 7 put frame borders inside a piece. With one byte of text too long, the third
        // piece holds that byte and the first 6 of the next frame, so Feed must carry on past
        // skipped text within one call.
        const std::vector<Got> got = FeedAll(reader, stream, 7);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].event, c.tooLong ? ReadEvent::TooLong : ReadEvent::Frame);
        EXPECT_EQ(got[0].header.system, 9u);
        EXPECT_EQ(got[0].text.size(), c.tooLong ? 0 : c.textBytes);
        EXPECT_EQ(got[1].event, ReadEvent::Frame);
        EXPECT_EQ(got[1].header.system, 10u);
    }
}

TEST(HsmsFrame, FourGigabyteLengthAllocatesNothing) {
    FrameReader reader;
    Bytes header = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x86, 11, 0, 0, 0, 0, 0, 1};
    const ReadResult r = reader.Feed(header);
    EXPECT_EQ(r.event, ReadEvent::TooLong);
    EXPECT_EQ(r.taken, header.size());
    EXPECT_EQ(reader.Length(), 0xFFFFFFFFu);
    // Capacity rather than size is checked, since a buffer reserved from the length field would
    // still have size 0.
    EXPECT_EQ(reader.TakeText().capacity(), 0u);
    // Zeros taken for a new length field would come back as Broken, so None shows they were
    // counted as text. About 4 GB are still owed after this 1 MB, which keeps the reader inside
    // the frame.
    const Bytes junk(1 << 20, 0x00);  // frames' worth of zeros: all skipped
    EXPECT_EQ(reader.Feed(junk).event, ReadEvent::None);
    EXPECT_TRUE(reader.InsideFrame());
    EXPECT_EQ(reader.TakeText().capacity(), 0u);
}

TEST(HsmsFrame, ControlMessageBytesBeyondTheHeaderAreSkipped) {
    FrameReader reader(1000);
    Bytes stream = hsms_test::Frame({0xFFFF, 0, 0, 0, 5, 3, Bytes(5000, 1)});
    const Bytes next = hsms_test::Control(5, 4);
    stream.insert(stream.end(), next.begin(), next.end());
    // The first frame is 5014 bytes, so the second starts 19 bytes into the sixteenth piece; a
    // miscount of the skipped bytes would lose it.
    const std::vector<Got> got = FeedAll(reader, stream, 333);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].header.system, 3u);
    EXPECT_TRUE(got[0].text.empty());
    EXPECT_EQ(got[1].header.system, 4u);
}

TEST(HsmsFrame, LengthBelowTheHeaderBreaksTheStream) {
    // A length counts the 10 header bytes, so 0 to 9 cannot describe a frame and leave no way to
    // find where the next one starts.
    for (std::uint8_t length = 0; length < 10; ++length) {
        SCOPED_TRACE(int{length});
        FrameReader reader;
        const Bytes b = {0, 0, 0, length, 1, 2, 3};
        const ReadResult r = reader.Feed(b);
        EXPECT_EQ(r.event, ReadEvent::Broken);
        // Only the length field is taken; the three bytes after it are left to the caller.
        EXPECT_EQ(r.taken, 4u);
        // Broken is final: the same reader gives it again for further input and takes nothing, so
        // a caller has to drop the stream.
        EXPECT_EQ(reader.Feed(b).event, ReadEvent::Broken);
        EXPECT_EQ(reader.Feed(b).taken, 0u);
    }
}

}  // namespace
