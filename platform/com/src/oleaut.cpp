// BSTR strings and VARIANT values.
//
// Sections
//   1. BSTR
//   2. VARIANT types known to the layer
//   3. VariantInit, VariantClear, VariantCopy
//   4. VariantChangeType
//   5. DispGetParam

#include <oleauto.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// 1. BSTR ---------------------------------------------------------------------
constexpr std::size_t kPrefix = sizeof(std::uint32_t);  // byte length before the text

// Allocates a BSTR of `bytes` bytes (zero-filled) plus a zero OLECHAR, and
// for an odd byte length one zero byte more: the text read OLECHAR by
// OLECHAR then meets a whole zero OLECHAR inside the allocation too.
BSTR AllocBytes(std::uint64_t bytes) {
    // The length must fit the 32-bit prefix. SysAllocStringLen passes a 64-bit product, so
    // 0x80000000 characters arrive as 0x100000000 bytes and are refused instead of wrapping to
    // zero.
    if (bytes > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    // Three bytes of text take 4 + 3 + 2 + 1 = 10 bytes: prefix, text, terminator and the
    // odd-length filler.
    auto* base = static_cast<unsigned char*>(
        std::calloc(1, kPrefix + static_cast<std::size_t>(bytes) + sizeof(OLECHAR) + (bytes & 1)));
    if (base == nullptr) return nullptr;
    const auto length = static_cast<std::uint32_t>(bytes);
    std::memcpy(base, &length, kPrefix);
    // Callers hold a pointer to the text, four bytes into the block, so the block can be freed
    // only through BaseOf.
    return reinterpret_cast<BSTR>(base + kPrefix);
}

unsigned char* BaseOf(BSTR s) {
    return reinterpret_cast<unsigned char*>(s) - kPrefix;
}

std::uint32_t ByteLength(BSTR s) {
    std::uint32_t length = 0;
    std::memcpy(&length, BaseOf(s), kPrefix);
    return length;
}

std::size_t TextLength(const OLECHAR* s) {
    std::size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

}  // namespace

STDAPI_(BSTR) SysAllocStringByteLen(LPCSTR psz, UINT len) {
    BSTR s = AllocBytes(len);
    // With a null psz the string keeps its len zero bytes from calloc and can be filled in later.
    if (s != nullptr && psz != nullptr && len != 0) std::memcpy(s, psz, len);
    return s;
}

STDAPI_(BSTR) SysAllocStringLen(const OLECHAR* strIn, UINT len) {
    BSTR s = AllocBytes(std::uint64_t{len} * sizeof(OLECHAR));
    // Exactly len units are copied, so embedded zeros survive and strIn needs no terminator.
    if (s != nullptr && strIn != nullptr && len != 0)
        std::memcpy(s, strIn, std::size_t{len} * sizeof(OLECHAR));
    return s;
}

STDAPI_(BSTR) SysAllocString(const OLECHAR* psz) {
    // Null gives a null BSTR, while an empty text gives an allocated one of length zero.
    if (psz == nullptr) return nullptr;
    const std::size_t n = TextLength(psz);
    if (n > std::numeric_limits<UINT>::max()) return nullptr;
    return SysAllocStringLen(psz, static_cast<UINT>(n));
}

STDAPI_(INT) SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
    if (pbstr == nullptr) return FALSE;
    // The new string is made before the old one is freed: psz may point into *pbstr, and when
    // memory runs out the old string stays in place.
    BSTR s = SysAllocStringLen(psz, len);
    if (s == nullptr) return FALSE;
    SysFreeString(*pbstr);
    *pbstr = s;
    return TRUE;
}

STDAPI_(INT) SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
    if (pbstr == nullptr) return FALSE;
    if (psz == nullptr) {
        SysFreeString(*pbstr);
        *pbstr = nullptr;
        return TRUE;
    }
    const std::size_t n = TextLength(psz);
    if (n > std::numeric_limits<UINT>::max()) return FALSE;
    return SysReAllocStringLen(pbstr, psz, static_cast<UINT>(n));
}

STDAPI_(void) SysFreeString(BSTR bstrString) {
    // The block starts at the prefix, so freeing the text pointer itself would corrupt the heap.
    if (bstrString != nullptr) std::free(BaseOf(bstrString));
}

STDAPI_(UINT) SysStringByteLen(BSTR bstr) {
    return bstr == nullptr ? 0 : ByteLength(bstr);
}

STDAPI_(UINT) SysStringLen(BSTR pbstr) {
    // An odd byte length rounds down: 5 bytes count as 2 characters.
    return pbstr == nullptr ? 0 : ByteLength(pbstr) / sizeof(OLECHAR);
}

namespace {

// 2. VARIANT types -------------------------------------------------------------
// clang-format off
bool IsKnownValueType(VARTYPE t) {
    // VT_VARIANT is left out because a variant can refer to another or hold an array of them but
    // cannot contain one directly.
    switch (t) {
        case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8:
        case VT_CY: case VT_DATE: case VT_BSTR: case VT_DISPATCH: case VT_ERROR:
        case VT_BOOL: case VT_UNKNOWN: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4:
        case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
            return true;
        default:
            return false;
    }
}
// clang-format on

// A type the layer can hold: a known value type, or VT_BYREF with a known
// value type (not VT_EMPTY or VT_NULL) or VT_VARIANT.
bool IsKnownType(VARTYPE vt) {
    // Any other flag bit, VT_ARRAY among them, stays in the value and finds no case in the switch.
    if ((vt & VT_BYREF) == 0) return IsKnownValueType(vt);
    const auto base = static_cast<VARTYPE>(vt & ~VT_BYREF);
    if (base == VT_VARIANT) return true;
    return base != VT_EMPTY && base != VT_NULL && IsKnownValueType(base);
}

// VT_ARRAY of an element type a SAFEARRAY can hold, by value or by reference.
bool IsArrayType(VARTYPE vt) {
    if ((vt & VT_ARRAY) == 0) return false;
    const auto base = static_cast<VARTYPE>(vt & ~(VT_ARRAY | VT_BYREF));
    return base == VT_VARIANT || (base != VT_EMPTY && base != VT_NULL && IsKnownValueType(base));
}

}  // namespace

// 3. VariantInit, VariantClear, VariantCopy ---------------------------------------
STDAPI_(void) VariantInit(VARIANTARG* pvarg) {
    if (pvarg != nullptr) *pvarg = VARIANT{};
}

STDAPI VariantClear(VARIANTARG* pvarg) {
    if (pvarg == nullptr) return E_INVALIDARG;
    // Arrays are handled first because IsKnownType rejects the VT_ARRAY flag. By reference, only
    // the variant is reset and the array stays with its owner.
    if (IsArrayType(pvarg->vt)) {
        if ((pvarg->vt & VT_BYREF) == 0) {
            const HRESULT hr = SafeArrayDestroy(pvarg->parray);  // locked: the variant stays
            if (FAILED(hr)) return hr;
        }
        *pvarg = VARIANT{};
        return S_OK;
    }
    // An unknown type leaves the variant untouched, since what it owns cannot be told.
    if (!IsKnownType(pvarg->vt)) return DISP_E_BADVARTYPE;
    // A by-reference type such as VT_BYREF | VT_BSTR matches no case here, so the pointed-to value
    // is not released.
    switch (pvarg->vt) {
        case VT_BSTR:
            SysFreeString(pvarg->bstrVal);
            break;
        case VT_UNKNOWN:
        case VT_DISPATCH:
            // Both interface kinds share the union slot, and IDispatch derives from IUnknown, so
            // one Release serves both.
            if (pvarg->punkVal != nullptr) pvarg->punkVal->Release();
            break;
        default:
            break;
    }
    *pvarg = VARIANT{};
    return S_OK;
}

namespace {

// Duplicates the value of a by-value variant into *out (BSTR copied,
// interface AddRef'd).
HRESULT DuplicateValue(const VARIANT& src, VARIANT* out) {
    // Starts from a bitwise copy and then gives it its own string or reference. *out is written
    // last, so a failed allocation leaves it as it was.
    VARIANT copy = src;
    copy.wReserved1 = copy.wReserved2 = copy.wReserved3 = 0;
    if (src.vt == VT_BSTR && src.bstrVal != nullptr) {
        // Copying by byte length keeps an odd trailing byte that a character count would drop.
        copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src.bstrVal),
                                             SysStringByteLen(src.bstrVal));
        if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
    } else if ((src.vt == VT_UNKNOWN || src.vt == VT_DISPATCH) && src.punkVal != nullptr) {
        src.punkVal->AddRef();
    }
    *out = copy;
    return S_OK;
}

// Puts `value` (owned) into *dest after clearing it; on failure frees value.
HRESULT Install(VARIANTARG* dest, VARIANT value) {
    // Clearing can fail on an unknown type or a locked array; then *dest keeps its contents and
    // value is released here, so callers must not free it themselves.
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&value);
        return hr;
    }
    *dest = value;
    return S_OK;
}

}  // namespace

STDAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (pvargDest == nullptr || pvargSrc == nullptr) return E_INVALIDARG;
    if (pvargDest == pvargSrc) return S_OK;
    if (IsArrayType(pvargSrc->vt) && (pvargSrc->vt & VT_BYREF) != 0) {
        VARIANT reference = *pvargSrc;  // the pointer is copied as it is
        reference.wReserved1 = reference.wReserved2 = reference.wReserved3 = 0;
        return Install(pvargDest, reference);
    }
    if (!IsKnownType(pvargSrc->vt)) return DISP_E_BADVARTYPE;  // arrays by value included
    VARIANT copy{};
    // The copy is complete before Install clears the destination, whose release could otherwise
    // take the source's data with it.
    const HRESULT hr = DuplicateValue(*pvargSrc, &copy);  // by-ref: the pointer is copied
    if (FAILED(hr)) return hr;
    return Install(pvargDest, copy);
}

namespace {

// 4. VariantChangeType -------------------------------------------------------------
// Reads the by-value form of *src, by-reference forms read through (BSTR and
// interfaces borrowed, not copied). DISP_E_BADVARTYPE for an unknown type,
// E_POINTER for a null reference.
HRESULT ReadSource(const VARIANT* src, VARIANT* out) {
    if (!IsKnownType(src->vt)) return DISP_E_BADVARTYPE;
    if ((src->vt & VT_BYREF) == 0) {
        *out = *src;
        return S_OK;
    }
    if (src->byref == nullptr) return E_POINTER;
    const auto base = static_cast<VARTYPE>(src->vt & ~VT_BYREF);
    if (base == VT_VARIANT) {
        const VARIANT* inner = src->pvarVal;
        // A reference to a variant that is itself VT_BYREF | VT_I4 is still followed, so the
        // recursion goes at most one step deeper.
        if (inner->vt == (VT_BYREF | VT_VARIANT)) return DISP_E_BADVARTYPE;  // one level only
        return ReadSource(inner, out);
    }
    // clang-format off
    VARIANT v{};
    v.vt = base;
    switch (base) {
        case VT_I1: v.cVal = *src->pcVal; break;
        case VT_UI1: v.bVal = *src->pbVal; break;
        case VT_I2: v.iVal = *src->piVal; break;
        case VT_UI2: v.uiVal = *src->puiVal; break;
        case VT_I4: v.lVal = *src->plVal; break;
        case VT_UI4: v.ulVal = *src->pulVal; break;
        case VT_INT: v.intVal = *src->pintVal; break;
        case VT_UINT: v.uintVal = *src->puintVal; break;
        case VT_I8: case VT_CY: v.llVal = *src->pllVal; break;
        case VT_UI8: v.ullVal = *src->pullVal; break;
        case VT_BOOL: v.boolVal = *src->pboolVal; break;
        case VT_ERROR: v.scode = *src->pscode; break;
        case VT_R4: v.fltVal = *src->pfltVal; break;
        case VT_R8: v.dblVal = *src->pdblVal; break;
        case VT_DATE: v.date = *src->pdate; break;
        case VT_BSTR: v.bstrVal = *src->pbstrVal; break;
        case VT_UNKNOWN: v.punkVal = *src->ppunkVal; break;
        case VT_DISPATCH: v.pdispVal = *src->ppdispVal; break;
        default: return DISP_E_BADVARTYPE;
    }
    // clang-format on
    *out = v;
    return S_OK;
}

// An integer value of either signedness.
struct Integer {
    bool isUnsigned;
    std::int64_t s;   // when !isUnsigned
    std::uint64_t u;  // when isUnsigned
};

// clang-format off
bool ReadInteger(const VARIANT& v, Integer* out) {
    // Empty counts as zero, and a true VT_BOOL as -1, the value of VARIANT_TRUE, whichever nonzero
    // pattern it holds.
    switch (v.vt) {
        case VT_EMPTY: *out = {false, 0, 0}; return true;
        case VT_I1: *out = {false, v.cVal, 0}; return true;
        case VT_I2: *out = {false, v.iVal, 0}; return true;
        case VT_I4: *out = {false, v.lVal, 0}; return true;
        case VT_INT: *out = {false, v.intVal, 0}; return true;
        case VT_I8: *out = {false, v.llVal, 0}; return true;
        case VT_BOOL: *out = {false, v.boolVal != 0 ? -1 : 0, 0}; return true;
        case VT_UI1: *out = {true, 0, v.bVal}; return true;
        case VT_UI2: *out = {true, 0, v.uiVal}; return true;
        case VT_UI4: *out = {true, 0, v.ulVal}; return true;
        case VT_UINT: *out = {true, 0, v.uintVal}; return true;
        case VT_UI8: *out = {true, 0, v.ullVal}; return true;
        default: return false;
    }
}
// clang-format on

bool FitsSigned(const Integer& i, std::int64_t min, std::int64_t max) {
    // An unsigned value cannot be below min, so only max matters: 200 against 127 fails.
    if (i.isUnsigned) return i.u <= static_cast<std::uint64_t>(max);
    return i.s >= min && i.s <= max;
}

bool FitsUnsigned(const Integer& i, std::uint64_t max) {
    if (i.isUnsigned) return i.u <= max;
    // The sign is tested before the cast, which would turn -1 into the largest 64-bit value.
    return i.s >= 0 && static_cast<std::uint64_t>(i.s) <= max;
}

// A floating value, or a text that holds a decimal number (spaces around it
// allowed), rounded to the nearest integer, halves to the even one, as
// automation rounds. False when the variant holds neither or the text is not
// a number; *overflow when the number is beyond 64 bits.
bool ReadRounded(const VARIANT& v, Integer* out, bool* overflow) {
    double value = 0;
    if (v.vt == VT_R4) {
        value = v.fltVal;
    } else if (v.vt == VT_R8) {
        value = v.dblVal;
    } else if (v.vt == VT_BSTR) {
        if (v.bstrVal == nullptr) return false;
        // The string's own length bounds the text (a zero ends it sooner).
        std::string text;
        const UINT length = SysStringLen(v.bstrVal);
        for (UINT i = 0; i < length && v.bstrVal[i] != 0; ++i) {
            if (v.bstrVal[i] >= 0x80) return false;
            text.push_back(static_cast<char>(v.bstrVal[i]));
        }
        const std::size_t first = text.find_first_not_of(' ');
        const std::size_t last = text.find_last_not_of(' ');
        if (first == std::string::npos) return false;
        text = text.substr(first, last - first + 1);
        // strtod alone would also take inf, nan and hexadecimal such as 0x10; this set of
        // characters keeps them out.
        if (text.find_first_not_of("+-.0123456789eE") != std::string::npos) return false;
        char* end = nullptr;
        value = std::strtod(text.c_str(), &end);
        // Text such as 1-2 is made of allowed characters but stops strtod after the 1, so it is
        // refused.
        if (end != text.c_str() + text.size()) return false;
    } else {
        return false;
    }
    // 2.5 becomes 2 and 3.5 becomes 4 in the default rounding mode.
    const double rounded = std::nearbyint(value);
    // The bounds are -2^63, which fits, and 2^63, which does not. The negated test also sends NaN
    // to overflow. Returning true then means the source was numeric, and *out is not set.
    if (!(rounded >= -9.2233720368547758e18 && rounded < 9.2233720368547758e18)) {
        *overflow = true;
        return true;
    }
    *out = {false, static_cast<std::int64_t>(rounded), 0};
    return true;
}

// Converts an integer to one of the integer types or VT_BOOL.
HRESULT IntegerTo(const Integer& i, VARTYPE vt, VARIANT* out) {
    VARIANT v{};
    v.vt = vt;
    // Both views are computed before the range is known; v reaches *out only when the check for
    // its type passes.
    const std::int64_t s = i.isUnsigned ? static_cast<std::int64_t>(i.u) : i.s;
    const std::uint64_t u = i.isUnsigned ? i.u : static_cast<std::uint64_t>(i.s);
    // clang-format off
    bool fits = true;
    switch (vt) {
        // Any nonzero number is true, so this target cannot overflow.
        case VT_BOOL: v.boolVal = (i.isUnsigned ? i.u != 0 : i.s != 0) ? VARIANT_TRUE : VARIANT_FALSE; break;
        case VT_I1: fits = FitsSigned(i, INT8_MIN, INT8_MAX); v.cVal = static_cast<CHAR>(s); break;
        case VT_I2: fits = FitsSigned(i, INT16_MIN, INT16_MAX); v.iVal = static_cast<SHORT>(s); break;
        case VT_I4: fits = FitsSigned(i, INT32_MIN, INT32_MAX); v.lVal = static_cast<LONG>(s); break;
        case VT_INT: fits = FitsSigned(i, INT32_MIN, INT32_MAX); v.intVal = static_cast<INT>(s); break;
        case VT_I8: fits = FitsSigned(i, INT64_MIN, INT64_MAX); v.llVal = s; break;
        case VT_UI1: fits = FitsUnsigned(i, UINT8_MAX); v.bVal = static_cast<BYTE>(u); break;
        case VT_UI2: fits = FitsUnsigned(i, UINT16_MAX); v.uiVal = static_cast<USHORT>(u); break;
        case VT_UI4: fits = FitsUnsigned(i, UINT32_MAX); v.ulVal = static_cast<ULONG>(u); break;
        case VT_UINT: fits = FitsUnsigned(i, UINT32_MAX); v.uintVal = static_cast<UINT>(u); break;
        case VT_UI8: fits = FitsUnsigned(i, UINT64_MAX); v.ullVal = u; break;
        default: return DISP_E_TYPEMISMATCH;
    }
    // clang-format on
    if (!fits) return DISP_E_OVERFLOW;
    *out = v;
    return S_OK;
}

}  // namespace

STDAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT /*wFlags*/,
                         VARTYPE vt) {
    if (pvargDest == nullptr || pvarSrc == nullptr) return E_INVALIDARG;
    VARIANT src{};
    // By-reference sources are read through here, so the steps below see only values. Strings and
    // interfaces in src still belong to the source and must not be cleared.
    HRESULT hr = ReadSource(pvarSrc, &src);
    if (FAILED(hr)) return hr;
    if (!IsKnownValueType(vt))
        return (vt & VT_BYREF) != 0 ? DISP_E_TYPEMISMATCH : DISP_E_BADVARTYPE;

    VARIANT result{};
    Integer integer{};
    // Equal types need no conversion, which is also the way currency, dates and interfaces get
    // through.
    if (src.vt == vt) {
        hr = DuplicateValue(src, &result);
    } else if (vt == VT_BSTR && src.vt == VT_EMPTY) {
        // This case must come before the integer branch, which would read VT_EMPTY as 0 and then
        // refuse VT_BSTR as a target.
        result.vt = VT_BSTR;
        result.bstrVal = SysAllocStringLen(nullptr, 0);
        hr = result.bstrVal != nullptr ? S_OK : E_OUTOFMEMORY;
    } else if (ReadInteger(src, &integer)) {
        hr = IntegerTo(integer, vt, &result);
    } else if (bool overflow = false; ReadRounded(src, &integer, &overflow)) {
        hr = overflow ? DISP_E_OVERFLOW : IntegerTo(integer, vt, &result);
    } else {
        hr = DISP_E_TYPEMISMATCH;
    }
    if (FAILED(hr)) return hr;
    // The destination is changed only now, so it may be the same variant as the source, and it
    // keeps its value when the conversion fails.
    return Install(pvargDest, result);
}

// 5. DispGetParam ------------------------------------------------------------------
STDAPI DispGetParam(DISPPARAMS* pdispparams, UINT position, VARTYPE vtTarg, VARIANT* pvarResult,
                    UINT* puArgErr) {
    if (pdispparams == nullptr || pvarResult == nullptr) return E_INVALIDARG;
    const DISPPARAMS& p = *pdispparams;
    if (p.cNamedArgs > p.cArgs || (p.cArgs != 0 && p.rgvarg == nullptr) ||
        (p.cNamedArgs != 0 && p.rgdispidNamedArgs == nullptr))
        return E_INVALIDARG;
    // cArgs is one past the last index and stands for not found.
    UINT index = p.cArgs;
    for (UINT i = 0; i < p.cNamedArgs; ++i) {
        // Negative ids, such as the one for a property put, are not positions and are skipped.
        if (p.rgdispidNamedArgs[i] >= 0 && static_cast<UINT>(p.rgdispidNamedArgs[i]) == position) {
            index = i;
            break;
        }
    }
    if (index == p.cArgs) {
        if (position >= p.cArgs - p.cNamedArgs) return DISP_E_PARAMNOTFOUND;
        // Positional arguments lie in reverse order after the named ones: with cArgs 3 and one
        // named, position 0 is index 2, position 1 is index 1, and position 2 is found only by
        // name.
        index = p.cArgs - 1 - position;
    }
    // Whatever *pvarResult held is overwritten without being released; it must be a valid empty
    // variant before VariantChangeType clears it.
    VariantInit(pvarResult);
    const HRESULT hr = VariantChangeType(pvarResult, &p.rgvarg[index], 0, vtTarg);
    // This is an index into rgvarg, not the position asked for.
    if (FAILED(hr) && puArgErr != nullptr) *puArgErr = index;
    return hr;
}
