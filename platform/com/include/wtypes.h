/*
 * wtypes.h: the basic automation types: OLECHAR text, BSTR, VARTYPE and its
 * VT_ codes, VARIANT_BOOL, LCID, DISPID, and the few geometry structures the
 * object interfaces pass.
 */
#ifndef ORX_COM_WTYPES_H
#define ORX_COM_WTYPES_H

#include <windows.h>

#include "guiddef.h"
#include "orxcom_api.h"
#include "winerror.h"

/* Basic types not in <windows.h> (a repeated identical typedef is harmless). */
typedef char CHAR;
typedef short SHORT;
typedef unsigned short USHORT;
typedef int INT;
typedef float FLOAT;
typedef double DOUBLE;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef void* PVOID;
typedef BYTE* LPBYTE;
typedef LONG* LPLONG;

#ifdef __cplusplus
typedef char16_t OLECHAR; /* UTF-16 code unit */
#else
typedef uint16_t OLECHAR;
#endif
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
#ifdef __cplusplus
#define OLESTR(str) u##str
#endif

/* BSTR: points at the first character of a UTF-16 string that is preceded by
   a 32-bit byte length and followed by a zero OLECHAR. Allocated and freed
   only by the Sys... functions of <oleauto.h>. NULL is the empty string. */
typedef OLECHAR* BSTR;
typedef BSTR* LPBSTR;

typedef short VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

typedef double DATE;
typedef DWORD LCID;
typedef LONG DISPID;
typedef DISPID MEMBERID;

#ifndef LOCALE_SYSTEM_DEFAULT
#define LOCALE_SYSTEM_DEFAULT 0x0800
#endif
#ifndef LOCALE_USER_DEFAULT
#define LOCALE_USER_DEFAULT 0x0400
#endif

typedef unsigned short VARTYPE;
enum VARENUM {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF
};

/* Geometry. Guarded: <windows.h> may come to define them (it then defines the
   guard as well). */
#ifndef ORX_RECT_DEFINED
#define ORX_RECT_DEFINED
typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;
#endif
#ifndef ORX_SIZE_DEFINED
#define ORX_SIZE_DEFINED
typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, SIZEL, *LPSIZE, *LPSIZEL;
#endif
#ifndef ORX_POINTL_DEFINED
#define ORX_POINTL_DEFINED
typedef struct _POINTL {
    LONG x;
    LONG y;
} POINTL;
#endif

#ifndef ORX_RECTL_DEFINED
#define ORX_RECTL_DEFINED
typedef struct tagRECTL {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECTL, *LPRECTL;
typedef const RECTL* LPCRECTL;
#endif

/* 64-bit integers as the stream interfaces pass them. */
typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER;
typedef union _ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
} ULARGE_INTEGER;

/* Handles the object interfaces pass through without this layer using them. */
typedef struct HDC__* HDC;
typedef struct HACCEL__* HACCEL;
typedef HANDLE HOLEMENU;

#endif /* ORX_COM_WTYPES_H */
