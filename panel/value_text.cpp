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

namespace {

// The decimal reading, fed one character at a time: leading blanks skipped,
// one sign allowed, then digits until the first other character. The
// magnitude is held at the end of the 32-bit range.
class DecimalReader {
  public:
    // False once the reading has stopped; later characters change nothing.
    bool Feed(char c) noexcept {
        switch (state_) {
            case State::Blanks:
                if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
                    return true;
                state_ = State::Digits;
                if (c == '+' || c == '-') {
                    negative_ = c == '-';
                    return true;
                }
                return Digit(c);
            case State::Digits:
                return Digit(c);
            case State::Done:
                break;
        }
        return false;
    }
    std::int32_t Value() const noexcept {
        const std::int64_t v = negative_ ? -magnitude_ : magnitude_;
        if (v > INT32_MAX) return INT32_MAX;
        if (v < INT32_MIN) return INT32_MIN;
        return static_cast<std::int32_t>(v);
    }

  private:
    static constexpr std::int64_t kCap = static_cast<std::int64_t>(INT32_MAX) + 1;
    enum class State : std::uint8_t { Blanks, Digits, Done };
    bool Digit(char c) noexcept {
        if (c < '0' || c > '9') {
            state_ = State::Done;
            return false;
        }
        magnitude_ = magnitude_ * 10 + (c - '0');
        if (magnitude_ > kCap) magnitude_ = kCap;  // held at the end of the range
        return true;
    }
    State state_ = State::Blanks;
    bool negative_ = false;
    std::int64_t magnitude_ = 0;
};

}  // namespace

std::int32_t DecimalValue(std::string_view text) noexcept {
    DecimalReader reader;
    for (char c : text)
        if (!reader.Feed(c)) break;
    return reader.Value();
}

std::int32_t FixedValue(std::string_view text, int decimals) noexcept {
    if (decimals < 1 || decimals > 3) return DecimalValue(text);
    // The text without its points, keeping at most `decimals` characters
    // after the (last) point, then the fraction padded with '0' to exactly
    // `decimals` digits, read as a decimal. The characters go straight into
    // the reading: nothing is copied, whatever the text's length.
    DecimalReader reader;
    int count = 0;  // 0: no point seen; otherwise 1 + characters taken after it
    bool reading = true;
    for (char c : text) {
        if (count == decimals + 1) break;
        if (c == '.') {
            count = 1;
            continue;
        }
        if (reading) reading = reader.Feed(c);
        if (count > 0) ++count;
    }
    const int pad = count == 0 ? decimals : decimals + 1 - count;
    for (int i = 0; i < pad && reading; ++i) reading = reader.Feed('0');
    return reader.Value();
}

}  // namespace orx
