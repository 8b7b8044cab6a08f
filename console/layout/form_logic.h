// form_logic.h: what the control's events and the form's buttons do to the
// form's edits, as data both renderers of the console share (the Qt console
// and the Win32 console), so that the two cannot behave differently. The
// members and events themselves are the interface table's.
//
// Plain C++: no Qt, no Windows headers.
#pragma once

#include "console/layout/form_layout.h"
#include "interface/dispatch_table.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orxconsole {

// ---- events -------------------------------------------------------------------
// Each event of the control's event interface (kEventTable) writes the
// decimal text of its arguments, in declaration order, into these edits.
struct EventEdits {
    std::int32_t dispid;  // the event's dispatch id in kEventTable
    std::array<std::string_view, kMaxParams> edits;
};

inline constexpr std::array<EventEdits, kEventCount> kEventEdits{{
    {kEventStart, {"Start"}},
    {kEventAlarm, {"Alarm_1", "Alarm_2", "Alarm_3", "Alarm_4", "Alarm_5"}},
    {kEventDisplay, {"Display_1", "Display_2", "Display_3", "Display_4", "Display_5", "Display_6"}},
    {kEventDtmgr, {"Dtmgr_1", "Dtmgr_2", "Dtmgr_3", "Dtmgr_4", "Dtmgr_5"}},
    {kEventFstop, {"Fstop"}},
    {kEventLotend, {"Lotend1", "Lotend2", "Lotend3"}},
    {kEventPgset, {"Pgset"}},
    {kEventStop, {"Stop"}},
    {kEventTmpalm, {"Tmpalm"}},
    {kEventSttdt, {"Sttdt1", "Sttdt2", "Sttdt3", "Sttdt4"}},
}};

// The edits of the event with this dispatch id, or nullptr.
constexpr const EventEdits* FindEventEdits(std::int32_t dispid) {
    for (const EventEdits& e : kEventEdits)
        if (e.dispid == dispid) return &e;
    return nullptr;
}

// ---- buttons --------------------------------------------------------------------
// The member each button of the third sheet calls, in the order the tour
// presses them. What the member takes comes from its row of kDispatchTable:
// a work string is passed empty, an array by reference with the room below,
// a window handle ("hwnd") as 0, any other short or long is the argument
// edit's number, within its type's range.
struct ButtonAction {
    std::string_view button;  // the button's object name in the layout
    std::int32_t member;      // its dispatch id in kDispatchTable
    // Edits showing the outcome, in this order: the first element of the
    // member's array argument (when it has one), then its result (when it
    // has one); "" when unused.
    std::array<std::string_view, 2> shows;
};

inline constexpr std::array<ButtonAction, 5> kButtonActions{{
    {"Button3", DispidOf("TempdtRequestCall"), {"edt_1", "edt_2"}},
    {"Button7", DispidOf("DtmgrFuncCall"), {"edt_3", ""}},
    {"Button4", DispidOf("PageGetCall"), {"edt_4", ""}},
    {"Button5", DispidOf("PageMemCall"), {"edt_5", ""}},
    {"Button2", kDispidAboutBox, {"", ""}},
}};

// The edit whose number the members with an argument take.
inline constexpr std::string_view kArgumentEdit = "edtTemp";

// Room of the arrays a button's member takes by reference, as the type
// library states it (TempdtRequestCall's shorts; AbnormalDutCall's longs).
inline constexpr std::size_t kShortArrayRoom = 119;
inline constexpr std::size_t kLongArrayRoom = 193;

inline constexpr std::int32_t kShortMin = -32768;
inline constexpr std::int32_t kShortMax = 32767;
inline constexpr std::int32_t kLongMin = INT32_MIN;
inline constexpr std::int32_t kLongMax = INT32_MAX;

// A parameter the button's argument edit gives.
constexpr bool TakesArgumentEdit(const Param& p) {
    return (p.type == ArgType::Short || p.type == ArgType::Long) &&
           std::string_view(p.name) != "hwnd";
}

// ---- the tables against the layout ------------------------------------------------
// Every edit and button the tables name is one of the layout's, of its kind.
constexpr bool InLayout(std::string_view name, Kind kind) {
    for (const ControlDesc* c = kControls; c->kind != Kind::End; ++c)
        if (c->name == name) return c->kind == kind;
    return false;
}

// (Rows are looked up by index here, not by pointer: a sanitizer build does
// not take pointers into the tables as constants.)
constexpr bool TablesMatchTheLayout() {
    for (const EventEdits& e : kEventEdits) {
        std::size_t params = kMaxParams + 1;  // none: no such event
        for (std::size_t k = 0; k < kEventCount; ++k)
            if (kEventTable[k].dispid == e.dispid) params = kEventTable[k].paramCount;
        if (params > kMaxParams) return false;
        for (std::size_t i = 0; i < e.edits.size(); ++i)
            if ((i < params) != !e.edits[i].empty() ||
                (i < params && !InLayout(e.edits[i], Kind::Edit)))
                return false;
    }
    for (const ButtonAction& a : kButtonActions) {
        bool member = false;
        for (std::size_t k = 0; k < kDispatchCount; ++k)
            member = member || kDispatchTable[k].dispid == a.member;
        if (!InLayout(a.button, Kind::Button) || !member) return false;
        for (const std::string_view edit : a.shows)
            if (!edit.empty() && !InLayout(edit, Kind::Edit)) return false;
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
