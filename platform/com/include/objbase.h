/*
 * objbase.h: component services: initialisation, creating objects by class id
 * or ProgID, GUID texts, task memory, and the entry points of an in-process
 * server.
 *
 * Classes are found in the class registry (<winreg.h>):
 *   CLSID\{clsid}\InprocServer32   default value: absolute path of the module
 *   CLSID\{clsid}\ProgID           default value: the ProgID
 *   <ProgID>\CLSID                 default value: "{clsid}"
 *   <ProgID>\CurVer                default value: the versioned ProgID
 * CoGetClassObject loads the module once per process (kept in a module table)
 * and calls its DllGetClassObject; CoFreeUnusedLibraries unloads the modules
 * whose DllCanUnloadNow answers S_OK.
 *
 * Sections
 *   1. initialisation
 *   2. creation
 *   3. GUID and ProgID texts
 *   4. task memory
 *   5. in-process server entry points
 */
#ifndef ORX_COM_OBJBASE_H
#define ORX_COM_OBJBASE_H

#include "oaidl.h"
#include "objidl.h"
#include "unknwn.h"
#include "wtypes.h"

#ifdef __cplusplus

/* 1. initialisation --------------------------------------------------------- */
#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

/* Per thread and counted. S_OK for the thread's first call, S_FALSE for a
   further call in the same mode, RPC_E_CHANGED_MODE (not counted) for another
   mode, E_INVALIDARG when pvReserved is not NULL. */
STDAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
STDAPI CoInitialize(LPVOID pvReserved); /* apartment-threaded */
STDAPI_(void) CoUninitialize(void);

/* 2. creation --------------------------------------------------------------- */
typedef enum tagCLSCTX {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
    CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
    CLSCTX_ALL =
        CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER
} CLSCTX;

/* Results besides the factory's own: CO_E_NOTINITIALIZED (CoInitializeEx not
   called on this thread), REGDB_E_CLASSNOTREG (no in-process server
   registered, or dwClsContext lacks CLSCTX_INPROC_SERVER), CO_E_DLLNOTFOUND
   (the registered path is not an absolute path to a regular file, or the
   module does not load), CO_E_ERRORINDLL (no DllGetClassObject in it). Only
   in-process servers are supported; pvReserved (server info) must be NULL. */
STDAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid,
                        LPVOID* ppv);
STDAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                        LPVOID* ppv);
STDAPI_(void) CoFreeUnusedLibraries(void);

/* 3. GUID and ProgID texts -------------------------------------------------- */
#define CHARS_IN_GUID 39 /* "{...}" and the terminator */

/* Writes the registry form, upper-case hex; returns the characters written
   including the terminator (39), or 0 when cchMax is too small. */
STDAPI_(int) StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
/* The same in task memory (free with CoTaskMemFree). */
STDAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
STDAPI StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
/* "{...}" form; CO_E_CLASSSTRING when malformed. CLSIDFromString also takes
   a registered ProgID. */
STDAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
STDAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid);
/* Looks up <ProgID>\CLSID (following CurVer once). CO_E_CLASSSTRING when the
   ProgID is not registered or not a valid name ([A-Za-z0-9._-], no ".."). */
STDAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
/* CLSID\{clsid}\ProgID in task memory; REGDB_E_CLASSNOTREG when absent. */
STDAPI ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);

/* 4. task memory ------------------------------------------------------------ */
STDAPI_(LPVOID) CoTaskMemAlloc(size_t cb);
STDAPI_(LPVOID) CoTaskMemRealloc(LPVOID pv, size_t cb);
STDAPI_(void) CoTaskMemFree(LPVOID pv);

/* 5. in-process server entry points ----------------------------------------- */
/* A module that defines these exports them (the declarations carry default
   visibility). */
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
STDAPI DllCanUnloadNow(void);
typedef HRESULT(STDAPICALLTYPE* LPFNGETCLASSOBJECT)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(STDAPICALLTYPE* LPFNCANUNLOADNOW)(void);

#endif /* __cplusplus */

#endif /* ORX_COM_OBJBASE_H */
