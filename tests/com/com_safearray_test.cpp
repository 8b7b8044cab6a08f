// SAFEARRAY: layout, creation, bounds, locking, destruction, and arrays in
// VARIANTs. Leaks show under the address sanitizer build.

#include <ole2.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// Checks the SAFEARRAY functions by creating arrays, inspecting the descriptor, filling elements
// through pvData and destroying the result. The layout is asserted at compile time first, as the
// tests use the descriptor's fields directly. What is stored in an array belongs to it and is
// freed with it, and a VARIANT holding an array by value owns that array in the same way. A lock
// count above zero blocks destruction by either route, so locks have to be given back first.
static_assert(sizeof(SAFEARRAYBOUND) == 8 && offsetof(SAFEARRAYBOUND, cElements) == 0 &&
              offsetof(SAFEARRAYBOUND, lLbound) == 4);
// These offsets assume eight-byte pointers: cLocks ends at 12 and pvData is aligned to 16. The 32
// bytes include one bound of 8; further dimensions lie behind the structure.
static_assert(offsetof(SAFEARRAY, cDims) == 0 && offsetof(SAFEARRAY, fFeatures) == 2 &&
              offsetof(SAFEARRAY, cbElements) == 4 && offsetof(SAFEARRAY, cLocks) == 8 &&
              offsetof(SAFEARRAY, pvData) == 16 && offsetof(SAFEARRAY, rgsabound) == 24 &&
              sizeof(SAFEARRAY) == 32);
// Both pointers share the same bytes, so VT_BYREF in vt alone decides which of them is meant.
static_assert(offsetof(VARIANT, parray) == 8 && offsetof(VARIANT, pparray) == 8);
static_assert(VT_ARRAY == 0x2000 && DISP_E_ARRAYISLOCKED == static_cast<HRESULT>(0x8002000Du));

// Release counts without deleting, so the object can live on the stack and be inspected after an
// array has let go of it. The initial count of 1 stands for the test's own reference.
struct CountedUnknown final : IUnknown {
    ULONG refs = 1;
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
};

TEST(SafeArray, VectorsOfEveryElementTypeStartZeroed) {
    struct Case {
        VARTYPE vt;
        UINT size;
    };
    const Case kCases[] = {
        {VT_I1, 1},
        {VT_UI1, 1},
        {VT_I2, 2},
        {VT_UI2, 2},
        {VT_BOOL, 2},
        {VT_I4, 4},
        {VT_UI4, 4},
        {VT_INT, 4},
        {VT_UINT, 4},
        {VT_R4, 4},
        {VT_ERROR, 4},
        {VT_I8, 8},
        {VT_UI8, 8},
        {VT_R8, 8},
        {VT_CY, 8},
        {VT_DATE, 8},
        {VT_BSTR, sizeof(BSTR)},
        {VT_UNKNOWN, sizeof(void*)},
        {VT_DISPATCH, sizeof(void*)},
        {VT_VARIANT, sizeof(VARIANT)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.vt);
        // Five elements starting at -2 end at -2 + 5 - 1 = 2, the upper bound expected below.
        SAFEARRAY* psa = SafeArrayCreateVector(c.vt, -2, 5);
        ASSERT_NE(psa, nullptr);
        EXPECT_EQ(SafeArrayGetDim(psa), 1u);
        EXPECT_EQ(SafeArrayGetElemsize(psa), c.size);
        EXPECT_EQ(psa->rgsabound[0].cElements, 5u);
        EXPECT_EQ(psa->cLocks, 0u);
        LONG lo = 0, hi = 0;
        EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
        EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
        EXPECT_EQ(lo, -2);
        EXPECT_EQ(hi, 2);
        VARTYPE vt = VT_EMPTY;
        EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
        EXPECT_EQ(vt, c.vt);
        const auto* bytes = static_cast<const unsigned char*>(psa->pvData);
        // Zero bytes mean null strings, null interfaces and VT_EMPTY variants, so an array that
        // was never filled can be destroyed without freeing any element.
        for (UINT i = 0; i < 5 * c.size; ++i) ASSERT_EQ(bytes[i], 0) << i;
        EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    }
}

TEST(SafeArray, BoundsAreKeptLastDimensionFirst) {
    // Each pair is an element count and a lower bound: dimension 1 runs from 1 to 2, dimension 2
    // from -1 to 1.
    SAFEARRAYBOUND bounds[] = {{2, 1}, {3, -1}};  // dimension 1, dimension 2
    SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(psa), 2u);
    EXPECT_EQ(psa->rgsabound[0].cElements, 3u);  // the right-most dimension
    EXPECT_EQ(psa->rgsabound[1].cElements, 2u);
    struct Case {
        UINT dim;
        HRESULT hr;
        LONG lo, hi;
    };
    // Dimensions are numbered from 1 in the caller's order although they are stored reversed, so
    // dimension 1 is read from rgsabound[1]. Numbers 0 and 3 lie just outside the range.
    for (const Case& c : {Case{1, S_OK, 1, 2}, Case{2, S_OK, -1, 1}, Case{0, DISP_E_BADINDEX, 0, 0},
                          Case{3, DISP_E_BADINDEX, 0, 0}}) {
        SCOPED_TRACE(c.dim);
        // 99 is none of the expected bounds, so an output that was not written shows up.
        LONG lo = 99, hi = 99;
        EXPECT_EQ(SafeArrayGetLBound(psa, c.dim, &lo), c.hr);
        EXPECT_EQ(SafeArrayGetUBound(psa, c.dim, &hi), c.hr);
        if (c.hr == S_OK) {
            EXPECT_EQ(lo, c.lo);
            EXPECT_EQ(hi, c.hi);
        }
    }
    auto* data = static_cast<std::int32_t*>(psa->pvData);
    data[5] = 7;  // six elements: the last one is in reach
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, EmptyVectorHasNoDataAndUpperBoundBelowLower) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_I2, 0, 0);
    ASSERT_NE(psa, nullptr);
    LONG hi = 99;
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
    // No elements from 0 gives 0 + 0 - 1 = -1.
    EXPECT_EQ(hi, -1);
    // Starts as a non-null pointer, so the null must come from the call. Access to an empty array
    // still takes a lock, which has to be returned before the destroy.
    void* data = &hi;
    EXPECT_EQ(SafeArrayAccessData(psa, &data), S_OK);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, RefusesWhatItCannotHold) {
    // A valid bound, so the refusal below is due to the dimension count of 0.
    SAFEARRAYBOUND one{1, 0};
    // Three dimensions of almost 2^32 elements multiply to about 2^96, past 64 bits, so the size
    // calculation must notice the overflow instead of wrapping to a small allocation.
    SAFEARRAYBOUND huge[] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
    EXPECT_EQ(SafeArrayCreateVector(VT_DECIMAL, 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VARTYPE(VT_BYREF | VT_I4), 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &one), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 3, huge), nullptr);  // size past memory
    LONG bound = 0;
    VARTYPE vt = VT_EMPTY;
    void* data = nullptr;
    // The functions that return a plain number answer 0 for null and those shown returning an
    // HRESULT answer E_INVALIDARG, except that destroying null succeeds.
    EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
    EXPECT_EQ(SafeArrayGetElemsize(nullptr), 0u);
    EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &bound), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetUBound(nullptr, 1, &bound), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetVartype(nullptr, &vt), E_INVALIDARG);
    EXPECT_EQ(SafeArrayAccessData(nullptr, &data), E_INVALIDARG);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(SafeArray, ALockedArrayIsNotDestroyed) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 0, 3);
    ASSERT_NE(psa, nullptr);
    // The count must not drop below zero, and the array stays usable after the error.
    EXPECT_EQ(SafeArrayUnaccessData(psa), E_UNEXPECTED);  // not locked
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
    EXPECT_EQ(data, psa->pvData);
    ASSERT_EQ(SafeArrayLock(psa), S_OK);
    // SafeArrayAccessData counts as a lock like SafeArrayLock, so two releases are needed. After
    // the first one the count is 1 and the destroy is still refused.
    EXPECT_EQ(psa->cLocks, 2u);
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    static_cast<std::int32_t*>(data)[2] = 5;  // still there
    EXPECT_EQ(SafeArrayUnlock(psa), S_OK);
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, DestroyFreesStringsInterfacesAndVariants) {
    SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 0, 3);
    ASSERT_NE(strings, nullptr);
    // The slots on either side stay null, so the destroy has to cope with gaps.
    static_cast<BSTR*>(strings->pvData)[1] = SysAllocString(u"owned by the array");
    EXPECT_EQ(SafeArrayDestroy(strings), S_OK);  // a leak otherwise

    CountedUnknown unknown;
    // One reference for the test and one for each slot, because the plain assignments below do not
    // call AddRef. The destroy releases twice: 3 - 2 = 1.
    unknown.refs = 3;
    SAFEARRAY* interfaces = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
    ASSERT_NE(interfaces, nullptr);
    static_cast<IUnknown**>(interfaces->pvData)[0] = &unknown;
    static_cast<IUnknown**>(interfaces->pvData)[1] = &unknown;
    EXPECT_EQ(SafeArrayDestroy(interfaces), S_OK);
    EXPECT_EQ(unknown.refs, 1u);

    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    ASSERT_NE(variants, nullptr);
    auto* v = static_cast<VARIANT*>(variants->pvData);
    v[0].vt = VT_BSTR;
    v[0].bstrVal = SysAllocString(u"inner");
    // Destruction has to go down a level: clearing this element destroys the inner array.
    v[1].vt = VT_ARRAY | VT_I2;
    v[1].parray = SafeArrayCreateVector(VT_I2, 0, 4);
    EXPECT_EQ(SafeArrayDestroy(variants), S_OK);
}

TEST(SafeArray, VariantClearDestroysAnOwnedArrayOnly) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_I4;
    v.parray = SafeArrayCreateVector(VT_I4, 0, 8);
    ASSERT_NE(v.parray, nullptr);
    ASSERT_EQ(SafeArrayLock(v.parray), S_OK);
    EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_I4);  // left as it was
    ASSERT_EQ(SafeArrayUnlock(v.parray), S_OK);

    // By reference: cleared without touching the array; copied as a pointer.
    SAFEARRAY* owned = v.parray;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_ARRAY | VT_I4;
    ref.pparray = &owned;
    VARIANT copy;
    VariantInit(&copy);
    EXPECT_EQ(VariantCopy(&copy, &ref), S_OK);
    EXPECT_EQ(copy.vt, VT_BYREF | VT_ARRAY | VT_I4);
    EXPECT_EQ(copy.pparray, &owned);
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(VariantClear(&ref), S_OK);
    // The array is still intact after both references were cleared.
    EXPECT_EQ(SafeArrayGetDim(owned), 1u);

    // By value: no copy of an array in this layer; the destination is kept.
    EXPECT_EQ(VariantCopy(&copy, &v), DISP_E_BADVARTYPE);
    // It was empty from the clear above, and the refused copy must not change that.
    EXPECT_EQ(copy.vt, VT_EMPTY);
    VARIANT converted;
    VariantInit(&converted);
    EXPECT_EQ(VariantChangeType(&converted, &v, 0, VT_I4), DISP_E_BADVARTYPE);

    EXPECT_EQ(VariantClear(&v), S_OK);  // destroys it: a leak otherwise
    EXPECT_EQ(v.vt, VT_EMPTY);
}

}  // namespace
