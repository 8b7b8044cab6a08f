// page_routines.h: the routines of pages 109, 127, 140 and 601: page 109's
// limit that follows the sort mode, page 127's reset to its load values,
// page 140's command values and page 601's announcement texts.
#pragma once

namespace orx {

// Plugs them into their pages. Returns the number that could not be plugged.
int PlugPageRoutines() noexcept;

}  // namespace orx
