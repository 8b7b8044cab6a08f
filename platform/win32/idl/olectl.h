/*
 * What the control's type library source takes from the system's <olectl.h>,
 * written as IDL for the IDL compiler (the system's header is C, not IDL).
 * Only on the include path of the type library's build.
 */
#ifndef ORX_WIDL_OLECTL_H
#define ORX_WIDL_OLECTL_H

#define STDOLE_TLB "stdole2.tlb"
#define STDTYPE_TLB "stdole2.tlb"

#define DISPID_ABOUTBOX (-552)

typedef unsigned short OLECHAR;
typedef [unique] OLECHAR* BSTR;

/* Declared here for the parser; the type library refers to the ones of the
   standard library it imports. */
interface IUnknown;
interface IDispatch;

#endif
