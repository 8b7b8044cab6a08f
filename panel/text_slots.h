// Text slots: nine 16-byte texts shared by the dialogue, the panel model and
// the operation data report.
//
//   slot 0  file name of the parameter set the handler last accepted
//   slot 1..4  identification texts of the handler (S1F65)
//   slot 5  lot name
//   slot 6  device name
//   slot 7  handler name
//   slot 8  kind-name field of the device-kind table
//
// Each slot holds at most 15 characters and a terminating NUL. The link
// thread writes slots 1..4 while the host thread may read them, so every
// access copies a slot in or out under one short lock; nobody keeps a
// pointer into a slot.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace orx {

inline constexpr int kTextSlotCount = 9;
inline constexpr std::size_t kTextSlotSize = 16;  // bytes, NUL included

enum class TextSlot : int {
    FileName = 0,
    Ident1 = 1,
    Ident2 = 2,
    Ident3 = 3,
    Ident4 = 4,
    LotName = 5,
    DutName = 6,
    HandlerName = 7,
    KindName = 8,
};

using TextSlotBuffer = std::array<char, kTextSlotSize>;

// Copies slot `slot` into `out`, cut to out.size() - 1 characters and always
// NUL-terminated (nothing is written when `out` is empty).
// Returns the number of characters copied, or -1 for a slot outside 0..8.
int TextSlotGet(int slot, std::span<char> out) noexcept;

// The slot's text as a string ("" for a slot outside 0..8).
std::string TextSlotText(int slot);

// Stores `text` in slot `slot`, cut to 15 characters (an embedded NUL ends
// the text). Returns the number of characters stored, or -1 for a slot
// outside 0..8.
int TextSlotSet(int slot, std::string_view text) noexcept;

// Puts every slot back to its load text ("FILENAME", "12345", "3.03",
// "2.02", "C01", "LOTNAME", "DUTNAME", "HDLNAME", "TMPCOMP").
void TextSlotsReset() noexcept;

// The load text of slot `slot` ("" outside 0..8).
std::string_view TextSlotLoadText(int slot) noexcept;

}  // namespace orx
