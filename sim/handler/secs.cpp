// secs.cpp: the handler simulator's own SECS-II item coding.
#include "sim/handler/secs.h"

#include <utility>

namespace sim::secs {
namespace {

// Deepest list nesting DecodeAt follows: the outermost item is depth 0, and an item at depth 65
// makes the whole decode fail, which bounds the recursion on malformed input.
constexpr int kMaxDepth = 64;

// Writes the item head: the format with the number of length bytes in its low two bits, then the
// count, high byte first, in the fewest bytes that hold it. The count is in elements, not bytes,
// and DecodeAt reads it the same way. A count of 300 (0x012C) gives format | 2, 0x01, 0x2C.
void PutCount(std::uint8_t format, std::size_t count, std::vector<std::uint8_t>& out) {
    const int lengthBytes = count < 0x100 ? 1 : count < 0x10000 ? 2 : 3;
    out.push_back(static_cast<std::uint8_t>(format | lengthBytes));
    for (int i = lengthBytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
}

// Keeps only the low `size` bytes, high byte first: -2 in two bytes is FF FE.
void PutElement(std::int64_t value, std::size_t size, std::vector<std::uint8_t>& out) {
    const auto u = static_cast<std::uint64_t>(value);
    for (std::size_t i = size; i-- > 0;) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

std::int64_t GetElement(const std::uint8_t* p, std::size_t size, bool isSigned) {
    std::uint64_t u = 0;
    for (std::size_t i = 0; i < size; ++i) u = u << 8 | p[i];
    // Sign extension: FF FE reads as 0xFFFE, bit 15 is set, so the upper 48 bits are filled and
    // the result is -2. Eight-byte values are left out because a shift by 64 is undefined.
    if (isSigned && size < 8 && (u >> (8 * size - 1)) != 0) u |= ~std::uint64_t{0} << (8 * size);
    return static_cast<std::int64_t>(u);
}

bool Known(std::uint8_t format) {
    return FormatName(format) != nullptr;
}

std::optional<Item> DecodeAt(std::span<const std::uint8_t> data, std::size_t& pos, int depth) {
    if (depth > kMaxDepth || pos >= data.size()) return std::nullopt;
    const std::uint8_t head = data[pos];
    // Low bits of 0 are read as three length bytes, the same as 3.
    const std::size_t lengthBytes = (head & 3) == 0 ? 3 : (head & 3);
    if (data.size() - pos < 1 + lengthBytes) return std::nullopt;
    std::size_t count = 0;
    for (std::size_t i = 0; i < lengthBytes; ++i) count = count << 8 | data[pos + 1 + i];
    std::size_t at = pos + 1 + lengthBytes;

    Item item;
    item.format = static_cast<std::uint8_t>(head & 0xFC);
    if (item.format == 0) {
        // The count is not checked against the data beforehand. Each element takes at least two
        // bytes, so an excessive count fails once the data runs out; reserving `count` entries
        // here would trust it too early.
        for (std::size_t i = 0; i < count; ++i) {
            auto element = DecodeAt(data, at, depth + 1);
            if (!element) return std::nullopt;
            item.items.push_back(std::move(*element));
        }
        pos = at;
        return item;
    }
    const std::size_t size = ElementSize(item.format);
    // Dividing the remaining bytes avoids an overflow in count * size: with 10 bytes left and
    // 4-byte elements, a count of 3 is refused.
    if (count > (data.size() - at) / size) return std::nullopt;
    const std::uint8_t* p = data.data() + at;
    // Unknown formats keep their raw bytes in `text`, so Encode can write them back unchanged.
    if (item.format == static_cast<std::uint8_t>(Format::A) || !Known(item.format)) {
        item.text.assign(reinterpret_cast<const char*>(p), count * size);
    } else {
        const bool isSigned = IsSigned(static_cast<Format>(item.format));
        item.values.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            item.values.push_back(GetElement(p + i * size, size, isSigned));
    }
    pos = at + count * size;
    return item;
}

}  // namespace

// Ignores the length bits, so a whole head byte may be passed. Known relies on the nullptr result:
// adding a format here moves its contents from `text` to `values` in decoding, counting and
// encoding alike.
const char* FormatName(std::uint8_t format) {
    switch (static_cast<Format>(format & 0xFC)) {
        case Format::L:
            return "L";
        case Format::B:
            return "B";
        case Format::Boolean:
            return "BOOLEAN";
        case Format::A:
            return "A";
        case Format::J:
            return "J";
        case Format::I8:
            return "I8";
        case Format::I1:
            return "I1";
        case Format::I2:
            return "I2";
        case Format::I4:
            return "I4";
        case Format::F8:
            return "F8";
        case Format::U8:
            return "U8";
        case Format::U1:
            return "U1";
        case Format::U2:
            return "U2";
        case Format::U4:
            return "U4";
    }
    return nullptr;
}

std::size_t Item::Count() const {
    if (format == 0) return items.size();
    if (format == static_cast<std::uint8_t>(Format::A)) return text.size();
    // Raw bytes back to elements, undoing the count * size of DecodeAt.
    if (!Known(format)) return text.size() / ElementSize(format);
    return values.size();
}

Item L(std::initializer_list<Item> items) {
    return L(std::vector<Item>(items));
}

Item L(std::vector<Item> items) {
    Item item;
    item.items = std::move(items);
    return item;
}

Item A(std::string_view text) {
    Item item;
    item.format = static_cast<std::uint8_t>(Format::A);
    item.text = text;
    return item;
}

Item Numbers(Format format, std::initializer_list<std::int64_t> values) {
    return Numbers(format, std::vector<std::int64_t>(values));
}

// Only for formats whose contents live in `values`; with L, A or an unknown format Encode would
// ignore the numbers and write a count of 0.
Item Numbers(Format format, std::vector<std::int64_t> values) {
    Item item;
    item.format = static_cast<std::uint8_t>(format);
    item.values = std::move(values);
    return item;
}

// Appends without clearing `out`, which lets nested lists and EncodeAll build one continuous
// stream.
void Encode(const Item& item, std::vector<std::uint8_t>& out) {
    const std::uint8_t format = item.format & 0xFC;
    PutCount(format, item.Count(), out);
    if (format == 0) {
        for (const Item& element : item.items) Encode(element, out);
    } else if (format == static_cast<std::uint8_t>(Format::A) || !Known(format)) {
        out.insert(out.end(), item.text.begin(), item.text.end());
    } else {
        const std::size_t size = ElementSize(format);
        for (const std::int64_t v : item.values) PutElement(v, size, out);
    }
}

std::vector<std::uint8_t> Encode(const Item& item) {
    std::vector<std::uint8_t> out;
    Encode(item, out);
    return out;
}

std::vector<std::uint8_t> EncodeAll(std::span<const Item> items) {
    std::vector<std::uint8_t> out;
    for (const Item& item : items) Encode(item, out);
    return out;
}

// `pos` moves past the item on success and stays where it was on failure.
std::optional<Item> Decode(std::span<const std::uint8_t> data, std::size_t& pos) {
    std::size_t at = pos;
    auto item = DecodeAt(data, at, 0);
    if (item) pos = at;
    return item;
}

// Empty data gives an empty vector; one bad item discards those decoded before it.
std::optional<std::vector<Item>> DecodeAll(std::span<const std::uint8_t> data) {
    std::vector<Item> items;
    std::size_t pos = 0;
    while (pos < data.size()) {
        auto item = Decode(data, pos);
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
    }
    return items;
}

}  // namespace sim::secs
