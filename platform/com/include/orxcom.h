/*
 * orxcom.h: extensions of the component layer (Orx...), for the modules and
 * tools of this platform:
 *   1. where the class registry lives and which modules are loaded
 *   2. the file of the module holding an address (for DllRegisterServer)
 *   3. GUID text in 8-bit characters (for the registry functions)
 *   4. a sink table for implementing IConnectionPoint
 *   5. the type library of a module
 */
#ifndef ORX_COM_ORXCOM_H
#define ORX_COM_ORXCOM_H

#include "oaidl.h"
#include "objbase.h"

#ifdef __cplusplus
#include <array>
#include <mutex>

/* 1. registry and module table ---------------------------------------------- */
/* Writes the registry directory (zero-terminated) into buf. Returns its length,
   or -1 when no directory can be named (ORX_COM_REGISTRY relative, no home)
   or buf is too small. */
STDAPI_(int) OrxComRegistryDir(char* buf, size_t size);
/* Number of modules CoGetClassObject has loaded and not yet unloaded. */
STDAPI_(int) OrxComLoadedModuleCount(void);

/* 2. module path: OrxModulePath is the platform layer's (orxfile.h). */
#include <orxfile.h>

/* 3. GUID text -------------------------------------------------------------- */
/* "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" upper case; returns 39 (with the
   terminator) or 0 when size < 39. */
STDAPI_(int) OrxGuidToTextA(REFGUID guid, char* buf, size_t size);

/* 4. sink table ------------------------------------------------------------- */
/* The sinks advised on one connection point. Thread-safe: a short lock guards
   the table and is never held while a sink runs. Cookies are nonzero, never
   reused by a table, and answered by Advise. */
inline constexpr int kOrxSinkMax = 16;

struct OrxSinkEntry {
    DWORD cookie;    /* 0: free entry */
    IDispatch* sink; /* one reference held while advised */
};

struct OrxSinkTable {
    std::mutex lock;
    DWORD lastCookie = 0; /* last cookie handed out */
    std::array<OrxSinkEntry, kOrxSinkMax> entries{};
};

/* Asks the sink for eventIid (or else IDispatch) and keeps it. E_POINTER for a
   null sink or cookie, CONNECT_E_CANNOTCONNECT when the sink has neither
   interface, CONNECT_E_ADVISELIMIT when the table is full. */
ORXCOM_API HRESULT OrxSinkAdvise(OrxSinkTable& table, REFIID eventIid, IUnknown* sink,
                                 DWORD* cookie);
/* CONNECT_E_NOCONNECTION for a cookie that is not advised. */
ORXCOM_API HRESULT OrxSinkUnadvise(OrxSinkTable& table, DWORD cookie);
/* Invokes `dispid` as a method on every sink advised when the call starts, in
   the order of advising. Returns the number of sinks invoked. */
ORXCOM_API int OrxSinkFire(OrxSinkTable& table, DISPID dispid, DISPPARAMS* params);
ORXCOM_API int OrxSinkCount(OrxSinkTable& table);
/* Releases every sink (for the connection point's destruction). */
ORXCOM_API void OrxSinkReleaseAll(OrxSinkTable& table);

/* 5. type library ------------------------------------------------------------ */
/* The system's loader reads the type library embedded in a module (resource
   1) and, with registerIt, registers it. This layer has no type library
   loader: both answer TYPE_E_CANTLOADLIBRARY, and a module describes its
   library in the registry itself. */
ORXCOM_API HRESULT OrxLoadModuleTypeLib(const void* address, bool registerIt, ITypeLib** lib);
ORXCOM_API HRESULT OrxUnregisterTypeLib(REFGUID libid, WORD major, WORD minor);

#endif /* __cplusplus */

#endif /* ORX_COM_ORXCOM_H */
