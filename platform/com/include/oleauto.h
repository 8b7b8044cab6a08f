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
 * VT_ARRAY with an element type a SAFEARRAY can hold is cleared (the array
 * destroyed) and, by reference, copied as a pointer; VariantCopy of an array
 * by value and VariantChangeType of any array answer DISP_E_BADVARTYPE.
 * Records and VT_DECIMAL are answered with DISP_E_BADVARTYPE.
 *
 * SAFEARRAY element types: VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4,
 * VT_INT, VT_UINT, VT_I8, VT_UI8, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BOOL,
 * VT_ERROR, VT_BSTR, VT_UNKNOWN, VT_DISPATCH and VT_VARIANT. Elements start
 * zeroed (empty strings, null interfaces, VT_EMPTY variants); destroying the
 * array frees strings, releases interfaces and clears variants.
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
   empty string, VT_BSTR to VT_BSTR; VT_R4, VT_R8 and a VT_BSTR holding a
   decimal number (spaces around it allowed) to the integer types and
   VT_BOOL, rounded to the nearest integer with halves to the even one. Other
   pairs, and a text that is no number: DISP_E_TYPEMISMATCH. On failure pvargDest is unchanged. */
STDAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                         VARTYPE vt);
/* Fetches the argument at `position` (0 = first declared parameter; a named
   argument with that dispatch id wins) converted to vtTarg into *pvarResult,
   which is treated as uninitialised. DISP_E_PARAMNOTFOUND when absent;
   DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW with *puArgErr = its rgvarg index. */
STDAPI DispGetParam(DISPPARAMS* pdispparams, UINT position, VARTYPE vtTarg, VARIANT* pvarResult,
                    UINT* puArgErr);

/* SAFEARRAY ----------------------------------------------------------------- */
/* A new array of `cDims` dimensions; rgsabound[0] is dimension 1 (left-most).
   Descriptor and zeroed elements; NULL for an element type the layer cannot
   hold, no dimensions, a size beyond memory, or no memory. */
STDAPI_(SAFEARRAY*) SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
/* A new one-dimensional array of cElements elements from index lLbound. */
STDAPI_(SAFEARRAY*) SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
/* Frees the elements' strings, interfaces and variants, the data and the
   descriptor. S_OK for NULL; DISP_E_ARRAYISLOCKED (nothing freed) while
   locked. Memory marked FADF_AUTO, FADF_STATIC or FADF_EMBEDDED is the
   owner's: its elements are freed, the blocks are not. */
STDAPI SafeArrayDestroy(SAFEARRAY* psa);
/* Dimensions of the array (0 for NULL). */
STDAPI_(UINT) SafeArrayGetDim(SAFEARRAY* psa);
/* Bytes per element (0 for NULL). */
STDAPI_(UINT) SafeArrayGetElemsize(SAFEARRAY* psa);
/* Lowest and highest index of dimension nDim (1 = left-most). E_INVALIDARG
   for a NULL argument, DISP_E_BADINDEX for a dimension the array lacks. The
   upper bound of an empty dimension is its lower bound - 1. */
STDAPI SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
STDAPI SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
/* Element type of an array made by this layer (or marked FADF_BSTR,
   FADF_UNKNOWN, FADF_DISPATCH, FADF_VARIANT); E_INVALIDARG otherwise. */
STDAPI SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
/* Lock count up / down. E_INVALIDARG for NULL; E_UNEXPECTED when unlocking
   an array that is not locked (or locking past the counter's range). */
STDAPI SafeArrayLock(SAFEARRAY* psa);
STDAPI SafeArrayUnlock(SAFEARRAY* psa);
/* Locks the array and gives its data pointer; undone by SafeArrayUnaccessData. */
STDAPI SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
STDAPI SafeArrayUnaccessData(SAFEARRAY* psa);

#endif /* __cplusplus */

#endif /* ORX_COM_OLEAUTO_H */
