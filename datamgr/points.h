// points.h: the I/O point lookups - whether a point code names a point of
// this machine, and the point's name - for the direct command.
//
// A point code is a letter followed by digits; its number is the decimal
// value of the text after the letter. The caller checks the code's form
// (four characters, a capital letter, a number 0..999) itself.
#pragma once

#include "panel/points.h"

#include <array>
#include <string_view>

namespace orx {

// True when the point belongs to the machine's configuration. Only some
// points of A, B, C and D depend on it (ActiveConfig words 0, 1, 2, 5, 15,
// 22, 24 and page 426's parameters 0 and 1); every other code, of any
// letter, is present.
bool PointPresent(std::string_view code) noexcept;

// True when the point is present and the code names an existing point: A, B,
// C by their tables, D28, D55..D58, D73..D75, H, I and Q 0..999, R 0..910.
// Any other letter (a lower-case one too) is not valid.
bool PointValid(std::string_view code) noexcept;

// The point's name, padded with blanks to 16 characters; the blank name (16
// blanks) for a point that is not present, not listed, or has no table.
using PointNameText = std::array<char, kPointNameSize>;
PointNameText PointName(std::string_view code) noexcept;

}  // namespace orx
