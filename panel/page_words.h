// page_words.h: the words of one page for the page routines. The page's
// record is looked up once; its parameters' value and limit words and its
// level words are then reached by index, as the page's tables count them.
#pragma once

#include "panel/model.h"

#include <cstdint>

namespace orx {

struct PageWords {
    explicit PageWords(std::int16_t page) noexcept;

    // Value, minimum and maximum word of parameter `index`. An index the
    // page's table does not hold with such a word (the catalogue validator
    // keeps the routines' indexes free of these) reaches a spare word that
    // no record shows, never a null reference.
    Word& operator[](int index) const noexcept;
    Word& Min(int index) const noexcept;
    Word& Max(int index) const noexcept;
    // Level word `word` of the page's level array, or nullptr past its end.
    Word* Level(int word) const noexcept;

    const PageRec* rec;  // nullptr for a page without its own entry
};

}  // namespace orx
