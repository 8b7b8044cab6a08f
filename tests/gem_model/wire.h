// wire.h: the tests' own SECS-II coding (standard: lengths count bytes),
// written apart from gem/secs2 so a fault there is not mirrored here. A
// table of known byte vectors (secs2_test.cpp) checks both.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

using Bytes = std::vector<std::uint8_t>;

// Format codes, written out as the standard's octal numbers shifted by two.
enum Code : std::uint8_t {
    // The shift leaves the low two bits of each code clear for Head, which puts the number of
    // length bytes there: fU4 is 0xB0, and a short U4 item starts with 0xB1.
    fL = 000 << 2, fB = 010 << 2, fBOOL = 011 << 2, fA = 020 << 2, fJ = 021 << 2,
    fI8 = 030 << 2, fI1 = 031 << 2, fI2 = 032 << 2, fI4 = 034 << 2, fF8 = 040 << 2,
    fF4 = 044 << 2, fU8 = 050 << 2, fU1 = 051 << 2, fU2 = 052 << 2, fU4 = 054 << 2,
};

// Bytes per element; text, binary, BOOLEAN and the one-byte integers fall to the default.
inline int Size(std::uint8_t code) {
    switch (code) {
        case fI8: case fF8: case fU8: return 8;
        case fI2: case fU2: return 2;
        case fI4: case fF4: case fU4: return 4;
        default: return 1;
    }
}

// Builds an item's header with the fewest length bytes that hold `length`. The caller passes a
// count of items for a list and a count of bytes for anything else.
inline Bytes Head(std::uint8_t code, std::size_t length) {
    Bytes b;
    if (length < 0x100) {
        b = {static_cast<std::uint8_t>(code | 1), static_cast<std::uint8_t>(length)};
    } else if (length < 0x10000) {
        // A length of 300 (0x012C) gives code | 2, 0x01, 0x2C.
        b = {static_cast<std::uint8_t>(code | 2), static_cast<std::uint8_t>(length >> 8),
             static_cast<std::uint8_t>(length)};
    } else {
        b = {static_cast<std::uint8_t>(code | 3), static_cast<std::uint8_t>(length >> 16),
             static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    }
    return b;
}

// Joins the parts without a header, so two whole items joined this way are not one item and
// ReadAll refuses them.
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The items must already be encoded; the header counts them, not their bytes, so a nested list
// counts as one.
inline Bytes List(std::initializer_list<Bytes> items) {
    Bytes out = Head(fL, items.size());
    for (const Bytes& p : items) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The same as List, for a number of items known only at run time.
inline Bytes ListOf(const std::vector<Bytes>& items) {
    Bytes out = Head(fL, items.size());
    for (const Bytes& p : items) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Text(std::string_view s, std::uint8_t code = fA) {
    Bytes out = Head(code, s.size());
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

// Integers (and fB, BOOLEAN) of the code's width, big-endian.
inline Bytes Num(std::uint8_t code, std::initializer_list<long long> values) {
    const int size = Size(code);
    // The length is in bytes: two U4 values give 8.
    Bytes out = Head(code, values.size() * static_cast<std::size_t>(size));
    for (long long v : values) {
        const auto u = static_cast<unsigned long long>(v);
        // High byte first. Conversion to unsigned keeps the two's complement bits, so I2(-2) ends
        // in FF FE; bits above the code's width are dropped.
        for (int i = size - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    return out;
}

inline Bytes U1(long long v) { return Num(fU1, {v}); }
inline Bytes U2(long long v) { return Num(fU2, {v}); }
inline Bytes U4(long long v) { return Num(fU4, {v}); }
inline Bytes I2(long long v) { return Num(fI2, {v}); }
inline Bytes I4(long long v) { return Num(fI4, {v}); }
inline Bytes Bin(long long v) { return Num(fB, {v}); }
inline Bytes Bool(bool v) { return Num(fBOOL, {v ? 1 : 0}); }

// fA small reader for checking replies: one item into a tree.
struct Item {
    std::uint8_t code = 0;
    Bytes data;
    std::vector<Item> items;

    // Throws std::out_of_range when element i is not there, as with an empty item or a list, whose
    // `data` stays empty.
    long long Int(std::size_t i = 0) const {  // element i, signed for I*, else unsigned
        const int size = Size(code);
        unsigned long long u = 0;
        for (int k = 0; k < size; ++k) u = u << 8 | data.at(i * static_cast<std::size_t>(size) + k);
        const bool isSigned = code == fI1 || code == fI2 || code == fI4 || code == fI8;
        // Sign extension: FF FE as I2 reads 0xFFFE, bit 15 is set, and filling the bits above
        // gives -2. Eight-byte values need none, and a shift by 64 would be undefined.
        if (isSigned && size < 8 && (u >> (8 * size - 1)) != 0) u |= ~((1ull << (8 * size)) - 1);
        return static_cast<long long>(u);
    }
    std::string Str() const { return std::string(data.begin(), data.end()); }
    // Children of a list, otherwise elements: 8 bytes of U4 count as 2, text counts its
    // characters.
    std::size_t Count() const {
        return code == fL ? items.size() : data.size() / static_cast<std::size_t>(Size(code));
    }
    const Item& operator[](std::size_t i) const { return items.at(i); }
};

// Reads one item at `at`; false when it does not read.
inline bool Read(const Bytes& b, std::size_t& at, Item& item) {
    if (at >= b.size()) return false;
    const std::uint8_t fb = b[at];
    const int n = fb & 3;
    // An item needs at least one length byte, and all of them must lie within the buffer.
    if (n == 0 || at + 1 + static_cast<std::size_t>(n) > b.size()) return false;
    std::size_t length = 0;
    for (int i = 0; i < n; ++i) length = length << 8 | b[at + 1 + static_cast<std::size_t>(i)];
    at += 1 + static_cast<std::size_t>(n);
    item.code = static_cast<std::uint8_t>(fb & 0xFC);
    if (item.code == fL) {
        item.items.resize(length);
        for (Item& child : item.items) {
            // The children share the cursor `at`, so each starts where the one before ended. After
            // a failure `at` and `item` may be partly advanced and filled.
            if (!Read(b, at, child)) return false;
        }
        return true;
    }
    if (at + length > b.size()) return false;
    item.data.assign(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + length));
    at += length;
    return true;
}

// Also false when bytes are left over after the first item.
inline bool ReadAll(const Bytes& b, Item& item) {
    std::size_t at = 0;
    return Read(b, at, item) && at == b.size();
}

}  // namespace wire
