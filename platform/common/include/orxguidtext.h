/*
 * orxguidtext.h: GUID constants from their text, for both builds.
 * Included after GUID is declared (the stand-in's guiddef.h, or the
 * system's on Windows):
 *
 *     inline constexpr CLSID CLSID_Thing = OrxGuid("{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}");
 *
 * Text forms: the registry form with braces, or the same without them; hex
 * digits in either case. OrxParseGuid reads the same forms at run time.
 */
#ifndef ORX_PLATFORM_ORXGUIDTEXT_H
#define ORX_PLATFORM_ORXGUIDTEXT_H

#include <cstddef>
#include <string_view>

namespace orx_guid_detail {
constexpr int HexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
// Reads `digits` hex digits at text[pos]; -1 when one is not a hex digit.
constexpr long long HexField(std::string_view text, std::size_t pos, std::size_t digits) noexcept {
    long long value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int d = HexValue(text[pos + i]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}
// Not constexpr: a constant GUID whose text is malformed fails to compile here.
void MalformedGuidText();
}  // namespace orx_guid_detail

// Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional when
// `bracesRequired` is false). Returns true and fills `out` when the whole text
// is one GUID; false leaves `out` unchanged.
constexpr bool OrxParseGuid(std::string_view text, GUID& out,
                            bool bracesRequired = false) noexcept {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    else if (bracesRequired || text.size() != 36)
        return false;
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
    const long long d1 = orx_guid_detail::HexField(text, 0, 8);
    const long long d2 = orx_guid_detail::HexField(text, 9, 4);
    const long long d3 = orx_guid_detail::HexField(text, 14, 4);
    if (d1 < 0 || d2 < 0 || d3 < 0) return false;
    GUID g{};
    g.Data1 = static_cast<decltype(g.Data1)>(d1);
    g.Data2 = static_cast<decltype(g.Data2)>(d2);
    g.Data3 = static_cast<decltype(g.Data3)>(d3);
    constexpr std::size_t kBytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        const long long b = orx_guid_detail::HexField(text, kBytePos[i], 2);
        if (b < 0) return false;
        g.Data4[i] = static_cast<unsigned char>(b);
    }
    out = g;
    return true;
}

// A GUID constant from its text, checked at compile time.
template <std::size_t N>
consteval GUID OrxGuid(const char (&text)[N]) {
    GUID g{};
    if (!OrxParseGuid(std::string_view(text, N - 1), g)) orx_guid_detail::MalformedGuidText();
    return g;
}

#endif /* ORX_PLATFORM_ORXGUIDTEXT_H */
