/*
 * orxcom.h (Windows build): what the module adds to the system's COM, with
 * the names of the other build:
 *   1. GUID constants from their text (OrxGuid) and GUID text in 8-bit
 *      characters
 *   2. the file of the module holding an address (for DllRegisterServer)
 *   3. a sink table for implementing IConnectionPoint
 *   4. the type library of a module
 * Linked into the module (static library orxcom).
 */
#ifndef ORX_PLATFORM_WIN32_ORXCOM_H
#define ORX_PLATFORM_WIN32_ORXCOM_H

#include <ole2.h>
#include <olectl.h>

#include "../../common/include/orxguidtext.h"

#include <array>
#include <cstddef>
#include <mutex>

#define ORXCOM_API

/* 1. GUID text ------------------------------------------------------------- */
/* "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" upper case; returns 39 (with the
   terminator) or 0 when size < 39. */
int OrxGuidToTextA(REFGUID guid, char* buf, size_t size);

/* 2. module path: OrxModulePath is the platform layer's (orxfile.h). */
#include <orxfile.h>

/* 3. sink table ------------------------------------------------------------- */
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
HRESULT OrxSinkAdvise(OrxSinkTable& table, REFIID eventIid, IUnknown* sink, DWORD* cookie);
/* CONNECT_E_NOCONNECTION for a cookie that is not advised. */
HRESULT OrxSinkUnadvise(OrxSinkTable& table, DWORD cookie);
/* Invokes `dispid` as a method on every sink advised when the call starts, in
   the order of advising. Returns the number of sinks invoked. */
int OrxSinkFire(OrxSinkTable& table, DISPID dispid, DISPPARAMS* params);
int OrxSinkCount(OrxSinkTable& table);
/* Releases every sink (for the connection point's destruction). */
void OrxSinkReleaseAll(OrxSinkTable& table);

/* 4. type library ------------------------------------------------------------ */
/* The type library embedded in the module that holds `address` (resource 1),
   loaded by the system and, with registerIt, registered (TypeLib and
   Interface keys, for this process's bitness). */
HRESULT OrxLoadModuleTypeLib(const void* address, bool registerIt, ITypeLib** lib);
/* Removes the registration of that library version for this bitness. */
HRESULT OrxUnregisterTypeLib(REFGUID libid, WORD major, WORD minor);

#endif /* ORX_PLATFORM_WIN32_ORXCOM_H */
