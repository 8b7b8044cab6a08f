// sml_text.h: SML text of a message in the standard SECS-II coding, as the
// GEM trace writes it.
//
// The same printed form as the link's trace and the handler simulator
// (counts in brackets count elements; B in hex, I* signed, U* unsigned,
// BOOLEAN TRUE/FALSE, A quoted with characters outside 0x20..0x7E and '"'
// as hex codes; a list one item a line, two spaces a level; more than 16
// values wrap), read from the coding the factory side speaks: an item's
// length bytes count bytes of data, not elements, and the formats are the
// standard's (J one byte, C2 two, F4 and F8 floating point).
//
// Every reader is bounded by the text's length: an item whose length runs
// past the end, whose byte count is no whole number of elements, or that
// lies inside more than 64 lists stops the printing, and the bytes from
// there on are named in a comment ("// N bytes that make no item: ...").
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace gem::hsms {

// "SxFy" (" W" with the wait bit).
std::string SmlHeaderText(std::uint8_t stream, std::uint8_t function, bool wbit);
// The header line, the items of `text`, then a line holding ".".
std::string SmlMessageText(std::uint8_t stream, std::uint8_t function, bool wbit,
                           std::span<const std::uint8_t> text);

}  // namespace gem::hsms
