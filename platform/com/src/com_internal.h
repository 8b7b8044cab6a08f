// Pieces shared by the sources of the component layer (not exported).
#ifndef ORX_COM_SRC_COM_INTERNAL_H
#define ORX_COM_SRC_COM_INTERNAL_H

#include <objbase.h>
#include <winreg.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace orxcom {

// ASCII text of a UTF-16 string; false for a null string, a unit above 0x7F,
// or more than maxLength characters.
bool OleToAscii(LPCOLESTR text, std::size_t maxLength, std::string& out);
// A zero-terminated UTF-16 copy of ASCII text in task memory; null when out of
// memory.
LPOLESTR AsciiToTaskOle(std::string_view text);

// True for a name usable as one registry key segment that is not a GUID:
// 1 to 255 characters of [A-Za-z0-9._-], not ".", without "..".
bool IsPlainKeyName(std::string_view name);

// The default value (REG_SZ) of a key of HKEY_CLASSES_ROOT given as a
// backslash-separated path. ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (no key or no
// value), ERROR_INVALID_NAME, or a read error.
LSTATUS ReadDefaultValue(const std::string& keyPath, std::string& out);

}  // namespace orxcom

#endif  // ORX_COM_SRC_COM_INTERNAL_H
