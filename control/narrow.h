// narrow.h: in-place narrowing of text arguments to 8-bit text.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kNarrowMax = 256;  // bytes kept at most, terminator not counted

// Narrows the caller's UTF-16 string in place to zero-terminated 8-bit text
// and returns its length:
//   - text null: nothing changes, result 0;
//   - the string is walked byte by byte (not by 16-bit unit) and stops at the
//     first byte that is 0 together with the byte after it; every nonzero byte
//     is kept, zero bytes are skipped; at most 256 bytes are kept;
//   - the kept bytes and a terminating 0 are copied over the string from its
//     first byte.
// capacity: the bytes the caller's string owns, its terminator included (for
// a BSTR its byte length + 2). Nothing is read or written at or beyond it;
// when the text and its terminator would not fit, the text is cut so that the
// terminator takes the last byte.
std::int32_t NarrowInPlace(void* text, std::size_t capacity);
