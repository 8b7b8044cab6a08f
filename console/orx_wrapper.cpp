// orx_wrapper.cpp: TOrx members by dispatch id, and the events as signals.
#include "console/orx_wrapper.h"

#include <array>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

namespace Orxlib_tlb {
namespace {

// ---- arguments ----------------------------------------------------------------
VARIANTARG I2(short value) {
    VARIANTARG v;
    VariantInit(&v);
    v.vt = VT_I2;
    v.iVal = value;
    return v;
}
VARIANTARG I4(LONG value) {
    VARIANTARG v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}
// VT_BYREF makes the variant carry the address of the caller's BSTR, not its text. The control can
// write into the string or replace it, and the caller still owns whatever the variable holds
// afterwards, so the variable has to outlive the call.
VARIANTARG BstrRef(BSTR* value) {
    VARIANTARG v;
    VariantInit(&v);
    v.vt = VT_BSTR | VT_BYREF;
    v.pbstrVal = value;
    return v;
}
// Serves a single out value and the first element of an array alike. The variant carries no
// element count, so the caller must provide the room the member expects, such as kTempdtRoom
// shorts for TempdtRequestCall.
VARIANTARG I2Ref(short* value) {
    VARIANTARG v;
    VariantInit(&v);
    v.vt = VT_I2 | VT_BYREF;
    v.piVal = value;
    return v;
}
VARIANTARG I4Ref(LONG* value) {
    VARIANTARG v;
    VariantInit(&v);
    v.vt = VT_I4 | VT_BYREF;
    v.plVal = value;
    return v;
}

// A T other than short maps to VT_I4, so a further result type needs its own branch here and in
// ReadAs.
template <class T>
constexpr VARTYPE kVarType = std::is_same_v<T, short> ? VT_I2 : VT_I4;

// A one-dimensional SAFEARRAY holding a copy of the caller's values for one
// call; CopyBack puts what the control wrote into them.
template <class T>
class ArrayCopy {
  public:
    explicit ArrayCopy(std::span<T> values) : values_(values) {
        // A larger size would be cut by the cast to ULONG below (2^32 + 1 elements would become 1)
        // while the copy still used the full byte size. Leaving psa_ null makes Made() false
        // instead.
        if (values.size() > std::numeric_limits<ULONG>::max()) return;
        psa_ = SafeArrayCreateVector(kVarType<T>, 0, static_cast<ULONG>(values.size()));
        // An empty span still gets an array, of zero elements, so Made() can be true for it; only
        // the copy is skipped.
        if (psa_ != nullptr && !values.empty())
            std::memcpy(psa_->pvData, values.data(), values.size_bytes());
    }
    ~ArrayCopy() { static_cast<void>(SafeArrayDestroy(psa_)); }
    // The object owns the SAFEARRAY; a copy would make two destructors destroy the same one.
    ArrayCopy(const ArrayCopy&) = delete;
    ArrayCopy& operator=(const ArrayCopy&) = delete;

    [[nodiscard]] bool Made() const { return psa_ != nullptr; }
    // Lends the array to one call. The variant must not go through VariantClear, which would
    // destroy the array before the destructor does, and it is valid only while this object lives.
    [[nodiscard]] VARIANTARG Arg() const {
        VARIANTARG v;
        VariantInit(&v);
        v.vt = VT_ARRAY | kVarType<T>;
        v.parray = psa_;
        return v;
    }
    // Requires Made(). Writes the whole span, so elements the control left alone come back with
    // the values the constructor copied in.
    void CopyBack() {
        if (!values_.empty()) std::memcpy(values_.data(), psa_->pvData, values_.size_bytes());
    }

  private:
    std::span<T> values_;
    SAFEARRAY* psa_ = nullptr;
};

// Reads a result or an event argument as the type library's type T.
template <class T>
HRESULT ReadAs(const VARIANT& in, T* out) {
    VARIANT converted;
    VariantInit(&converted);
    // Converts rather than testing the tag, so a VT_I4 answer where the type library says short is
    // accepted when the value fits: 5 gives 5, while 70000 fails with DISP_E_OVERFLOW. On failure
    // *out keeps its old value. The converted number owns no memory and needs no clearing.
    const HRESULT hr = VariantChangeType(&converted, &in, 0, kVarType<T>);
    if (FAILED(hr)) return hr;
    if constexpr (std::is_same_v<T, short>) {
        *out = converted.iVal;
    } else {
        *out = converted.lVal;
    }
    return S_OK;
}

}  // namespace

// Invokes a method or reads a property and converts its result to T.
template <class T>
static OrxResult<T> Call(orxconsole::OleControlHost& host, DISPID member, WORD flags,
                         std::initializer_list<VARIANTARG> args) {
    // InvokeMember takes a span of mutable VARIANTARG, which the const elements of an
    // initializer_list cannot supply.
    std::vector<VARIANTARG> list(args);
    VARIANT result;
    VariantInit(&result);
    OrxResult<T> out;
    out.hr = host.InvokeMember(member, flags, list, &result);
    if (SUCCEEDED(out.hr)) {
        // A result that does not convert to T turns a successful call into a failed OrxResult,
        // although the control has already answered the call. Code that repeats failed calls has
        // to allow for that.
        const HRESULT converted = ReadAs(result, &out.value);
        if (FAILED(converted)) out.hr = converted;
    }
    // Runs whether or not the call succeeded, since the result may hold a string or an object that
    // VariantClear releases.
    static_cast<void>(VariantClear(&result));
    return out;
}

// Invokes a method that gives no result.
static HRESULT CallVoid(orxconsole::OleControlHost& host, DISPID member,
                        std::initializer_list<VARIANTARG> args) {
    std::vector<VARIANTARG> list(args);
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = host.InvokeMember(member, DISPATCH_METHOD, list, &result);
    static_cast<void>(VariantClear(&result));
    return hr;
}

TOrx::TOrx(QWidget* parent) : OleControlHost(parent) {
    // The outcome stays available through CreateResult(), so it can be dropped here. An event that
    // arrives during this call already reaches TOrx::OnEvent, but the creator has had no chance to
    // connect to the signals yet, so its handlers miss that event.
    static_cast<void>(CreateControl(CLSID_Orx, DIID__DOrxEvents));
}

// ---- properties -------------------------------------------------------------------
OrxResult<LONG> TOrx::Get_Message() {
    return Call<LONG>(*this, kDispMessage, DISPATCH_PROPERTYGET, {});
}
HRESULT TOrx::Set_Message(LONG value) {
    return PutProperty(kDispMessage, I4(value));
}
OrxResult<LONG> TOrx::Get_Handle() {
    return Call<LONG>(*this, kDispHandle, DISPATCH_PROPERTYGET, {});
}
HRESULT TOrx::Set_Handle(LONG value) {
    return PutProperty(kDispHandle, I4(value));
}

// ---- methods ----------------------------------------------------------------------
constexpr WORD kMethod = DISPATCH_METHOD;

HRESULT TOrx::DtmgrInitCall(LONG param) {
    return CallVoid(*this, kDispDtmgrInitCall, {I4(param)});
}

OrxResult<short> TOrx::OnlineRequestCall(BSTR* buf, BSTR* string, LONG hwnd) {
    // Arguments stand in declaration order, here and in the calls below; InvokeMember reverses
    // them. Each builder matches the type of its parameter, so changing a parameter's type means
    // changing its builder too.
    return Call<short>(*this, kDispOnlineRequestCall, kMethod,
                       {BstrRef(buf), BstrRef(string), I4(hwnd)});
}

HRESULT TOrx::OfflineRequestCall(BSTR* buf) {
    return CallVoid(*this, kDispOfflineRequestCall, {BstrRef(buf)});
}

OrxResult<LONG> TOrx::StatusReadCall(short flg, LONG bit, short sw) {
    return Call<LONG>(*this, kDispStatusReadCall, kMethod, {I2(flg), I4(bit), I2(sw)});
}

OrxResult<LONG> TOrx::CurrentStatusCall(BSTR* buf, short flg, LONG hwnd) {
    return Call<LONG>(*this, kDispCurrentStatusCall, kMethod, {BstrRef(buf), I2(flg), I4(hwnd)});
}

OrxResult<short> TOrx::StartRequestCall(BSTR* buf, short stt, LONG hwnd) {
    return Call<short>(*this, kDispStartRequestCall, kMethod, {BstrRef(buf), I2(stt), I4(hwnd)});
}

OrxResult<short> TOrx::StopRequestCall(BSTR* buf, short stp, LONG hwnd) {
    return Call<short>(*this, kDispStopRequestCall, kMethod, {BstrRef(buf), I2(stp), I4(hwnd)});
}

OrxResult<short> TOrx::LotsttRequestCall(BSTR* buf, BSTR* lot, LONG dt, LONG hwnd) {
    return Call<short>(*this, kDispLotsttRequestCall, kMethod,
                       {BstrRef(buf), BstrRef(lot), I4(dt), I4(hwnd)});
}

OrxResult<short> TOrx::LotsttCancelCall(BSTR* buf, BSTR* lot, LONG hwnd) {
    return Call<short>(*this, kDispLotsttCancelCall, kMethod,
                       {BstrRef(buf), BstrRef(lot), I4(hwnd)});
}

OrxResult<short> TOrx::LotendRequestCall(BSTR* buf, BSTR* lot, LONG hwnd) {
    return Call<short>(*this, kDispLotendRequestCall, kMethod,
                       {BstrRef(buf), BstrRef(lot), I4(hwnd)});
}

OrxResult<short> TOrx::PanelswMaskCall(BSTR* buf, short sw, LONG hwnd) {
    return Call<short>(*this, kDispPanelswMaskCall, kMethod, {BstrRef(buf), I2(sw), I4(hwnd)});
}

OrxResult<short> TOrx::RetestRequestCall(BSTR* buf, LONG hwnd) {
    return Call<short>(*this, kDispRetestRequestCall, kMethod, {BstrRef(buf), I4(hwnd)});
}

OrxResult<short> TOrx::SttdtClearCall(BSTR* buf, BSTR* lot, short dt, short kind, LONG hwnd) {
    return Call<short>(*this, kDispSttdtClearCall, kMethod,
                       {BstrRef(buf), BstrRef(lot), I2(dt), I2(kind), I4(hwnd)});
}

// (`data` names a QWidget member, hence `cells`.)
OrxResult<short> TOrx::AllprmtSetCall(BSTR* buf, BSTR* name, LONG* cells, short* type, LONG dt,
                                      LONG hwnd) {
    // cells and type go as the addresses of their first elements with no count attached, whereas
    // dt and hwnd go by value.
    return Call<short>(*this, kDispAllprmtSetCall, kMethod,
                       {BstrRef(buf), BstrRef(name), I4Ref(cells), I2Ref(type), I4(dt), I4(hwnd)});
}

OrxResult<LONG> TOrx::PrmtSetCall(BSTR* buf, short pg, short fld, BSTR* txt, LONG hwnd) {
    return Call<LONG>(*this, kDispPrmtSetCall, kMethod,
                      {BstrRef(buf), I2(pg), I2(fld), BstrRef(txt), I4(hwnd)});
}

OrxResult<short> TOrx::PageSetCall(BSTR* buf, short* dtp, short pg, LONG hwnd) {
    return Call<short>(*this, kDispPageSetCall, kMethod,
                       {BstrRef(buf), I2Ref(dtp), I2(pg), I4(hwnd)});
}

OrxResult<LONG> TOrx::PrmtGetCall(short pg, short fld, BSTR* ptr, short sw) {
    // PageBrowserModel calls this twice per row: with sw 0 it takes the result as the type, with
    // sw 1 as the value, while the text arrives through ptr.
    return Call<LONG>(*this, kDispPrmtGetCall, kMethod, {I2(pg), I2(fld), BstrRef(ptr), I2(sw)});
}

OrxResult<LONG> TOrx::PfldGetCall(short pg, short fld, BSTR* ptr, short sw) {
    return Call<LONG>(*this, kDispPfldGetCall, kMethod, {I2(pg), I2(fld), BstrRef(ptr), I2(sw)});
}

OrxResult<short> TOrx::PageGetCall(short sw) {
    // PageBrowserModel passes sw 0 for the current page and 1 for the previous one.
    return Call<short>(*this, kDispPageGetCall, kMethod, {I2(sw)});
}

OrxResult<short> TOrx::PageMemCall(short sw) {
    return Call<short>(*this, kDispPageMemCall, kMethod, {I2(sw)});
}

OrxResult<short> TOrx::PageFncCall(short pg, short num) {
    return Call<short>(*this, kDispPageFncCall, kMethod, {I2(pg), I2(num)});
}

OrxResult<LONG> TOrx::DtmgrFileCall(BSTR* fname) {
    return Call<LONG>(*this, kDispDtmgrFileCall, kMethod, {BstrRef(fname)});
}

OrxResult<short> TOrx::TempdtRequestCall(BSTR* buf, short* dt, LONG hwnd) {
    return Call<short>(*this, kDispTempdtRequestCall, kMethod, {BstrRef(buf), I2Ref(dt), I4(hwnd)});
}

OrxResult<LONG> TOrx::DcmndExecCall(BSTR* buf, BSTR* dcmnd, short sw, LONG* dt, LONG hwnd) {
    return Call<LONG>(*this, kDispDcmndExecCall, kMethod,
                      {BstrRef(buf), BstrRef(dcmnd), I2(sw), I4Ref(dt), I4(hwnd)});
}

OrxResult<short> TOrx::SttdtRequestCall(BSTR* buf, BSTR* name, short dt, short kind, LONG hwnd) {
    return Call<short>(*this, kDispSttdtRequestCall, kMethod,
                       {BstrRef(buf), BstrRef(name), I2(dt), I2(kind), I4(hwnd)});
}

OrxResult<LONG> TOrx::DtmgrFuncCall(LONG param) {
    return Call<LONG>(*this, kDispDtmgrFuncCall, kMethod, {I4(param)});
}

OrxResult<LONG> TOrx::AlarmresetRequestCall(BSTR* buf, LONG hwnd) {
    return Call<LONG>(*this, kDispAlarmresetRequestCall, kMethod, {BstrRef(buf), I4(hwnd)});
}

OrxResult<LONG> TOrx::AbnormalDutCall(BSTR* buf, LONG* dt, LONG hwnd) {
    return Call<LONG>(*this, kDispAbnormalDutCall, kMethod, {BstrRef(buf), I4Ref(dt), I4(hwnd)});
}

HRESULT TOrx::AboutBox() {
    return CallVoid(*this, kDispAboutBox, {});
}

OrxResult<short> TOrx::TempdtRequestValues(BSTR* buf, std::span<short> dt, LONG hwnd) {
    ArrayCopy<short> array(dt);
    // Returns before the control is called, so buf and dt are untouched.
    if (!array.Made()) return {E_OUTOFMEMORY, 0};
    auto result =
        Call<short>(*this, kDispTempdtRequestCall, kMethod, {BstrRef(buf), array.Arg(), I4(hwnd)});
    // Needs a converted result as well as a successful call; otherwise the caller's span keeps its
    // old values, even if the control had written into the array.
    if (result.ok()) array.CopyBack();
    return result;
}

// Same path as TempdtRequestValues, with longs: the dispatch id of AbnormalDutCall, but an array
// that carries its own bounds in place of a bare pointer.
OrxResult<LONG> TOrx::AbnormalDutValues(BSTR* buf, std::span<LONG> dt, LONG hwnd) {
    ArrayCopy<LONG> array(dt);
    if (!array.Made()) return {E_OUTOFMEMORY, 0};
    auto result =
        Call<LONG>(*this, kDispAbnormalDutCall, kMethod, {BstrRef(buf), array.Arg(), I4(hwnd)});
    if (result.ok()) array.CopyBack();
    return result;
}

// ---- events ---------------------------------------------------------------------
namespace {

// Argument types of each event, in declaration order; ends with id 0.
struct EventDesc {
    DISPID id;
    int count;
    // Six is the length of the longest event, kEventDisplay. The value array in OnEvent has the
    // same size, so a longer event needs both enlarged.
    std::array<VARTYPE, 6> types;
};
// Each row has to agree with the signal's parameters and with the s() and l() calls of its case in
// OnEvent. A VT_I4 entry read through s() would be narrowed without a range check.
constexpr EventDesc kEvents[] = {
    {kEventStart, 1, {VT_I2}},
    {kEventAlarm, 5, {VT_I2, VT_I2, VT_I2, VT_I4, VT_I4}},
    {kEventDisplay, 6, {VT_I2, VT_I2, VT_I2, VT_I2, VT_I4, VT_I4}},
    {kEventDtmgr, 5, {VT_I4, VT_I4, VT_I4, VT_I4, VT_I4}},
    {kEventFstop, 1, {VT_I2}},
    {kEventLotend, 3, {VT_I2, VT_I2, VT_I2}},
    {kEventPgset, 1, {VT_I2}},
    {kEventStop, 1, {VT_I2}},
    {kEventTmpalm, 1, {VT_I2}},
    {kEventSttdt, 4, {VT_I2, VT_I2, VT_I4, VT_I4}},
    {0, 0, {}},
};

}  // namespace

// Looks the event up, checks the shape of its arguments, converts them all, and only then emits. A
// slot therefore sees a complete event or none.
HRESULT TOrx::OnEvent(DISPID event, const DISPPARAMS& params) {
    const EventDesc* desc = kEvents;
    while (desc->id != 0 && desc->id != event) ++desc;
    // The search stopped at the closing row. Id 0 can serve as the marker because the event ids
    // run from 1 to 10.
    if (desc->id == 0) return DISP_E_MEMBERNOTFOUND;
    if (params.cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    if (params.cArgs != static_cast<UINT>(desc->count) || params.rgvarg == nullptr)
        return DISP_E_BADPARAMCOUNT;

    // Every argument as its declared type; a value out of that type's range
    // drops the event rather than show a wrapped number.
    std::array<LONG, 6> v{};
    for (int i = 0; i < desc->count; ++i) {
        // Arguments arrive last first: for kEventAlarm, i = 0 reads rgvarg[4] and i = 4 reads
        // rgvarg[0].
        const VARIANT& arg = params.rgvarg[desc->count - 1 - i];
        HRESULT hr;
        if (desc->types[static_cast<std::size_t>(i)] == VT_I2) {
            short s = 0;
            hr = ReadAs(arg, &s);
            // Widening a short to LONG keeps its value, so s() below narrows it back without loss.
            v[static_cast<std::size_t>(i)] = s;
        } else {
            hr = ReadAs(arg, &v[static_cast<std::size_t>(i)]);
        }
        if (FAILED(hr)) return hr;
    }
    const auto s = [&v](int i) { return static_cast<short>(v[static_cast<std::size_t>(i)]); };
    const auto l = [&v](int i) { return v[static_cast<std::size_t>(i)]; };
    // Directly connected slots run inside the emit, so S_OK goes back to the control only after
    // they have finished.
    switch (event) {
        case kEventStart:
            emit OnStart(s(0));
            break;
        case kEventAlarm:
            emit OnAlarm(s(0), s(1), s(2), l(3), l(4));
            break;
        case kEventDisplay:
            emit OnDisplay(s(0), s(1), s(2), s(3), l(4), l(5));
            break;
        case kEventDtmgr:
            emit OnDtmgr(l(0), l(1), l(2), l(3), l(4));
            break;
        case kEventFstop:
            emit OnFstop(s(0));
            break;
        case kEventLotend:
            emit OnLotend(s(0), s(1), s(2));
            break;
        case kEventPgset:
            emit OnPgset(s(0));
            break;
        case kEventStop:
            emit OnStop(s(0));
            break;
        case kEventTmpalm:
            emit OnTmpalm(s(0));
            break;
        case kEventSttdt:
            emit OnSttdt(s(0), s(1), l(2), l(3));
            break;
        default:
            // Reached only when kEvents has a row without a case here.
            return DISP_E_MEMBERNOTFOUND;
    }
    return S_OK;
}

}  // namespace Orxlib_tlb
