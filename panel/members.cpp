/*
 * Forwards each automation call to the panel model's matching read or page operation and returns
 * its result unchanged; only the two text reads adapt their arguments, turning pointer and
 * capacity into a span.
 */
#include "panel/members.h"

#include "panel/panel.h"

namespace orx {
namespace {
std::span<char> Destination(char* text, std::size_t capacity) {
    // A null pointer must become an empty span whatever the capacity, because the model takes an
    // empty span as no buffer and still returns the value.
    return text != nullptr ? std::span<char>(text, capacity) : std::span<char>();
}
}  // namespace

std::int32_t PrmtGetCall(std::int16_t pg, std::int16_t fld, char* text, std::size_t capacity,
                         std::int16_t sw) noexcept {
    return PanelReadPrmt(pg, fld, Destination(text, capacity), sw);
}

std::int32_t PfldGetCall(std::int16_t pg, std::int16_t fld, char* text, std::size_t capacity,
                         std::int16_t sw) noexcept {
    return PanelReadField(pg, fld, Destination(text, capacity), sw);
}

std::int16_t PageGetCall(std::int16_t sw) noexcept {
    return PanelPageGet(sw);
}

std::int16_t PageMemCall(std::int16_t sw) noexcept {
    return PanelPageMember(sw);
}

std::int16_t PageFncCall(std::int16_t pg, std::int16_t num) noexcept {
    return PanelPageFunction(pg, num);
}

}  // namespace orx
