// secs.h: the handler simulator's own SECS-II item coding.
//
// The machine controller at the other end of the board reads and writes the
// same item encoding as the control, with this link's rules: a format byte
// (format code in the upper six bits, the number of length bytes, 1..3, in
// the lower two), a length that counts elements (not bytes), and big-endian
// elements. This coding is written separately from the control's item code
// so that a fault in one is not mirrored by the other; a table of known byte
// vectors checks both.
//
// An item is a small tree: a list holds items; A holds text; every other
// format holds numbers (B and Boolean bytes as 0..255; signed formats keep
// their sign). A format outside the table keeps its raw data bytes.
//
// Sections
//   1. formats and element sizes
//   2. the item tree and its builders
//   3. encoding and decoding
#pragma once

#include "wire/secs_format.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(__GNUC__)
#define ORXSECS_API __attribute__((visibility("default")))
#else
#define ORXSECS_API
#endif

namespace sim::secs {

// ---------------------------------------------------------------------------
// 1. formats and element sizes
// ---------------------------------------------------------------------------
// Format bytes as they stand on the link (length-byte bits zero).
enum class Format : std::uint8_t {
    L = 0x00,
    B = 0x20,
    Boolean = 0x24,
    A = 0x40,
    J = 0x44,  // two bytes an element on this link
    I8 = 0x60,
    I1 = 0x64,
    I2 = 0x68,
    I4 = 0x70,
    F8 = 0x80,  // four bytes an element on this link
    U8 = 0xA0,
    U1 = 0xA4,
    U2 = 0xA8,
    U4 = 0xB0,
};

// Bytes of one element on this link (wire/secs_format.h).
using wire::ElementSize;

constexpr bool IsSigned(Format f) {
    return f == Format::I1 || f == Format::I2 || f == Format::I4 || f == Format::I8;
}

// The short name of a format ("L", "B", "BOOLEAN", "A", "J", "I1".."U8",
// "F8"), or nullptr outside the table.
ORXSECS_API const char* FormatName(std::uint8_t format);

// ---------------------------------------------------------------------------
// 2. the item tree
// ---------------------------------------------------------------------------
struct ORXSECS_API Item {
    std::uint8_t format = 0;           // format byte without length bits
    std::vector<Item> items;           // L: the elements
    std::string text;                  // A: the characters; other formats outside
                                       // the table: the raw data bytes
    std::vector<std::int64_t> values;  // numeric formats: one per element (U8 values
                                       // above 2^63 wrap to negative)

    // Elements as the length field counts them.
    std::size_t Count() const;
    bool operator==(const Item&) const = default;
};

ORXSECS_API Item L(std::initializer_list<Item> items);
ORXSECS_API Item L(std::vector<Item> items);
ORXSECS_API Item A(std::string_view text);
ORXSECS_API Item Numbers(Format format, std::initializer_list<std::int64_t> values);
ORXSECS_API Item Numbers(Format format, std::vector<std::int64_t> values);
inline Item B(std::initializer_list<std::int64_t> v) {
    return Numbers(Format::B, v);
}
inline Item Bool(std::initializer_list<std::int64_t> v) {
    return Numbers(Format::Boolean, v);
}
inline Item I1(std::initializer_list<std::int64_t> v) {
    return Numbers(Format::I1, v);
}
inline Item I2(std::initializer_list<std::int64_t> v) {
    return Numbers(Format::I2, v);
}
inline Item I4(std::initializer_list<std::int64_t> v) {
    return Numbers(Format::I4, v);
}
inline Item U1(std::initializer_list<std::int64_t> v) {
    return Numbers(Format::U1, v);
}
inline Item U2(std::initializer_list<std::int64_t> v) {
    return Numbers(Format::U2, v);
}
inline Item U4(std::initializer_list<std::int64_t> v) {
    return Numbers(Format::U4, v);
}

// ---------------------------------------------------------------------------
// 3. encoding and decoding
// ---------------------------------------------------------------------------
// Appends the item's bytes to `out`: the format byte with the fewest length
// bytes that hold the count (1 below 256, 2 below 65536, else 3), the count,
// then the elements big-endian (numbers cut to the element size).
ORXSECS_API void Encode(const Item& item, std::vector<std::uint8_t>& out);
ORXSECS_API std::vector<std::uint8_t> Encode(const Item& item);
// All items in order, as one stream.
ORXSECS_API std::vector<std::uint8_t> EncodeAll(std::span<const Item> items);

// Reads one item (with all its list elements) starting at `pos` and moves
// `pos` past it. Nothing is trusted: an item whose header or data would run
// past the end, or lists nested deeper than 64, give std::nullopt and leave
// `pos` where it was.
ORXSECS_API std::optional<Item> Decode(std::span<const std::uint8_t> data, std::size_t& pos);
// Every item of the stream in order; std::nullopt when any of them is cut
// short or bytes are left that do not make a whole item.
ORXSECS_API std::optional<std::vector<Item>> DecodeAll(std::span<const std::uint8_t> data);

}  // namespace sim::secs
