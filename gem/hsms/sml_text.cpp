// sml_text.cpp: SML text of a message in the standard SECS-II coding.
#include "gem/hsms/sml_text.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace gem::hsms {

namespace {

// Turns the bytes of a message into text in two passes over each top-level item. WholeItemEnd
// first walks the item and those nested in it to prove that they fit, then PrintItem walks the
// same bytes again and appends to the output. Both decode headers through ReadHead, which looks
// the format up in the table. PrintItem ignores ReadHead's result, so it must be given only an
// item that the first pass accepted.
enum class Kind : std::uint8_t { List, Bytes, Boolean, Text, Signed, Unsigned, Float };

// The standard's formats: format byte (length bits zero), name, element
// size, how its elements print.
struct Format {
    std::uint8_t format;
    const char* name;
    std::uint8_t size;
    Kind kind;
};
// FindFormat walks the table until the null name, so that last row must stay. Its 0xFF cannot
// match a header, because ReadHead clears the two low bits before the search.
constexpr Format kFormats[] = {
    {0x00, "L", 1, Kind::List},          {0x20, "B", 1, Kind::Bytes},
    {0x24, "BOOLEAN", 1, Kind::Boolean}, {0x40, "A", 1, Kind::Text},
    {0x44, "J", 1, Kind::Text},          {0x48, "C2", 2, Kind::Unsigned},
    {0x60, "I8", 8, Kind::Signed},       {0x64, "I1", 1, Kind::Signed},
    {0x68, "I2", 2, Kind::Signed},       {0x70, "I4", 4, Kind::Signed},
    {0x80, "F8", 8, Kind::Float},        {0x90, "F4", 4, Kind::Float},
    {0xA0, "U8", 8, Kind::Unsigned},     {0xA4, "U1", 1, Kind::Unsigned},
    {0xA8, "U2", 2, Kind::Unsigned},     {0xB0, "U4", 4, Kind::Unsigned},
    {0xFF, nullptr, 0, Kind::List},  // end
};

constexpr int kMaxDepth = 64;
constexpr std::size_t kValuesPerLine = 16;
constexpr std::size_t kLeftoverShown = 64;

const Format* FindFormat(std::uint8_t format) {
    for (const Format* f = kFormats; f->name != nullptr; ++f)
        if (f->format == format) return f;
    return nullptr;
}

std::string Hex(std::uint64_t value, int digits) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return buf;
}

struct ItemHead {
    const Format* format = nullptr;
    std::size_t length = 0;  // bytes of data (items of a list)
    std::size_t data = 0;    // where the data (the first item of a list) starts
};

// The header at `at`, or false when it is no item that lies in the text.
bool ReadHead(std::span<const std::uint8_t> text, std::size_t at, ItemHead& head) {
    if (at >= text.size()) return false;
    // The low two bits tell how many length bytes follow and the rest is the format: 0x41 0x03 is
    // format 0x40 (A) with one length byte and a length of 3.
    const std::uint8_t first = text[at];
    const std::size_t lengthBytes = first & 0x03;
    if (lengthBytes == 0 || text.size() - at - 1 < lengthBytes) return false;
    head.format = FindFormat(first & 0xFC);
    if (head.format == nullptr) return false;
    std::size_t length = 0;
    // Most significant byte first: 0x01 0x00 gives 256. At most three bytes are read, so the
    // length stays below 16777216.
    for (std::size_t i = 0; i < lengthBytes; ++i) length = length << 8 | text[at + 1 + i];
    head.length = length;
    head.data = at + 1 + lengthBytes;
    // A list's length counts items, not bytes, so it cannot be compared with the bytes left;
    // WholeItemEnd finds out by walking the items.
    if (head.format->kind == Kind::List) return true;
    return length <= text.size() - head.data && length % head.format->size == 0;
}

// Where the whole item at `at` ends, or 0 when some part of it makes no item.
std::size_t WholeItemEnd(std::span<const std::uint8_t> text, std::size_t at, int depth) {
    ItemHead head;
    if (depth > kMaxDepth || !ReadHead(text, at, head)) return 0;
    if (head.format->kind != Kind::List) return head.data + head.length;
    std::size_t p = head.data;
    // Each item takes at least two bytes, so a count the text cannot hold
    // stops at its end.
    for (std::size_t i = 0; i < head.length; ++i) {
        // Each item starts where the one before it ended. 0 can stand for failure because a whole
        // item ends at least two bytes after its start.
        p = WholeItemEnd(text, p, depth + 1);
        if (p == 0) return 0;
    }
    return p;
}

std::uint64_t Element(const std::uint8_t* p, std::size_t size) {
    std::uint64_t u = 0;
    for (std::size_t b = 0; b < size; ++b) u = u << 8 | p[b];
    return u;
}

std::vector<std::string> Tokens(const Format& f, const std::uint8_t* data, std::size_t length) {
    std::vector<std::string> tokens;
    // A run of printable characters becomes one quoted token and each other byte a hex token of
    // its own: AB"C gives "AB" 0x22 "C".
    if (f.kind == Kind::Text) {
        std::string run;
        auto flush = [&] {
            if (!run.empty()) tokens.push_back('"' + run + '"');
            run.clear();
        };
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint8_t c = data[i];
            if (c >= 0x20 && c <= 0x7E && c != '"') {
                run.push_back(static_cast<char>(c));
            } else {
                flush();
                tokens.push_back(Hex(c, 2));
            }
        }
        // A run that reaches the end of the data is still pending here.
        flush();
        return tokens;
    }
    for (std::size_t i = 0; i < length; i += f.size) {
        std::uint64_t u = Element(data + i, f.size);
        char buf[40];
        switch (f.kind) {
            case Kind::Bytes:
                tokens.push_back(Hex(u, 2));
                break;
            case Kind::Boolean:
                tokens.push_back(u == 0 ? "FALSE" : u == 1 ? "TRUE" : Hex(u, 2));
                break;
            case Kind::Signed:
                // Copies the sign bit into the upper bytes: I2 data FF FE is read as 0xFFFE and
                // becomes -2. Eight-byte values are already complete, and a shift by 64 bits would
                // be undefined.
                if (f.size < 8 && (u >> (8 * f.size - 1)) != 0)
                    u |= ~std::uint64_t{0} << (8 * f.size);
                tokens.push_back(std::to_string(static_cast<std::int64_t>(u)));
                break;
            case Kind::Float:
                if (f.size == 4) {
                    const auto bits = static_cast<std::uint32_t>(u);
                    float v;
                    std::memcpy(&v, &bits, sizeof v);
                    // Nine significant digits are enough to read the same float back; the double
                    // below needs 17.
                    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
                } else {
                    double v;
                    std::memcpy(&v, &u, sizeof v);
                    std::snprintf(buf, sizeof buf, "%.17g", v);
                }
                tokens.push_back(buf);
                break;
            // Only the unsigned formats get here: text has returned above, and PrintItem handles
            // lists without calling Tokens.
            default:
                tokens.push_back(std::to_string(u));
                break;
        }
    }
    return tokens;
}

// Prints the whole item at `at` (WholeItemEnd found it whole); returns its end.
std::size_t PrintItem(std::span<const std::uint8_t> text, std::size_t at, int indent,
                      std::string& out) {
    ItemHead head;
    static_cast<void>(ReadHead(text, at, head));
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    const Format& f = *head.format;
    out += pad + '<' + f.name;
    if (f.kind == Kind::List) {
        out += '[' + std::to_string(head.length) + ']';
        if (head.length == 0) {
            out += ">\n";
            return head.data;
        }
        out += '\n';
        std::size_t p = head.data;
        for (std::size_t i = 0; i < head.length; ++i) p = PrintItem(text, p, indent + 2, out);
        out += pad + ">\n";
        return p;
    }
    out += '[' + std::to_string(head.length / f.size) + ']';
    const std::vector<std::string> tokens = Tokens(f, text.data() + head.data, head.length);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // The break comes before the 17th token, the 33rd and so on. For text this counts quoted
        // runs and hex codes, not characters.
        if (i > 0 && i % kValuesPerLine == 0)
            out += '\n' + pad + "  ";
        else
            out += ' ';
        out += tokens[i];
    }
    out += ">\n";
    return head.data + head.length;
}

}  // namespace

std::string SmlHeaderText(std::uint8_t stream, std::uint8_t function, bool wbit) {
    return "S" + std::to_string(stream & 0x7F) + "F" + std::to_string(function) +
           (wbit ? " W" : "");
}

std::string SmlMessageText(std::uint8_t stream, std::uint8_t function, bool wbit,
                           std::span<const std::uint8_t> text) {
    std::string out = SmlHeaderText(stream, function, wbit) + '\n';
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A broken item inside a list rejects the whole outer item, so nothing of it is printed
        // and `pos` stays at its first byte for the leftover comment. Items before it are already
        // in `out`.
        const std::size_t end = WholeItemEnd(text, pos, 0);
        if (end == 0) break;
        pos = PrintItem(text, pos, 0, out);
    }
    if (pos < text.size()) {
        const std::size_t left = text.size() - pos;
        out += "// " + std::to_string(left) + " bytes that make no item:";
        // The count above is the full number, but at most 64 bytes are shown: 70 left over print
        // as 64 and then the dots.
        for (std::size_t i = 0; i < left && i < kLeftoverShown; ++i) {
            char buf[4];
            std::snprintf(buf, sizeof buf, " %02X", text[pos + i]);
            out += buf;
        }
        if (left > kLeftoverShown) out += " ...";
        out += '\n';
    }
    out += ".\n";
    return out;
}

}  // namespace gem::hsms
