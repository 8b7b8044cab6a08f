// The routine behind each automation method. The single place where the
// members of _DOrx meet the areas that own their operations.
//
// Arrays through a by-reference short or long. The interface declares
// TempdtRequestCall's `dt` and PageSetCall's `dtp` as short*, and
// AbnormalDutCall's `dt` and AllprmtSetCall's `data` as long*, and the type
// library keeps those types.
// Hosts pass the first element of their array by reference (a VB host its
// dt(0) ByRef, a Delphi host a pointer to its array), both as VT_BYREF|VT_I2
// resp. VT_BYREF|VT_I4, and the type library tells them how much room the
// array must have. Through such a pointer the control writes the documented
// values and never more than that room:
//   - TempdtRequestCall: one value per returned element, at most
//     kTempdtValuesMax (119), the most one S2F132 reply can carry;
//   - AbnormalDutCall: the count and its triples, 3n + 1 values, at most
//     kAbnormalDutCells (193);
//   - PageSetCall: dtp[0..4], result, page and member words 1..3
//     (kPageSetValues);
//   - AllprmtSetCall: the parameter block, whose forms state what storage
//     the caller provides (see dialogue/dialogue.h): the size query's figure
//     plus 4 bytes for an export, 28,000 bytes for a report, which is never
//     written past.
// These members also accept at Invoke time a one-dimensional SAFEARRAY of
// the same element type (VT_ARRAY|VT_I2 resp. VT_ARRAY|VT_I4, directly or
// VT_BYREF|VT_ARRAY|...): the routine then reads and writes from the array's
// first element, at most its element count (PageSetCall: dtp[0..4], result,
// page and member words 1..3, cut to the array's size, the request itself
// always working on all five; AllprmtSetCall: the size query's word, the
// whole records of an export that fit, the report cut to the array's bytes,
// an import reading only the records that lie in the array). The array stays
// locked while the member runs, so a host cannot destroy it from an event
// handler during a reply wait. A script host's array (a SAFEARRAY of
// VARIANTs) reaches the routine the same way, as its values converted to the
// element type (see invoke.cpp); a variant by reference holding one value
// never does: it has no room past that value.
//
// Texts (the value texts of PrmtGetCall and PfldGetCall in `ptr`, the stored
// value's text of PrmtSetCall in `txt`, DcmndExecCall's status line in
// `buf`) are written as 8-bit text into the caller's string, only within its
// storage: its byte length plus the two bytes of its terminator, cut and
// zero-terminated there.
#include "control/routes.h"

#include <array>

#include "control/dialogs.h"
#include "interface/dispatch_table.h"
#include "notify/notify.h"
#include "link/link.h"
#include "panel/members.h"

#include "datamgr/datamgr.h"
#include "datamgr/download.h"
#include "dialogue/dialogue.h"
#include "panel/families.h"

namespace {

HWND AsWindow(std::int32_t value) {
    return reinterpret_cast<HWND>(static_cast<std::intptr_t>(value));
}

// Values a member may write through an array argument: a SAFEARRAY's element
// count, or for a short or long by reference (the first element of the
// caller's array) the room the type library asks of the caller.
std::size_t ArrayRoom(const ArgValue& a, std::size_t byReference) {
    return a.array != nullptr ? a.elements : byReference;
}

// ---- members owned by the control surface -----------------------------------

}  // namespace

// The message handlers of the areas go into the link's message table, and
// the page routines into their panel hooks, once, before the first control
// exists and before the link thread first runs.
void RoutesInstallAreas() {
    static const int missing =
        orx::PanelPlugFamilies() + orx::DatamgrInstall() + orx::DialogueInstallHandlers();
    (void)missing;
}

namespace {

// 3: the window for the link; nonzero starts the link thread, 0 stops it.
HRESULT DtmgrInit(const RouteContext&, std::span<const ArgValue> a, std::int32_t&) {
    RoutesInstallAreas();
    LinkStart(AsWindow(a[0].value));
    return S_OK;
}

// 28: does nothing and returns 0.
HRESULT DtmgrFunc(const RouteContext&, std::span<const ArgValue>, std::int32_t& result) {
    result = 0;
    return S_OK;
}

// 30: the abnormal-device table (count, then its triples) into `dt`, as far
// as the caller's storage goes; sends nothing, returns 0.
HRESULT AbnormalDut(const RouteContext&, std::span<const ArgValue> a, std::int32_t& result) {
    (void)AbnormalDutCopy(
        std::span<std::int32_t>(a[1].longRef, ArrayRoom(a[1], kAbnormalDutCells)));
    result = 0;
    return S_OK;
}

// ---- panel model ---------------------------------------------------------------
std::int16_t Short(const ArgValue& a) {
    return static_cast<std::int16_t>(a.value);
}
char* TextOut(const ArgValue& a) {
    return reinterpret_cast<char*>(a.bytes);  // nullptr for a null string: no text
}

// 19, 20: the value of parameter / field (pg, fld) by mode `sw`; its text into
// `ptr` (already narrowed).
HRESULT PrmtGet(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    r = orx::PrmtGetCall(Short(a[0]), Short(a[1]), TextOut(a[2]), a[2].capacity, Short(a[3]));
    return S_OK;
}
HRESULT PfldGet(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    r = orx::PfldGetCall(Short(a[0]), Short(a[1]), TextOut(a[2]), a[2].capacity, Short(a[3]));
    return S_OK;
}
// 21: current (0) or previous (1) page. 22: member word 1..3 of the current
// page. 23: function key `num` of page `pg`.
HRESULT PageGet(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    r = orx::PageGetCall(Short(a[0]));
    return S_OK;
}
HRESULT PageMem(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    r = orx::PageMemCall(Short(a[0]));
    return S_OK;
}
HRESULT PageFnc(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    r = orx::PageFncCall(Short(a[0]), Short(a[1]));
    return S_OK;
}

HRESULT AboutBox(const RouteContext& context, std::span<const ArgValue>, std::int32_t&) {
    (void)ShowAboutBox(context.window);
    return S_OK;
}

// ---- handler dialogue ---------------------------------------------------------
orx::CallerBuf Buf(const ArgValue& a) {
    return {a.bytes, a.capacity};
}
std::string_view Text(const ArgValue& a) {
    return a.bytes == nullptr ? std::string_view{}
                              : std::string_view(reinterpret_cast<const char*>(a.bytes),
                                                 static_cast<std::size_t>(a.textLength));
}

// 24: the next chunk of the file `fname` (a new download when not empty)
// through the board's long transfer; bytes sent, 0 at the end, -1 failed.
HRESULT DtmgrFile(const RouteContext&, std::span<const ArgValue> a, std::int32_t& result) {
    result = orx::DtmgrFileCall(Text(a[0]));
    return S_OK;
}

HRESULT OnlineRequest(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    r = orx::OnlineRequestCall(Buf(a[0]), Buf(a[1]), AsWindow(a[2].value));
    return S_OK;
}
HRESULT OfflineRequest(const RouteContext&, std::span<const ArgValue> a, std::int32_t&) {
    orx::OfflineRequestCall(Buf(a[0]));
    return S_OK;
}
HRESULT StatusRead(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    r = orx::StatusReadCall(static_cast<std::int16_t>(a[0].value), a[1].value,
                            static_cast<std::int16_t>(a[2].value));
    return S_OK;
}
HRESULT CurrentStatus(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    r = orx::CurrentStatusCall(Buf(a[0]), static_cast<std::int16_t>(a[1].value),
                               AsWindow(a[2].value));
    return S_OK;
}
HRESULT StartRequest(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    r = orx::StartRequestCall(Buf(a[0]), static_cast<std::int16_t>(a[1].value),
                              AsWindow(a[2].value));
    return S_OK;
}
HRESULT StopRequest(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    r = orx::StopRequestCall(Buf(a[0]), static_cast<std::int16_t>(a[1].value),
                             AsWindow(a[2].value));
    return S_OK;
}
HRESULT LotsttRequest(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    r = orx::LotsttRequestCall(Buf(a[0]), Text(a[1]), a[2].value, AsWindow(a[3].value));
    return S_OK;
}
HRESULT LotsttCancel(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    r = orx::LotsttCancelCall(Buf(a[0]), Text(a[1]), AsWindow(a[2].value));
    return S_OK;
}
HRESULT LotendRequest(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    r = orx::LotendRequestCall(Buf(a[0]), Text(a[1]), AsWindow(a[2].value));
    return S_OK;
}
HRESULT PanelswMask(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    r = orx::PanelswMaskCall(Buf(a[0]), static_cast<std::int16_t>(a[1].value),
                             AsWindow(a[2].value));
    return S_OK;
}
HRESULT RetestRequest(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    r = orx::RetestRequestCall(Buf(a[0]), AsWindow(a[1].value));
    return S_OK;
}
HRESULT TempdtRequest(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    const std::span<std::int16_t> dt(a[1].shortRef, ArrayRoom(a[1], orx::kTempdtValuesMax));
    r = orx::TempdtRequestCall(Buf(a[0]), dt, AsWindow(a[2].value));
    return S_OK;
}
HRESULT AlarmresetRequest(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    r = orx::AlarmresetRequestCall(Buf(a[0]), AsWindow(a[1].value));
    return S_OK;
}
// 17: parameter (pg, fld) := txt, sent to the handler; the stored value's
// text goes back into `txt`.
HRESULT PrmtSet(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    r = orx::PrmtSetCall(Buf(a[0]), Short(a[1]), Short(a[2]), Text(a[3]), Buf(a[3]),
                         AsWindow(a[4].value));
    return S_OK;
}
// 18: page `pg`, confirmed by the handler; `dtp` as far as it reaches.
HRESULT PageSet(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    r = orx::PageSetCall(
        Buf(a[0]), std::span<std::int16_t>(a[1].shortRef, ArrayRoom(a[1], orx::kPageSetValues)),
        Short(a[2]), AsWindow(a[3].value));
    return S_OK;
}
// 26: direct command `dcmnd`; the status line into `buf`, the result word
// into `dt`.
HRESULT DcmndExec(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    r = orx::DcmndExecCall(Buf(a[0]), Text(a[1]), Short(a[2]), *a[3].longRef, AsWindow(a[4].value));
    return S_OK;
}

// 15, 27: statistics; the lot / name text is narrowed but not sent.
HRESULT SttdtClear(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    r = orx::SttdtClearCall(Buf(a[0]), Short(a[2]), Short(a[3]), AsWindow(a[4].value));
    return S_OK;
}
HRESULT SttdtRequest(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    r = orx::SttdtRequestCall(Buf(a[0]), Short(a[2]), Short(a[3]), AsWindow(a[4].value));
    return S_OK;
}

// 16: the full parameter transfer; `buf` and `type` are not used.
HRESULT AllprmtSet(const RouteContext&, std::span<const ArgValue> a, std::int32_t& r) {
    const orx::LongArray data{a[2].longRef, a[2].elements, a[2].array != nullptr};
    r = orx::AllprmtSetCall(Text(a[1]), data, a[4].value, AsWindow(a[5].value));
    return S_OK;
}

struct RouteEntry {
    std::int32_t dispid;
    MemberRoute route;  // nullptr: the owning routine is not part of the module yet
};

// Every method of the dispatch table, in its order; ends with dispid 0.
// clang-format off
constexpr std::array<RouteEntry, 30> kRoutes{{
    {3, DtmgrInit},      {4, OnlineRequest},      {5, OfflineRequest}, {6, StatusRead},
    {7, CurrentStatus},  {8, StartRequest},       {9, StopRequest},    {10, LotsttRequest},
    {11, LotsttCancel},  {12, LotendRequest},     {13, PanelswMask},   {14, RetestRequest},
    {15, SttdtClear},    {16, AllprmtSet},        {17, PrmtSet},       {18, PageSet},
    {19, PrmtGet},       {20, PfldGet},           {21, PageGet},       {22, PageMem},
    {23, PageFnc},       {24, DtmgrFile},
    {25, TempdtRequest}, {26, DcmndExec},         {27, SttdtRequest},  {28, DtmgrFunc},
    {29, AlarmresetRequest}, {30, AbnormalDut},   {kDispidAboutBox, AboutBox},
    {0, nullptr},
}};
// clang-format on

// The route table lists exactly the methods of the dispatch table, in order.
constexpr bool RoutesMatchTheDispatchTable() {
    std::size_t r = 0;
    for (std::size_t i = 0; i < kDispatchCount; ++i) {
        if (kDispatchTable[i].kind != MemberKind::Method) continue;
        if (kRoutes[r++].dispid != kDispatchTable[i].dispid) return false;
    }
    return kRoutes[r].dispid == 0 && r + 1 == kRoutes.size();
}
static_assert(RoutesMatchTheDispatchTable());

// The by-reference short or long argument that also takes a SAFEARRAY (see
// the top of this file), by member; ends with dispid 0.
struct ArrayArgument {
    std::int32_t dispid;
    int param;  // position among the member's parameters
};
constexpr std::array<ArrayArgument, 5> kArrayArguments{
    {{16, 2}, {18, 1}, {25, 1}, {30, 1}, {0, 0}}};

constexpr bool ArrayArgumentIsAReference(const ArrayArgument& a) {
    for (std::size_t i = 0; i < kDispatchCount; ++i) {
        const MemberDesc& m = kDispatchTable[i];
        if (m.dispid != a.dispid) continue;
        if (a.param >= m.paramCount) return false;
        const ArgType t = m.params[static_cast<std::size_t>(a.param)].type;
        return t == ArgType::ShortRef || t == ArgType::LongRef;
    }
    return false;
}

constexpr bool ArrayArgumentsAreReferences() {
    for (const ArrayArgument& a : kArrayArguments) {
        if (a.dispid == 0) return true;
        if (!ArrayArgumentIsAReference(a)) return false;
    }
    return false;
}
static_assert(ArrayArgumentsAreReferences());

}  // namespace

MemberRoute FindRoute(std::int32_t dispid) {
    for (const RouteEntry& e : kRoutes) {
        if (e.dispid == 0) break;
        if (e.dispid == dispid) return e.route;
    }
    return nullptr;
}

int RouteArrayArgument(std::int32_t dispid) {
    for (const ArrayArgument& a : kArrayArguments) {
        if (a.dispid == 0) break;
        if (a.dispid == dispid) return a.param;
    }
    return -1;
}
