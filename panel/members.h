// Automation members of the control that read the panel model. The control
// wires these into its dispatch table; text arguments arrive here already
// narrowed to 8-bit text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orx {

// Read parameter (pg, fld) with mode `sw`; the value text is written into
// `text` within `capacity` bytes (cut, NUL-terminated; nothing written when
// `text` is nullptr or `capacity` is 0).
std::int32_t PrmtGetCall(std::int16_t pg, std::int16_t fld, char* text, std::size_t capacity,
                         std::int16_t sw) noexcept;
// As PrmtGetCall, on the page's fields.
std::int32_t PfldGetCall(std::int16_t pg, std::int16_t fld, char* text, std::size_t capacity,
                         std::int16_t sw) noexcept;
// 0: CurrentPage; 1: PreviousPage; anything else 0.
std::int16_t PageGetCall(std::int16_t sw) noexcept;
// Member word 1, 2 or 3 of the current page's record; anything else 0.
std::int16_t PageMemCall(std::int16_t sw) noexcept;
// Function key `num` of page `pg` (negative: key 0); 0 when there is none.
std::int16_t PageFncCall(std::int16_t pg, std::int16_t num) noexcept;

}  // namespace orx
