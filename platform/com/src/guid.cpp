// GUID texts and task memory.

#include <objbase.h>
#include <orxcom.h>

#include <cstdlib>
#include <cstring>

#include "com_internal.h"

namespace {

// Formats GUIDs as 38-character braced text, parses such text back, and provides the task memory
// that returned texts live in. Narrow and wide output share one formatter that writes no
// terminator, so each caller checks the room first and adds the zero itself. Incoming wide text is
// narrowed to ASCII under a length limit before it is parsed. Because the memory functions sit on
// malloc, realloc and free, a text returned here is released with CoTaskMemFree.
constexpr char kHex[] = "0123456789ABCDEF";

// Writes the 38 characters of the registry form of `g` to out[0..37].
template <typename Char>
void FormatGuid(const GUID& g, Char* out) {
    int pos = 0;
    // Goes from the highest digit down and keeps leading zeros: 0x2B with four digits gives 002B.
    auto put = [&](unsigned long long value, int digits) {
        for (int i = digits - 1; i >= 0; --i)
            out[pos++] = static_cast<Char>(kHex[(value >> (4 * i)) & 0xF]);
    };
    out[pos++] = '{';
    put(g.Data1, 8);
    out[pos++] = '-';
    put(g.Data2, 4);
    out[pos++] = '-';
    put(g.Data3, 4);
    out[pos++] = '-';
    put(g.Data4[0], 2);
    put(g.Data4[1], 2);
    out[pos++] = '-';
    for (int i = 2; i < 8; ++i) put(g.Data4[i], 2);
    out[pos++] = '}';
}

}  // namespace

namespace orxcom {

bool OleToAscii(LPCOLESTR text, std::size_t maxLength, std::string& out) {
    if (text == nullptr) return false;
    out.clear();
    for (std::size_t i = 0; text[i] != 0; ++i) {
        // With maxLength 3, abc passes and abcd fails at i = 3, leaving abc in out.
        if (i >= maxLength || text[i] > 0x7F) return false;
        out.push_back(static_cast<char>(text[i]));
    }
    return true;
}

LPOLESTR AsciiToTaskOle(std::string_view text) {
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (out == nullptr) return nullptr;
    for (std::size_t i = 0; i < text.size(); ++i)
        out[i] = static_cast<OLECHAR>(static_cast<unsigned char>(text[i]));
    out[text.size()] = 0;
    return out;
}

}  // namespace orxcom

STDAPI_(int) StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
    if (lpsz == nullptr || cchMax < CHARS_IN_GUID) return 0;
    FormatGuid(rguid, lpsz);
    lpsz[CHARS_IN_GUID - 1] = 0;
    return CHARS_IN_GUID;
}

STDAPI_(int) OrxGuidToTextA(REFGUID guid, char* buf, size_t size) {
    if (buf == nullptr || size < CHARS_IN_GUID) return 0;
    FormatGuid(guid, buf);
    buf[CHARS_IN_GUID - 1] = '\0';
    return CHARS_IN_GUID;
}

STDAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
    if (lplpsz == nullptr) return E_INVALIDARG;
    *lplpsz = static_cast<LPOLESTR>(CoTaskMemAlloc(CHARS_IN_GUID * sizeof(OLECHAR)));
    if (*lplpsz == nullptr) return E_OUTOFMEMORY;
    StringFromGUID2(rclsid, *lplpsz, CHARS_IN_GUID);
    return S_OK;
}

STDAPI StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) {
    return StringFromCLSID(rclsid, lplpsz);
}

STDAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
    if (lpsz == nullptr || lpiid == nullptr) return E_INVALIDARG;
    std::string text;
    if (!orxcom::OleToAscii(lpsz, CHARS_IN_GUID, text) || !OrxParseGuid(text, *lpiid, true))
        return CO_E_CLASSSTRING;  // *lpiid unchanged
    return S_OK;
}

STDAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
    if (lpsz == nullptr || pclsid == nullptr) return E_INVALIDARG;
    // The first character alone picks the reading, so a malformed braced text is an error and is
    // not tried as a ProgID.
    if (lpsz[0] == '{') return IIDFromString(lpsz, pclsid);
    return CLSIDFromProgID(lpsz, pclsid);
}

STDAPI_(LPVOID) CoTaskMemAlloc(size_t cb) {
    // A zero size still yields a block, so null means only failure.
    return std::malloc(cb == 0 ? 1 : cb);
}

STDAPI_(LPVOID) CoTaskMemRealloc(LPVOID pv, size_t cb) {
    // Size zero shrinks the block to one byte instead of freeing it.
    return std::realloc(pv, cb == 0 ? 1 : cb);
}

STDAPI_(void) CoTaskMemFree(LPVOID pv) {
    std::free(pv);
}
