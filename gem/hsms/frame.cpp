// frame.cpp: HSMS frames and the reader that takes them from a byte stream.
#include "gem/hsms/frame.h"

#include <algorithm>
#include <cstring>

namespace gem::hsms {

namespace {

// Reads four bytes, highest first: 00 00 01 02 gives 258. The caller must have four readable bytes
// at p.
std::uint32_t Big32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

void PutBig32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

struct STypeText {
    std::uint8_t stype;
    const char* name;
};
// Scanned up to the null name, not by index, because the values have a gap at 8. The end entry's
// 0xFF is never compared.
constexpr STypeText kSTypeNames[] = {
    {0, "data"},         {1, "select.req"},   {2, "select.rsp"},   {3, "deselect.req"},
    {4, "deselect.rsp"}, {5, "linktest.req"}, {6, "linktest.rsp"}, {7, "reject.req"},
    {9, "separate.req"}, {0xFF, nullptr},  // end
};

}  // namespace

std::array<std::uint8_t, kHeaderBytes> EncodeHeader(const Header& h) {
    std::array<std::uint8_t, kHeaderBytes> b{};
    b[0] = static_cast<std::uint8_t>(h.session >> 8);
    b[1] = static_cast<std::uint8_t>(h.session);
    b[2] = h.byte2;
    b[3] = h.byte3;
    b[4] = h.ptype;
    b[5] = h.stype;
    PutBig32(&b[6], h.system);
    return b;
}

Header DecodeHeader(std::span<const std::uint8_t, kHeaderBytes> b) {
    Header h;
    h.session = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
    h.byte2 = b[2];
    h.byte3 = b[3];
    h.ptype = b[4];
    h.stype = b[5];
    h.system = Big32(&b[6]);
    return h;
}

Header DataHeader(std::uint16_t deviceId, std::uint8_t stream, std::uint8_t function, bool wbit,
                  std::uint32_t system) {
    Header h;
    h.session = deviceId;
    // The stream has seven bits and shares its byte with the W bit: stream 1 with W gives 0x81.
    // Larger stream values lose their top bit.
    h.byte2 = static_cast<std::uint8_t>((stream & 0x7F) | (wbit ? 0x80 : 0));
    h.byte3 = function;
    // ptype and stype keep their default 0, which is what makes IsData true for this header.
    h.system = system;
    return h;
}

Header ControlHeader(SType stype, std::uint32_t system, std::uint8_t byte2, std::uint8_t byte3) {
    Header h;
    h.session = kControlSession;
    h.byte2 = byte2;
    h.byte3 = byte3;
    h.stype = static_cast<std::uint8_t>(stype);
    h.system = system;
    return h;
}

const char* STypeName(std::uint8_t stype) {
    for (const STypeText* t = kSTypeNames; t->name != nullptr; ++t)
        if (t->stype == stype) return t->name;
    // The number itself is not in the result; ControlText in protocol.cpp appends it for types
    // outside the table.
    return "stype";
}

std::vector<std::uint8_t> EncodeFrame(const Header& header, std::span<const std::uint8_t> text) {
    std::vector<std::uint8_t> frame(kLengthBytes + kHeaderBytes + text.size());
    // The length field does not count its own four bytes: a 12-byte text gives 22 here and a frame
    // of 26 bytes.
    PutBig32(frame.data(), static_cast<std::uint32_t>(kHeaderBytes + text.size()));
    const auto h = EncodeHeader(header);
    std::memcpy(frame.data() + kLengthBytes, h.data(), h.size());
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!text.empty())
        std::memcpy(frame.data() + kLengthBytes + kHeaderBytes, text.data(), text.size());
    return frame;
}

// Each turn of the loop serves one phase and takes what the input offers, so a frame may arrive in
// pieces of any size. An event returns early with the bytes taken so far; the caller feeds the
// rest again.
ReadResult FrameReader::Feed(std::span<const std::uint8_t> in) {
    std::size_t at = 0;
    while (at < in.size()) {
        const std::size_t n = in.size() - at;
        switch (phase_) {
            case Phase::Length: {
                const std::size_t k = std::min(kLengthBytes - got_, n);
                std::memcpy(buf_.data() + got_, in.data() + at, k);
                got_ += k;
                at += k;
                // Too few bytes means the input is used up, so this break ends the loop too; got_
                // keeps the count for the next Feed.
                if (got_ < kLengthBytes) break;
                got_ = 0;
                length_ = Big32(buf_.data());
                // With a wrong length there is no way to tell where the next frame starts, so the
                // phase stays Broken for good.
                if (length_ < kHeaderBytes) {
                    phase_ = Phase::Broken;
                    return {at, ReadEvent::Broken};
                }
                phase_ = Phase::Header;
                break;
            }
            case Phase::Header: {
                const std::size_t k = std::min(kHeaderBytes - got_, n);
                std::memcpy(buf_.data() + got_, in.data() + at, k);
                got_ += k;
                at += k;
                if (got_ < kHeaderBytes) break;
                got_ = 0;
                // buf_ is exactly kHeaderBytes long, as the fixed-size span requires. The length
                // bytes held there before were already copied to length_.
                header_ = DecodeHeader(std::span<const std::uint8_t, kHeaderBytes>(buf_));
                // Cannot wrap, since lengths below the header's size ended in Broken. A length of
                // 14 leaves 4 text bytes.
                left_ = length_ - static_cast<std::uint32_t>(kHeaderBytes);
                text_.clear();
                if (header_.IsData() && length_ <= max_) {
                    // Within the maximum: room for the whole text at once.
                    text_.reserve(left_);
                    phase_ = left_ == 0 ? Phase::Length : Phase::Text;
                    if (left_ == 0) return {at, ReadEvent::Frame};
                    break;
                }
                // Reported before the rest is read: the next Feed passes over left_ bytes in Skip.
                // With nothing left, as in a plain 10-byte control message, the next byte starts a
                // new length.
                phase_ = left_ == 0 ? Phase::Length : Phase::Skip;
                return {at, header_.IsData() ? ReadEvent::TooLong : ReadEvent::Frame};
            }
            case Phase::Text: {
                // Takes no more than the current frame's text, so bytes of a following frame in
                // the same input stay for the next Feed.
                const auto k = static_cast<std::uint32_t>(std::min<std::size_t>(left_, n));
                text_.insert(text_.end(), in.begin() + static_cast<std::ptrdiff_t>(at),
                             in.begin() + static_cast<std::ptrdiff_t>(at + k));
                at += k;
                left_ -= k;
                if (left_ != 0) break;
                phase_ = Phase::Length;
                return {at, ReadEvent::Frame};
            }
            case Phase::Skip: {
                const auto k = static_cast<std::uint32_t>(std::min<std::size_t>(left_, n));
                at += k;
                left_ -= k;
                // No event here: the frame was already reported when its header was complete.
                if (left_ == 0) phase_ = Phase::Length;
                break;
            }
            case Phase::Broken:
                return {at, ReadEvent::Broken};
        }
    }
    // The loop does not run for empty input, so a broken reader must still be told apart here.
    return {at, phase_ == Phase::Broken ? ReadEvent::Broken : ReadEvent::None};
}

}  // namespace gem::hsms
