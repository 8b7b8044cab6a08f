// secs2.cpp: the standard SECS-II item coding (secs2.h).
//
// Sections
//   1. formats
//   2. the writer
//   3. the reader
//   4. the tree
//   5. SML text
#include "gem/secs2/secs2.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace gem::secs2 {

// ---------------------------------------------------------------------------
// 1. formats
// ---------------------------------------------------------------------------
const FormatInfo* FindFormat(std::uint8_t formatByte) {
    // 0xA9, an U2 with one length byte, masks to 0xA8 and so finds the U2 entry.
    const auto code = static_cast<std::uint8_t>(formatByte & 0xFC);
    for (const FormatInfo& f : kFormats) {
        // The closing entry repeats List's code, so the null name marks the end of the table, not
        // the code.
        if (f.name == nullptr) break;
        if (static_cast<std::uint8_t>(f.format) == code) return &f;
    }
    return nullptr;
}

namespace {

// Gives 0 both for a list and for a value outside the table. A caller that divides by the result
// must check for 0 or have ruled out both by a format test.
std::size_t ElementSize(Format format) {
    const FormatInfo* f = FindFormat(static_cast<std::uint8_t>(format));
    return f != nullptr ? f->size : 0;
}

bool IsSignedFormat(Format f) {
    return f == Format::I1 || f == Format::I2 || f == Format::I4 || f == Format::I8;
}
bool IsUnsignedFormat(Format f) {
    return f == Format::U1 || f == Format::U2 || f == Format::U4 || f == Format::U8;
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t size) {
    // Runs from the highest byte kept down to the lowest: 0x0102 in two bytes appends 01, then 02.
    // Bytes above `size` are dropped without a sign, so 0x12345 in two bytes becomes 23 45.
    for (std::size_t i = size; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t GetBigEndian(const std::uint8_t* at, std::size_t size) {
    std::uint64_t v = 0;
    // The shift binds before the OR: bytes 01 02 give 1, then 0x0102 = 258. More than eight bytes
    // would push the first ones out of the 64 bits.
    for (std::size_t i = 0; i < size; ++i) v = v << 8 | at[i];
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// 2. the writer
// ---------------------------------------------------------------------------
void Writer::Header(Format format, std::size_t length) {
    if (failed) return;
    if (length > kMaxLength) {
        failed = true;
        return;
    }
    // The fewest bytes that hold the length: 255 takes one, 256 takes two (01 00), 65,536 takes
    // three. The check above makes three enough.
    const std::size_t lengthBytes = length <= 0xFF ? 1 : length <= 0xFFFF ? 2 : 3;
    // Format codes keep their two low bits clear, so the count can be ORed in: U4 with one length
    // byte is 0xB0 | 1 = 0xB1.
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(format) | lengthBytes));
    PutBigEndian(out, length, lengthBytes);
}

// Writes the header alone. The caller must follow it with exactly `items` items; nothing here
// counts them.
void Writer::List(std::size_t items) { Header(Format::List, items); }

void Writer::Ascii(std::string_view text) {
    Header(Format::Ascii, text.size());
    // Tested after Header, which may just have refused the length; data without its header would
    // be read as the next item.
    if (!failed) out.insert(out.end(), text.begin(), text.end());
}

void Writer::Binary(std::span<const std::uint8_t> bytes) {
    Header(Format::Binary, bytes.size());
    if (!failed) out.insert(out.end(), bytes.begin(), bytes.end());
}

void Writer::Boolean(bool value) {
    Header(Format::Boolean, 1);
    if (!failed) out.push_back(value ? 1 : 0);
}

void Writer::Unsigned(Format format, std::uint64_t value) { Unsigneds(format, {&value, 1}); }

void Writer::Signed(Format format, std::int64_t value) { Signeds(format, {&value, 1}); }

void Writer::Unsigneds(Format format, std::span<const std::uint64_t> values) {
    const std::size_t size = ElementSize(format);
    // Refuses a list or an unknown format before dividing by its size. Comparing with the quotient
    // keeps the product below from overflowing: for U8 the limit is 16,777,215 / 8 = 2,097,151
    // values.
    if (size == 0 || values.size() > kMaxLength / size) {
        failed = true;
        return;
    }
    // The header takes bytes, not elements. An empty span is valid and gives an item of length 0.
    Header(format, values.size() * size);
    if (failed) return;
    for (const std::uint64_t v : values) PutBigEndian(out, v, size);
}

void Writer::Signeds(Format format, std::span<const std::int64_t> values) {
    const std::size_t size = ElementSize(format);
    if (size == 0 || values.size() > kMaxLength / size) {
        failed = true;
        return;
    }
    Header(format, values.size() * size);
    if (failed) return;
    // The conversion wraps modulo 2^64, so the low bytes are the two's complement form in any
    // width: -2 as I2 is written FF FE.
    for (const std::int64_t v : values) PutBigEndian(out, static_cast<std::uint64_t>(v), size);
}

void Writer::F4(float value) {
    Header(Format::F4, 4);
    // The bit pattern goes through an integer so that the byte order does not depend on the
    // machine: 1.0 is written 3F 80 00 00.
    if (!failed) PutBigEndian(out, std::bit_cast<std::uint32_t>(value), 4);
}

void Writer::F8(double value) {
    Header(Format::F8, 8);
    if (!failed) PutBigEndian(out, std::bit_cast<std::uint64_t>(value), 8);
}

void Writer::Raw(std::span<const std::uint8_t> item) {
    // The bytes are not parsed. Inside a list they must hold exactly one item for the list's count
    // to stay right.
    if (!failed) out.insert(out.end(), item.begin(), item.end());
}

// ---------------------------------------------------------------------------
// 3. the reader
// ---------------------------------------------------------------------------
const char* ReadResultName(ReadResult result) {
    switch (result) {
        case ReadResult::Ok: return "Ok";
        case ReadResult::End: return "End";
        case ReadResult::Truncated: return "Truncated";
        case ReadResult::BadFormat: return "BadFormat";
        case ReadResult::BadLength: return "BadLength";
        case ReadResult::TooDeep: return "TooDeep";
        case ReadResult::TooLarge: return "TooLarge";
        case ReadResult::Trailing: return "Trailing";
    }
    // Reached only by a value outside the enumerators; callers can append the result without a
    // null check.
    return "?";
}

ReadResult ReadItem(std::span<const std::uint8_t> body, std::size_t offset, ItemView& item) {
    // Also covers an offset past the end, which keeps the subtraction for the length bytes from
    // wrapping.
    if (offset >= body.size()) return ReadResult::End;
    const std::uint8_t formatByte = body[offset];
    const FormatInfo* info = FindFormat(formatByte);
    if (info == nullptr) return ReadResult::BadFormat;
    const std::size_t lengthBytes = formatByte & 0x03;
    if (lengthBytes == 0) return ReadResult::BadLength;
    if (body.size() - offset - 1 < lengthBytes) return ReadResult::Truncated;
    const std::size_t length = GetBigEndian(body.data() + offset + 1, lengthBytes);
    const std::size_t start = offset + 1 + lengthBytes;
    // Cannot wrap: the length bytes were just found to lie inside the body, so `start` is at most
    // its size.
    const std::size_t left = body.size() - start;
    // Set before the remaining checks, so a failed read can leave `item` partly filled. Use it
    // only after Ok.
    item.format = info->format;
    item.length = length;
    if (info->format == Format::List) {
        // Every item inside takes at least a format byte and a length byte.
        if (length > left / 2) return ReadResult::Truncated;
        item.data = {};
        // The offset of the first item inside, not of the end of the list; the caller reads on
        // from here to walk the items.
        item.next = start;
        return ReadResult::Ok;
    }
    if (length > left) return ReadResult::Truncated;
    // The size is not 0 here because lists have returned above. An U2 of 5 bytes leaves 5 % 2 = 1
    // and is refused, which lets later code divide without a remainder.
    if (length % info->size != 0) return ReadResult::BadLength;
    // A view into `body`, not a copy, so the body's bytes must outlive the item.
    item.data = body.subspan(start, length);
    item.next = start + length;
    return ReadResult::Ok;
}

// ---------------------------------------------------------------------------
// 4. the tree
// ---------------------------------------------------------------------------
std::size_t Node::Count() const {
    if (IsList()) return items.size();
    const std::size_t size = ElementSize(format);
    return size == 0 ? 0 : data.size() / size;
}

bool Node::IsInteger() const { return IsSignedFormat(format) || IsUnsignedFormat(format); }

namespace {

// Reads one item and, depth first, all items inside it. `offset` and `nodes` are shared by the
// whole recursion: the first ends after the last item read, the second caps the total over all
// branches.
ReadResult ReadNode(std::span<const std::uint8_t> body, std::size_t& offset, Node& node,
                    int depth, std::size_t& nodes) {
    if (++nodes > kMaxNodes) return ReadResult::TooLarge;
    ItemView view;
    const ReadResult r = ReadItem(body, offset, view);
    // ReadTree has already turned away an empty body, so End here means that a list announced more
    // items than the body holds.
    if (r != ReadResult::Ok) return r == ReadResult::End ? ReadResult::Truncated : r;
    node.format = view.format;
    offset = view.next;
    if (view.format != Format::List) {
        node.data.assign(view.data.begin(), view.data.end());
        return ReadResult::Ok;
    }
    if (view.length == 0) return ReadResult::Ok;
    // Tested after the empty list has returned: at depth 32 an empty list still reads, one with
    // items does not. This bounds the recursion, and with it the stack.
    if (depth >= kMaxDepth) return ReadResult::TooDeep;
    // Tested before the resize, so a large count costs no memory. The list itself is already
    // counted: a root list may announce at most 131,072 - 1 items.
    if (view.length > kMaxNodes - nodes) return ReadResult::TooLarge;
    node.items.resize(view.length);  // bounded: at most half the bytes left, and kMaxNodes
    for (Node& child : node.items) {
        const ReadResult c = ReadNode(body, offset, child, depth + 1, nodes);
        if (c != ReadResult::Ok) return c;
    }
    return ReadResult::Ok;
}

}  // namespace

ReadResult ReadTree(std::span<const std::uint8_t> body, Node& root) {
    // Clears what an earlier read left in `root`. After a failure it can hold the part read so
    // far, so the result must be checked first.
    root = Node{};
    if (body.empty()) return ReadResult::End;
    std::size_t offset = 0;
    std::size_t nodes = 0;
    const ReadResult r = ReadNode(body, offset, root, 0, nodes);
    if (r != ReadResult::Ok) return r;
    // Two items in a row, 21 01 05 21 01 06, stop at offset 3 of 6 and give Trailing.
    return offset == body.size() ? ReadResult::Ok : ReadResult::Trailing;
}

// AsUnsigned and AsSigned each decode their own formats and pass the others across, so the calls
// cannot go round in a circle. On false, `value` keeps what it held.
bool AsUnsigned(const Node& node, std::uint64_t& value, std::size_t i) {
    std::int64_t s = 0;
    if (IsSignedFormat(node.format)) {
        if (!AsSigned(node, s, i) || s < 0) return false;
        value = static_cast<std::uint64_t>(s);
        return true;
    }
    if (!IsUnsignedFormat(node.format) && node.format != Format::Binary &&
        node.format != Format::Boolean)
        return false;
    const std::size_t size = ElementSize(node.format);
    if (i >= node.data.size() / size) return false;
    value = GetBigEndian(node.data.data() + i * size, size);
    return true;
}

bool AsSigned(const Node& node, std::int64_t& value, std::size_t i) {
    if (IsSignedFormat(node.format)) {
        const std::size_t size = ElementSize(node.format);
        if (i >= node.data.size() / size) return false;
        std::uint64_t u = GetBigEndian(node.data.data() + i * size, size);
        // Extends the sign: I2 bytes FF FE read as 0xFFFE, bit 15 is set, and ORing in all bits
        // above 15 gives -2. Eight-byte values need no extension, and a shift by 64 would be
        // undefined.
        if (size < 8 && (u >> (8 * size - 1)) != 0) u |= ~((std::uint64_t{1} << (8 * size)) - 1);
        value = static_cast<std::int64_t>(u);
        return true;
    }
    std::uint64_t u = 0;
    if (!AsUnsigned(node, u, i) || u > static_cast<std::uint64_t>(INT64_MAX)) return false;
    value = static_cast<std::int64_t>(u);
    return true;
}

bool AsDouble(const Node& node, double& value, std::size_t i) {
    if (node.format == Format::F4) {
        if (i >= node.data.size() / 4) return false;
        // Every float has an exact double, so nothing is rounded here.
        value = std::bit_cast<float>(static_cast<std::uint32_t>(GetBigEndian(node.data.data() + i * 4, 4)));
        return true;
    }
    if (node.format == Format::F8) {
        if (i >= node.data.size() / 8) return false;
        value = std::bit_cast<double>(GetBigEndian(node.data.data() + i * 8, 8));
        return true;
    }
    if (IsUnsignedFormat(node.format)) {
        std::uint64_t u = 0;
        if (!AsUnsigned(node, u, i)) return false;
        // Read as unsigned so that an U8 above INT64_MAX converts too. Integers beyond 2^53 may be
        // rounded to the nearest double.
        value = static_cast<double>(u);
        return true;
    }
    std::int64_t s = 0;
    // B and BOOLEAN end here with false, although AsUnsigned accepts them.
    if (!IsSignedFormat(node.format) || !AsSigned(node, s, i)) return false;
    value = static_cast<double>(s);
    return true;
}

std::string AsText(const Node& node) {
    // A node that is no text gives the same empty string as a text of length 0; a caller that must
    // tell them apart asks IsText.
    if (!node.IsText()) return {};
    return std::string(node.data.begin(), node.data.end());
}

void Write(Writer& writer, const Node& node) {
    if (node.IsList()) {
        writer.List(node.items.size());
        // Once the writer has failed, the rest of the walk appends nothing, so no check is needed
        // between items.
        for (const Node& child : node.items) Write(writer, child);
        return;
    }
    // The data is still big-endian as it was read, so its byte count is the header's length and it
    // is copied without conversion.
    writer.Header(node.format, node.data.size());
    if (!writer.failed) writer.out.insert(writer.out.end(), node.data.begin(), node.data.end());
}

// ---------------------------------------------------------------------------
// 5. SML text
// ---------------------------------------------------------------------------
namespace {

constexpr std::size_t kValuesPerLine = 16;
constexpr std::size_t kLeftoverShown = 64;

std::string Hex(std::uint64_t value, int digits) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return buf;
}

// Kept generic so that an F4 is formatted as a float: 0.1f gives 0.1, where the same value widened
// to double would give 0.10000000149011612.
template <typename T>
std::string Shortest(T value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    // to_chars writes no terminating zero, so the string ends at the returned pointer.
    return std::string(buf, r.ptr);
}

void Tokens(Format format, std::span<const std::uint8_t> data, std::vector<std::string>& tokens) {
    if (format == Format::Ascii || format == Format::Jis8) {
        std::string run;
        auto flush = [&] {
            // An empty run adds no token, so two codes in a row have no empty quotes between them.
            if (!run.empty()) tokens.push_back('"' + run + '"');
            run.clear();
        };
        for (const std::uint8_t c : data) {
            // Bytes 41 42 0A 43 become the tokens "AB", 0x0A and "C". The quote is coded as well,
            // since it would otherwise end the run early.
            if (c >= 0x20 && c <= 0x7E && c != '"') {
                run.push_back(static_cast<char>(c));
            } else {
                flush();
                tokens.push_back(Hex(c, 2));
            }
        }
        flush();
        return;
    }
    const std::size_t size = ElementSize(format);
    // The size must not be 0 or the loop would not advance; PrintAt handles lists itself and
    // passes only other formats here.
    for (std::size_t at = 0; at + size <= data.size(); at += size) {
        const std::uint64_t u = GetBigEndian(data.data() + at, size);
        switch (format) {
            case Format::Binary: tokens.push_back(Hex(u, 2)); break;
            // A byte other than 0 or 1 is shown in hex, so the trace keeps the value that was
            // sent.
            case Format::Boolean: tokens.push_back(u == 0 ? "FALSE" : u == 1 ? "TRUE" : Hex(u, 2)); break;
            case Format::F4: tokens.push_back(Shortest(std::bit_cast<float>(static_cast<std::uint32_t>(u)))); break;
            case Format::F8: tokens.push_back(Shortest(std::bit_cast<double>(u))); break;
            case Format::I1:
            case Format::I2:
            case Format::I4:
            case Format::I8: {
                std::uint64_t s = u;
                // Extends the sign as AsSigned does: an I1 byte FF prints as -1, not 255.
                if (size < 8 && (s >> (8 * size - 1)) != 0) s |= ~((std::uint64_t{1} << (8 * size)) - 1);
                tokens.push_back(std::to_string(static_cast<std::int64_t>(s)));
                break;
            }
            default: tokens.push_back(std::to_string(u)); break;
        }
    }
}

// Prints the item at `offset` and everything inside it; false (offset left
// at the faulty item) when an item does not read.
bool PrintAt(std::span<const std::uint8_t> body, std::size_t& offset, std::string& out, int indent,
             ReadResult& fault) {
    ItemView view;
    const ReadResult r = ReadItem(body, offset, view);
    if (r != ReadResult::Ok) {
        fault = r == ReadResult::End ? ReadResult::Truncated : r;
        return false;
    }
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    const FormatInfo* info = FindFormat(static_cast<std::uint8_t>(view.format));
    out += pad + '<' + info->name;
    if (view.format == Format::List) {
        out += '[' + std::to_string(view.length) + ']';
        // Moved past the header before the items are printed, so a fault further in is reported at
        // the inner item.
        offset = view.next;
        if (view.length == 0) {
            out += ">\n";
            return true;
        }
        // Each level indents by two, so indent / 2 is the depth: 64 spaces are level 32, where
        // ReadNode stops as well. A change to the indent step must change this too.
        if (indent / 2 >= kMaxDepth) {
            fault = ReadResult::TooDeep;
            out += '\n';
            return false;
        }
        out += '\n';
        for (std::size_t i = 0; i < view.length; ++i) {
            // Returns at once, so the lists around a faulty item stay without their closing lines
            // in the text.
            if (!PrintAt(body, offset, out, indent + 2, fault)) return false;
        }
        out += pad + ">\n";
        return true;
    }
    // Turns bytes into elements: an U2 item of 6 bytes prints as [3].
    out += '[' + std::to_string(view.length / info->size) + ']';
    std::vector<std::string> tokens;
    Tokens(view.format, view.data, tokens);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // The 17th value (i = 16) starts a new line, two spaces deeper than the item; the first
        // stays on the header's line.
        out += i > 0 && i % kValuesPerLine == 0 ? '\n' + pad + "  " : std::string(" ");
        out += tokens[i];
    }
    out += ">\n";
    offset = view.next;
    return true;
}

}  // namespace

std::string SmlBody(std::span<const std::uint8_t> body) {
    std::string out;
    std::size_t offset = 0;
    ReadResult fault = ReadResult::Ok;
    // Accepts several items in a row, where ReadTree would answer Trailing. Each printed item
    // moves the offset by at least two bytes, so the loop ends.
    while (offset < body.size()) {
        const std::size_t start = offset;
        if (!PrintAt(body, offset, out, 0, fault)) {
            // Where it stopped: at the faulty item (or the list that went too
            // deep), its bytes shown.
            const std::size_t at = offset >= start ? offset : start;
            const std::size_t left = body.size() - at;
            out += "// bad item at byte " + std::to_string(at) + ": " + ReadResultName(fault) +
                   "; " + std::to_string(left) + " bytes that make no item:";
            for (std::size_t i = 0; i < left && i < kLeftoverShown; ++i) {
                // Exactly a space, two hex digits and the terminating zero.
                char buf[4];
                std::snprintf(buf, sizeof buf, " %02X", body[at + i]);
                out += buf;
            }
            if (left > kLeftoverShown) out += " ...";
            out += '\n';
            break;
        }
    }
    return out;
}

std::string SmlMessage(std::uint8_t stream, std::uint8_t function, bool wbit,
                       std::span<const std::uint8_t> body) {
    // Drops the top bit, so 0x81 prints as S1; the W comes from `wbit` alone.
    std::string out = "S" + std::to_string(stream & 0x7F) + "F" + std::to_string(function) +
                      (wbit ? " W" : "") + '\n';
    // An empty body adds nothing, leaving the header line followed by the period.
    out += SmlBody(body);
    out += ".\n";
    return out;
}

}  // namespace gem::secs2
