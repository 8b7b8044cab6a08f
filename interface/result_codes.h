// result_codes.h: the meanings of the panel result codes that PrmtSetCall,
// PageSetCall and PageFncCall answer, by page. The console shows them beside
// each answer; docs/reference.md prints them.
//
// Like dispatch_table.h this room includes the standard library only.
#pragma once

#include <cstdint>
#include <string_view>

namespace panel_results {

// One meaning: the code on the pages first..last. The first row that
// matches wins, so a page family's own rows come before the common ones.
struct ResultRow {
    std::int16_t first;  // page range, inclusive
    std::int16_t last;
    long code;
    std::string_view meaning;
};

inline constexpr std::int16_t kAnyFirst = INT16_MIN;
inline constexpr std::int16_t kAnyLast = INT16_MAX;

inline constexpr ResultRow kResults[] = {
    // The password page (login and password change).
    {500, 500, 16, "login accepted"},
    {500, 500, 17, "refused by the page's check: the password matches no usable slot"},
    {500, 500, 19, "first entry of the new password taken; enter it again"},
    {500, 500, 20, "level-2 password changed"},
    {500, 500, 21, "the confirmation differs; the change starts over"},
    {500, 500, 22, "the password is already used by a slot; the change starts over"},
    {500, 500, 26, "level-0 password entered: accepted, no level change"},
    {500, 500, 27, "level-0 password changed"},
    {500, 500, 28, "level-1 password changed"},
    {500, 500, 36, "login refused by the login restriction switch"},
    // The level-setting pages.
    {631, 646, 17, "refused by the page's check: level 1 is refused while the operator lock holds"},
    // The sort assignment pages.
    {106, 107, 6, "refused by the page's check: a reserved category outside -1..17"},
    {123, 124, 6, "refused by the page's check: a reserved category outside -1..17"},
    {106, 124, 18,
     "refused by the page's check: reserved category misplaced or enables inconsistent"},
    {106, 124, 19, "refused by the page's check: the category would have two places"},
    {106, 124, 20, "refused by the page's check: the category is reserved"},
    {106, 124, 21, "refused by the page's check: the category already has a slot"},
    {106, 124, 22, "refused by the page's check: no slot for this category"},
    {106, 124, 23, "refused by the page's check: the category is already on a dual slot"},
    {106, 124, 24, "refused by the page's check: a dual slot lacks a category"},
    {106, 124, 25, "refused by the page's check: conflicts with dual slots 5 to 7"},
    {106, 124, 26, "refused by the page's check: conflicts with dual slots 5 to 7"},
    {106, 124, 27, "refused by the page's check: the second category is reserved"},
    {106, 124, 28, "refused by the page's check: the lists no longer fit the dual slots"},
    {106, 124, 50, "refused by the page's check: a dual slot's categories are enabled differently"},
    // The temperature page.
    {620, 620, 76, "refused: the page needs machine configuration word 8"},
    // Every page.
    {kAnyFirst, kAnyLast, -1, "accepted in the control only; nothing sent"},
    {kAnyFirst, kAnyLast, 0, "accepted"},
    {kAnyFirst, kAnyLast, 1, "refused: wrong type (or the handler refused)"},
    {kAnyFirst, kAnyLast, 2, "refused: access level too low"},
    {kAnyFirst, kAnyLast, 3, "below the minimum"},
    {kAnyFirst, kAnyLast, 4, "above the maximum"},
    {kAnyFirst, kAnyLast, 13, "no text, or the link is down"},
    {kAnyFirst, kAnyLast, 14, "no request flag, or no reply in time"},
    {kAnyFirst, kAnyLast, 17, "refused by the page's check"},
    {kAnyFirst, kAnyLast, 32767, "this key's routine is not built into the control"},
};

}  // namespace panel_results
