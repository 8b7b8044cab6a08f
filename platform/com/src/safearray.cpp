// SAFEARRAY: creation, bounds, locking and destruction.
//
// Memory made here: one block for the descriptor, preceded by a 16-byte
// prefix whose last 4 bytes hold the element VARTYPE (FADF_HAVEVARTYPE), and
// one block for the elements (none for an array of no elements).
//
// Sections
//   1. element types
//   2. creation
//   3. bounds, sizes, element type
//   4. locking and data access
//   5. destruction

#include <oleauto.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t kPrefix = 16;  // before the descriptor; VARTYPE in its last 4 bytes
constexpr USHORT kOwnerMemory = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;

// 1. element types ---------------------------------------------------------------
struct ElementKind {
    VARTYPE vt;
    ULONG size;       // bytes per element
    USHORT features;  // FADF_ flags that name how elements are freed
};

// Every element type an array made here can hold; ends with VT_EMPTY.
// clang-format off
constexpr ElementKind kElementKinds[] = {
    {VT_I1, 1, 0},        {VT_UI1, 1, 0},
    {VT_I2, 2, 0},        {VT_UI2, 2, 0},       {VT_BOOL, 2, 0},
    {VT_I4, 4, 0},        {VT_UI4, 4, 0},       {VT_INT, 4, 0},   {VT_UINT, 4, 0},
    {VT_R4, 4, 0},        {VT_ERROR, 4, 0},
    {VT_I8, 8, 0},        {VT_UI8, 8, 0},       {VT_R8, 8, 0},
    {VT_CY, 8, 0},        {VT_DATE, 8, 0},
    {VT_BSTR, sizeof(BSTR), FADF_BSTR},
    {VT_UNKNOWN, sizeof(IUnknown*), FADF_UNKNOWN},
    {VT_DISPATCH, sizeof(IDispatch*), FADF_DISPATCH},
    {VT_VARIANT, sizeof(VARIANT), FADF_VARIANT},
    {VT_EMPTY, 0, 0},
};
// clang-format on

const ElementKind* KindOf(VARTYPE vt) {
    for (const ElementKind& k : kElementKinds) {
        if (k.vt == VT_EMPTY) break;
        if (k.vt == vt) return &k;
    }
    return nullptr;
}

// Number of elements over all dimensions; false when it does not fit.
bool ElementCount(const SAFEARRAY& psa, std::size_t& out) {
    std::size_t n = 1;
    for (USHORT d = 0; d < psa.cDims; ++d) {
        if (__builtin_mul_overflow(n, std::size_t{psa.rgsabound[d].cElements}, &n)) return false;
    }
    out = n;
    return true;
}

VARTYPE* VartypeSlot(SAFEARRAY* psa) {
    return reinterpret_cast<VARTYPE*>(reinterpret_cast<unsigned char*>(psa) - sizeof(DWORD));
}

}  // namespace

// 2. creation ----------------------------------------------------------------------
STDAPI_(SAFEARRAY*) SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
    const ElementKind* kind = KindOf(vt);
    if (kind == nullptr || cDims == 0 || cDims > std::numeric_limits<USHORT>::max() ||
        rgsabound == nullptr)
        return nullptr;

    const std::size_t descriptor =
        offsetof(SAFEARRAY, rgsabound) + std::size_t{cDims} * sizeof(SAFEARRAYBOUND);
    auto* block = static_cast<unsigned char*>(std::calloc(
        1, kPrefix + (descriptor < sizeof(SAFEARRAY) ? sizeof(SAFEARRAY) : descriptor)));
    if (block == nullptr) return nullptr;
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
    const DWORD stored = vt;
    std::memcpy(block + kPrefix - sizeof(DWORD), &stored, sizeof stored);
    psa->cDims = static_cast<USHORT>(cDims);
    psa->fFeatures = static_cast<USHORT>(FADF_HAVEVARTYPE | kind->features);
    psa->cbElements = kind->size;
    // Kept last dimension first: the caller's dimension 1 goes to the end.
    for (UINT i = 0; i < cDims; ++i) psa->rgsabound[cDims - 1 - i] = rgsabound[i];

    std::size_t count = 0;
    std::size_t bytes = 0;
    if (!ElementCount(*psa, count) ||
        __builtin_mul_overflow(count, std::size_t{kind->size}, &bytes) ||
        bytes > static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
        std::free(block);
        return nullptr;
    }
    if (bytes > 0) {
        psa->pvData = std::calloc(1, bytes);
        if (psa->pvData == nullptr) {
            std::free(block);
            return nullptr;
        }
    }
    return psa;
}

STDAPI_(SAFEARRAY*) SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    SAFEARRAYBOUND bound{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &bound);
}

// 3. bounds, sizes, element type -------------------------------------------------------
STDAPI_(UINT) SafeArrayGetDim(SAFEARRAY* psa) {
    return psa == nullptr ? 0 : psa->cDims;
}

STDAPI_(UINT) SafeArrayGetElemsize(SAFEARRAY* psa) {
    return psa == nullptr ? 0 : psa->cbElements;
}

namespace {
// The bound of dimension nDim (1 = left-most), or nullptr.
const SAFEARRAYBOUND* BoundOf(SAFEARRAY* psa, UINT nDim) {
    if (nDim < 1 || nDim > psa->cDims) return nullptr;
    return &psa->rgsabound[psa->cDims - nDim];
}
}  // namespace

STDAPI SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    if (psa == nullptr || plLbound == nullptr) return E_INVALIDARG;
    const SAFEARRAYBOUND* bound = BoundOf(psa, nDim);
    if (bound == nullptr) return DISP_E_BADINDEX;
    *plLbound = bound->lLbound;
    return S_OK;
}

STDAPI SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    if (psa == nullptr || plUbound == nullptr) return E_INVALIDARG;
    const SAFEARRAYBOUND* bound = BoundOf(psa, nDim);
    if (bound == nullptr) return DISP_E_BADINDEX;
    const std::int64_t upper = std::int64_t{bound->lLbound} + bound->cElements - 1;
    *plUbound = static_cast<LONG>(upper);  // wraps only for bounds past LONG's range, as stored
    return S_OK;
}

STDAPI SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (psa == nullptr || pvt == nullptr) return E_INVALIDARG;
    if ((psa->fFeatures & FADF_HAVEVARTYPE) != 0) {
        DWORD stored = 0;
        std::memcpy(&stored, VartypeSlot(psa), sizeof stored);
        *pvt = static_cast<VARTYPE>(stored);
    } else if ((psa->fFeatures & FADF_BSTR) != 0) {
        *pvt = VT_BSTR;
    } else if ((psa->fFeatures & FADF_UNKNOWN) != 0) {
        *pvt = VT_UNKNOWN;
    } else if ((psa->fFeatures & FADF_DISPATCH) != 0) {
        *pvt = VT_DISPATCH;
    } else if ((psa->fFeatures & FADF_VARIANT) != 0) {
        *pvt = VT_VARIANT;
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

// 4. locking and data access ----------------------------------------------------------
STDAPI SafeArrayLock(SAFEARRAY* psa) {
    if (psa == nullptr) return E_INVALIDARG;
    if (psa->cLocks == std::numeric_limits<ULONG>::max()) return E_UNEXPECTED;
    ++psa->cLocks;
    return S_OK;
}

STDAPI SafeArrayUnlock(SAFEARRAY* psa) {
    if (psa == nullptr) return E_INVALIDARG;
    if (psa->cLocks == 0) return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

STDAPI SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (psa == nullptr || ppvData == nullptr) return E_INVALIDARG;
    const HRESULT hr = SafeArrayLock(psa);
    if (FAILED(hr)) return hr;
    *ppvData = psa->pvData;
    return S_OK;
}

STDAPI SafeArrayUnaccessData(SAFEARRAY* psa) {
    return SafeArrayUnlock(psa);
}

// 5. destruction ------------------------------------------------------------------------
STDAPI SafeArrayDestroy(SAFEARRAY* psa) {
    if (psa == nullptr) return S_OK;
    if (psa->cLocks != 0) return DISP_E_ARRAYISLOCKED;
    std::size_t count = 0;
    if (psa->pvData != nullptr && ElementCount(*psa, count)) {
        auto* data = static_cast<unsigned char*>(psa->pvData);
        for (std::size_t i = 0; i < count; ++i) {
            unsigned char* element = data + i * psa->cbElements;
            if ((psa->fFeatures & FADF_BSTR) != 0) {
                BSTR s = nullptr;
                std::memcpy(&s, element, sizeof s);
                SysFreeString(s);
            } else if ((psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) != 0) {
                IUnknown* p = nullptr;
                std::memcpy(&p, element, sizeof p);
                if (p != nullptr) p->Release();
            } else if ((psa->fFeatures & FADF_VARIANT) != 0) {
                static_cast<void>(VariantClear(reinterpret_cast<VARIANT*>(element)));
            }
        }
    }
    if ((psa->fFeatures & kOwnerMemory) != 0) {
        // The owner keeps the blocks: leave no freed pointer in them.
        if (psa->pvData != nullptr && count > 0)
            std::memset(psa->pvData, 0, count * psa->cbElements);
        return S_OK;
    }
    std::free(psa->pvData);
    std::free(reinterpret_cast<unsigned char*>(psa) - kPrefix);
    return S_OK;
}
