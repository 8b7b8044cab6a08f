// secs_format.h: the SECS-II item formats as this link codes them, and the
// bytes of one element of each: the one table the link's item coding, its
// trace's password masking and the handler simulator read.
//
// An item is a format byte (format code in the upper six bits, the number of
// length bytes 1..3 in the lower two), a count of elements, then count x
// element-size data bytes. J counts two bytes and F8 four on this link (the
// handler's controller does the same). A format outside the table takes 16,
// which never occurs on the link and only fixes where a reader assumes the
// next item starts.
//
// Standard library only: below the link, the simulator and every tool.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace wire {

struct FormatSize {
    std::uint8_t format;  // format byte without length bits
    std::uint8_t size;    // bytes of one element (0 for a list)
};

inline constexpr std::uint8_t kFormatEnd = 0xFF;  // no format byte: its length bits are set
inline constexpr std::uint8_t kUnknownElementSize = 16;

// Ends with kFormatEnd, whose size is that of a format outside the table.
inline constexpr std::array<FormatSize, 15> kFormatSizes{{
    {0x00, 0},  // L
    {0x20, 1},  // B
    {0x24, 1},  // BOOLEAN
    {0x40, 1},  // A
    {0x44, 2},  // J
    {0x60, 8},  // I8
    {0x64, 1},  // I1
    {0x68, 2},  // I2
    {0x70, 4},  // I4
    {0x80, 4},  // F8
    {0xA0, 8},  // U8
    {0xA4, 1},  // U1
    {0xA8, 2},  // U2
    {0xB0, 4},  // U4
    {kFormatEnd, kUnknownElementSize},
}};

// Bytes of one element of `format` (its length bits are ignored).
constexpr std::size_t ElementSize(std::uint8_t format) {
    std::size_t i = 0;
    while (kFormatSizes[i].format != kFormatEnd && kFormatSizes[i].format != (format & 0xFC)) ++i;
    return kFormatSizes[i].size;
}

static_assert(kFormatSizes.back().format == kFormatEnd, "the table ends with its marker");
static_assert(ElementSize(0x41) == 1 && ElementSize(0x46) == 2 && ElementSize(0x90) == 16);

}  // namespace wire
