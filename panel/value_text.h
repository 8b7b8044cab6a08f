// Value texts: the text forms of parameter and field values.
//
// Values are signed 32-bit words; fixed-point values are held scaled by 10,
// 100 or 1000 (1, 2 or 3 decimals). Output texts carry no padding, no plus
// sign and no separators; a negative value starts with "-". A value text is
// at most 12 characters (sign, ten digits, point).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orx {

inline constexpr std::size_t kValueTextMax = 12;     // characters, without NUL
inline constexpr std::size_t kValueTextBuffer = 16;  // what callers provide

// Integer text of `value` in `base` (2..36, digits "0-9A-Z"; the module uses
// base 10 only). Writes at most out.size() - 1 characters and a NUL (nothing
// when `out` is empty). Returns the full length of the text, which may exceed
// what was written when `out` is too small.
int IntegerText(std::int32_t value, std::span<char> out, int base = 10) noexcept;

// Fixed-point text of `value` with `decimals` (1, 2 or 3; any other count
// gives "0"). Every fractional digit is shown and the integer part is at
// least "0". Writes as IntegerText does; returns the full length.
int FixedText(std::int32_t value, std::span<char> out, int decimals) noexcept;

// The same conversions as strings (for tests and callers without a buffer).
std::string IntegerString(std::int32_t value, int base = 10);
std::string FixedString(std::int32_t value, int decimals);

// Decimal reading: leading blanks skipped, one sign allowed, reading stops at
// the first character that is not a digit; no digits gives 0. A magnitude
// beyond the 32-bit range is held at the nearest end of the range.
std::int32_t DecimalValue(std::string_view text) noexcept;

// Fixed-point reading with `decimals` (1, 2 or 3): the value scaled by
// 10^decimals; further decimals are cut off, not rounded. Texts that cannot
// be read fully give the value of their leading digits (or 0) and never fail.
// Any other decimal count reads the text as a plain decimal.
std::int32_t FixedValue(std::string_view text, int decimals) noexcept;

}  // namespace orx
