// _DOrx through IDispatch: names, argument checking and conversion, routing
// and result narrowing, all driven by the dispatch table.
//
// Arguments, as automation servers take them:
//   - by-value short and long accept whatever VariantChangeType coerces to
//     their type (any integer or boolean, a floating value or a text holding a
//     number, rounded; also by reference and as a variant by reference, as
//     script hosts and VB pass variables); DISP_E_OVERFLOW when the value does
//     not fit, DISP_E_TYPEMISMATCH when no coercion exists;
//   - by-reference arguments must come with exactly their type, because the
//     member writes to the caller's own storage: VT_BYREF with VT_I2, VT_I4 or
//     VT_BSTR, or a variant by reference (VT_BYREF|VT_VARIANT) that holds that
//     type, which is then written in the caller's variant; where the
//     member's route takes an array in that argument, a short or long by
//     reference may instead be a one-dimensional SAFEARRAY of VT_I2 / VT_I4 elements (VT_ARRAY|...,
//     or VT_BYREF|VT_ARRAY|...), which stays locked while the member runs, or
//     of VT_VARIANT elements (a script host's array, also inside a variant by
//     reference): each element is converted to the element type before the
//     call and the array holds the member's values of that type after it. A
//     variant by reference holding a single value is no array: it has room
//     for one element, so an array argument refuses it;
//   - named arguments are taken by parameter position (the ids GetIDsOfNames
//     gives for parameter names).
// No argument is converted in place (text narrowing included) unless every
// argument was accepted and the member has its routine.
#include <array>
#include <vector>

#include "control/control.h"
#include "control/narrow.h"
#include "notify/notify.h"
#include "control/routes.h"

namespace {

// Automation names are compared case-insensitively; a name with a character
// outside ASCII matches nothing.
bool NameIs(LPCOLESTR wide, const char* name) {
    if (wide == nullptr || name == nullptr) return false;
    std::size_t i = 0;
    for (; name[i] != '\0'; ++i) {
        const OLECHAR w = wide[i];
        if (w == 0 || w >= 0x80) return false;
        const char c = static_cast<char>(w);
        if (!SameName(std::string_view(&c, 1), std::string_view(name + i, 1))) return false;
    }
    return wide[i] == 0;
}

const MemberDesc* MemberNamed(LPCOLESTR wide) {
    for (std::size_t i = 0; i < kDispatchCount; ++i)
        if (NameIs(wide, kDispatchTable[i].name)) return &kDispatchTable[i];
    return nullptr;
}

HRESULT ToInteger(const VARIANTARG& in, VARTYPE vt, std::int32_t& out) {
    VARIANT converted;
    VariantInit(&converted);
    const HRESULT hr = VariantChangeType(&converted, const_cast<VARIANTARG*>(&in), 0, vt);
    if (FAILED(hr)) return hr;
    out = vt == VT_I2 ? converted.iVal : converted.lVal;
    return S_OK;
}

// True when `v` carries an array of `element` values, by value or by reference.
bool IsArrayOf(const VARIANTARG& v, VARTYPE element) {
    return v.vt == (VT_ARRAY | element) || v.vt == (VT_BYREF | VT_ARRAY | element);
}

// Takes the one-dimensional array of `element` values in `v` and locks it;
// its data and element count go to `data` and out.elements, the array to
// out.array (unlocked by Invoke after the call). E_POINTER for a missing
// array; DISP_E_TYPEMISMATCH for more dimensions or another element type;
// DISP_E_ARRAYISLOCKED / E_UNEXPECTED when it cannot be locked.
HRESULT TakeArray(const VARIANTARG& v, VARTYPE element, UINT elementSize, void*& data,
                  ArgValue& out) {
    if ((v.vt & VT_BYREF) != 0 && v.pparray == nullptr) return E_POINTER;
    SAFEARRAY* psa = (v.vt & VT_BYREF) != 0 ? *v.pparray : v.parray;
    if (psa == nullptr) return E_POINTER;
    if (SafeArrayGetDim(psa) != 1 || SafeArrayGetElemsize(psa) != elementSize)
        return DISP_E_TYPEMISMATCH;
    VARTYPE stored = VT_EMPTY;
    if (SUCCEEDED(SafeArrayGetVartype(psa, &stored)) && stored != element)
        return DISP_E_TYPEMISMATCH;
    const std::size_t count = psa->rgsabound[0].cElements;
    const HRESULT hr = SafeArrayAccessData(psa, &data);
    if (FAILED(hr)) return hr;
    if (data == nullptr && count > 0) {  // a descriptor without its elements
        static_cast<void>(SafeArrayUnaccessData(psa));
        return E_POINTER;
    }
    out.array = psa;
    out.elements = count;
    return S_OK;
}

// A variant by reference stands for the variant it points at: a by-reference
// argument then reaches the value inside the caller's variant (or, when that
// variant itself holds a reference, what it refers to).
VARIANTARG ThroughVariantRef(const VARIANTARG& v) {
    if (v.vt != (VT_BYREF | VT_VARIANT) || v.pvarVal == nullptr) return v;
    VARIANTARG& inner = *v.pvarVal;
    if ((inner.vt & VT_BYREF) != 0) return inner;
    VARIANTARG reference{};
    reference.vt = static_cast<VARTYPE>(VT_BYREF | inner.vt);
    reference.byref = &inner.lVal;  // every value member starts at the same place
    return reference;
}

// True when `v` is a variant by reference holding a value of its own (not a
// reference, not an array): storage for one element, whatever surrounds it.
bool HoldsOneValue(const VARIANTARG& v) {
    return v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal != nullptr &&
           (v.pvarVal->vt & (VT_BYREF | VT_ARRAY)) == 0;
}

// The values of an array of VARIANTs, converted to the element type for the
// member and back into the caller's elements after it.
struct VariantArray {
    VARIANT* elements = nullptr;  // the caller's, locked in ArgValue::array
    std::size_t count = 0;
    VARTYPE type = VT_EMPTY;  // VT_I2 or VT_I4
    std::vector<std::int16_t> shorts;
    std::vector<std::int32_t> longs;
};

// Takes the one-dimensional array of VARIANTs in `v` as TakeArray does and
// converts every element to `element` (VT_I2 or VT_I4) into `held`; the
// member then works on those values. DISP_E_OVERFLOW / DISP_E_TYPEMISMATCH
// for an element that does not convert.
HRESULT TakeVariantArray(const VARIANTARG& v, VARTYPE element, ArgValue& out, VariantArray& held) {
    void* data = nullptr;
    HRESULT hr = TakeArray(v, VT_VARIANT, sizeof(VARIANT), data, out);
    if (FAILED(hr)) return hr;
    // Its elements are read and cleared as VARIANTs: only an array that says
    // it holds them is taken (its lock goes with the others).
    if ((out.array->fFeatures & FADF_VARIANT) == 0) return DISP_E_TYPEMISMATCH;
    held.elements = static_cast<VARIANT*>(data);
    held.count = out.elements;
    held.type = element;
    std::vector<std::int32_t> values(held.count);
    for (std::size_t i = 0; i < held.count; ++i) {
        hr = ToInteger(held.elements[i], element, values[i]);
        if (FAILED(hr)) return hr;
    }
    if (element == VT_I2) {
        held.shorts.assign(values.begin(), values.end());
        out.shortRef = held.shorts.data();
    } else {
        held.longs = std::move(values);
        out.longRef = held.longs.data();
    }
    return S_OK;
}

// The member's values into the caller's elements, each now of the element
// type.
void GiveBack(VariantArray& held) {
    for (std::size_t i = 0; i < held.count; ++i) {
        VARIANT& e = held.elements[i];
        static_cast<void>(VariantClear(&e));
        e.vt = held.type;
        if (held.type == VT_I2)
            e.iVal = held.shorts[i];
        else
            e.lVal = held.longs[i];
    }
}

HRESULT Convert(ArgType type, const VARIANTARG& given, bool arrays, ArgValue& out,
                VariantArray& held) {
    const VARIANTARG v = type == ArgType::Short || type == ArgType::Long
                             ? given  // VariantChangeType reads through references itself
                             : ThroughVariantRef(given);
    // The member would take it as the first of its array and go on past it.
    if (arrays && HoldsOneValue(given)) return DISP_E_TYPEMISMATCH;
    switch (type) {
        case ArgType::Short:
            return ToInteger(v, VT_I2, out.value);
        case ArgType::Long:
            return ToInteger(v, VT_I4, out.value);
        case ArgType::ShortRef:
            if (arrays && IsArrayOf(v, VT_VARIANT)) return TakeVariantArray(v, VT_I2, out, held);
            if (arrays && IsArrayOf(v, VT_I2)) {
                void* data = nullptr;
                const HRESULT hr = TakeArray(v, VT_I2, sizeof(std::int16_t), data, out);
                out.shortRef = static_cast<std::int16_t*>(data);
                return hr;
            }
            if (v.vt != (VT_BYREF | VT_I2)) return DISP_E_TYPEMISMATCH;
            if (v.piVal == nullptr) return E_POINTER;
            out.shortRef = v.piVal;
            return S_OK;
        case ArgType::LongRef:
            if (arrays && IsArrayOf(v, VT_VARIANT)) return TakeVariantArray(v, VT_I4, out, held);
            if (arrays && IsArrayOf(v, VT_I4)) {
                void* data = nullptr;
                const HRESULT hr = TakeArray(v, VT_I4, sizeof(std::int32_t), data, out);
                out.longRef = static_cast<std::int32_t*>(data);
                return hr;
            }
            if (v.vt != (VT_BYREF | VT_I4)) return DISP_E_TYPEMISMATCH;
            if (v.plVal == nullptr) return E_POINTER;
            out.longRef = reinterpret_cast<std::int32_t*>(v.plVal);
            return S_OK;
        case ArgType::BufRef:
        case ArgType::TextRef: {
            if (v.vt != (VT_BYREF | VT_BSTR)) return DISP_E_TYPEMISMATCH;
            if (v.pbstrVal == nullptr) return E_POINTER;
            const BSTR text = *v.pbstrVal;
            if (text != nullptr) {
                out.bytes = reinterpret_cast<std::uint8_t*>(text);
                out.capacity = SysStringByteLen(text) + sizeof(OLECHAR);  // and its terminator
            }
            return S_OK;
        }
    }
    return DISP_E_TYPEMISMATCH;
}

void SetResult(VARIANT* result, ResultType type, std::int32_t value) {
    if (result == nullptr) return;
    VariantInit(result);
    switch (type) {
        case ResultType::None:
            break;
        case ResultType::Short:
            result->vt = VT_I2;
            result->iVal = static_cast<SHORT>(value);
            break;
        case ResultType::Long:
            result->vt = VT_I4;
            result->lVal = value;
            break;
        case ResultType::ShortAsLong:
            result->vt = VT_I4;
            result->lVal = static_cast<std::int16_t>(value);
            break;
    }
}

}  // namespace

// Type information comes from the type library embedded in the module where
// the platform has a loader for it (Windows); elsewhere there is none to give.
STDMETHODIMP COrxCtrl::GetTypeInfoCount(UINT* pctinfo) {
    if (pctinfo == nullptr) return E_POINTER;
    ITypeLib* lib = nullptr;
    const HRESULT hr =
        OrxLoadModuleTypeLib(reinterpret_cast<const void*>(&OrxGetClassObject), false, &lib);
    *pctinfo = SUCCEEDED(hr) ? 1 : 0;
    if (lib != nullptr) lib->Release();
    return S_OK;
}

STDMETHODIMP COrxCtrl::GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo == nullptr) return E_POINTER;
    *ppTInfo = nullptr;
    if (iTInfo != 0) return DISP_E_BADINDEX;
    ITypeLib* lib = nullptr;
    HRESULT hr =
        OrxLoadModuleTypeLib(reinterpret_cast<const void*>(&OrxGetClassObject), false, &lib);
    if (hr == TYPE_E_CANTLOADLIBRARY) return E_NOTIMPL;
    if (FAILED(hr)) return hr;
    hr = lib->GetTypeInfoOfGuid(IID_DOrx, ppTInfo);
    lib->Release();
    return hr;
}

STDMETHODIMP COrxCtrl::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                                     DISPID* rgDispId) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (rgszNames == nullptr || rgDispId == nullptr) return E_POINTER;
    if (cNames == 0) return E_INVALIDARG;
    for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
    const MemberDesc* member = MemberNamed(rgszNames[0]);
    if (member == nullptr) return DISP_E_UNKNOWNNAME;
    rgDispId[0] = member->dispid;
    HRESULT hr = S_OK;
    for (UINT i = 1; i < cNames; ++i) {
        for (std::size_t k = 0; k < member->paramCount; ++k)
            if (NameIs(rgszNames[i], member->params[k].name)) rgDispId[i] = static_cast<DISPID>(k);
        if (rgDispId[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT COrxCtrl::InvokeProperty(const MemberDesc& member, WORD wFlags, DISPPARAMS* params,
                                 VARIANT* result, UINT* argErr) {
    if ((wFlags & DISPATCH_PROPERTYPUT) != 0) {
        if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        if (params->cNamedArgs != 1 || params->rgdispidNamedArgs == nullptr ||
            params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_PARAMNOTFOUND;
        std::int32_t discarded = 0;
        const HRESULT hr = ToInteger(params->rgvarg[0], VT_I4, discarded);
        if (FAILED(hr)) {
            if (argErr != nullptr) *argErr = 0;
            return hr;
        }
        modified_ = true;  // the value itself is not kept
        return S_OK;
    }
    if ((wFlags & DISPATCH_PROPERTYGET) != 0) {
        if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        const std::int32_t value =
            member.dispid == 1
                ? static_cast<std::int32_t>(kNotifyMessage)
                : static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(window_));
        SetResult(result, member.result, value);
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
}

STDMETHODIMP COrxCtrl::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags,
                              DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO*,
                              UINT* puArgErr) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    const MemberDesc* member = FindMember(dispIdMember);
    if (member == nullptr) return DISP_E_MEMBERNOTFOUND;
    if (pDispParams == nullptr) return E_INVALIDARG;
    DISPPARAMS& params = *pDispParams;
    if (params.cArgs > 0 && params.rgvarg == nullptr) return E_INVALIDARG;
    if (params.cNamedArgs > params.cArgs ||
        (params.cNamedArgs > 0 && params.rgdispidNamedArgs == nullptr))
        return E_INVALIDARG;

    if (member->kind == MemberKind::Property)
        return InvokeProperty(*member, wFlags, pDispParams, pVarResult, puArgErr);
    if ((wFlags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
    if (params.cArgs != member->paramCount) return DISP_E_BADPARAMCOUNT;

    // rgvarg index of each parameter: positional ones last to first, named
    // ones by the position their id names.
    std::array<int, kMaxParams> slot;
    slot.fill(-1);
    const UINT positional = params.cArgs - params.cNamedArgs;
    for (UINT k = 0; k < positional; ++k) slot[k] = static_cast<int>(params.cArgs - 1 - k);
    for (UINT i = 0; i < params.cNamedArgs; ++i) {
        const DISPID position = params.rgdispidNamedArgs[i];
        if (position < 0 || position >= member->paramCount || slot[position] != -1) {
            if (puArgErr != nullptr) *puArgErr = i;
            return DISP_E_PARAMNOTFOUND;
        }
        slot[position] = static_cast<int>(i);
    }

    std::array<ArgValue, kMaxParams> args{};
    // Arrays taken by the conversion stay locked until the member returns.
    struct ArrayLocks {
        std::array<ArgValue, kMaxParams>& held;
        ~ArrayLocks() {
            for (const ArgValue& a : held)
                if (a.array != nullptr) static_cast<void>(SafeArrayUnaccessData(a.array));
        }
    } locks{args};
    VariantArray held;  // the one array argument, when it came as VARIANTs
    const int arrayArgument = RouteArrayArgument(member->dispid);
    for (std::size_t k = 0; k < member->paramCount; ++k) {
        const bool array = static_cast<int>(k) == arrayArgument;
        const HRESULT hr =
            Convert(member->params[k].type, params.rgvarg[slot[k]], array, args[k], held);
        if (FAILED(hr)) {
            if (puArgErr != nullptr) *puArgErr = static_cast<UINT>(slot[k]);
            return hr;
        }
    }

    const MemberRoute route = FindRoute(member->dispid);
    if (route == nullptr) return E_NOTIMPL;  // its routine is not part of the module yet

    for (std::size_t k = 0; k < member->paramCount; ++k)
        if (member->params[k].type == ArgType::TextRef)
            args[k].textLength = NarrowInPlace(args[k].bytes, args[k].capacity);

    std::int32_t value = 0;
    const HRESULT hr =
        route(RouteContext{window_}, std::span(args.data(), member->paramCount), value);
    if (FAILED(hr)) return hr;
    GiveBack(held);
    SetResult(pVarResult, member->result, value);
    return S_OK;
}
