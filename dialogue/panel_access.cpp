// panel_access.cpp: the reports' access to the panel model.
#include "dialogue/panel_access.h"

#include "panel/panel.h"

namespace orx {

PageInquiry PageInquire(std::int16_t selector) {
    // Selector 0 the current page, 1 the previous one, anything else 0; the
    // member words are always the current page's.
    const std::int16_t page = selector == 0 || selector == 1 ? PanelPageGet(selector) : 0;
    return PageInquiry{page, PanelPageMember(2), PanelPageMember(3)};
}

void DisplaySetField(std::int16_t page, std::int16_t field, std::int32_t value) {
    // Numeric fields only: a text field, a page without a field table or an
    // index past the table's end is left as it is.
    (void)PanelSetField(page, field, value);
}

}  // namespace orx
