/*
 * guiddef.h: GUID (and its IID and CLSID names) laid out as COM's 16-byte
 * structure, comparison, and OrxGuid, which makes a GUID constant from its
 * text at compile time:
 *
 *     inline constexpr CLSID CLSID_Thing = OrxGuid("{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}");
 *
 * Text forms: the registry form with braces, or the same without them; hex
 * digits in either case. OrxParseGuid reads the same forms at run time.
 */
#ifndef ORX_COM_GUIDDEF_H
#define ORX_COM_GUIDDEF_H

#include <windows.h>

typedef struct _GUID {
    DWORD Data1;   /* first 8 hex digits */
    WORD Data2;    /* next 4 */
    WORD Data3;    /* next 4 */
    BYTE Data4[8]; /* last 4 + 12 hex digits, in text order */
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef GUID* LPGUID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;

#ifdef __cplusplus
#include <cstddef>

typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

static_assert(sizeof(GUID) == 16, "GUID is COM's 16-byte structure");
static_assert(offsetof(GUID, Data2) == 4 && offsetof(GUID, Data3) == 6 &&
                  offsetof(GUID, Data4) == 8,
              "GUID fields at COM's offsets");

constexpr bool operator==(const GUID& a, const GUID& b) noexcept {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b) noexcept {
    return !(a == b);
}

inline BOOL IsEqualGUID(REFGUID a, REFGUID b) {
    return a == b ? TRUE : FALSE;
}
inline BOOL IsEqualIID(REFIID a, REFIID b) {
    return a == b ? TRUE : FALSE;
}
inline BOOL IsEqualCLSID(REFCLSID a, REFCLSID b) {
    return a == b ? TRUE : FALSE;
}

#include "../../common/include/orxguidtext.h"

inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_NULL{};
inline constexpr CLSID CLSID_NULL{};

#else /* C */
typedef const GUID* REFGUID;
typedef const IID* REFIID;
typedef const CLSID* REFCLSID;
#endif

#endif /* ORX_COM_GUIDDEF_H */
