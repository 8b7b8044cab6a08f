/*
 * orxcom_api.h: export and calling-convention macros of the component layer.
 *
 * The component layer lives in the shared library orxcom. Its functions carry
 * COM's names with C linkage; on this platform there is no calling convention
 * to name, so the convention macros are empty.
 */
#ifndef ORX_COM_API_H
#define ORX_COM_API_H

#include <windows.h>

#if defined(__GNUC__)
#define ORXCOM_API __attribute__((visibility("default")))
#else
#define ORXCOM_API
#endif

#ifdef __cplusplus
#define ORXCOM_EXTERN_C extern "C"
#else
#define ORXCOM_EXTERN_C extern
#endif

#define STDMETHODCALLTYPE
#define STDMETHODVCALLTYPE
#define STDAPICALLTYPE

/* A function of the layer, or an entry point that an in-process server
   exports by name (DllGetClassObject and friends): declared with default
   visibility, so a module that defines one exports it. */
#define STDAPI ORXCOM_EXTERN_C ORXCOM_API HRESULT STDAPICALLTYPE
#define STDAPI_(type) ORXCOM_EXTERN_C ORXCOM_API type STDAPICALLTYPE

/* Interface members and their definitions. */
#define PURE = 0
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE

#endif /* ORX_COM_API_H */
