// panel_access.h: what the handler's reports need from the panel model.
#pragma once

#include <cstdint>

namespace orx {

// The answer to the handler's page inquiry: CurrentPage for selector 0,
// PreviousPage for 1, else 0; and member words 2 and 3 of the current page.
struct PageInquiry {
    std::int16_t page;
    std::int16_t mem2;
    std::int16_t mem3;
};
PageInquiry PageInquire(std::int16_t selector);

// Sets the value of field `field` of page `page` to `value`, unless the page
// has no such field or the field holds text.
void DisplaySetField(std::int16_t page, std::int16_t field, std::int32_t value);

}  // namespace orx
