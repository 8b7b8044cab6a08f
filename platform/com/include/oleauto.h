/*
 * oleauto.h: BSTR and VARIANT functions.
 *
 * BSTR memory: [byte length, 32-bit][characters][zero OLECHAR]; the BSTR
 * points at the characters. Lengths are stored in bytes, so a BSTR may hold an
 * odd number of bytes (SysAllocStringByteLen). NULL stands for the empty
 * string everywhere: SysStringLen(NULL) is 0 and SysFreeString(NULL) does
 * nothing.
 *
 * VARIANT types handled here: VT_EMPTY, VT_NULL, the integer types (VT_I1,
 * VT_I2, VT_I4, VT_I8, VT_UI1, VT_UI2, VT_UI4, VT_UI8, VT_INT, VT_UINT),
 * VT_BOOL, VT_ERROR, VT_R4, VT_R8, VT_DATE, VT_CY, VT_BSTR, VT_UNKNOWN,
 * VT_DISPATCH, and the VT_BYREF forms of all of these and of VT_VARIANT.
 * Arrays, records and VT_DECIMAL are answered with DISP_E_BADVARTYPE.
 */
#ifndef ORX_COM_OLEAUTO_H
#define ORX_COM_OLEAUTO_H

#include "oaidl.h"

#ifdef __cplusplus

/* BSTR ---------------------------------------------------------------------- */
/* Copy of a zero-terminated string; NULL for a NULL argument or no memory. */
STDAPI_(BSTR) SysAllocString(const OLECHAR* psz);
/* `len` characters copied from `strIn`, or zero-filled when strIn is NULL. */
STDAPI_(BSTR) SysAllocStringLen(const OLECHAR* strIn, UINT len);
/* `len` bytes copied from `psz` (zero-filled when NULL), then a zero OLECHAR. */
STDAPI_(BSTR) SysAllocStringByteLen(LPCSTR psz, UINT len);
/* Replace *pbstr with a new copy; TRUE on success (old string freed). */
STDAPI_(INT) SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
STDAPI_(INT) SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
STDAPI_(void) SysFreeString(BSTR bstrString);
STDAPI_(UINT) SysStringLen(BSTR pbstr);    /* characters: byte length / 2 */
STDAPI_(UINT) SysStringByteLen(BSTR bstr); /* bytes, without the terminator */

/* VARIANT ------------------------------------------------------------------- */
#define VARIANT_NOVALUEPROP 0x01

/* Sets VT_EMPTY (and clears the rest); frees nothing. */
STDAPI_(void) VariantInit(VARIANTARG* pvarg);
/* Frees what the variant owns (BSTR, interface reference), then VT_EMPTY.
   DISP_E_BADVARTYPE (variant unchanged) for a type the layer does not know. */
STDAPI VariantClear(VARIANTARG* pvarg);
/* Clears pvargDest, then copies: BSTRs duplicated, interfaces AddRef'd,
   VT_BYREF pointers copied as they are. */
STDAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
/* Converts pvarSrc (by-reference sources read through) to type vt into
   pvargDest, which may be pvarSrc itself. Integer and VT_BOOL types convert
   among each other (DISP_E_OVERFLOW when out of range), VT_EMPTY to 0 or an
   empty string, VT_BSTR to VT_BSTR. Other pairs: DISP_E_TYPEMISMATCH.
   On failure pvargDest is unchanged. */
STDAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                         VARTYPE vt);
/* Fetches the argument at `position` (0 = first declared parameter; a named
   argument with that dispatch id wins) converted to vtTarg into *pvarResult,
   which is treated as uninitialised. DISP_E_PARAMNOTFOUND when absent;
   DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW with *puArgErr = its rgvarg index. */
STDAPI DispGetParam(DISPPARAMS* pdispparams, UINT position, VARTYPE vtTarg, VARIANT* pvarResult,
                    UINT* puArgErr);

#endif /* __cplusplus */

#endif /* ORX_COM_OLEAUTO_H */
