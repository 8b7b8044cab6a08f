#include "panel/value_text.h"

#include <array>
#include <cstdint>

namespace orx {
namespace {

constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Writes `text` into `out` cut to out.size() - 1 characters plus a NUL.
void Emit(std::string_view text, std::span<char> out) noexcept {
    if (out.empty()) return;
    const std::size_t n = text.size() < out.size() - 1 ? text.size() : out.size() - 1;
    for (std::size_t i = 0; i < n; ++i) out[i] = text[i];
    out[n] = '\0';
}

// Magnitude digits of `value` in `base`, most significant first, into a
// local buffer; returns the used tail as a view.
struct Digits {
    std::array<char, 40> buf{};
    std::size_t start = buf.size();
    std::string_view View() const { return {buf.data() + start, buf.size() - start}; }
};

Digits MagnitudeDigits(std::int32_t value, int base) noexcept {
    Digits d;
    // The magnitude of -2147483648 is 2147483648, which needs 64 bits.
    std::int64_t mag = value < 0 ? -static_cast<std::int64_t>(value) : value;
    const std::int64_t b = base;
    do {
        d.buf[--d.start] = kDigits[static_cast<std::size_t>(mag % b)];
        mag /= b;
    } while (mag != 0);
    return d;
}

// Whole integer text (sign and digits) into `text`.
std::size_t BuildInteger(std::int32_t value, int base, std::array<char, 48>& text) noexcept {
    if (base < 2 || base > 36) base = 10;
    std::size_t n = 0;
    if (value < 0) text[n++] = '-';
    const Digits d = MagnitudeDigits(value, base);
    for (char c : d.View()) text[n++] = c;
    return n;
}

std::size_t BuildFixed(std::int32_t value, int decimals, std::array<char, 48>& text) noexcept {
    std::size_t n = 0;
    if (decimals < 1 || decimals > 3) {
        text[n++] = '0';
        return n;
    }
    if (value < 0) text[n++] = '-';
    const Digits d = MagnitudeDigits(value, 10);
    const std::string_view digits = d.View();
    const int whole = static_cast<int>(digits.size()) - decimals;
    if (whole >= 1) {
        for (int i = 0; i < whole; ++i) text[n++] = digits[static_cast<std::size_t>(i)];
        text[n++] = '.';
        for (std::size_t i = static_cast<std::size_t>(whole); i < digits.size(); ++i)
            text[n++] = digits[i];
    } else {
        text[n++] = '0';
        text[n++] = '.';
        for (int i = 0; i < -whole; ++i) text[n++] = '0';
        for (char c : digits) text[n++] = c;
    }
    return n;
}

}  // namespace

int IntegerText(std::int32_t value, std::span<char> out, int base) noexcept {
    std::array<char, 48> text{};
    const std::size_t n = BuildInteger(value, base, text);
    Emit({text.data(), n}, out);
    return static_cast<int>(n);
}

int FixedText(std::int32_t value, std::span<char> out, int decimals) noexcept {
    std::array<char, 48> text{};
    const std::size_t n = BuildFixed(value, decimals, text);
    Emit({text.data(), n}, out);
    return static_cast<int>(n);
}

std::string IntegerString(std::int32_t value, int base) {
    std::array<char, 48> text{};
    return std::string(text.data(), BuildInteger(value, base, text));
}

std::string FixedString(std::int32_t value, int decimals) {
    std::array<char, 48> text{};
    return std::string(text.data(), BuildFixed(value, decimals, text));
}

std::int32_t DecimalValue(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\v' || text[i] == '\f')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr std::int64_t kCap = static_cast<std::int64_t>(INT32_MAX) + 1;
    std::int64_t mag = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        mag = mag * 10 + (text[i] - '0');
        if (mag > kCap) mag = kCap;  // held at the end of the range
    }
    const std::int64_t v = negative ? -mag : mag;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

std::int32_t FixedValue(std::string_view text, int decimals) noexcept {
    if (decimals < 1 || decimals > 3) return DecimalValue(text);
    // Copy the text without its point, keeping at most `decimals` characters
    // after the point, then pad the fraction to exactly `decimals` digits.
    // Reading stops where the integer reading stops, so only a bounded prefix
    // matters; longer texts are held at the end of the range by the reading.
    std::string work;
    work.reserve(text.size() + 4);
    int count = 0;  // 0: no point seen; otherwise 1 + characters copied after it
    for (char c : text) {
        if (count == decimals + 1) break;
        if (c == '.') {
            count = 1;
            continue;
        }
        work.push_back(c);
        if (count > 0) ++count;
    }
    const int pad = count == 0 ? decimals : decimals + 1 - count;
    work.append(static_cast<std::size_t>(pad), '0');
    return DecimalValue(work);
}

}  // namespace orx
