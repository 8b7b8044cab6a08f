// items_coding.h: the SECS-II item writers and readers, inline (included by
// link.h, which declares the item types).
//
// An item is a format byte (format code in the upper six bits, the number of
// length bytes 1..3 in the lower two), a count of elements (not bytes), most
// significant byte first, and count x element-size data bytes, big-endian.
// A list has no data of its own: its count is the number of items after it.
//
// Messages are coded item by item, most items of one element, so the writers
// and readers are inline where they are called; an array of elements is moved
// as a whole: one bounds check for the item, then a byte-swapping copy.
#pragma once

#include "wire/secs_format.h"

#include <bit>
#include <cstring>

namespace item_coding {

// Element sizes are the wire table's (wire/secs_format.h). `kPutFormats`:
// the formats ItemPut writes (lists are written with ItemPutHeader).
inline constexpr std::uint8_t kUnknownElementSize = wire::kUnknownElementSize;
inline constexpr auto kPutFormats = std::to_array<std::uint8_t>(
    {kItemB, kItemBoolean, kItemA, kItemJ, kItemI1, kItemI2, kItemI4, kItemU1, kItemU2, kItemU4});

// The table spread over every byte value, so that a reader or writer finds
// its format with one index: entry b gives the element size of format
// b AND 0xFC (a reader's first byte carries length bits). ItemPut takes a
// format byte without length bits only.
struct FormatByte {
    std::uint8_t size;  // element size in bytes
    bool put;           // written by ItemPut (false whenever b has length bits)
};
constexpr std::array<FormatByte, 256> MakeFormatBytes() {
    std::array<FormatByte, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) {
        bool put = false;
        for (const std::uint8_t f : kPutFormats) put = put || f == b;
        table[b] = {static_cast<std::uint8_t>(wire::ElementSize(static_cast<std::uint8_t>(b))),
                    put};
    }
    return table;
}
inline constexpr std::array<FormatByte, 256> kFormatBytes = MakeFormatBytes();

inline constexpr std::uint32_t kCountMax = 0xFFFFFF;  // three length bytes

// Host order to big-endian and back (the same swap both ways).
inline std::uint16_t Big16(std::uint16_t v) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap16(v);
    return v;
}
inline std::uint32_t Big32(std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(v);
    return v;
}

// count elements of 2 (4) bytes from `in` to `out`, each byte-swapped where
// the host is little-endian. Either side may be unaligned.
inline void Swap16(const std::uint8_t* in, std::uint32_t count, std::uint8_t* out) {
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t v;
        std::memcpy(&v, in + 2 * static_cast<std::size_t>(i), sizeof v);
        v = Big16(v);
        std::memcpy(out + 2 * static_cast<std::size_t>(i), &v, sizeof v);
    }
}
inline void Swap32(const std::uint8_t* in, std::uint32_t count, std::uint8_t* out) {
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t v;
        std::memcpy(&v, in + 4 * static_cast<std::size_t>(i), sizeof v);
        v = Big32(v);
        std::memcpy(out + 4 * static_cast<std::size_t>(i), &v, sizeof v);
    }
}

}  // namespace item_coding

inline int ItemElementSize(std::uint8_t format) {
    return item_coding::kFormatBytes[format].size;
}

// ---- writers ----------------------------------------------------------------
// The header of an item of `count` elements (its low 24 bits); size grows by
// the bytes written.
inline std::uint8_t* ItemPutHeader(std::uint8_t* out, std::uint8_t format, std::uint32_t count,
                                   int& size) {
    count &= item_coding::kCountMax;
    const int headerSize = ItemHeaderSize(count);
    const int lengthBytes = headerSize - 1;
    out[0] = static_cast<std::uint8_t>((format & 0xFC) | lengthBytes);
    if (lengthBytes == 1) {
        out[1] = static_cast<std::uint8_t>(count);
    } else if (lengthBytes == 2) {
        out[1] = static_cast<std::uint8_t>(count >> 8);
        out[2] = static_cast<std::uint8_t>(count);
    } else {
        out[1] = static_cast<std::uint8_t>(count >> 16);
        out[2] = static_cast<std::uint8_t>(count >> 8);
        out[3] = static_cast<std::uint8_t>(count);
    }
    size += headerSize;
    return out + headerSize;
}

// Writes an item of count elements (formatAndCount: ItemFormatCount) from
// `source`, host-order values of the format's element size; size grows by the
// bytes written. Formats ItemPut does not write, and a missing source for a
// count other than 0, write nothing (out comes back unchanged).
inline std::uint8_t* ItemPut(const void* source, std::uint32_t formatAndCount, std::uint8_t* out,
                             int& size) {
    const auto format = static_cast<std::uint8_t>(formatAndCount >> 24);
    const std::uint32_t count = formatAndCount & item_coding::kCountMax;
    const item_coding::FormatByte info = item_coding::kFormatBytes[format];
    if (!info.put || (count != 0 && source == nullptr)) return out;

    out = ItemPutHeader(out, format, count, size);
    const auto* in = static_cast<const std::uint8_t*>(source);
    switch (info.size) {
        case 1:
            if (count != 0) std::memcpy(out, in, count);
            break;
        case 2:
            item_coding::Swap16(in, count, out);
            break;
        case 4:
            item_coding::Swap32(in, count, out);
            break;
        default:
            break;
    }
    const std::uint32_t bytes = count * info.size;
    size += static_cast<int>(bytes);
    return out + bytes;
}

// ---- readers ----------------------------------------------------------------
// The counts come from the other side of the link: an item whose header or
// data would pass `end` is reported absent (valid false, count 0, next = end),
// so a parser walking a list runs out of items instead of out of the buffer.
// Nothing is ever sized from a count before this check.
//
// Every item but a scalar (items.cpp).
ItemView ItemGetAny(const std::uint8_t* at, const std::uint8_t* end);

// Reads the item at `at`, which must lie in [at, end). An item of one element
// of 1, 2 or 4 bytes, the commonest, is read here: its size is found by
// branches rather than by arithmetic on the bytes read, so that a parser
// walking a list of scalars goes on to the next item without waiting for
// this one's bytes.
inline ItemView ItemGet(const std::uint8_t* at, const std::uint8_t* end) {
    // One length byte (the low two bits 1) that counts one element.
    if (at != nullptr && end != nullptr && end - at >= 2 && (at[0] & 0x03) == 1 && at[1] == 1) {
        const auto format = static_cast<std::uint8_t>(at[0] & 0xFC);
        const std::uint8_t size = item_coding::kFormatBytes[at[0]].size;
        const std::ptrdiff_t left = end - at;
        const std::uint8_t* data = at + 2;
        if (size == 2 && left >= 4) return ItemView{format, 1, data, data + 2, true};
        if (size == 4 && left >= 6) return ItemView{format, 1, data, data + 4, true};
        if (size == 1 && left >= 3) return ItemView{format, 1, data, data + 1, true};
    }
    return ItemGetAny(at, end);
}

// The readers copy count elements of an item ItemGet found valid into the
// caller's storage, which has room for them (text: and its terminating NUL).
inline std::uint32_t ItemGetText(std::uint32_t count, const std::uint8_t* data, char* out) {
    if (out == nullptr) return 0;
    if (data == nullptr) count = 0;
    if (count != 0) std::memcpy(out, data, count);
    out[count] = '\0';
    return count;
}

inline std::uint32_t ItemGetU16(std::uint32_t count, const std::uint8_t* data, std::uint16_t* out) {
    if (out == nullptr || data == nullptr) return 0;
    if (count == 1) {
        std::uint16_t v;
        std::memcpy(&v, data, sizeof v);
        *out = item_coding::Big16(v);
        return 1;
    }
    item_coding::Swap16(data, count, reinterpret_cast<std::uint8_t*>(out));
    return count;
}

inline std::uint32_t ItemGetU32(std::uint32_t count, const std::uint8_t* data, std::uint32_t* out) {
    if (out == nullptr || data == nullptr) return 0;
    if (count == 1) {
        std::uint32_t v;
        std::memcpy(&v, data, sizeof v);
        *out = item_coding::Big32(v);
        return 1;
    }
    item_coding::Swap32(data, count, reinterpret_cast<std::uint8_t*>(out));
    return count;
}
