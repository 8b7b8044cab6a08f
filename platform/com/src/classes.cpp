// Component services: initialisation, the module table, creating objects by
// class id and ProgID, and the module path helper.
//
// Sections
//   1. initialisation
//   2. module table
//   3. creation
//   4. ProgIDs
//   5. module path

#include <objbase.h>
#include <orxcom.h>
#include <winreg.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "com_internal.h"

namespace {

// 1. initialisation ------------------------------------------------------------
thread_local int tInitCount = 0;   // CoInitializeEx calls not yet undone
thread_local DWORD tInitMode = 0;  // COINIT_APARTMENTTHREADED or 0

// 2. module table -----------------------------------------------------------------
// One entry per loaded module, by resolved path: a module is loaded once per
// process whichever class of it is asked for. The lock is held while a module
// is loaded and while its DllGetClassObject or DllCanUnloadNow runs, so no
// module is unloaded while it is handing out a class object; it is recursive
// so that a module may create objects from within those calls.
struct Module {
    std::string path;             // resolved absolute path
    void* handle;                 // from dlopen
    LPFNGETCLASSOBJECT getClass;  // DllGetClassObject
    LPFNCANUNLOADNOW canUnload;   // DllCanUnloadNow, or null
};

std::recursive_mutex gModulesLock;
std::vector<Module> gModules;

// The module at `path` (resolved), loading it when needed. Call with the lock.
HRESULT FindOrLoad(const std::string& path, Module** out) {
    for (Module& m : gModules) {
        if (m.path == path) {
            *out = &m;
            return S_OK;
        }
    }
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return CO_E_DLLNOTFOUND;
    auto getClass = reinterpret_cast<LPFNGETCLASSOBJECT>(::dlsym(handle, "DllGetClassObject"));
    auto canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(::dlsym(handle, "DllCanUnloadNow"));
    if (getClass == nullptr) {
        ::dlclose(handle);
        return CO_E_ERRORINDLL;
    }
    gModules.push_back(Module{path, handle, getClass, canUnload});
    *out = &gModules.back();
    return S_OK;
}

// Resolved path of a registered module: it must name a regular file by an
// absolute path (the registry is outside input).
bool ResolveModulePath(const std::string& registered, std::string& out) {
    if (registered.empty() || registered[0] != '/') return false;
    char resolved[PATH_MAX];
    if (::realpath(registered.c_str(), resolved) == nullptr) return false;
    struct stat st {};
    if (::stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out = resolved;
    return true;
}

std::string ClsidKey(REFCLSID clsid, const char* sub) {
    char text[CHARS_IN_GUID];
    OrxGuidToTextA(clsid, text, sizeof text);
    return std::string("CLSID\\") + text + '\\' + sub;
}

HRESULT GetClassObject(REFCLSID rclsid, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (tInitCount == 0) return CO_E_NOTINITIALIZED;
    if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
    std::string registered, path;
    const LSTATUS rc = orxcom::ReadDefaultValue(ClsidKey(rclsid, "InprocServer32"), registered);
    if (rc == ERROR_FILE_NOT_FOUND || (rc == ERROR_SUCCESS && registered.empty()))
        return REGDB_E_CLASSNOTREG;
    if (rc != ERROR_SUCCESS) return REGDB_E_READREGDB;
    if (!ResolveModulePath(registered, path)) return CO_E_DLLNOTFOUND;
    std::lock_guard guard(gModulesLock);
    Module* module = nullptr;
    if (const HRESULT hr = FindOrLoad(path, &module); FAILED(hr)) return hr;
    return module->getClass(rclsid, riid, ppv);
}

}  // namespace

STDAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
    if (pvReserved != nullptr) return E_INVALIDARG;
    const DWORD mode = dwCoInit & COINIT_APARTMENTTHREADED;
    if (tInitCount > 0) {
        if (mode != tInitMode) return RPC_E_CHANGED_MODE;
        ++tInitCount;
        return S_FALSE;
    }
    tInitMode = mode;
    tInitCount = 1;
    return S_OK;
}

STDAPI CoInitialize(LPVOID pvReserved) {
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

STDAPI_(void) CoUninitialize(void) {
    if (tInitCount > 0) --tInitCount;
}

// 3. creation -------------------------------------------------------------------------
STDAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid,
                        LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (pvReserved != nullptr) return E_INVALIDARG;
    try {
        return GetClassObject(rclsid, dwClsContext, riid, ppv);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

STDAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                        LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    void* object = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, &object);
    if (FAILED(hr)) return hr;
    auto* factory = static_cast<IClassFactory*>(object);
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}

STDAPI_(void) CoFreeUnusedLibraries(void) {
    std::lock_guard guard(gModulesLock);
    for (auto it = gModules.begin(); it != gModules.end();) {
        if (it->canUnload != nullptr && it->canUnload() == S_OK) {
            ::dlclose(it->handle);
            it = gModules.erase(it);
        } else {
            ++it;
        }
    }
}

STDAPI_(int) OrxComLoadedModuleCount(void) {
    std::lock_guard guard(gModulesLock);
    return static_cast<int>(gModules.size());
}

// 4. ProgIDs -----------------------------------------------------------------------------
namespace {

constexpr std::size_t kMaxProgId = 255;

// The CLSID registered for a plain ProgID; CO_E_CLASSSTRING when there is none.
HRESULT ReadProgIdClsid(const std::string& progId, CLSID* out) {
    std::string text;
    const LSTATUS rc = orxcom::ReadDefaultValue(progId + "\\CLSID", text);
    if (rc == ERROR_FILE_NOT_FOUND) return CO_E_CLASSSTRING;
    if (rc != ERROR_SUCCESS) return REGDB_E_READREGDB;
    return OrxParseGuid(text, *out, true) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT ProgIdToClsid(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
    std::string progId;
    if (!orxcom::OleToAscii(lpszProgID, kMaxProgId, progId) || !orxcom::IsPlainKeyName(progId))
        return CO_E_CLASSSTRING;
    HRESULT hr = ReadProgIdClsid(progId, lpclsid);
    if (hr != CO_E_CLASSSTRING) return hr;
    // A version-independent ProgID names its current version.
    std::string current;
    if (orxcom::ReadDefaultValue(progId + "\\CurVer", current) != ERROR_SUCCESS ||
        !orxcom::IsPlainKeyName(current) || current == progId)
        return CO_E_CLASSSTRING;
    return ReadProgIdClsid(current, lpclsid);
}

}  // namespace

STDAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
    if (lpszProgID == nullptr || lpclsid == nullptr) return E_INVALIDARG;
    try {
        return ProgIdToClsid(lpszProgID, lpclsid);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

STDAPI ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
    if (lplpszProgID == nullptr) return E_INVALIDARG;
    *lplpszProgID = nullptr;
    try {
        std::string progId;
        const LSTATUS rc = orxcom::ReadDefaultValue(ClsidKey(clsid, "ProgID"), progId);
        if (rc == ERROR_FILE_NOT_FOUND) return REGDB_E_CLASSNOTREG;
        if (rc != ERROR_SUCCESS) return REGDB_E_READREGDB;
        *lplpszProgID = orxcom::AsciiToTaskOle(progId);
        return *lplpszProgID != nullptr ? S_OK : E_OUTOFMEMORY;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// 5. module path ------------------------------------------------------------------------
