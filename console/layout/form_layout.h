// form_layout.h: the layout of the console's main form as data.
//
// Every label, edit and button of frmOCXMain with its place in pixels, relative
// to its parent (the form itself or one of the page control's sheets). Both
// renderers of the form (the Qt console and the Win32 console) build it from
// this table alone; the test suite walks it to check the built widgets. Plain
// C++: no Qt, no Windows headers.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orxconsole {

// The form: caption and client size in pixels.
inline constexpr std::string_view kFormCaption = "Velquora";
inline constexpr int kFormWidth = 267;
inline constexpr int kFormHeight = 221;

// The page control and the control host, both placed on the form.
struct Rect {
    int x;  // pixels from the parent's left edge
    int y;  // pixels from the parent's top edge
    int w;  // pixels
    int h;  // pixels
};
inline constexpr Rect kPageControlRect{0, 0, 257, 185};
inline constexpr Rect kOrxRect{224, 0, 25, 25};

// The page control's sheets, in tab order. The first one shows at start.
enum class Sheet : std::uint8_t {
    Form,  // not a sheet: the control sits on the form, under the page control
    Item1,
    Item2,
    Item3,
    Sheet3,
};

struct SheetDesc {
    Sheet sheet;
    std::string_view name;     // object name
    std::string_view caption;  // tab text
};

inline constexpr std::array<SheetDesc, 4> kSheets{{
    {Sheet::Item1, "ITEM1", "ITEM1"},
    {Sheet::Item2, "TabSheet2", "ITEM2"},
    {Sheet::Item3, "TabSheet1", "ITEM3"},
    {Sheet::Sheet3, "TabSheet3", "TabSheet3"},
}};

enum class Kind : std::uint8_t {
    Label,   // takes its own size from its text (w, h 0)
    Edit,    // one-line edit, 21 high
    Button,  // push button
    End,     // marks the end of the table
};

struct ControlDesc {
    Kind kind;
    Sheet parent;
    std::string_view name;  // object name; labels are named by their text
    std::string_view text;  // caption or initial text
    int x;                  // pixels in the parent
    int y;
    int w;  // pixels; 0 for labels
    int h;  // pixels; 0 for labels
};

inline constexpr int kEditHeight = 21;

// Controls in creation order: a later control lies above an earlier one where
// they overlap (Label10 is created first and stays hidden under the page
// control). Ends with a Kind::End row.
inline constexpr ControlDesc kControls[] = {
    // kind         parent        name                 text                 x    y    w    h
    {Kind::Label, Sheet::Form, "Label10", "Stop", 80, 91, 0, 0},

    // ITEM1: Alarm, Display and Dtmgr events
    {Kind::Label, Sheet::Item1, "Label1", "Alarm", 0, 8, 0, 0},
    {Kind::Label, Sheet::Item1, "Label2", "display", 0, 54, 0, 0},
    {Kind::Label, Sheet::Item1, "Label3", "Dtmgr", 0, 102, 0, 0},
    {Kind::Edit, Sheet::Item1, "Alarm_1", "", 32, 0, 97, kEditHeight},
    {Kind::Edit, Sheet::Item1, "Alarm_2", "", 128, 0, 121, kEditHeight},
    {Kind::Edit, Sheet::Item1, "Alarm_3", "", 0, 24, 73, kEditHeight},
    {Kind::Edit, Sheet::Item1, "Alarm_4", "", 72, 24, 81, kEditHeight},
    {Kind::Edit, Sheet::Item1, "Alarm_5", "", 151, 24, 98, kEditHeight},
    {Kind::Edit, Sheet::Item1, "Display_1", "", 32, 46, 97, kEditHeight},
    {Kind::Edit, Sheet::Item1, "Display_2", "", 128, 46, 65, kEditHeight},
    {Kind::Edit, Sheet::Item1, "Display_3", "", 192, 46, 57, kEditHeight},
    {Kind::Edit, Sheet::Item1, "Display_4", "", 0, 70, 81, kEditHeight},
    {Kind::Edit, Sheet::Item1, "Display_5", "", 80, 70, 98, kEditHeight},
    {Kind::Edit, Sheet::Item1, "Display_6", "", 176, 70, 73, kEditHeight},
    {Kind::Edit, Sheet::Item1, "Dtmgr_1", "", 32, 94, 97, kEditHeight},
    {Kind::Edit, Sheet::Item1, "Dtmgr_2", "", 128, 94, 121, kEditHeight},
    {Kind::Edit, Sheet::Item1, "Dtmgr_3", "", 0, 118, 81, kEditHeight},
    {Kind::Edit, Sheet::Item1, "Dtmgr_4", "", 80, 118, 98, kEditHeight},
    {Kind::Edit, Sheet::Item1, "Dtmgr_5", "", 176, 118, 73, kEditHeight},

    // ITEM2: the other events
    {Kind::Label, Sheet::Item2, "Label4", "Fstop", 0, 8, 0, 0},
    {Kind::Label, Sheet::Item2, "Label5", "LotEnd", 0, 30, 0, 0},
    {Kind::Label, Sheet::Item2, "Label6", "Pgset", 0, 53, 0, 0},
    {Kind::Label, Sheet::Item2, "Label7", "Stop", 0, 75, 0, 0},
    {Kind::Label, Sheet::Item2, "Label8", "Sttdt", 0, 89, 0, 0},
    {Kind::Label, Sheet::Item2, "Label9", "Tmpalm", 0, 144, 0, 0},
    {Kind::Label, Sheet::Item2, "Label11", "Start", 128, 51, 0, 0},
    {Kind::Edit, Sheet::Item2, "Fstop", "", 56, 0, 193, kEditHeight},
    {Kind::Edit, Sheet::Item2, "Lotend1", "", 56, 22, 73, kEditHeight},
    {Kind::Edit, Sheet::Item2, "Lotend2", "", 128, 22, 65, kEditHeight},
    {Kind::Edit, Sheet::Item2, "Lotend3", "", 192, 22, 57, kEditHeight},
    {Kind::Edit, Sheet::Item2, "Pgset", "", 56, 45, 73, kEditHeight},
    {Kind::Edit, Sheet::Item2, "Start", "", 160, 43, 89, kEditHeight},
    {Kind::Edit, Sheet::Item2, "Stop", "", 56, 67, 89, kEditHeight},
    {Kind::Edit, Sheet::Item2, "Sttdt1", "", 56, 89, 73, kEditHeight},
    {Kind::Edit, Sheet::Item2, "Sttdt2", "", 128, 89, 121, kEditHeight},
    {Kind::Edit, Sheet::Item2, "Sttdt3", "", 56, 113, 97, kEditHeight},
    {Kind::Edit, Sheet::Item2, "Sttdt4", "", 152, 113, 98, kEditHeight},
    {Kind::Edit, Sheet::Item2, "Tmpalm", "", 56, 136, 193, kEditHeight},

    // ITEM3: buttons calling members, the argument edit and the result edits
    {Kind::Button, Sheet::Item3, "Button3", "TempdtRequestCall", 2, 4, 111, 25},
    {Kind::Button, Sheet::Item3, "Button7", "DtmgrFuncCall", 0, 28, 81, 25},
    {Kind::Button, Sheet::Item3, "Button4", "PageGetCall", 0, 52, 81, 25},
    {Kind::Button, Sheet::Item3, "Button5", "PageMemCall", 0, 76, 81, 25},
    {Kind::Button, Sheet::Item3, "Button2", "About", 0, 100, 81, 25},
    {Kind::Edit, Sheet::Item3, "edtTemp", "70", 80, 56, 25, kEditHeight},
    {Kind::Edit, Sheet::Item3, "edt_1", "", 112, 6, 73, kEditHeight},
    {Kind::Edit, Sheet::Item3, "edt_2", "", 184, 6, 65, kEditHeight},
    {Kind::Edit, Sheet::Item3, "edt_3", "", 112, 30, 137, kEditHeight},
    {Kind::Edit, Sheet::Item3, "edt_4", "", 112, 54, 137, kEditHeight},
    {Kind::Edit, Sheet::Item3, "edt_5", "", 112, 78, 137, kEditHeight},

    {Kind::End, Sheet::Form, "", "", 0, 0, 0, 0},
};

}  // namespace orxconsole
