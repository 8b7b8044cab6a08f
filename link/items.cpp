// items.cpp: SECS-II data items as this link encodes them.
//
// An item is a format byte (format code in the upper six bits, the number of
// length bytes 1..3 in the lower two), a count of elements (not bytes), most
// significant byte first, and count x element-size data bytes, big-endian.
// A list has no data of its own: its count is the number of items after it.
//
// Sections
//   1. format table
//   2. writers
//   3. readers
#include "link/link.h"

#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// 1. format table
// ---------------------------------------------------------------------------
// Element size in bytes as this link uses it; J counts two bytes and F8 four
// (the handler's controller does the same). Formats outside the table take 16,
// which only fixes where the reader assumes the next item starts. `put`: the
// formats ItemPut writes (lists are written with ItemPutHeader).
struct FormatInfo {
    std::uint8_t format;  // format byte without length bits
    std::uint8_t size;    // element size in bytes (0 for a list)
    bool put;             // written by ItemPut
};

constexpr std::uint8_t kUnknownElementSize = 16;
constexpr std::uint8_t kFormatEnd =
    0xFF;  // marker (0xFF is no format byte: its length bits are set)

constexpr auto kFormats = std::to_array<FormatInfo>({
    {kItemList, 0, false},
    {kItemB, 1, true},
    {kItemBoolean, 1, true},
    {kItemA, 1, true},
    {kItemJ, 2, true},
    {kItemI8, 8, false},
    {kItemI1, 1, true},
    {kItemI2, 2, true},
    {kItemI4, 4, true},
    {kItemF8, 4, false},
    {kItemU8, 8, false},
    {kItemU1, 1, true},
    {kItemU2, 2, true},
    {kItemU4, 4, true},
    {kFormatEnd, kUnknownElementSize, false},  // end
});

// The list above spread over every byte value, so that a reader or writer
// finds its format with one index: entry b gives the element size of format
// b AND 0xFC (a reader's first byte carries length bits). ItemPut takes a
// format byte without length bits only.
struct FormatByte {
    std::uint8_t size;  // element size in bytes
    bool put;           // written by ItemPut (false whenever b has length bits)
};
constexpr std::array<FormatByte, 256> MakeFormatBytes() {
    std::array<FormatByte, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) {
        std::size_t i = 0;
        while (kFormats[i].format != kFormatEnd && kFormats[i].format != (b & 0xFC)) ++i;
        table[b] = {kFormats[i].size, kFormats[i].put && (b & 0x03) == 0};
    }
    return table;
}
constexpr std::array<FormatByte, 256> kFormatBytes = MakeFormatBytes();

constexpr const FormatByte& FindFormat(std::uint8_t format) {
    return kFormatBytes[format];
}

static_assert(FindFormat(kItemJ).size == 2);
static_assert(FindFormat(kItemF8).size == 4 && !FindFormat(kItemF8).put);
static_assert(FindFormat(kItemU4 | 3).size == 4 && !FindFormat(kItemU4 | 1).put);
static_assert(FindFormat(kItemList | 2).size == 0 && !FindFormat(kItemList).put);
static_assert(FindFormat(0x48).size == kUnknownElementSize);

constexpr std::uint32_t kCountMax = 0xFFFFFF;  // three length bytes

}  // namespace

int ItemElementSize(std::uint8_t format) {
    return FindFormat(format).size;
}

// ---------------------------------------------------------------------------
// 2. writers
// ---------------------------------------------------------------------------
std::uint8_t* ItemPutHeader(std::uint8_t* out, std::uint8_t format, std::uint32_t count,
                            int& size) {
    count &= kCountMax;
    const int lengthBytes = ItemHeaderSize(count) - 1;
    *out++ = static_cast<std::uint8_t>((format & 0xFC) | lengthBytes);
    for (int shift = 8 * (lengthBytes - 1); shift >= 0; shift -= 8) {
        *out++ = static_cast<std::uint8_t>(count >> shift);
    }
    size += ItemHeaderSize(count);
    return out;
}

std::uint8_t* ItemPut(const void* source, std::uint32_t formatAndCount, std::uint8_t* out,
                      int& size) {
    const auto format = static_cast<std::uint8_t>(formatAndCount >> 24);
    const std::uint32_t count = formatAndCount & kCountMax;
    const FormatByte& info = FindFormat(format);
    if (!info.put || (count != 0 && source == nullptr)) return out;

    out = ItemPutHeader(out, format, count, size);
    const auto* in = static_cast<const std::uint8_t*>(source);
    switch (info.size) {
        case 1:
            if (count != 0) std::memcpy(out, in, count);
            break;
        case 2:
            for (std::uint32_t i = 0; i < count; ++i) {
                std::uint16_t v;
                std::memcpy(&v, in + 2 * i, sizeof v);
                out[2 * i] = static_cast<std::uint8_t>(v >> 8);
                out[2 * i + 1] = static_cast<std::uint8_t>(v);
            }
            break;
        case 4:
            for (std::uint32_t i = 0; i < count; ++i) {
                std::uint32_t v;
                std::memcpy(&v, in + 4 * i, sizeof v);
                for (int b = 0; b < 4; ++b)
                    out[4 * i + b] = static_cast<std::uint8_t>(v >> (24 - 8 * b));
            }
            break;
        default:
            break;
    }
    const std::uint32_t bytes = count * info.size;
    size += static_cast<int>(bytes);
    return out + bytes;
}

// ---------------------------------------------------------------------------
// 3. readers
// ---------------------------------------------------------------------------
// The counts come from the other side of the link: an item whose header or
// data would pass `end` is reported absent (valid false, count 0, next = end),
// so a parser walking a list runs out of items instead of out of the buffer.
ItemView ItemGet(const std::uint8_t* at, const std::uint8_t* end) {
    ItemView view{0, 0, at, end, false};
    if (at == nullptr || end == nullptr || at >= end) {
        view.data = end;
        return view;
    }
    view.format = static_cast<std::uint8_t>(at[0] & 0xFC);
    const int lengthBytes = (at[0] & 0x03) == 0 ? 3 : (at[0] & 0x03);
    if (end - at < 1 + lengthBytes) {
        view.data = end;
        return view;
    }
    std::uint32_t count = 0;
    for (int i = 1; i <= lengthBytes; ++i) count = (count << 8) | at[i];
    const std::uint8_t* data = at + 1 + lengthBytes;
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * ItemElementSize(view.format);
    if (bytes > static_cast<std::uint64_t>(end - data)) {
        view.data = data;
        return view;
    }
    view.count = count;
    view.data = data;
    view.next = data + bytes;  // a list's first element follows its header
    view.valid = true;
    return view;
}

std::uint32_t ItemGetText(std::uint32_t count, const std::uint8_t* data, char* out) {
    if (out == nullptr) return 0;
    if (data == nullptr) count = 0;
    if (count != 0) std::memcpy(out, data, count);
    out[count] = '\0';
    return count;
}

std::uint32_t ItemGetU16(std::uint32_t count, const std::uint8_t* data, std::uint16_t* out) {
    if (out == nullptr || data == nullptr) return 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint16_t>((data[2 * i] << 8) | data[2 * i + 1]);
    }
    return count;
}

std::uint32_t ItemGetU32(std::uint32_t count, const std::uint8_t* data, std::uint32_t* out) {
    if (out == nullptr || data == nullptr) return 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* p = data + 4 * i;
        out[i] = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                 (std::uint32_t{p[2]} << 8) | p[3];
    }
    return count;
}
