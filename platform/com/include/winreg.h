/*
 * winreg.h: the class registry, a subset of the Win32 registry functions
 * over HKEY_CLASSES_ROOT.
 *
 * Storage: a directory, named by the environment variable ORX_COM_REGISTRY
 * (an absolute path) or else $XDG_DATA_HOME/orx/com-registry, or else
 * ~/.local/share/orx/com-registry. A key is a directory below it (subkeys
 * separated by backslashes, "CLSID\{...}\InprocServer32" is the directory
 * CLSID/{...}/InprocServer32); its values are kept in the file "@" in that
 * directory, one value a line, written as a .reg export writes them:
 *     @="/opt/orx/lib/ORX.so"
 *     "ThreadingModel"="Apartment"
 *     "Flags"=dword:0000000a
 * Every change rewrites the file through a temporary file and a rename, under
 * an exclusive lock on the file "@lock" in the registry directory.
 *
 * Key names are checked before they reach the file system: every segment is
 * either a GUID in braces (stored upper-case, so it matches in any case) or 1
 * to 255 characters of [A-Za-z0-9._-], not "." and without "..". Other names
 * are refused with ERROR_INVALID_NAME. Value types: REG_SZ and REG_DWORD.
 */
#ifndef ORX_COM_WINREG_H
#define ORX_COM_WINREG_H

#include "wtypes.h"

typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

#define REG_OPTION_NON_VOLATILE 0x0
#define REG_CREATED_NEW_KEY 0x1
#define REG_OPENED_EXISTING_KEY 0x2

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4

#ifdef __cplusplus
extern "C" {
#endif

/* Opens subKey of hKey, creating the missing keys; lpSecurityAttributes must
   be NULL. *lpdwDisposition (optional) tells whether the key was new. */
ORXCOM_API LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass,
                                   DWORD dwOptions, REGSAM samDesired, void* lpSecurityAttributes,
                                   PHKEY phkResult, LPDWORD lpdwDisposition);
/* ERROR_FILE_NOT_FOUND when the key does not exist. NULL or "" opens hKey again. */
ORXCOM_API LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                 PHKEY phkResult);
ORXCOM_API LSTATUS RegCloseKey(HKEY hKey);
/* lpValueName NULL or "" is the key's default value. REG_SZ data is read up to
   its first zero byte or cbData; REG_DWORD needs cbData 4. */
ORXCOM_API LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                                  const BYTE* lpData, DWORD cbData);
/* Creates subKey as needed, then sets the value. */
ORXCOM_API LSTATUS RegSetKeyValueA(HKEY hKey, LPCSTR lpSubKey, LPCSTR lpValueName, DWORD dwType,
                                   const void* lpData, DWORD cbData);
/* *lpcbData: in, the buffer size; out, the size of the value (REG_SZ with its
   terminator). lpData NULL asks only for the size. A buffer too small gets
   ERROR_MORE_DATA and is not written. ERROR_FILE_NOT_FOUND when absent. */
ORXCOM_API LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved,
                                    LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
ORXCOM_API LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
/* Deletes subKey, which must have no subkeys (ERROR_ACCESS_DENIED otherwise). */
ORXCOM_API LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
/* Deletes subKey with everything below it; lpSubKey NULL deletes the values
   and subkeys of hKey but keeps hKey itself. */
ORXCOM_API LSTATUS RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey);

#ifdef __cplusplus
}
#endif

#endif /* ORX_COM_WINREG_H */
