/*
 * oaidl.h: automation data and IDispatch: VARIANT, DISPPARAMS, EXCEPINFO.
 *
 * VARIANT is 24 bytes on a 64-bit build: the type code `vt` at offset 0,
 * three reserved words, and the value at offset 8 (16 bytes, the size of the
 * largest member). DISPPARAMS carries the arguments of IDispatch::Invoke in
 * reverse order: rgvarg[cArgs - 1] is the first positional argument, and the
 * named arguments (DISPID_PROPERTYPUT for a property's new value) come first.
 */
#ifndef ORX_COM_OAIDL_H
#define ORX_COM_OAIDL_H

#include "unknwn.h"
#include "wtypes.h"

#ifdef __cplusplus
#include <cstddef>

inline constexpr IID IID_IDispatch = OrxGuid("{00020400-0000-0000-C000-000000000046}");

inline constexpr IID IID_ITypeInfo = OrxGuid("{00020401-0000-0000-C000-000000000046}");
inline constexpr IID IID_ITypeLib = OrxGuid("{00020402-0000-0000-C000-000000000046}");

struct IDispatch;
struct ITypeInfo;
struct ITypeLib;
struct IRecordInfo; /* user-defined types are not supported */

/* SAFEARRAY: a described block of elements of one type, with up to 65535
   dimensions. The descriptor is followed by one SAFEARRAYBOUND per dimension,
   stored last dimension first: rgsabound[0] describes the right-most
   dimension, rgsabound[cDims - 1] the left-most (dimension 1 of the Get...
   functions). cLocks counts SafeArrayLock / SafeArrayAccessData calls not yet
   undone; a locked array is not destroyed. An array belongs to one thread at
   a time (nothing in it is atomic). Functions in <oleauto.h>. */
typedef struct tagSAFEARRAYBOUND {
    ULONG cElements; /* elements in this dimension */
    LONG lLbound;    /* index of its first element */
} SAFEARRAYBOUND, *LPSAFEARRAYBOUND;

typedef struct tagSAFEARRAY {
    USHORT cDims;                /* dimensions, at least 1 */
    USHORT fFeatures;            /* FADF_ flags */
    ULONG cbElements;            /* bytes per element */
    ULONG cLocks;                /* outstanding locks */
    PVOID pvData;                /* the elements, dimension 1 varying slowest */
    SAFEARRAYBOUND rgsabound[1]; /* cDims bounds, last dimension first */
} SAFEARRAY, *LPSAFEARRAY;

static_assert(sizeof(SAFEARRAYBOUND) == 8 && offsetof(SAFEARRAYBOUND, lLbound) == 4,
              "SAFEARRAYBOUND is two 32-bit words");
static_assert(offsetof(SAFEARRAY, fFeatures) == 2 && offsetof(SAFEARRAY, cbElements) == 4 &&
                  offsetof(SAFEARRAY, cLocks) == 8,
              "SAFEARRAY header words");
static_assert(sizeof(void*) != 8 ||
                  (offsetof(SAFEARRAY, pvData) == 16 && offsetof(SAFEARRAY, rgsabound) == 24 &&
                   sizeof(SAFEARRAY) == 32),
              "SAFEARRAY is 32 bytes with one bound on 64-bit");

/* fFeatures */
#define FADF_AUTO 0x0001        /* on the stack: not freed */
#define FADF_STATIC 0x0002      /* static memory: not freed */
#define FADF_EMBEDDED 0x0004    /* inside a structure: not freed */
#define FADF_FIXEDSIZE 0x0010   /* may not be resized */
#define FADF_RECORD 0x0020      /* user-defined elements (not supported) */
#define FADF_HAVEIID 0x0040     /* interface id kept before the descriptor */
#define FADF_HAVEVARTYPE 0x0080 /* element VARTYPE kept before the descriptor */
#define FADF_BSTR 0x0100        /* elements are BSTRs, freed with the array */
#define FADF_UNKNOWN 0x0200     /* elements are IUnknown*, released with it */
#define FADF_DISPATCH 0x0400    /* elements are IDispatch*, released with it */
#define FADF_VARIANT 0x0800     /* elements are VARIANTs, cleared with it */
#define FADF_RESERVED 0xF008

/* Fills the value part to its full size; never read. */
struct tagBRECORD {
    PVOID pvRecord;
    IRecordInfo* pRecInfo;
};

typedef struct tagVARIANT {
    VARTYPE vt; /* VT_ code, VT_BYREF for a pointer to the value */
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;             /* VT_I8 */
        LONG lVal;                  /* VT_I4 */
        BYTE bVal;                  /* VT_UI1 */
        SHORT iVal;                 /* VT_I2 */
        FLOAT fltVal;               /* VT_R4 */
        DOUBLE dblVal;              /* VT_R8 */
        VARIANT_BOOL boolVal;       /* VT_BOOL */
        SCODE scode;                /* VT_ERROR */
        DATE date;                  /* VT_DATE */
        BSTR bstrVal;               /* VT_BSTR, owned by the variant */
        IUnknown* punkVal;          /* VT_UNKNOWN, one reference owned */
        IDispatch* pdispVal;        /* VT_DISPATCH, one reference owned */
        CHAR cVal;                  /* VT_I1 */
        USHORT uiVal;               /* VT_UI2 */
        ULONG ulVal;                /* VT_UI4 */
        ULONGLONG ullVal;           /* VT_UI8 */
        INT intVal;                 /* VT_INT */
        UINT uintVal;               /* VT_UINT */
        BYTE* pbVal;                /* VT_BYREF|VT_UI1 ... (not owned) */
        SHORT* piVal;               /* VT_BYREF|VT_I2 */
        LONG* plVal;                /* VT_BYREF|VT_I4 */
        LONGLONG* pllVal;           /* VT_BYREF|VT_I8 */
        FLOAT* pfltVal;             /* VT_BYREF|VT_R4 */
        DOUBLE* pdblVal;            /* VT_BYREF|VT_R8 */
        VARIANT_BOOL* pboolVal;     /* VT_BYREF|VT_BOOL */
        SCODE* pscode;              /* VT_BYREF|VT_ERROR */
        DATE* pdate;                /* VT_BYREF|VT_DATE */
        BSTR* pbstrVal;             /* VT_BYREF|VT_BSTR */
        IUnknown** ppunkVal;        /* VT_BYREF|VT_UNKNOWN */
        IDispatch** ppdispVal;      /* VT_BYREF|VT_DISPATCH */
        struct tagVARIANT* pvarVal; /* VT_BYREF|VT_VARIANT */
        PVOID byref;                /* any VT_BYREF */
        CHAR* pcVal;                /* VT_BYREF|VT_I1 */
        USHORT* puiVal;             /* VT_BYREF|VT_UI2 */
        ULONG* pulVal;              /* VT_BYREF|VT_UI4 */
        ULONGLONG* pullVal;         /* VT_BYREF|VT_UI8 */
        INT* pintVal;               /* VT_BYREF|VT_INT */
        UINT* puintVal;             /* VT_BYREF|VT_UINT */
        SAFEARRAY* parray;          /* VT_ARRAY|VT_xx, owned by the variant */
        SAFEARRAY** pparray;        /* VT_BYREF|VT_ARRAY|VT_xx */
        tagBRECORD brecVal;
    };
} VARIANT, VARIANTARG, *LPVARIANT, *LPVARIANTARG;

static_assert(sizeof(void*) != 8 || sizeof(VARIANT) == 24, "VARIANT is 24 bytes on 64-bit");
static_assert(offsetof(VARIANT, vt) == 0, "VARIANT type code at 0");
static_assert(offsetof(VARIANT, lVal) == 8, "VARIANT value at 8");

/* Accessors as COM spells them. */
#define V_VT(X) ((X)->vt)
#define V_ISBYREF(X) ((V_VT(X) & VT_BYREF) != 0)
#define V_UNION(X, Y) ((X)->Y)
#define V_I1(X) V_UNION(X, cVal)
#define V_UI1(X) V_UNION(X, bVal)
#define V_I2(X) V_UNION(X, iVal)
#define V_UI2(X) V_UNION(X, uiVal)
#define V_I4(X) V_UNION(X, lVal)
#define V_UI4(X) V_UNION(X, ulVal)
#define V_I8(X) V_UNION(X, llVal)
#define V_UI8(X) V_UNION(X, ullVal)
#define V_INT(X) V_UNION(X, intVal)
#define V_UINT(X) V_UNION(X, uintVal)
#define V_R4(X) V_UNION(X, fltVal)
#define V_R8(X) V_UNION(X, dblVal)
#define V_BOOL(X) V_UNION(X, boolVal)
#define V_ERROR(X) V_UNION(X, scode)
#define V_DATE(X) V_UNION(X, date)
#define V_BSTR(X) V_UNION(X, bstrVal)
#define V_UNKNOWN(X) V_UNION(X, punkVal)
#define V_DISPATCH(X) V_UNION(X, pdispVal)
#define V_BYREF(X) V_UNION(X, byref)
#define V_I2REF(X) V_UNION(X, piVal)
#define V_I4REF(X) V_UNION(X, plVal)
#define V_BSTRREF(X) V_UNION(X, pbstrVal)
#define V_BOOLREF(X) V_UNION(X, pboolVal)
#define V_VARIANTREF(X) V_UNION(X, pvarVal)
#define V_ISARRAY(X) ((V_VT(X) & VT_ARRAY) != 0)
#define V_ARRAY(X) V_UNION(X, parray)
#define V_ARRAYREF(X) V_UNION(X, pparray)

typedef struct tagDISPPARAMS {
    VARIANTARG* rgvarg;        /* arguments, last one first */
    DISPID* rgdispidNamedArgs; /* ids of the first cNamedArgs entries of rgvarg */
    UINT cArgs;                /* all arguments, named ones included */
    UINT cNamedArgs;
} DISPPARAMS;

typedef struct tagEXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    HRESULT(STDAPICALLTYPE* pfnDeferredFillIn)(struct tagEXCEPINFO*);
    SCODE scode;
} EXCEPINFO, *LPEXCEPINFO;

/* IDispatch::Invoke flags */
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

/* Reserved dispatch ids */
#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)
#define DISPID_NEWENUM (-4)
#define DISPID_EVALUATE (-5)
#define DISPID_CONSTRUCTOR (-6)
#define DISPID_DESTRUCTOR (-7)

struct IDispatch : IUnknown {
    /* slot 3 */ STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) PURE;
    /* slot 4 */ STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) PURE;
    /* slot 5 */ STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                          DISPID* rgDispId) PURE;
    /* slot 6 */ STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                   DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                   EXCEPINFO* pExcepInfo, UINT* puArgErr) PURE;
};
typedef IDispatch* LPDISPATCH;

/* Type information. This layer has no type library loader, so it never
   hands out one of these; they are declared, in COM's slot order, for code
   that asks the system for type information where it has some. The
   structures they pass are not described. */
struct ITypeComp;
struct tagTYPEATTR;
struct tagFUNCDESC;
struct tagVARDESC;
struct tagTLIBATTR;
typedef DWORD HREFTYPE;
typedef int INVOKEKIND;
typedef int TYPEKIND;

struct ITypeInfo : IUnknown {
    /* slot  3 */ STDMETHOD(GetTypeAttr)(tagTYPEATTR** ppTypeAttr) PURE;
    /* slot  4 */ STDMETHOD(GetTypeComp)(ITypeComp** ppTComp) PURE;
    /* slot  5 */ STDMETHOD(GetFuncDesc)(UINT index, tagFUNCDESC** ppFuncDesc) PURE;
    /* slot  6 */ STDMETHOD(GetVarDesc)(UINT index, tagVARDESC** ppVarDesc) PURE;
    /* slot  7 */ STDMETHOD(GetNames)(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                                      UINT* pcNames) PURE;
    /* slot  8 */ STDMETHOD(GetRefTypeOfImplType)(UINT index, HREFTYPE* pRefType) PURE;
    /* slot  9 */ STDMETHOD(GetImplTypeFlags)(UINT index, INT* pImplTypeFlags) PURE;
    /* slot 10 */ STDMETHOD(GetIDsOfNames)(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) PURE;
    /* slot 11 */ STDMETHOD(Invoke)(PVOID pvInstance, MEMBERID memid, WORD wFlags,
                                    DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                    EXCEPINFO* pExcepInfo, UINT* puArgErr) PURE;
    /* slot 12 */ STDMETHOD(GetDocumentation)(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                              DWORD* pdwHelpContext, BSTR* pBstrHelpFile) PURE;
    /* slot 13 */ STDMETHOD(GetDllEntry)(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName,
                                         BSTR* pBstrName, WORD* pwOrdinal) PURE;
    /* slot 14 */ STDMETHOD(GetRefTypeInfo)(HREFTYPE hRefType, ITypeInfo** ppTInfo) PURE;
    /* slot 15 */ STDMETHOD(AddressOfMember)(MEMBERID memid, INVOKEKIND invKind, PVOID* ppv) PURE;
    /* slot 16 */ STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) PURE;
    /* slot 17 */ STDMETHOD(GetMops)(MEMBERID memid, BSTR* pBstrMops) PURE;
    /* slot 18 */ STDMETHOD(GetContainingTypeLib)(ITypeLib** ppTLib, UINT* pIndex) PURE;
    /* slot 19 */ STDMETHOD_(void, ReleaseTypeAttr)(tagTYPEATTR* pTypeAttr) PURE;
    /* slot 20 */ STDMETHOD_(void, ReleaseFuncDesc)(tagFUNCDESC* pFuncDesc) PURE;
    /* slot 21 */ STDMETHOD_(void, ReleaseVarDesc)(tagVARDESC* pVarDesc) PURE;
};

struct ITypeLib : IUnknown {
    /* slot  3 */ STDMETHOD_(UINT, GetTypeInfoCount)() PURE;
    /* slot  4 */ STDMETHOD(GetTypeInfo)(UINT index, ITypeInfo** ppTInfo) PURE;
    /* slot  5 */ STDMETHOD(GetTypeInfoType)(UINT index, TYPEKIND* pTKind) PURE;
    /* slot  6 */ STDMETHOD(GetTypeInfoOfGuid)(REFGUID guid, ITypeInfo** ppTinfo) PURE;
    /* slot  7 */ STDMETHOD(GetLibAttr)(tagTLIBATTR** ppTLibAttr) PURE;
    /* slot  8 */ STDMETHOD(GetTypeComp)(ITypeComp** ppTComp) PURE;
    /* slot  9 */ STDMETHOD(GetDocumentation)(INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                                              DWORD* pdwHelpContext, BSTR* pBstrHelpFile) PURE;
    /* slot 10 */ STDMETHOD(IsName)(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) PURE;
    /* slot 11 */ STDMETHOD(FindName)(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo,
                                      MEMBERID* rgMemId, USHORT* pcFound) PURE;
    /* slot 12 */ STDMETHOD_(void, ReleaseTLibAttr)(tagTLIBATTR* pTLibAttr) PURE;
};

#endif /* __cplusplus */

#endif /* ORX_COM_OAIDL_H */
