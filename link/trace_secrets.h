// trace_secrets.h: the items of a message that carry a password, so that no
// trace ever writes one.
//
// A password travels in the text of the password parameter (page 500's
// parameter 1, the entered password; the page's password fields read as
// empty texts and travel in no message). The messages that name a single
// parameter and may carry its text are:
//
//   S7F65  L,2 { I2[3] {page, index, type}, value }          parameter set
//   S7F67  L,n { numbers {page, index, ..}, text, ... }       remote request
//   S7F68  L,2 { U2[4] {page, index, type, result}, value }   its answer
//
// in either direction (the handler simulator may be told to send any of
// them). The full transfer (S7F23, S7F26) carries numeric parameters and the
// text slots only, S2F155/S2F156 page numbers, S7F66 an acknowledge: none
// names the password parameter.
//
// Rule: in one of those three messages, when any item of two-byte elements
// (at any depth) names a password parameter with its first two elements,
// the elements of every item of one-byte elements (A, B, BOOLEAN, I1, U1)
// are replaced by '*', their count and the item's form kept. The read-only
// text "S7F67_DUMMY" carries no password and stays as it is. An item whose
// data runs past the message's end has what is there replaced too, so bytes
// printed as "no item" show no password either.
//
// Header only and free of the link's item code: the control's trace
// (link/trace.cpp) and the handler simulator's trace, which keeps its own
// item coding, both use this one rule on the bytes they are about to print.
#pragma once

#include "wire/secs_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace trace_secrets {

struct PasswordParameter {
    std::uint16_t page;
    std::uint16_t index;
};
// Every parameter whose value is a password.
inline constexpr std::array<PasswordParameter, 1> kPasswordParameters{{{500, 1}}};

constexpr bool IsPasswordParameter(std::uint32_t page, std::uint32_t index) {
    for (const PasswordParameter& p : kPasswordParameters)
        if (p.page == page && p.index == index) return true;
    return false;
}

// Messages (stream * 256 + function, wait bit ignored) that can carry a
// parameter's text.
inline constexpr std::array<std::uint16_t, 3> kMessagesNamingAParameter{0x0741, 0x0743, 0x0744};

constexpr bool MayCarryPassword(std::uint16_t code) {
    for (const std::uint16_t c : kMessagesNamingAParameter)
        if (c == (code & 0x7FFF)) return true;
    return false;
}

inline constexpr char kMaskChar = '*';
inline constexpr std::string_view kReadOnlyText = "S7F67_DUMMY";

namespace detail {

// Bytes of one element as this link codes them (0 for a list).
constexpr std::size_t ElementBytes(std::uint8_t format) {
    return wire::ElementSize(format);
}

struct Header {
    bool valid = false;
    std::uint8_t format = 0;
    std::size_t count = 0;  // elements
    std::size_t data = 0;   // offset of the first data byte
};

constexpr Header ReadHeader(std::span<const std::uint8_t> bytes, std::size_t at) {
    Header h;
    if (at >= bytes.size()) return h;
    const std::size_t lengthBytes = bytes[at] & 0x03;
    if (lengthBytes == 0 || at + 1 + lengthBytes > bytes.size()) return h;
    h.format = static_cast<std::uint8_t>(bytes[at] & 0xFC);
    for (std::size_t i = 0; i < lengthBytes; ++i) h.count = h.count << 8 | bytes[at + 1 + i];
    h.data = at + 1 + lengthBytes;
    h.valid = true;
    return h;
}

constexpr int kMaxDepth = 64;

// Walks the item at `at` and everything inside it; returns the offset after
// it, or bytes.size() when it runs past the end. `names` is set when an item
// of two-byte elements names a password parameter; with `mask`, items of
// one-byte elements are masked.
inline std::size_t Walk(std::span<std::uint8_t> bytes, std::size_t at, int depth, bool mask,
                        bool& names, int& masked) {
    const Header h = ReadHeader(bytes, at);
    if (!h.valid || depth > kMaxDepth) return bytes.size();
    const std::size_t size = ElementBytes(h.format);
    if (size == 0) {
        std::size_t p = h.data;
        for (std::size_t i = 0; i < h.count && p < bytes.size(); ++i)
            p = Walk(bytes, p, depth + 1, mask, names, masked);
        return p;
    }
    const std::size_t want = h.count * size;
    const std::size_t have = bytes.size() - h.data;
    const std::size_t end = h.data + (want < have ? want : have);
    if (size == 2 && h.count >= 2 && h.data + 4 <= end) {
        const std::uint32_t page = std::uint32_t{bytes[h.data]} << 8 | bytes[h.data + 1];
        const std::uint32_t index = std::uint32_t{bytes[h.data + 2]} << 8 | bytes[h.data + 3];
        if (IsPasswordParameter(page, index)) names = true;
    }
    if (mask && size == 1) {
        const std::string_view text(reinterpret_cast<const char*>(bytes.data() + h.data),
                                    end - h.data);
        if (text != kReadOnlyText) {
            for (std::size_t i = h.data; i < end; ++i) bytes[i] = kMaskChar;
            ++masked;
        }
    }
    return want <= have ? h.data + want : bytes.size();
}

}  // namespace detail

// Masks, in place, every item of `data` (the message's item bytes) that
// carries a password by the rule above. Returns the number of items masked.
inline int MaskPasswords(std::uint16_t code, std::span<std::uint8_t> data) {
    if (!MayCarryPassword(code)) return 0;
    bool names = false;
    int masked = 0;
    for (std::size_t p = 0; p < data.size();) p = detail::Walk(data, p, 0, false, names, masked);
    if (!names) return 0;
    for (std::size_t p = 0; p < data.size();) p = detail::Walk(data, p, 0, true, names, masked);
    return masked;
}

}  // namespace trace_secrets
