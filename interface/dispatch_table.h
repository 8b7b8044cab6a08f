// dispatch_table.h: the automation interface _DOrx and the event interface
// _DOrxEvents as data. One table drives name lookup, argument checking,
// result narrowing and the type library description's check.
//
// Types: Short = VT_I2, Long = VT_I4, ...Ref = by reference. BufRef is a
// BSTR* used as a raw work area (its characters are passed unchanged);
// TextRef is a BSTR* narrowed in place to 8-bit text before the member runs.
//
// This room lies below the module and every host of it (the consoles, the
// conformance client, the factory side): it includes the standard library
// only, so any of them may read the interface from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

enum class ArgType : std::uint8_t { Short, Long, ShortRef, LongRef, BufRef, TextRef };

// ShortAsLong: the member's routine gives a short; the type library declares
// long, so the short is widened into a VT_I4 result.
enum class ResultType : std::uint8_t { None, Short, Long, ShortAsLong };

enum class MemberKind : std::uint8_t { Method, Property };

struct Param {
    ArgType type;
    const char* name;
};

inline constexpr std::size_t kMaxParams = 6;

struct MemberDesc {
    std::int32_t dispid;  // 1..30, or -552 (AboutBox); 0 in the end marker
    const char* name;     // nullptr in the end marker
    MemberKind kind;
    ResultType result;  // for a property: its type
    std::uint8_t paramCount;
    std::array<Param, kMaxParams> params;
};

inline constexpr std::int32_t kDispidAboutBox = -552;

namespace dispatch_tables {
using enum ArgType;

// _DOrx, in dispatch-map order; ends with an entry without a name.
// clang-format off
inline constexpr std::array<MemberDesc, 32> kDispatchTable{{
    {1, "Message", MemberKind::Property, ResultType::Long, 0, {}},
    {2, "Handle", MemberKind::Property, ResultType::Long, 0, {}},
    {3, "DtmgrInitCall", MemberKind::Method, ResultType::None, 1, {{{Long, "param"}}}},
    {4, "OnlineRequestCall", MemberKind::Method, ResultType::Short, 3,
     {{{BufRef, "buf"}, {TextRef, "string"}, {Long, "hwnd"}}}},
    {5, "OfflineRequestCall", MemberKind::Method, ResultType::None, 1, {{{BufRef, "buf"}}}},
    {6, "StatusReadCall", MemberKind::Method, ResultType::Long, 3,
     {{{Short, "flg"}, {Long, "bit"}, {Short, "sw"}}}},
    {7, "CurrentStatusCall", MemberKind::Method, ResultType::Long, 3,
     {{{BufRef, "buf"}, {Short, "flg"}, {Long, "hwnd"}}}},
    {8, "StartRequestCall", MemberKind::Method, ResultType::Short, 3,
     {{{BufRef, "buf"}, {Short, "stt"}, {Long, "hwnd"}}}},
    {9, "StopRequestCall", MemberKind::Method, ResultType::Short, 3,
     {{{BufRef, "buf"}, {Short, "stp"}, {Long, "hwnd"}}}},
    {10, "LotsttRequestCall", MemberKind::Method, ResultType::Short, 4,
     {{{BufRef, "buf"}, {TextRef, "lot"}, {Long, "dt"}, {Long, "hwnd"}}}},
    {11, "LotsttCancelCall", MemberKind::Method, ResultType::Short, 3,
     {{{BufRef, "buf"}, {TextRef, "lot"}, {Long, "hwnd"}}}},
    {12, "LotendRequestCall", MemberKind::Method, ResultType::Short, 3,
     {{{BufRef, "buf"}, {TextRef, "lot"}, {Long, "hwnd"}}}},
    {13, "PanelswMaskCall", MemberKind::Method, ResultType::Short, 3,
     {{{BufRef, "buf"}, {Short, "sw"}, {Long, "hwnd"}}}},
    {14, "RetestRequestCall", MemberKind::Method, ResultType::Short, 2,
     {{{BufRef, "buf"}, {Long, "hwnd"}}}},
    {15, "SttdtClearCall", MemberKind::Method, ResultType::Short, 5,
     {{{BufRef, "buf"}, {TextRef, "lot"}, {Short, "dt"}, {Short, "kind"}, {Long, "hwnd"}}}},
    {16, "AllprmtSetCall", MemberKind::Method, ResultType::Short, 6,
     {{{BufRef, "buf"}, {TextRef, "name"}, {LongRef, "data"},
       {ShortRef, "type"}, {Long, "dt"}, {Long, "hwnd"}}}},
    {17, "PrmtSetCall", MemberKind::Method, ResultType::Long, 5,
     {{{BufRef, "buf"}, {Short, "pg"}, {Short, "fld"}, {TextRef, "txt"}, {Long, "hwnd"}}}},
    {18, "PageSetCall", MemberKind::Method, ResultType::Short, 4,
     {{{BufRef, "buf"}, {ShortRef, "dtp"}, {Short, "pg"}, {Long, "hwnd"}}}},
    {19, "PrmtGetCall", MemberKind::Method, ResultType::Long, 4,
     {{{Short, "pg"}, {Short, "fld"}, {TextRef, "ptr"}, {Short, "sw"}}}},
    {20, "PfldGetCall", MemberKind::Method, ResultType::Long, 4,
     {{{Short, "pg"}, {Short, "fld"}, {TextRef, "ptr"}, {Short, "sw"}}}},
    {21, "PageGetCall", MemberKind::Method, ResultType::Short, 1, {{{Short, "sw"}}}},
    {22, "PageMemCall", MemberKind::Method, ResultType::Short, 1, {{{Short, "sw"}}}},
    {23, "PageFncCall", MemberKind::Method, ResultType::Short, 2,
     {{{Short, "pg"}, {Short, "num"}}}},
    {24, "DtmgrFileCall", MemberKind::Method, ResultType::Long, 1, {{{TextRef, "fname"}}}},
    {25, "TempdtRequestCall", MemberKind::Method, ResultType::Short, 3,
     {{{BufRef, "buf"}, {ShortRef, "dt"}, {Long, "hwnd"}}}},
    {26, "DcmndExecCall", MemberKind::Method, ResultType::Long, 5,
     {{{BufRef, "buf"}, {TextRef, "dcmnd"}, {Short, "sw"}, {LongRef, "dt"}, {Long, "hwnd"}}}},
    {27, "SttdtRequestCall", MemberKind::Method, ResultType::Short, 5,
     {{{BufRef, "buf"}, {TextRef, "name"}, {Short, "dt"}, {Short, "kind"}, {Long, "hwnd"}}}},
    {28, "DtmgrFuncCall", MemberKind::Method, ResultType::Long, 1, {{{Long, "param"}}}},
    {29, "AlarmresetRequestCall", MemberKind::Method, ResultType::ShortAsLong, 2,
     {{{BufRef, "buf"}, {Long, "hwnd"}}}},
    {30, "AbnormalDutCall", MemberKind::Method, ResultType::ShortAsLong, 3,
     {{{BufRef, "buf"}, {LongRef, "dt"}, {Long, "hwnd"}}}},
    {kDispidAboutBox, "AboutBox", MemberKind::Method, ResultType::None, 0, {}},
    {0, nullptr, MemberKind::Method, ResultType::None, 0, {}},
}};
// clang-format on
}  // namespace dispatch_tables
using dispatch_tables::kDispatchTable;
inline constexpr std::size_t kDispatchCount = kDispatchTable.size() - 1;  // without the marker

struct EventDesc {
    std::int32_t dispid;  // 1..10; 0 in the end marker
    const char* name;     // nullptr in the end marker
    std::uint8_t paramCount;
    std::array<Param, kMaxParams> params;  // Short or Long only
};

namespace dispatch_tables {
using enum ArgType;

// _DOrxEvents, in dispatch-id order; ends with an entry without a name.
// clang-format off
inline constexpr std::array<EventDesc, 11> kEventTable{{
    {1, "Start", 1, {{{Short, "dt"}}}},
    {2, "Alarm", 5,
     {{{Short, "kind"}, {Short, "unit"}, {Short, "num"}, {Long, "dt"}, {Long, "add"}}}},
    {3, "Display", 6,
     {{{Short, "typ"}, {Short, "pg"}, {Short, "fld"}, {Short, "sw"}, {Long, "dt"}, {Long, "add"}}}},
    {4, "Dtmgr", 5, {{{Long, "typ"}, {Long, "kind"}, {Long, "num"}, {Long, "dt"}, {Long, "add"}}}},
    {5, "Fstop", 1, {{{Short, "cnt"}}}},
    {6, "Lotend", 3, {{{Short, "dt"}, {Short, "cnt"}, {Short, "max"}}}},
    {7, "Pgset", 1, {{{Short, "pg"}}}},
    {8, "Stop", 1, {{{Short, "dt"}}}},
    {9, "Tmpalm", 1, {{{Short, "dt"}}}},
    {10, "Sttdt", 4, {{{Short, "kind"}, {Short, "num"}, {Long, "lotd"}, {Long, "acmd"}}}},
    {0, nullptr, 0, {}},
}};
// clang-format on
}  // namespace dispatch_tables
using dispatch_tables::kEventTable;
inline constexpr std::size_t kEventCount = kEventTable.size() - 1;

enum EventId : std::int32_t {
    kEventStart = 1,
    kEventAlarm = 2,
    kEventDisplay = 3,
    kEventDtmgr = 4,
    kEventFstop = 5,
    kEventLotend = 6,
    kEventPgset = 7,
    kEventStop = 8,
    kEventTmpalm = 9,
    kEventSttdt = 10,
};

// Finds a member by dispatch id; nullptr when there is none. Members 1..30
// stand at index id - 1 (the dispatch map's order), so most lookups take one
// step.
constexpr const MemberDesc* FindMember(std::int32_t dispid) {
    if (dispid >= 1 && static_cast<std::size_t>(dispid) <= kDispatchCount &&
        kDispatchTable[static_cast<std::size_t>(dispid - 1)].dispid == dispid)
        return &kDispatchTable[static_cast<std::size_t>(dispid - 1)];
    for (const MemberDesc& m : kDispatchTable) {
        if (m.name == nullptr) break;
        if (m.dispid == dispid) return &m;
    }
    return nullptr;
}

// Names compare without regard to ASCII case, as automation names do.
constexpr char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// (A table name's first letter is compared before its length is taken.)
constexpr const MemberDesc* FindMemberByName(std::string_view name) {
    if (name.empty()) return nullptr;
    for (const MemberDesc& m : kDispatchTable) {
        if (m.name == nullptr) break;
        if (LowerAscii(m.name[0]) == LowerAscii(name[0]) && SameName(m.name, name)) return &m;
    }
    return nullptr;
}

// Finds an event by dispatch id, or by name (any ASCII case); nullptr when
// there is none.
constexpr const EventDesc* FindEvent(std::int32_t dispid) {
    for (const EventDesc& e : kEventTable) {
        if (e.name == nullptr) break;
        if (e.dispid == dispid) return &e;
    }
    return nullptr;
}

constexpr const EventDesc* FindEventByName(std::string_view name) {
    for (const EventDesc& e : kEventTable) {
        if (e.name == nullptr) break;
        if (SameName(e.name, name)) return &e;
    }
    return nullptr;
}

// A member's dispatch id by its name, for code that names a member at
// compile time (a name the table lacks does not compile).
consteval std::int32_t DispidOf(std::string_view name) {
    for (const MemberDesc& m : kDispatchTable) {
        if (m.name == nullptr) break;
        if (SameName(m.name, name)) return m.dispid;
    }
    throw "no such member";
}

consteval std::int32_t EventIdOf(std::string_view name) {
    for (const EventDesc& e : kEventTable) {
        if (e.name == nullptr) break;
        if (SameName(e.name, name)) return e.dispid;
    }
    throw "no such event";
}

static_assert(kDispatchTable[kDispatchCount].name == nullptr, "the table ends with its marker");
static_assert(kEventTable[kEventCount].name == nullptr, "the table ends with its marker");
static_assert(FindMember(30)->params[1].type == ArgType::LongRef);
static_assert(FindMember(kDispidAboutBox)->paramCount == 0);
static_assert(EventIdOf("Sttdt") == kEventSttdt && FindEvent(kEventSttdt)->paramCount == 4);
static_assert(DispidOf("DtmgrInitCall") == 3);
