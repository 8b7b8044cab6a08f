// frame.h: HSMS frames and the reader that takes them from a byte stream.
//
// A frame on the wire is a 4-byte length (big-endian, counting the header and
// the text after it), a 10-byte header and the message text:
//
//   bytes 0..1  session id: the device id of a data message, 0xFFFF for the
//               control messages we send
//   byte  2     data: W bit (0x80) and stream; Select.rsp, Deselect.rsp: 0;
//               Reject.req: the rejected message's SType (its PType for
//               reason 2)
//   byte  3     data: function; Select.rsp, Deselect.rsp: status;
//               Reject.req: reason
//   byte  4     PType (0: SECS-II text)
//   byte  5     SType (below)
//   bytes 6..9  system bytes
//
// The reader is a pure function of the bytes it is fed: no socket, no clock,
// no allocation sized from a length before that length is checked against
// the maximum (so it is fuzzed on its own, fuzz/hsms_frames.cpp).
//
// Sections
//   1. header and session types
//   2. writing frames
//   3. the frame reader
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gem::hsms {

// ---------------------------------------------------------------------------
// 1. header and session types
// ---------------------------------------------------------------------------
inline constexpr std::size_t kLengthBytes = 4;
inline constexpr std::size_t kHeaderBytes = 10;
inline constexpr std::uint16_t kControlSession = 0xFFFF;
inline constexpr std::uint32_t kDefaultMaxMessage = 1u << 20;  // length field, header included

enum class SType : std::uint8_t {
    Data = 0,
    SelectReq = 1,
    SelectRsp = 2,
    DeselectReq = 3,
    DeselectRsp = 4,
    LinktestReq = 5,
    LinktestRsp = 6,
    RejectReq = 7,
    SeparateReq = 9,
};

// Select.rsp status (byte 3).
inline constexpr std::uint8_t kSelectOk = 0;
inline constexpr std::uint8_t kSelectAlreadyActive = 1;
inline constexpr std::uint8_t kSelectNotReady = 2;
// Deselect.rsp status.
inline constexpr std::uint8_t kDeselectOk = 0;
inline constexpr std::uint8_t kDeselectNotSelected = 1;
// Reject.req reason (byte 3).
inline constexpr std::uint8_t kRejectSTypeNotSupported = 1;
inline constexpr std::uint8_t kRejectPTypeNotSupported = 2;
inline constexpr std::uint8_t kRejectTransactionNotOpen = 3;
inline constexpr std::uint8_t kRejectNotSelected = 4;

struct Header {
    std::uint16_t session = 0;  // device id (data), kControlSession (control)
    std::uint8_t byte2 = 0;     // data: W bit | stream
    std::uint8_t byte3 = 0;     // data: function; else status or reason
    std::uint8_t ptype = 0;     // 0 SECS-II
    std::uint8_t stype = 0;     // SType
    std::uint32_t system = 0;   // system bytes

    bool IsData() const { return ptype == 0 && stype == 0; }
    std::uint8_t Stream() const { return byte2 & 0x7F; }
    std::uint8_t Function() const { return byte3; }
    bool WBit() const { return (byte2 & 0x80) != 0; }
    bool operator==(const Header&) const = default;
};

std::array<std::uint8_t, kHeaderBytes> EncodeHeader(const Header& header);
Header DecodeHeader(std::span<const std::uint8_t, kHeaderBytes> bytes);

// The header of a data message and of each control message we send.
Header DataHeader(std::uint16_t deviceId, std::uint8_t stream, std::uint8_t function, bool wbit,
                  std::uint32_t system);
Header ControlHeader(SType stype, std::uint32_t system, std::uint8_t byte2 = 0,
                     std::uint8_t byte3 = 0);

// The name a trace gives a session type ("select.req", ...; "stype 8" for
// one outside the table).
const char* STypeName(std::uint8_t stype);

// ---------------------------------------------------------------------------
// 2. writing frames
// ---------------------------------------------------------------------------
// Length, header and text as they go on the wire. The text must leave the
// length within 32 bits (the caller's messages stay far below).
std::vector<std::uint8_t> EncodeFrame(const Header& header, std::span<const std::uint8_t> text);

// ---------------------------------------------------------------------------
// 3. the frame reader
// ---------------------------------------------------------------------------
enum class ReadEvent : std::uint8_t {
    None,     // every byte fed was taken; more are needed
    Frame,    // a frame: Header() and, for a data message, Text()
    TooLong,  // a data message whose length is over the maximum: Header()
              // and Length() only; its text is passed over unstored
    Broken,   // a length below the header's size: the stream cannot be followed
};

struct ReadResult {
    std::size_t taken = 0;  // bytes of the input consumed
    ReadEvent event = ReadEvent::None;
};

// Feeds a byte stream frame by frame. A data message's text is stored only
// when its length is within the maximum; the text of a longer one and any
// bytes a control message carries beyond its header are skipped as they
// come (the control message itself is reported as soon as its header is
// complete). After Broken the reader takes nothing more.
class FrameReader {
  public:
    explicit FrameReader(std::uint32_t maxMessage = kDefaultMaxMessage) : max_(maxMessage) {}

    // Takes bytes from `in` up to and including the first event.
    ReadResult Feed(std::span<const std::uint8_t> in);

    // Valid from a Frame or TooLong event until the next Feed.
    const Header& FrameHeader() const { return header_; }
    std::span<const std::uint8_t> Text() const { return text_; }
    std::vector<std::uint8_t>& TakeText() { return text_; }
    std::uint32_t Length() const { return length_; }  // the length field

    // Some bytes of a frame have come, not all (the T8 timer runs).
    bool InsideFrame() const { return phase_ != Phase::Length || got_ != 0; }
    bool IsBroken() const { return phase_ == Phase::Broken; }
    std::uint32_t MaxMessage() const { return max_; }

  private:
    enum class Phase : std::uint8_t { Length, Header, Text, Skip, Broken };

    std::uint32_t max_;
    Phase phase_ = Phase::Length;
    std::array<std::uint8_t, kHeaderBytes> buf_{};  // the length, then the header
    std::size_t got_ = 0;                           // bytes of the current part
    std::uint32_t length_ = 0;
    std::uint32_t left_ = 0;  // text bytes still to come (Text, Skip)
    Header header_;
    std::vector<std::uint8_t> text_;
};

}  // namespace gem::hsms
