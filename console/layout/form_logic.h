// form_logic.h: what the control's events and the form's buttons do to the
// form's edits, as data both renderers of the console share (the Qt console
// and the Win32 console), so that the two cannot behave differently.
//
// Plain C++: no Qt, no Windows headers.
#pragma once

#include "console/layout/form_layout.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orxconsole {

// ---- events -------------------------------------------------------------------
// Each event of the control's event interface writes the decimal text of its
// arguments, in declaration order, into these edits.
struct EventEdits {
    std::int32_t dispid;     // the event's dispatch id in the event interface
    std::string_view event;  // its name there
    int count;               // its argument count
    std::array<std::string_view, 6> edits;
};

inline constexpr std::array<EventEdits, 10> kEventEdits{{
    {1, "Start", 1, {"Start"}},
    {2, "Alarm", 5, {"Alarm_1", "Alarm_2", "Alarm_3", "Alarm_4", "Alarm_5"}},
    {3,
     "Display",
     6,
     {"Display_1", "Display_2", "Display_3", "Display_4", "Display_5", "Display_6"}},
    {4, "Dtmgr", 5, {"Dtmgr_1", "Dtmgr_2", "Dtmgr_3", "Dtmgr_4", "Dtmgr_5"}},
    {5, "Fstop", 1, {"Fstop"}},
    {6, "Lotend", 3, {"Lotend1", "Lotend2", "Lotend3"}},
    {7, "Pgset", 1, {"Pgset"}},
    {8, "Stop", 1, {"Stop"}},
    {9, "Tmpalm", 1, {"Tmpalm"}},
    {10, "Sttdt", 4, {"Sttdt1", "Sttdt2", "Sttdt3", "Sttdt4"}},
}};

// The row of the event with this dispatch id (or name), or nullptr.
constexpr const EventEdits* FindEvent(std::int32_t dispid) {
    for (const EventEdits& e : kEventEdits)
        if (e.dispid == dispid) return &e;
    return nullptr;
}
constexpr const EventEdits* FindEvent(std::string_view name) {
    for (const EventEdits& e : kEventEdits)
        if (e.event == name) return &e;
    return nullptr;
}

// ---- buttons --------------------------------------------------------------------
// The member each button of the third sheet calls.
enum class Member : std::uint8_t {
    AboutBox,           // shows the control's About box
    TempdtRequestCall,  // no argument edit; first temperature and result shown
    DtmgrFuncCall,      // the argument edit's number as a long; result shown
    PageGetCall,        // the argument edit's number as a short; result shown
    PageMemCall,        // the argument edit's number as a short; result shown
};

// The edit whose number the members with an argument take.
inline constexpr std::string_view kArgumentEdit = "edtTemp";

struct ButtonAction {
    std::string_view button;  // the button's object name in the layout
    Member member;
    std::string_view memberName;  // for error messages
    bool takesArgument;           // reads kArgumentEdit
    std::int32_t lo;              // the argument's range (when it takes one)
    std::int32_t hi;
    // Edits showing the outcome: for TempdtRequestCall the first temperature
    // and the result, for the others the result alone ("" when unused).
    std::array<std::string_view, 2> shows;
};

inline constexpr std::int32_t kShortMin = -32768;
inline constexpr std::int32_t kShortMax = 32767;
inline constexpr std::int32_t kLongMin = INT32_MIN;
inline constexpr std::int32_t kLongMax = INT32_MAX;

inline constexpr std::array<ButtonAction, 5> kButtonActions{{
    {"Button3", Member::TempdtRequestCall, "TempdtRequestCall", false, 0, 0, {"edt_1", "edt_2"}},
    {"Button7", Member::DtmgrFuncCall, "DtmgrFuncCall", true, kLongMin, kLongMax, {"edt_3", ""}},
    {"Button4", Member::PageGetCall, "PageGetCall", true, kShortMin, kShortMax, {"edt_4", ""}},
    {"Button5", Member::PageMemCall, "PageMemCall", true, kShortMin, kShortMax, {"edt_5", ""}},
    {"Button2", Member::AboutBox, "AboutBox", false, 0, 0, {"", ""}},
}};

constexpr const ButtonAction& ActionOf(Member member) {
    for (const ButtonAction& a : kButtonActions)
        if (a.member == member) return a;
    return kButtonActions[0];  // not reached: every member has a row
}

// Room of TempdtRequestCall's array of shorts passed by reference, as the
// type library states it.
inline constexpr std::size_t kTempdtRoom = 119;

// The buttons in the order the tour presses them.
inline constexpr std::array<std::string_view, 5> kTourButtons{"Button3", "Button7", "Button4",
                                                              "Button5", "Button2"};

// ---- the tables against the layout ------------------------------------------------
// Every edit and button the tables name is one of the layout's, of its kind.
constexpr bool InLayout(std::string_view name, Kind kind) {
    for (const ControlDesc* c = kControls; c->kind != Kind::End; ++c)
        if (c->name == name) return c->kind == kind;
    return false;
}

constexpr bool TablesMatchTheLayout() {
    for (const EventEdits& e : kEventEdits)
        for (int i = 0; i < e.count; ++i)
            if (!InLayout(e.edits[static_cast<std::size_t>(i)], Kind::Edit)) return false;
    for (const ButtonAction& a : kButtonActions) {
        if (!InLayout(a.button, Kind::Button)) return false;
        for (const std::string_view edit : a.shows)
            if (!edit.empty() && !InLayout(edit, Kind::Edit)) return false;
        bool toured = false;
        for (const std::string_view b : kTourButtons) toured = toured || b == a.button;
        if (!toured) return false;
    }
    return InLayout(kArgumentEdit, Kind::Edit);
}
static_assert(TablesMatchTheLayout(), "form_logic.h names an edit or button form_layout.h lacks");

// ---- texts ----------------------------------------------------------------------
// What an edit shows for a number.
inline std::string NumberText(long value) {
    return std::to_string(value);
}

// The argument edit's text read as a decimal integer within [lo, hi]: the
// value, or the error the form shows.
struct Argument {
    std::optional<long> value;
    std::string error;  // empty when value holds
};

inline Argument ParseArgument(std::string_view text, long lo, long hi) {
    std::string_view t = text;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    long value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, 10);
    const std::string quoted = "'" + std::string(text) + "'";
    if (t.empty() || ec == std::errc::invalid_argument || end != t.data() + t.size())
        return {std::nullopt, quoted + " is not a valid integer value"};
    if (ec == std::errc::result_out_of_range || value < lo || value > hi)
        return {std::nullopt, quoted + " is out of range: the member takes " + std::to_string(lo) +
                                  " to " + std::to_string(hi)};
    return {value, {}};
}

// One line of the tour's text: "name: text".
inline std::string TourLine(std::string_view name, std::string_view text) {
    return std::string(name) + ": " + std::string(text);
}

}  // namespace orxconsole
