// GUID text and module paths over the system's own services.
#include <orxcom.h>

#include <cstdio>

// Turns GUIDs into text and, from any address inside a module, finds its file or loads its type
// library. The lookups leave the module's reference count unchanged, so no handle has to be freed.
int OrxGuidToTextA(REFGUID guid, char* buf, size_t size) {
    if (buf == nullptr || size < 39) return 0;
    std::snprintf(buf, size, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return 39;
}

HRESULT OrxLoadModuleTypeLib(const void* address, bool registerIt, ITypeLib** lib) {
    if (lib == nullptr) return E_POINTER;
    *lib = nullptr;
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module))
        return HRESULT_FROM_WIN32(GetLastError());
    wchar_t path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH + 1);
    // The extra place lets a path of exactly MAX_PATH characters through, while a truncated one
    // reports MAX_PATH + 1 and fails.
    if (length == 0 || length > MAX_PATH) return E_FAIL;
    return LoadTypeLibEx(path, registerIt ? REGKIND_REGISTER : REGKIND_NONE, lib);
}

HRESULT OrxUnregisterTypeLib(REFGUID libid, WORD major, WORD minor) {
    return UnRegisterTypeLib(libid, major, minor, LANG_NEUTRAL,
                             sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
}
