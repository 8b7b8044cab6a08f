// BSTR, VARIANT, DISPPARAMS and GUID: layouts and functions.

#include <ole2.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "com_test_support.h"

namespace {

// Layouts a COM client relies on.
static_assert(sizeof(HRESULT) == 4 && sizeof(LONG) == 4 && sizeof(OLECHAR) == 2);
// GUIDs are compared and copied as 16 raw bytes, so there must be no padding.
static_assert(sizeof(GUID) == 16);
// Values of different types start at the same byte 8, and vt alone says how to read them. The
// conversion table below uses this when it fills narrower types through llVal.
static_assert(sizeof(VARIANT) == 24 && offsetof(VARIANT, vt) == 0 &&
              offsetof(VARIANT, bstrVal) == 8 && offsetof(VARIANT, llVal) == 8);
// Two eight-byte pointers, then two four-byte counts: 16 + 4 + 4 = 24.
static_assert(sizeof(DISPPARAMS) == 24 && offsetof(DISPPARAMS, cArgs) == 16 &&
              offsetof(DISPPARAMS, cNamedArgs) == 20);
static_assert(sizeof(EXCEPINFO) == 64 && offsetof(EXCEPINFO, scode) == 56);
// Success is decided by the sign alone, so S_FALSE counts as success although it is not S_OK.
static_assert(E_NOTIMPL == static_cast<HRESULT>(0x80004001u) && FAILED(E_NOTIMPL) &&
              SUCCEEDED(S_FALSE));
// The Win32 code 87 is 0x57, which becomes 0x80070057 when wrapped, the value of E_INVALIDARG.
static_assert(HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER) == E_INVALIDARG);
// OrxGuid works at compile time and takes either letter case, with or without braces.
// CLSIDFromString and IIDFromString, tested below, insist on the braces.
static_assert(OrxGuid("6bdfa6d3-bec4-11d1-bb16-0000e206c757") ==
              OrxGuid("{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}"));

// A BSTR points at its first character, and its length in bytes lies in the four bytes before
// that: 4 for u"AB". The argument must not be null, since the read starts ahead of it.
std::uint32_t Prefix(BSTR s) {
    std::uint32_t n = 0;
    std::memcpy(&n, reinterpret_cast<const unsigned char*>(s) - 4, 4);
    return n;
}

// --- BSTR ---------------------------------------------------------------------

TEST(Bstr, LengthPrefixTextAndTerminator) {
    struct Case {
        const char* what;
        BSTR s;
        UINT chars;
        UINT bytes;
    };
    // The character count is the byte count halved and rounded down, so 3 bytes give 1 and 5 give
    // 2. With an explicit length an embedded zero does not end the string.
    const Case cases[] = {
        {"SysAllocString", SysAllocString(u"AB"), 2, 4},
        {"SysAllocString empty", SysAllocString(u""), 0, 0},
        {"SysAllocStringLen embedded zero", SysAllocStringLen(u"a\0b", 3), 3, 6},
        {"SysAllocStringLen NULL source", SysAllocStringLen(nullptr, 3), 3, 6},
        {"SysAllocStringByteLen odd", SysAllocStringByteLen("abc", 3), 1, 3},
        {"SysAllocStringByteLen NULL source", SysAllocStringByteLen(nullptr, 5), 2, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.s, nullptr);
        EXPECT_EQ(SysStringLen(c.s), c.chars);
        EXPECT_EQ(SysStringByteLen(c.s), c.bytes);
        EXPECT_EQ(Prefix(c.s), c.bytes);
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.s);
        EXPECT_EQ(bytes[c.bytes], 0);  // the zero OLECHAR after the data
        EXPECT_EQ(bytes[c.bytes + 1], 0);
        // Read OLECHAR by OLECHAR, an odd length's text ends inside too.
        if (c.bytes % 2 != 0) {
            // For "abc" the units are bytes 0-1, 2-3 and 4-5. The third one is a complete zero
            // only if byte 5 is zero as well.
            EXPECT_EQ(bytes[c.bytes + 2], 0);
        }
        SysFreeString(c.s);
    }
}

TEST(Bstr, ContentsAreCopied) {
    OLECHAR source[] = u"ORX";
    BSTR s = SysAllocString(source);
    // Changing the source afterwards shows that the string holds its own characters.
    source[0] = u'X';
    EXPECT_EQ(std::u16string(s), u"ORX");
    BSTR odd = SysAllocStringByteLen("xyz", 3);
    // The byte variant stores the bytes as given and does not widen them to UTF-16.
    EXPECT_EQ(std::memcmp(odd, "xyz", 3), 0);
    // Without a source the characters must come back as zeros, not as leftover memory.
    BSTR zeros = SysAllocStringLen(nullptr, 2);
    EXPECT_EQ(zeros[0], 0);
    EXPECT_EQ(zeros[1], 0);
    SysFreeString(s);
    SysFreeString(odd);
    SysFreeString(zeros);
}

TEST(Bstr, NullIsTheEmptyString) {
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    // Null in gives null out, whereas u"" gives a real string of length 0. Both report the same
    // length, so callers may treat them alike.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    SysFreeString(nullptr);
}

TEST(Bstr, LengthBeyondThirtyTwoBitsIsRefused) {
    // 0x80000000 characters are 2^32 bytes, one more than the four-byte prefix can hold.
    // Unchecked, the size would wrap to 0 and a tiny block would be allocated.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
}

TEST(Bstr, ReAllocReplacesAndFreesTheOldString) {
    BSTR s = SysAllocString(u"first");
    // The new pointer is stored through the address passed in, and any saved copy of the old one
    // is dangling from then on.
    ASSERT_TRUE(SysReAllocString(&s, u"second one"));
    EXPECT_EQ(std::u16string(s), u"second one");
    // Takes 2 of the 6 characters and must add a terminator after them, as the next comparison
    // reads up to a zero.
    ASSERT_TRUE(SysReAllocStringLen(&s, u"abcdef", 2));
    EXPECT_EQ(SysStringLen(s), 2u);
    EXPECT_EQ(std::u16string(s), u"ab");
    // A null text is no failure: the old string goes, null is stored, and the result is still
    // true. A null address for the string itself does fail.
    ASSERT_TRUE(SysReAllocString(&s, nullptr));
    EXPECT_EQ(s, nullptr);
    EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

// --- VARIANT --------------------------------------------------------------------

// An IUnknown that counts its references.
struct CountedUnknown final : IUnknown {
    // Starts with the test's own reference. Release never deletes, so an object on the stack can
    // be checked after the variant has dropped it.
    ULONG refs = 1;
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
};

TEST(Variant, ClearFreesWhatItOwnsAndOnlyThat) {
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(u"owned");  // freed by VariantClear (a leak otherwise)
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);

    BSTR referenced = SysAllocString(u"referenced");
    // The variant holds the address of the caller's string, so clearing resets the type and the
    // test still has to free the string.
    v.vt = VT_BYREF | VT_BSTR;
    v.pbstrVal = &referenced;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(std::u16string(referenced), u"referenced");  // not freed
    SysFreeString(referenced);

    CountedUnknown unknown;
    // One reference for the test and one for the variant, since the assignment below does not call
    // AddRef.
    unknown.refs = 2;
    v.vt = VT_UNKNOWN;
    v.punkVal = &unknown;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(unknown.refs, 1u);
}

TEST(Variant, ClearRefusesUnknownTypes) {
    // Among these, VT_VARIANT is refused for standing alone; with VT_BYREF it is a valid source in
    // the conversion table below.
    for (const VARTYPE vt : {VARTYPE(VT_ARRAY | VT_DECIMAL), VARTYPE(VT_DECIMAL), VARTYPE(0x7FF),
                             VARTYPE(VT_VARIANT), VARTYPE(VT_BYREF | VT_EMPTY)}) {
        SCOPED_TRACE(vt);
        VARIANT v{};
        v.vt = vt;
        EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
        // A refused variant keeps its type, so it is not passed off as empty.
        EXPECT_EQ(v.vt, vt);
    }
}

TEST(Variant, CopyDuplicatesStringsAndReferences) {
    VARIANT src{}, dst{};
    src.vt = VT_BSTR;
    // The odd length tells a copy by bytes from one by characters: 3 bytes count as one character,
    // and copying that would lose the final "d".
    src.bstrVal = SysAllocStringByteLen("odd", 3);
    dst.vt = VT_BSTR;
    dst.bstrVal = SysAllocString(u"replaced");  // cleared by the copy
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
    // Two separate strings are needed because both variants are cleared below, and a shared one
    // would be freed twice.
    EXPECT_NE(dst.bstrVal, src.bstrVal);
    EXPECT_EQ(SysStringByteLen(dst.bstrVal), 3u);
    EXPECT_EQ(std::memcmp(dst.bstrVal, "odd", 3), 0);
    VariantClear(&src);
    VariantClear(&dst);

    CountedUnknown unknown;
    src.vt = VT_UNKNOWN;
    src.punkVal = &unknown;
    // Copying an interface duplicates the pointer and adds a reference, 1 + 1 = 2, which the clear
    // of dst gives back.
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
    EXPECT_EQ(unknown.refs, 2u);
    VariantClear(&dst);
    EXPECT_EQ(unknown.refs, 1u);
}

TEST(Variant, ChangeTypeConvertsIntegersWithRangeChecks) {
    SHORT shortRef = -2;
    VARIANT inner{};
    inner.vt = VT_I4;
    inner.lVal = 300;
    struct Case {
        const char* what;
        VARIANT src;
        VARTYPE to;
        HRESULT hr;
        LONGLONG expect;  // the converted value, read as a signed integer
    };
    // Sets all eight value bytes and lets the type choose how many count: 0xFFFF is -1 as VT_I2
    // and true as VT_BOOL, and 0xFFFF8000 is -32768 as VT_I4.
    auto v = [](VARTYPE vt, LONGLONG value) {
        VARIANT x{};
        x.vt = vt;
        x.llVal = value;  // little-endian: the low bytes serve the narrower members
        return x;
    };
    auto r8 = [](double value) {
        VARIANT x{};
        x.vt = VT_R8;
        x.dblVal = value;
        return x;
    };
    // The variants in the table merely borrow these four strings. They are never cleared, and the
    // strings are freed once, after the loop.
    BSTR five = SysAllocString(OLESTR("5")), twelve = SysAllocString(OLESTR(" 12 "));
    BSTR notNumber = SysAllocString(OLESTR("x5")), tooBig = SysAllocString(OLESTR("70000"));
    auto text = [](BSTR value) {
        VARIANT x{};
        x.vt = VT_BSTR;
        x.bstrVal = value;
        return x;
    };
    // Holds the address of shortRef, as the next variant holds that of inner, so both locals have
    // to outlive the table.
    VARIANT byrefShort{};
    byrefShort.vt = VT_BYREF | VT_I2;
    byrefShort.piVal = &shortRef;
    VARIANT byrefVariant{};
    byrefVariant.vt = VT_BYREF | VT_VARIANT;
    byrefVariant.pvarVal = &inner;
    // Failures fall into three kinds: a value out of range (40000 is above 32767), a pair of types
    // or a text that cannot be converted, and a source type that is unknown. A half goes to the
    // even neighbour, 2.5 to 2 and 3.5 to 4, and blanks around a number are ignored.
    const Case cases[] = {
        {"I4 to I2", v(VT_I4, 5), VT_I2, S_OK, 5},
        {"I4 -32768 to I2", v(VT_I4, 0xFFFF8000), VT_I2, S_OK, -32768},
        {"I4 40000 to I2", v(VT_I4, 40000), VT_I2, DISP_E_OVERFLOW, 0},
        {"I2 -1 to UI2", v(VT_I2, 0xFFFF), VT_UI2, DISP_E_OVERFLOW, 0},
        {"UI4 max to I4", v(VT_UI4, 0xFFFFFFFF), VT_I4, DISP_E_OVERFLOW, 0},
        {"UI1 200 to I1", v(VT_UI1, 200), VT_I1, DISP_E_OVERFLOW, 0},
        {"BOOL true to I4", v(VT_BOOL, 0xFFFF), VT_I4, S_OK, -1},
        {"I4 7 to BOOL", v(VT_I4, 7), VT_BOOL, S_OK, VARIANT_TRUE},
        {"EMPTY to I4", v(VT_EMPTY, 0), VT_I4, S_OK, 0},
        {"by-ref I2 to I4", byrefShort, VT_I4, S_OK, -2},
        {"by-ref VARIANT to I2", byrefVariant, VT_I2, S_OK, 300},
        {"R8 to I4", r8(0), VT_I4, S_OK, 0},
        {"R8 2.5 to I2, half to even", r8(2.5), VT_I2, S_OK, 2},
        {"R8 3.5 to I2, half to even", r8(3.5), VT_I2, S_OK, 4},
        {"R8 1e30 to I4", r8(1e30), VT_I4, DISP_E_OVERFLOW, 0},
        {"BSTR \"5\" to I2", text(five), VT_I2, S_OK, 5},
        {"BSTR \" 12 \" to I4", text(twelve), VT_I4, S_OK, 12},
        {"BSTR \"x5\" to I2", text(notNumber), VT_I2, DISP_E_TYPEMISMATCH, 0},
        {"BSTR \"70000\" to I2", text(tooBig), VT_I2, DISP_E_OVERFLOW, 0},
        {"NULL to I2", v(VT_NULL, 0), VT_I2, DISP_E_TYPEMISMATCH, 0},
        {"I4 to a by-ref type", v(VT_I4, 1), VT_BYREF | VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"I4 to BSTR", v(VT_I4, 1), VT_BSTR, DISP_E_TYPEMISMATCH, 0},
        {"unknown source type", v(VARTYPE(0x7FF), 1), VT_I4, DISP_E_BADVARTYPE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No row converts to VT_UI1, so an output that was left alone can be recognised by its
        // type.
        VARIANT out{};
        out.vt = VT_UI1;
        out.bVal = 0xAA;
        EXPECT_EQ(VariantChangeType(&out, &c.src, 0, c.to), c.hr);
        if (FAILED(c.hr)) {
            EXPECT_EQ(out.vt, VT_UI1);  // unchanged on failure
            continue;
        }
        EXPECT_EQ(out.vt, c.to);
        // Handles the targets of the succeeding rows. A new succeeding row with another target
        // needs its own case, or the default branch fails the test.
        switch (c.to) {
            case VT_I2:
                EXPECT_EQ(out.iVal, c.expect);
                break;
            case VT_I4:
                EXPECT_EQ(out.lVal, c.expect);
                break;
            case VT_BOOL:
                EXPECT_EQ(out.boolVal, c.expect);
                break;
            default:
                ADD_FAILURE() << "no check for target " << c.to;
        }
    }
    for (BSTR t : {five, twelve, notNumber, tooBig}) SysFreeString(t);
}

TEST(Variant, ChangeTypeInPlaceAndStrings) {
    VARIANT v{};
    v.vt = VT_I2;
    v.iVal = -7;
    // Source and destination are the same object, so the value has to be read before the
    // destination is overwritten.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, -7);

    BSTR text = SysAllocString(u"text");
    VARIANT ref{};
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &text;
    VARIANT copy{};
    // The reference is followed and the string duplicated: copy owns its own text, and the
    // original stays with the test.
    ASSERT_EQ(VariantChangeType(&copy, &ref, 0, VT_BSTR), S_OK);
    EXPECT_NE(copy.bstrVal, text);
    EXPECT_EQ(std::u16string(copy.bstrVal), u"text");
    ASSERT_EQ(VariantChangeType(&copy, &copy, 0, VT_BSTR), S_OK);  // in place: old string freed
    EXPECT_EQ(std::u16string(copy.bstrVal), u"text");
    VariantClear(&copy);
    SysFreeString(text);

    // A number text of an odd byte length: its length bounds the text, and
    // nothing past the string is read.
    VARIANT odd{};
    odd.vt = VT_BSTR;
    // The literal is split because "\05" would be read as a single octal escape. The bytes are
    // '7', 0 and '5': the first two form the character 7, and the last is half a character that
    // must be ignored.
    odd.bstrVal = SysAllocStringByteLen(
        "7\0"
        "5",
        3);
    VARIANT number{};
    ASSERT_EQ(VariantChangeType(&number, &odd, 0, VT_I4), S_OK);
    EXPECT_EQ(number.lVal, 7);
    VariantClear(&odd);

    VARIANT empty{};
    // An empty variant becomes an allocated string of length 0, not null, so it has to be cleared
    // like other strings.
    ASSERT_EQ(VariantChangeType(&copy, &empty, 0, VT_BSTR), S_OK);
    EXPECT_NE(copy.bstrVal, nullptr);
    EXPECT_EQ(SysStringLen(copy.bstrVal), 0u);
    VariantClear(&copy);
}

TEST(DispParams, GetParamReadsReverseOrderAndNamedArguments) {
    // A call f(a = 10, b = 20, c = 30) with c passed by name (dispatch id 2).
    VARIANT args[3]{};
    args[0].vt = VT_I4;  // named: c
    args[0].lVal = 30;
    args[1].vt = VT_I2;  // positional 1: b
    args[1].iVal = 20;
    args[2].vt = VT_I4;  // positional 0: a
    args[2].lVal = 10;
    // Entries here pair with the front of args, so id 2 belongs to args[0]. Positional arguments
    // fill the rest from the end: position p is args[3 - 1 - p].
    DISPID named[] = {2};
    DISPPARAMS params{args, named, 3, 1};
    for (UINT position = 0; position < 3; ++position) {
        SCOPED_TRACE(position);
        // Handed over uninitialised, so the function must treat it purely as output and not clear
        // it first.
        VARIANT out;
        ASSERT_EQ(DispGetParam(&params, position, VT_I4, &out, nullptr), S_OK);
        // Expects 10, 20 and 30. The middle one is stored as VT_I2 and is converted on the way.
        EXPECT_EQ(out.lVal, static_cast<LONG>(10 * (position + 1)));
    }
    VARIANT out;
    UINT argErr = 99;
    EXPECT_EQ(DispGetParam(&params, 3, VT_I4, &out, &argErr), DISP_E_PARAMNOTFOUND);
    EXPECT_EQ(DispGetParam(&params, 1, VT_BSTR, &out, &argErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 1u);
    // Fits the stored VT_I4 but not the VT_I2 asked for, so it is the conversion that fails.
    args[2].lVal = 70000;
    EXPECT_EQ(DispGetParam(&params, 0, VT_I2, &out, &argErr), DISP_E_OVERFLOW);
    // The error index counts within args, not by position: position 0 is args[2]. Position 1 above
    // happens to be index 1 either way.
    EXPECT_EQ(argErr, 2u);
}

// --- GUID -----------------------------------------------------------------------------

TEST(Guid, MemoryLayoutIsComs) {
    // The first three fields are stored low byte first, so 00020400 starts with 00 04 02 00, while
    // the last eight bytes keep the order of the text.
    const unsigned char expected[16] = {0x00, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    EXPECT_EQ(std::memcmp(&IID_IDispatch, expected, 16),
              0);  // {00020400-0000-0000-C000-000000000046}
}

TEST(Guid, TextRoundTrip) {
    constexpr GUID g = OrxGuid("{6bdfa6d3-bec4-11d1-bb16-0000e206c757}");
    OLECHAR text[CHARS_IN_GUID];
    // Both the capacity and the result count the terminator: 38 characters plus one.
    ASSERT_EQ(StringFromGUID2(g, text, CHARS_IN_GUID), CHARS_IN_GUID);
    EXPECT_EQ(std::u16string(text), u"{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}");
    // One character short yields 0. The text must survive this call, since it is parsed again
    // right below.
    EXPECT_EQ(StringFromGUID2(g, text, CHARS_IN_GUID - 1), 0);
    GUID back{};
    ASSERT_EQ(CLSIDFromString(text, &back), S_OK);
    EXPECT_TRUE(IsEqualGUID(back, g));
    ASSERT_EQ(IIDFromString(u"{6bdfa6d3-bec4-11d1-bb16-0000e206c757}", &back), S_OK);
    EXPECT_TRUE(IsEqualGUID(back, g));
    // The function allocates this text, and the caller has to release it with CoTaskMemFree.
    LPOLESTR allocated = nullptr;
    ASSERT_EQ(StringFromCLSID(g, &allocated), S_OK);
    EXPECT_EQ(std::u16string(allocated), std::u16string(text));
    CoTaskMemFree(allocated);
}

TEST(Guid, MalformedTextIsRefused) {
    TempRegistry registry;  // CLSIDFromString looks up texts without braces as ProgIDs
    // Texts without braces are searched for in the registry, and the fresh one has no entries, so
    // the outcome does not depend on the machine. The last text has a non-ASCII letter in place of
    // its final digit.
    const char16_t* bad[] = {
        u"",
        u"{}",
        u"6BDFA6D3-BEC4-11D1-BB16-0000E206C757",    // no braces
        u"{6BDFA6D3-BEC4-11D1-BB16-0000E206C757",   // no closing brace
        u"{6BDFA6D3-BEC411D1-BB16-0000E206C7570}",  // dash misplaced
        u"{6BDFA6G3-BEC4-11D1-BB16-0000E206C757}",  // not hex
        u"{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}x",
        u"{6BDFA6D3-BEC4-11D1-BB16-0000E206C75\u00e9}",
    };
    for (const char16_t* text : bad) {
        SCOPED_TRACE(std::string(text, text + std::char_traits<char16_t>::length(text)));
        // A recognisable value that differs from the GUID in the texts, so a parser that writes
        // part of its result before failing is caught by the comparison at the end.
        GUID g = OrxGuid("{11111111-2222-3333-4444-555555555555}");
        const GUID before = g;
        EXPECT_EQ(CLSIDFromString(text, &g), CO_E_CLASSSTRING);
        EXPECT_EQ(IIDFromString(text, &g), CO_E_CLASSSTRING);
        EXPECT_EQ(g, before);
    }
}

}  // namespace
