// page_words.cpp: indexed access to one page's words for the page routines.
#include "panel/page_words.h"

#include "panel/store.h"

namespace orx {
namespace {

// Shared by every PageWords object and never reset here, so a value stored through one missing
// word is read back through any other.
Word spare{0};

const PrmtRec* Record(const PageRec* rec, int index) noexcept {
    // The end entry sits at prmtCount, so an index equal to the count is refused too; with 5
    // parameters, 0 to 4 pass.
    if (rec == nullptr || rec->prmts == nullptr || index < 0 || index >= rec->prmtCount)
        return nullptr;
    return &rec->prmts[index];
}

Word& OrSpare(Word* w) noexcept {
    return w != nullptr ? *w : spare;
}

}  // namespace

PageWords::PageWords(std::int16_t page) noexcept : rec(detail::FindOwnPage(page)) {}

Word& PageWords::operator[](int index) const noexcept {
    const PrmtRec* r = Record(rec, index);
    return OrSpare(r != nullptr ? r->value : nullptr);
}

Word& PageWords::Min(int index) const noexcept {
    const PrmtRec* r = Record(rec, index);
    return OrSpare(r != nullptr ? r->minimum : nullptr);
}

Word& PageWords::Max(int index) const noexcept {
    const PrmtRec* r = Record(rec, index);
    return OrSpare(r != nullptr ? r->maximum : nullptr);
}

Word* PageWords::Level(int word) const noexcept {
    // Unlike the value and limit words, a missing level word gives nullptr instead of the spare,
    // so callers must test the result before using it.
    if (rec == nullptr || word < 0 || word >= rec->levels.count) return nullptr;
    return &rec->levels.words[word];
}

}  // namespace orx
