/*
 * olectl.h: control-side definitions: self-registration entry points and
 * their results, connection-point results, the properties verb and the
 * standard dispatch ids of controls.
 */
#ifndef ORX_COM_OLECTL_H
#define ORX_COM_OLECTL_H

#include "ocidl.h"
#include "oleauto.h"

#ifdef __cplusplus

#define OLEIVERB_PROPERTIES (-7L)

#define SELFREG_E_FIRST MAKE_SCODE(SEVERITY_ERROR, FACILITY_ITF, 0x200)
#define SELFREG_E_TYPELIB ((HRESULT)0x80040200L)
#define SELFREG_E_CLASS ((HRESULT)0x80040201L)

#define CONNECT_E_NOCONNECTION ((HRESULT)0x80040200L)
#define CONNECT_E_ADVISELIMIT ((HRESULT)0x80040201L)
#define CONNECT_E_CANNOTCONNECT ((HRESULT)0x80040202L)
#define CONNECT_E_OVERRIDDEN ((HRESULT)0x80040203L)

#define CTL_E_ILLEGALFUNCTIONCALL ((HRESULT)0x800A0005L)

#define DISPID_AUTOSIZE (-500)
#define DISPID_BACKCOLOR (-501)
#define DISPID_ENABLED (-514)
#define DISPID_HWND (-515)
#define DISPID_REFRESH (-550)
#define DISPID_DOCLICK (-551)
#define DISPID_ABOUTBOX (-552)

/* Ambient properties a container answers through its site's IDispatch. */
#define DISPID_AMBIENT_DISPLAYNAME (-702)
#define DISPID_AMBIENT_USERMODE (-709)
#define DISPID_AMBIENT_UIDEAD (-710)

/* A module that defines these exports them. */
STDAPI DllRegisterServer(void);
STDAPI DllUnregisterServer(void);

#endif /* __cplusplus */

#endif /* ORX_COM_OLECTL_H */
