// sml.cpp: reading and printing SML.
//
// Sections
//   1. text helpers
//   2. numbers
//   3. items
//   4. messages
//   5. printing
#include "sim/handler/sml.h"

#include "link/trace_secrets.h"

#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

namespace sim::sml {
namespace {

// ---------------------------------------------------------------------------
// 1. text helpers
// ---------------------------------------------------------------------------
bool IsWordChar(char c) {
    // Only ASCII counts here, whatever the locale. The underscore is included, so a word or number
    // with one in it is judged as a whole rather than split.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

// Gives NUL past the end, so the scanners can look one or two characters ahead without a bounds
// check. A real NUL in the text looks the same, so code that must tell the two apart compares the
// position with the size, as ReadItemAt does.
char At(std::string_view text, std::size_t pos) {
    return pos < text.size() ? text[pos] : '\0';
}

// Reading state: the text, and where a failure is reported.
struct Reader {
    std::string_view text;
    // May be null when the caller wants no details; Fail then only returns false.
    Error* error;

    // The result is false in every case, so a bool reader can return it directly, and an optional
    // reader follows it with a comma and std::nullopt.
    bool Fail(std::size_t at, std::string what) const {
        if (error == nullptr) return false;
        error->offset = at;
        LineColumn(at, error->line, error->column);
        error->what = std::move(what);
        return false;
    }
    void LineColumn(std::size_t at, std::size_t& line, std::size_t& column) const {
        line = 1;
        column = 1;
        for (std::size_t i = 0; i < at && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
    }
    std::string Where(std::size_t at) const {
        std::size_t line = 0, column = 0;
        LineColumn(at, line, column);
        return "line " + std::to_string(line) + ", column " + std::to_string(column);
    }
};

std::string_view Word(std::string_view text, std::size_t pos) {
    std::size_t end = pos;
    while (end < text.size() && IsWordChar(text[end])) ++end;
    return text.substr(pos, end - pos);
}

// ---------------------------------------------------------------------------
// 2. numbers
// ---------------------------------------------------------------------------
struct Number {
    // The sign is kept apart from the magnitude so that the whole unsigned 64-bit range and -2^63
    // both fit; ToElement joins them once the format is known.
    bool negative = false;
    std::uint64_t magnitude = 0;
};

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Larger than any base in use, so the digit check in ReadNumber rejects the character without
    // a separate test.
    return 99;
}

// A number at pos: optional sign; 0x hex, 0o or leading-0 octal, 0b binary,
// else decimal. Moves pos past it.
bool ReadNumber(const Reader& r, std::size_t& pos, Number& n) {
    const std::string_view t = r.text;
    // Work goes on in a copy, and pos moves only on success. Failures are reported at pos, the
    // start of the number, not at the offending digit.
    std::size_t p = pos;
    n = Number{};
    if (At(t, p) == '-' || At(t, p) == '+') n.negative = At(t, p++) == '-';
    if (!IsDigit(At(t, p))) return r.Fail(pos, "expected a number");
    unsigned base = 10;
    const char* baseName = "decimal";
    if (At(t, p) == '0' && (At(t, p + 1) == 'x' || At(t, p + 1) == 'X')) {
        base = 16, baseName = "hex", p += 2;
    } else if (At(t, p) == '0' && (At(t, p + 1) == 'o' || At(t, p + 1) == 'O')) {
        base = 8, baseName = "octal", p += 2;
    } else if (At(t, p) == '0' && (At(t, p + 1) == 'b' || At(t, p + 1) == 'B')) {
        base = 2, baseName = "binary", p += 2;
    } else if (At(t, p) == '0' && IsDigit(At(t, p + 1))) {
        // Skips the leading 0 only when another digit follows: "010" reads as 8, "08" fails, and a
        // lone "0" stays decimal.
        base = 8, baseName = "octal (a leading 0 makes a number octal)", p += 1;
    }
    const std::size_t digits = p;
    // Runs over all word characters, not just digits, so "12ab" fails as a whole instead of
    // yielding 12 and leaving "ab" for the next reader.
    while (IsWordChar(At(t, p))) {
        const int d = DigitValue(t[p]);
        if (d >= static_cast<int>(base))
            return r.Fail(pos, "\"" + std::string(t.substr(pos, p + 1 - pos)) + "\" is not a " +
                                   baseName + " number");
        // Tests for overflow before multiplying. In decimal, a magnitude of 1844674407370955161
        // may still take the digit 5, which gives 2^64-1, but with the digit 6 the limit drops to
        // 1844674407370955160 and the number is refused.
        if (n.magnitude >
            (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(d)) / base)
            return r.Fail(pos, "number too large");
        n.magnitude = n.magnitude * base + static_cast<unsigned>(d);
        ++p;
    }
    // Reached with no digits only after a prefix such as "0x" standing alone, since a decimal
    // number has already shown its first digit.
    if (p == digits) return r.Fail(pos, std::string("a ") + baseName + " number needs digits");
    pos = p;
    return true;
}

struct Range {
    std::int64_t lo;
    // Unsigned, unlike lo, because the upper end of U8 does not fit a signed 64-bit value.
    std::uint64_t hi;
};

// The values an element of the format takes when written as a number.
Range RangeOf(std::uint8_t format) {
    switch (static_cast<secs::Format>(format)) {
        case secs::Format::I1:
            return {-128, 127};
        case secs::Format::I2:
            return {-32768, 32767};
        case secs::Format::I4:
            return {std::numeric_limits<std::int32_t>::min(), 0x7FFFFFFF};
        case secs::Format::I8:
            return {std::numeric_limits<std::int64_t>::min(), 0x7FFFFFFFFFFFFFFF};
        case secs::Format::J:
        case secs::Format::U2:
            return {0, 0xFFFF};
        case secs::Format::U4:
        case secs::Format::F8:
            return {0, 0xFFFFFFFF};
        case secs::Format::U8:
            return {0, std::numeric_limits<std::uint64_t>::max()};
        default:  // B, BOOLEAN, U1, A codes, raw bytes
            return {0, 0xFF};
    }
}

// The number as an element of the format, or a failure naming the range.
bool ToElement(const Reader& r, std::size_t at, const Number& n, std::uint8_t format,
               std::int64_t& value) {
    const Range range = RangeOf(format);
    // The largest magnitude allowed after a minus sign. Adding 1 before negating avoids overflow
    // at the I8 minimum: for I1, -(-128 + 1) + 1 gives 128. Unsigned formats get 0, so "-0" is
    // still accepted.
    const std::uint64_t negativeMax =
        range.lo < 0 ? static_cast<std::uint64_t>(-(range.lo + 1)) + 1 : 0;
    const bool fits = n.negative ? n.magnitude <= negativeMax : n.magnitude <= range.hi;
    if (!fits) {
        const char* name = secs::FormatName(format);
        return r.Fail(at, std::string("value out of range for ") +
                              (name != nullptr ? name : "a byte") + " (" +
                              std::to_string(range.lo) + ".." + std::to_string(range.hi) + ")");
    }
    // Negating in unsigned arithmetic is defined even for a magnitude of 2^63, which becomes the
    // I8 minimum. U8 values from 2^63 up turn negative here, and Tokens casts them back when
    // printing.
    value = n.negative ? static_cast<std::int64_t>(0 - n.magnitude)
                       : static_cast<std::int64_t>(n.magnitude);
    return true;
}

// ---------------------------------------------------------------------------
// 3. items
// ---------------------------------------------------------------------------
struct FormatWord {
    const char* word;
    secs::Format format;
};
// BOOL is a second spelling of BOOLEAN. SameWord compares whole words without regard to case, so
// the order of the rows does not matter.
constexpr FormatWord kFormatWords[] = {
    {"L", secs::Format::L},          {"A", secs::Format::A},
    {"B", secs::Format::B},          {"BOOLEAN", secs::Format::Boolean},
    {"BOOL", secs::Format::Boolean}, {"J", secs::Format::J},
    {"I1", secs::Format::I1},        {"I2", secs::Format::I2},
    {"I4", secs::Format::I4},        {"I8", secs::Format::I8},
    {"U1", secs::Format::U1},        {"U2", secs::Format::U2},
    {"U4", secs::Format::U4},        {"U8", secs::Format::U8},
    {"F8", secs::Format::F8},
};

bool ReadFormat(const Reader& r, std::size_t& pos, std::uint8_t& format) {
    // A format may also be given as its byte. PrintItem writes formats outside the table this way,
    // so its output can be read back.
    if (IsDigit(At(r.text, pos))) {
        Number n;
        const std::size_t at = pos;
        if (!ReadNumber(r, pos, n)) return false;
        // The two low bits of a format byte carry the number of length bytes, so 0x41 is refused
        // while 0x40 means the same as A.
        if (n.negative || n.magnitude > 0xFF || (n.magnitude & 3) != 0)
            return r.Fail(at, "a format byte is 0x00..0xFC with its two low bits 0");
        format = static_cast<std::uint8_t>(n.magnitude);
        return true;
    }
    const std::string_view word = Word(r.text, pos);
    for (const FormatWord& f : kFormatWords) {
        if (SameWord(word, f.word)) {
            format = static_cast<std::uint8_t>(f.format);
            pos += word.size();
            return true;
        }
    }
    if (word.empty()) return r.Fail(pos, "expected a format (L, A, B, BOOLEAN, U2, ...)");
    return r.Fail(pos, "unknown format \"" + std::string(word) + "\"");
}

bool ReadBoolWord(std::string_view word, std::int64_t& value) {
    for (const char* t : {"T", "TRUE"})
        if (SameWord(word, t)) return value = 1, true;
    for (const char* f : {"F", "FALSE"})
        if (SameWord(word, f)) return value = 0, true;
    return false;
}

// The values of a non-list item up to its closing '>'.
bool ReadValues(const Reader& r, std::size_t& pos, secs::Item& item) {
    const std::string_view t = r.text;
    const bool text = item.format == static_cast<std::uint8_t>(secs::Format::A);
    // Formats without a name keep their data as bytes in item.text, as A does with its characters;
    // the other formats fill item.values.
    const bool raw = secs::FormatName(item.format) == nullptr;
    const bool boolean = item.format == static_cast<std::uint8_t>(secs::Format::Boolean);
    for (;;) {
        pos = SkipSpace(t, pos);
        const char c = At(t, pos);
        // Both the closing '>' and the end of the text end the values without an error. ReadItemAt
        // looks at the position afterwards and reports an item left open.
        if (c == '>' || c == '\0') return true;
        // Only one of the two containers is filled for a given format, so their sum is the size so
        // far. The raw limit is 16 times higher because one such element takes 16 bytes.
        if (item.values.size() + item.text.size() >= kMaxCount * (raw ? 16 : 1))
            return r.Fail(pos, "too many elements for one item");
        if (c == '"' || c == '\'') {
            if (!text) return r.Fail(pos, "a quoted text belongs in an A item");
            // Looks for the matching quote or a line end, whichever comes first. There are no
            // escapes: a quote of the same kind has to be written in the other kind of quotes or
            // as its character code.
            const std::size_t close = t.find_first_of(std::string{c, '\n'}, pos + 1);
            if (close == std::string_view::npos || t[close] != c)
                return r.Fail(pos, "text without its closing quote on the same line");
            item.text.append(t.substr(pos + 1, close - pos - 1));
            // One quoted run can add many characters at once, so the check at the top of the loop
            // is not enough.
            if (item.text.size() > kMaxCount) return r.Fail(pos, "too many elements for one item");
            pos = close + 1;
            continue;
        }
        if (c == '<') return r.Fail(pos, "only a list holds items");
        const std::size_t at = pos;
        std::int64_t value = 0;
        // A Boolean that starts with a digit or sign goes the number way and may hold any value in
        // 0..255, not just 0 and 1.
        if (boolean && !IsDigit(c) && c != '-' && c != '+') {
            const std::string_view word = Word(t, pos);
            if (!ReadBoolWord(word, value))
                return r.Fail(pos, "expected T, F, TRUE, FALSE or a number");
            pos += word.size();
        } else {
            Number n;
            if (!ReadNumber(r, pos, n)) return false;
            // Raw bytes borrow the B format, 0x20, and with it the range 0..255. ReadNumber has
            // already moved pos, so the failure is reported at the saved start.
            if (!ToElement(r, at, n, raw ? 0x20 : item.format, value)) return false;
        }
        if (text || raw)
            item.text.push_back(static_cast<char>(value));
        else
            item.values.push_back(value);
    }
}

// Reads one item and calls itself for list elements. Work is done on the local p, and pos is set
// only at the very end, so a failure at any depth leaves the caller's position unchanged.
std::optional<secs::Item> ReadItemAt(const Reader& r, std::size_t& pos, int depth) {
    const std::string_view t = r.text;
    std::size_t p = SkipSpace(t, pos);
    const std::size_t open = p;
    if (At(t, p) != '<') return r.Fail(p, "expected '<' to open an item"), std::nullopt;
    // The outermost item has depth 0. The limit bounds the recursion, so deeply nested text ends
    // in an error instead of using up the stack.
    if (depth > kMaxDepth)
        return r.Fail(p, "lists nested deeper than " + std::to_string(kMaxDepth)), std::nullopt;
    p = SkipSpace(t, p + 1);
    secs::Item item;
    if (!ReadFormat(r, p, item.format)) return std::nullopt;
    p = SkipSpace(t, p);
    // The count in brackets is optional and never steers the reading; it is only compared with the
    // elements found once the item is closed.
    std::optional<std::uint64_t> declared;
    if (At(t, p) == '[') {
        p = SkipSpace(t, p + 1);
        Number n;
        const std::size_t at = p;
        if (!ReadNumber(r, p, n)) return std::nullopt;
        if (n.negative || n.magnitude > kMaxCount)
            return r.Fail(at, "a count is 0.." + std::to_string(kMaxCount)), std::nullopt;
        declared = n.magnitude;
        p = SkipSpace(t, p);
        if (At(t, p) != ']') return r.Fail(p, "expected ']' after the count"), std::nullopt;
        ++p;
    }
    if (item.format == static_cast<std::uint8_t>(secs::Format::L)) {
        for (;;) {
            p = SkipSpace(t, p);
            // Anything but another '<' ends the list. The checks after the loop, shared with the
            // other formats, decide whether it is a proper close.
            if (At(t, p) != '<') break;
            if (item.items.size() >= kMaxCount)
                return r.Fail(p, "too many items in one list"), std::nullopt;
            auto element = ReadItemAt(r, p, depth + 1);
            if (!element) return std::nullopt;
            item.items.push_back(std::move(*element));
        }
    } else if (!ReadValues(r, p, item)) {
        return std::nullopt;
    }
    if (p >= t.size())  // at the end of the text: reported there, so a reader
                        // of typed lines can tell that more may follow
        return r.Fail(t.size(), "the item opened at " + r.Where(open) + " is not closed"),
               std::nullopt;
    // Also reached when a NUL inside the text stopped the reading early, because p is then still
    // below the size.
    if (At(t, p) != '>') return r.Fail(p, "expected '>' to close the item"), std::nullopt;
    ++p;
    // Matches ElementSize, which gives 16 for these formats: 32 bytes make two elements, 20 bytes
    // are refused, and no bytes at all are accepted.
    if (secs::FormatName(item.format) == nullptr && item.text.size() % 16 != 0)
        return r.Fail(open, "a format outside the table holds 16 bytes an element"), std::nullopt;
    // Example: <U2[3] 1 2> fails because 3 was declared and 2 values follow. The error points at
    // the opening '<'.
    if (declared && *declared != item.Count())
        return r.Fail(open, "the count says " + std::to_string(*declared) + " but " +
                                std::to_string(item.Count()) + " elements follow"),
               std::nullopt;
    pos = p;
    return item;
}

// ---------------------------------------------------------------------------
// 4. messages
// ---------------------------------------------------------------------------
// "S<digits>F<digits>" at pos; true with the numbers (unchecked) and the end.
bool HeaderAt(std::string_view t, std::size_t pos, std::uint64_t& stream, std::uint64_t& function,
              std::size_t& end) {
    std::size_t p = pos;
    // Requires a digit right after the letter, so an ordinary word starting with S is not taken
    // for a header. On failure end stays unset, but stream and function may already hold partial
    // numbers.
    if (Upper(At(t, p)) != 'S' || !IsDigit(At(t, p + 1))) return false;
    ++p;
    stream = 0;
    // Capping at 1000 keeps a long run of digits from overflowing, yet stays above both limits so
    // that callers still refuse it: "S99999" goes 9, 99, 999, 1000, 1000.
    for (; IsDigit(At(t, p)); ++p)
        stream = std::min<std::uint64_t>(stream * 10 + (t[p] - '0'), 1000);
    if (Upper(At(t, p)) != 'F' || !IsDigit(At(t, p + 1))) return false;
    ++p;
    function = 0;
    for (; IsDigit(At(t, p)); ++p)
        function = std::min<std::uint64_t>(function * 10 + (t[p] - '0'), 1000);
    // The header ends here, or a W follows at once ("S1F1W").
    const bool waitNext = Upper(At(t, p)) == 'W' && !IsWordChar(At(t, p + 1));
    // "S1F1W" is accepted with end left before the W, for ReadMessage to take. "S1F1X" and
    // "S1F1WX" are not headers.
    if (IsWordChar(At(t, p)) && !waitNext) return false;
    end = p;
    return true;
}

}  // namespace

std::string ErrorText(const Error& error) {
    return "line " + std::to_string(error.line) + ", column " + std::to_string(error.column) +
           ": " + error.what;
}

std::size_t SkipSpace(std::string_view text, std::size_t pos, bool stopAtLineEnd) {
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++pos;
        } else if (c == '\n') {
            if (stopAtLineEnd) return pos;
            ++pos;
        } else if (c == '#' || (c == '/' && At(text, pos + 1) == '/')) {
            const std::size_t end = text.find('\n', pos);
            // Stops on the newline, not after it, so that the next round applies stopAtLineEnd to
            // it.
            pos = end == std::string_view::npos ? text.size() : end;
        } else if (c == '/' && At(text, pos + 1) == '*') {
            const std::size_t end = text.find("*/", pos + 2);
            pos = end == std::string_view::npos ? text.size() : end + 2;
        } else {
            return pos;
        }
    }
    return pos;
}

std::optional<secs::Item> ReadItem(std::string_view text, std::size_t& pos, Error* error) {
    return ReadItemAt(Reader{text, error}, pos, 0);
}

// Does not skip leading space: pos must stand on the sign or first digit. The I8 range applies, so
// 2^63 and above are refused even though ReadNumber accepts them.
std::optional<std::int64_t> ReadInteger(std::string_view text, std::size_t& pos, Error* error) {
    const Reader r{text, error};
    std::size_t p = pos;
    Number n;
    std::int64_t value = 0;
    if (!ReadNumber(r, p, n) ||
        !ToElement(r, pos, n, static_cast<std::uint8_t>(secs::Format::I8), value))
        return std::nullopt;
    pos = p;
    return value;
}

// Gives no reason for a failure and leaves pos alone. The stream goes in the upper byte and the
// function in the lower: S6F11 gives 0x060B, which PrintHeader splits again.
std::optional<std::uint16_t> ReadCode(std::string_view text, std::size_t& pos) {
    std::uint64_t stream = 0, function = 0;
    std::size_t end = 0;
    if (!HeaderAt(text, pos, stream, function, end)) return std::nullopt;
    if (stream > kStreamMax || function > kFunctionMax) return std::nullopt;
    pos = end;
    return static_cast<std::uint16_t>(stream << 8 | function);
}

std::optional<Message> ReadMessage(std::string_view text, std::size_t& pos, Error* error) {
    const Reader r{text, error};
    std::size_t p = SkipSpace(text, pos);
    std::uint64_t stream = 0, function = 0;
    // From here on end marks the place just after the last part that belongs to the message, while
    // p runs ahead over space and comments. Setting pos from end leaves trailing space and
    // comments unread for the caller.
    std::size_t end = 0;
    if (!HeaderAt(text, p, stream, function, end))
        return r.Fail(p, "expected a message header SxFy"), std::nullopt;
    if (stream > kStreamMax) return r.Fail(p, "a stream is 0..127"), std::nullopt;
    if (function > kFunctionMax) return r.Fail(p, "a function is 0..255"), std::nullopt;
    Message m;
    m.stream = static_cast<std::uint8_t>(stream);
    m.function = static_cast<std::uint8_t>(function);
    p = SkipSpace(text, end);
    // The W must stand alone; a longer word beginning with W is left for whoever reads on.
    if (Upper(At(text, p)) == 'W' && !IsWordChar(At(text, p + 1))) {
        m.wait = true;
        end = p + 1;
        p = SkipSpace(text, end);
    }
    // Zero, one or several items may follow the header directly, without an enclosing list.
    while (At(text, p) == '<') {
        auto item = ReadItemAt(r, p, 0);
        if (!item) return std::nullopt;
        m.items.push_back(std::move(*item));
        end = p;
        p = SkipSpace(text, p);
    }
    // The closing dot is optional; without it the message ends after its last item, its W or its
    // header.
    if (At(text, p) == '.') end = p + 1;
    pos = end;
    return m;
}

// Unlike ReadItem, this wants the whole text to be one item, with only space and comments allowed
// around it.
std::optional<secs::Item> ParseItem(std::string_view text, Error* error) {
    std::size_t pos = 0;
    auto item = ReadItem(text, pos, error);
    if (!item) return std::nullopt;
    pos = SkipSpace(text, pos);
    if (pos != text.size())
        return Reader{text, error}.Fail(pos, "text after the item"), std::nullopt;
    return item;
}

std::optional<Message> ParseMessage(std::string_view text, Error* error) {
    std::size_t pos = 0;
    auto m = ReadMessage(text, pos, error);
    if (!m) return std::nullopt;
    pos = SkipSpace(text, pos);
    if (pos != text.size())
        return Reader{text, error}.Fail(pos, "text after the message"), std::nullopt;
    return m;
}

// Empty text, or text with nothing but comments, gives an empty vector and not a failure. One bad
// message discards those read before it. Each success consumes at least a header, so the loop
// moves forward.
std::optional<std::vector<Message>> ParseMessages(std::string_view text, Error* error) {
    std::vector<Message> messages;
    std::size_t pos = SkipSpace(text, 0);
    while (pos < text.size()) {
        auto m = ReadMessage(text, pos, error);
        if (!m) return std::nullopt;
        messages.push_back(std::move(*m));
        pos = SkipSpace(text, pos);
    }
    return messages;
}

// ---------------------------------------------------------------------------
// 5. printing
// ---------------------------------------------------------------------------
namespace {

constexpr std::size_t kValuesPerLine = 16;
constexpr std::size_t kLeftoverShown = 64;

std::string Hex(std::uint64_t value, int digits) {
    char buf[24];
    // The digits argument is a minimum width padded with zeros. Even 16 digits with the prefix and
    // the terminator need 19 characters, so the buffer holds any value.
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return buf;
}

// The element as the link carries it: cut to its size, then read back
// with or without sign.
std::int64_t AsWire(std::int64_t value, std::size_t size, bool isSigned) {
    // Returns early because shifting a 64-bit value by 64 is undefined, and there is nothing to
    // cut at this size anyway.
    if (size >= 8) return value;
    const std::uint64_t mask = (std::uint64_t{1} << (8 * size)) - 1;
    std::uint64_t u = static_cast<std::uint64_t>(value) & mask;
    // Fills the upper bits when the element's top bit is set. A value of 200 as I1 is 0xC8 and
    // comes back as -56; 300 as U1 is cut to 44.
    if (isSigned && (u >> (8 * size - 1)) != 0) u |= ~mask;
    return static_cast<std::int64_t>(u);
}

// Each token is written in a form ReadValues accepts for the same format. PrintItem handles lists
// itself and does not call this for them.
std::vector<std::string> Tokens(const secs::Item& item) {
    std::vector<std::string> tokens;
    const auto format = static_cast<secs::Format>(item.format);
    if (item.format == static_cast<std::uint8_t>(secs::Format::A)) {
        std::string run;
        auto flush = [&] {
            if (!run.empty()) tokens.push_back('"' + run + '"');
            run.clear();
        };
        for (const char ch : item.text) {
            // Plain char may be signed; without this cast a byte such as 0xE9 would turn into a
            // huge hex number.
            const auto c = static_cast<unsigned char>(ch);
            // Quoted text has no escapes, so the double quote is printed as a code like any
            // control or non-ASCII byte: a"b becomes the three tokens "a" 0x22 "b".
            if (c >= 0x20 && c <= 0x7E && c != '"') {
                run.push_back(ch);
            } else {
                flush();
                tokens.push_back(Hex(c, 2));
            }
        }
        flush();
        return tokens;
    }
    if (secs::FormatName(item.format) == nullptr) {
        for (const char ch : item.text) tokens.push_back(Hex(static_cast<unsigned char>(ch), 2));
        return tokens;
    }
    const std::size_t size = secs::ElementSize(item.format);
    for (const std::int64_t v : item.values) {
        const std::int64_t w = AsWire(v, size, secs::IsSigned(format));
        switch (format) {
            case secs::Format::B:
                tokens.push_back(Hex(static_cast<std::uint64_t>(w), 2));
                break;
            case secs::Format::Boolean:
                // Values other than 0 and 1 are kept visible as hex instead of being folded into
                // TRUE.
                tokens.push_back(w == 0   ? "FALSE"
                                 : w == 1 ? "TRUE"
                                          : Hex(static_cast<std::uint64_t>(w), 2));
                break;
            case secs::Format::F8:
                tokens.push_back(Hex(static_cast<std::uint64_t>(w), 8));
                break;
            case secs::Format::I1:
            case secs::Format::I2:
            case secs::Format::I4:
            case secs::Format::I8:
                tokens.push_back(std::to_string(w));
                break;
            default:  // U1, U2, U4, U8, J
                // Casting back to unsigned undoes the wrap of large U8 values: a stored -1 prints
                // as 18446744073709551615.
                tokens.push_back(std::to_string(static_cast<std::uint64_t>(w)));
                break;
        }
    }
    return tokens;
}

}  // namespace

// Appends to out, so nested items build up one string, each ending in a newline. The indent must
// not be negative, since it is converted to an unsigned length.
void PrintItem(const secs::Item& item, std::string& out, int indent) {
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    const char* name = secs::FormatName(item.format);
    out += pad;
    out += '<';
    // Masking the length bits keeps the hex form within what ReadFormat accepts.
    out += name != nullptr ? std::string(name) : Hex(item.format & 0xFC, 2);
    out += '[' + std::to_string(item.Count()) + ']';
    if (item.format == static_cast<std::uint8_t>(secs::Format::L)) {
        if (item.items.empty()) {
            out += ">\n";
            return;
        }
        out += '\n';
        for (const secs::Item& element : item.items) PrintItem(element, out, indent + 2);
        out += pad + ">\n";
        return;
    }
    const std::vector<std::string> tokens = Tokens(item);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // The wrap counts tokens, not characters, so a long quoted run stays on one line and
        // remains readable by ReadValues, which does not let a quote span lines.
        if (i > 0 && i % kValuesPerLine == 0)
            out += '\n' + pad + "  ";
        else
            out += ' ';
        out += tokens[i];
    }
    out += ">\n";
}

std::string PrintItem(const secs::Item& item) {
    std::string out;
    PrintItem(item, out, 0);
    return out;
}

std::string PrintHeader(std::uint16_t code, bool wait) {
    // The shift binds tighter than the mask, and the mask drops the top bit of the upper byte:
    // both 0x010D and 0x810D print as S1F13.
    return "S" + std::to_string(code >> 8 & 0x7F) + "F" + std::to_string(code & 0xFF) +
           (wait ? " W" : "");
}

std::string PrintMessage(const Message& message) {
    std::string out = PrintHeader(message.Code(), message.wait) + '\n';
    for (const secs::Item& item : message.items) PrintItem(item, out, 0);
    out += ".\n";
    return out;
}

std::string PrintWire(std::uint16_t code, bool wait, std::span<const std::uint8_t> data) {
    std::string out = PrintHeader(code, wait) + '\n';
    std::size_t pos = 0;
    while (pos < data.size()) {
        auto item = secs::Decode(data, pos);
        // Decode leaves pos in place on failure, so the whole items before the fault are printed
        // and the remaining bytes start exactly at the one that could not be read.
        if (!item) break;
        PrintItem(*item, out, 0);
    }
    if (pos < data.size()) {
        const std::size_t left = data.size() - pos;
        // The rest goes out as a line comment, which SkipSpace passes over, so the printed text
        // can still be read as a message.
        out += "// " + std::to_string(left) + " bytes that make no item:";
        for (std::size_t i = 0; i < left && i < kLeftoverShown; ++i) {
            // Exactly enough for a space, two hex digits and the terminator.
            char buf[4];
            std::snprintf(buf, sizeof buf, " %02X", data[pos + i]);
            out += buf;
        }
        if (left > kLeftoverShown) out += " ...";
        out += '\n';
    }
    out += ".\n";
    return out;
}

std::string PrintTraced(std::uint16_t code, bool wait, std::span<const std::uint8_t> data) {
    // The data is read-only, so a copy is made for MaskPasswords to work on. It has to run before
    // PrintWire, because the printed text is built from that copy.
    std::vector<std::uint8_t> shown(data.begin(), data.end());
    static_cast<void>(trace_secrets::MaskPasswords(code, shown));
    return PrintWire(code, wait, shown);
}

}  // namespace sim::sml
