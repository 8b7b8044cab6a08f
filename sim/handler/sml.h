// sml.h: SML, the text notation of SECS-II messages, over the simulator's
// own item tree (secs.h).
//
//   S2F105 W
//   <B[1] 0x01>
//   .
//
// A message is a header SxFy, an optional W (the message expects a reply),
// its items (usually one) and an optional closing period. An item is
// <FORMAT[count] values>; the count is optional and counts elements as this
// link does (a U2 of three values is <U2[3] 1 2 3>, not [6]); for a list it
// is the number of items inside.
//
// The reader is tolerant:
//   - format names in any case: L A B BOOLEAN (or BOOL) J I1 I2 I4 I8 U1 U2
//     U4 U8 F8, or a format byte as a number (<0x48 ...>; its two low bits
//     must be 0);
//   - numbers decimal (-12), hex (0x1F), octal (017 or 0o17) or binary
//     (0b101), each checked against its format's range (I2 -32768..32767,
//     U1 0..255, ...); F8 holds four bytes an element on this link and
//     takes those bytes as one number;
//   - booleans T F, TRUE FALSE, true false (any case), 1 0 or any number
//     0..255;
//   - texts in double or single quotes, side by side with character codes
//     (<A "ab" 0x0D 'c'>); no escapes inside quotes;
//   - comments: // and # to the end of the line, /* ... */ anywhere;
//   - a count that disagrees with the values is an error, as is an item
//     inside more than 64 lists or more than 2^24 - 1 elements in an item.
//
// The printer writes one canonical form: counts always given; B, F8 and
// unknown formats in hex (0x01), I* decimal with sign, U* and J decimal,
// BOOLEAN as TRUE/FALSE (other bytes in hex), A in double quotes with
// characters outside 0x20..0x7E and '"' as hex codes between the quoted
// runs; a list one item a line, indented by two spaces a level; more than
// 16 values wrap onto following lines. Reading the printed text gives back
// the same items, and the same bytes.
//
// Sections
//   1. messages and errors
//   2. reading
//   3. printing
#pragma once

#include "sim/handler/secs.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim::sml {

// ---------------------------------------------------------------------------
// 1. messages and errors
// ---------------------------------------------------------------------------
inline constexpr int kMaxDepth = 64;                // lists an item may lie inside
inline constexpr std::size_t kMaxCount = 0xFFFFFF;  // elements of one item
inline constexpr unsigned kStreamMax = 127;
inline constexpr unsigned kFunctionMax = 255;

struct Message {
    std::uint8_t stream = 0;        // 0..127
    std::uint8_t function = 0;      // 0..255
    bool wait = false;              // W: the message expects a reply
    std::vector<secs::Item> items;  // the data, in order (usually none or one)

    std::uint16_t Code() const { return static_cast<std::uint16_t>(stream << 8 | function); }
    bool operator==(const Message&) const = default;
};

// Where reading stopped and why. A text that ends inside an item fails at
// its end (offset = the text's size): more text could complete it.
struct Error {
    std::size_t offset = 0;  // in the text
    std::size_t line = 0;    // 1-based
    std::size_t column = 0;  // 1-based
    std::string what;
};

// "line L, column C: what".
ORXSECS_API std::string ErrorText(const Error& error);

// ---------------------------------------------------------------------------
// 2. reading
// ---------------------------------------------------------------------------
// Each reader starts at `pos` (blanks, line ends and comments before it are
// skipped). On success it moves `pos` past what it read; on failure it
// leaves `pos`, fills *error (when given) and returns std::nullopt.

// Skips blanks and comments; with stopAtLineEnd, stops at a line end (a
// comment running to the line end is skipped up to it). Returns the new
// position. An unclosed /* comment runs to the end of the text.
ORXSECS_API std::size_t SkipSpace(std::string_view text, std::size_t pos,
                                  bool stopAtLineEnd = false);

// One item.
ORXSECS_API std::optional<secs::Item> ReadItem(std::string_view text, std::size_t& pos,
                                               Error* error);

// One message: SxFy, optional W, items, optional period. When nothing but
// the header (and W) is there, the message ends right after it, so a caller
// that reads line by line still finds the line end.
ORXSECS_API std::optional<Message> ReadMessage(std::string_view text, std::size_t& pos,
                                               Error* error);

// Whole texts: exactly one item / one message / any number of messages,
// with nothing but blanks and comments around them.
ORXSECS_API std::optional<secs::Item> ParseItem(std::string_view text, Error* error);
ORXSECS_API std::optional<Message> ParseMessage(std::string_view text, Error* error);
ORXSECS_API std::optional<std::vector<Message>> ParseMessages(std::string_view text, Error* error);

// An integer as item values are written (sign; decimal, 0x hex, 0o or
// leading-0 octal, 0b binary) within -2^63 .. 2^63 - 1.
ORXSECS_API std::optional<std::int64_t> ReadInteger(std::string_view text, std::size_t& pos,
                                                    Error* error);

// Reads "SxFy" (any case) at pos, nothing skipped before it: the message
// code, or std::nullopt (pos unchanged) when the text there is no header.
ORXSECS_API std::optional<std::uint16_t> ReadCode(std::string_view text, std::size_t& pos);

// ---------------------------------------------------------------------------
// 3. printing
// ---------------------------------------------------------------------------
// The item at `indent` spaces, ending with a line end.
ORXSECS_API void PrintItem(const secs::Item& item, std::string& out, int indent = 0);
ORXSECS_API std::string PrintItem(const secs::Item& item);
// "SxFy", with " W" when wait is set.
ORXSECS_API std::string PrintHeader(std::uint16_t code, bool wait);
// Header line, the items, then a line holding ".".
ORXSECS_API std::string PrintMessage(const Message& message);
// A message from its item stream as it goes on the link: the items that
// decode, then, when bytes are left that make no whole item, a comment
// naming them ("// 3 bytes that make no item: 01 02 03"). The trace of both
// the simulator and the control writes messages in this form.
ORXSECS_API std::string PrintWire(std::uint16_t code, bool wait,
                                  std::span<const std::uint8_t> data);
// The message as the simulator's trace writes it: PrintWire of the bytes with
// every item that carries a password masked (link/trace_secrets.h, the rule
// the control's trace follows too), e.g. <A[6] "******">.
ORXSECS_API std::string PrintTraced(std::uint16_t code, bool wait,
                                    std::span<const std::uint8_t> data);

}  // namespace sim::sml
