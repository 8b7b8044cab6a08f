/*
 * winerror.h: HRESULT and the result codes used by the component layer and
 * its clients, plus the Win32 error codes returned by the registry functions.
 * The values are COM's and Win32's own, so results compare equal everywhere.
 */
#ifndef ORX_COM_WINERROR_H
#define ORX_COM_WINERROR_H

#include <windows.h>

/* Signed on purpose: bit 31 is the sign bit, so the success and failure tests below only compare
   with zero. */
typedef LONG HRESULT; /* 32-bit: bit 31 failure, bits 16..26 facility */
typedef LONG SCODE;
typedef LONG LSTATUS; /* Win32 error code of the registry functions */

/* Holds for S_FALSE as well as S_OK. Compare with S_OK where the two differ: CoFreeUnusedLibraries
   unloads a module only on exactly S_OK. */
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define HRESULT_CODE(hr) ((hr)&0xFFFF)
/* The shift copies the sign bit downwards and the mask removes the copies: 0x80070005 becomes
   0xFFFF8007, then 7. */
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1FFF)

#define SEVERITY_SUCCESS 0
#define SEVERITY_ERROR 1
#define FACILITY_NULL 0
#define FACILITY_DISPATCH 2
#define FACILITY_ITF 4
#define FACILITY_WIN32 7
/* Shifting as unsigned long keeps a severity of 1 from overflowing a signed type. The fields are
   not masked, so a code above 0xFFFF would spill into the facility. Severity 1, facility 4 and
   code 0x200 give 0x80040200. */
#define MAKE_HRESULT(sev, fac, code)                                         \
    ((HRESULT)(((unsigned long)(sev) << 31) | ((unsigned long)(fac) << 16) | \
               ((unsigned long)(code))))
#define MAKE_SCODE(sev, fac, code) MAKE_HRESULT(sev, fac, code)
/* Zero stays S_OK and a negative value, already an HRESULT, passes unchanged; 5 becomes
   0x80070005, which is E_ACCESSDENIED. The argument is evaluated twice, so it must have no side
   effects. */
#define HRESULT_FROM_WIN32(x)           \
    ((HRESULT)(x) <= 0 ? ((HRESULT)(x)) \
                       : ((HRESULT)(((x)&0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000)))

/* Generic ----------------------------------------------------------------- */
#define S_OK ((HRESULT)0L)
/* A success code. CoInitializeEx returns it for a repeated call on a thread, which still counts
   and needs its own CoUninitialize. */
#define S_FALSE ((HRESULT)1L)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_ABORT ((HRESULT)0x80004004L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_ACCESSDENIED ((HRESULT)0x80070005L)
#define E_HANDLE ((HRESULT)0x80070006L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)

/* Automation (dispatch) --------------------------------------------------- */
#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001L)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003L)
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004L)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005L)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006L)
#define DISP_E_NONAMEDARGS ((HRESULT)0x80020007L)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008L)
#define DISP_E_EXCEPTION ((HRESULT)0x80020009L)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000AL)
#define DISP_E_BADINDEX ((HRESULT)0x8002000BL)
#define DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000DL)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000EL)
#define DISP_E_PARAMNOTOPTIONAL ((HRESULT)0x8002000FL)
#define TYPE_E_LIBNOTREGISTERED ((HRESULT)0x8002801DL)
#define TYPE_E_ELEMENTNOTFOUND ((HRESULT)0x8002802BL)

/* Objects, classes and the class registry --------------------------------- */
#define OLE_E_ADVISENOTSUPPORTED ((HRESULT)0x80040003L)
#define OLE_E_NOCONNECTION ((HRESULT)0x80040004L)
#define OLE_E_NOTRUNNING ((HRESULT)0x80040005L)
#define OLEOBJ_E_NOVERBS ((HRESULT)0x80040180L)
#define OLEOBJ_E_INVALIDVERB ((HRESULT)0x80040181L)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111L)
#define REGDB_E_READREGDB ((HRESULT)0x80040150L)
#define REGDB_E_WRITEREGDB ((HRESULT)0x80040151L)
#define REGDB_E_KEYMISSING ((HRESULT)0x80040152L)
#define REGDB_E_INVALIDVALUE ((HRESULT)0x80040153L)
/* CoGetClassObject also answers this when the context lacks CLSCTX_INPROC_SERVER, before it reads
   the registry. */
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
/* Inside ProgIdToClsid this result leads on to the CurVer lookup; other failures end the search at
   once. */
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3L)
#define CO_E_DLLNOTFOUND ((HRESULT)0x800401F8L)
/* The module loaded but exports no DllGetClassObject; FindOrLoad closes it again. */
#define CO_E_ERRORINDLL ((HRESULT)0x800401F9L)
/* The thread's count is left as it was, so this call must not be paired with CoUninitialize. */
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)

/* Win32 error codes (LSTATUS of the registry functions) ------------------- */
#define ERROR_SUCCESS 0L
/* These codes are positive, so FAILED is false for them: compare with ERROR_SUCCESS, or convert
   with HRESULT_FROM_WIN32 first. */
#define NO_ERROR 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_BADKEY 1010L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L
#define ERROR_REGISTRY_CORRUPT 1015L
#define ERROR_KEY_DELETED 1018L
#define ERROR_UNSUPPORTED_TYPE 1630L

#endif /* ORX_COM_WINERROR_H */
