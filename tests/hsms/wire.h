// wire.h: the tests' own HSMS frames, written and read byte by byte (not
// with the product's encoder, so a fault in it is not mirrored here).
#pragma once

#include <cstdint>
#include <vector>

namespace hsms_test {

using Bytes = std::vector<std::uint8_t>;

struct Wire {
    std::uint16_t session = 0;
    std::uint8_t byte2 = 0;
    std::uint8_t byte3 = 0;
    std::uint8_t ptype = 0;
    std::uint8_t stype = 0;
    std::uint32_t system = 0;
    Bytes text;
};

inline Bytes Frame(const Wire& w) {
    const auto length = static_cast<std::uint32_t>(10 + w.text.size());
    Bytes b = {static_cast<std::uint8_t>(length >> 24),
               static_cast<std::uint8_t>(length >> 16),
               static_cast<std::uint8_t>(length >> 8),
               static_cast<std::uint8_t>(length),
               static_cast<std::uint8_t>(w.session >> 8),
               static_cast<std::uint8_t>(w.session),
               w.byte2,
               w.byte3,
               w.ptype,
               w.stype,
               static_cast<std::uint8_t>(w.system >> 24),
               static_cast<std::uint8_t>(w.system >> 16),
               static_cast<std::uint8_t>(w.system >> 8),
               static_cast<std::uint8_t>(w.system)};
    b.insert(b.end(), w.text.begin(), w.text.end());
    return b;
}

// A control message as a host sends it.
inline Bytes Control(std::uint8_t stype, std::uint32_t system, std::uint8_t byte3 = 0) {
    return Frame({0xFFFF, 0, byte3, 0, stype, system, {}});
}

// A data message of the host.
inline Bytes Data(std::uint16_t device, std::uint8_t stream, std::uint8_t function, bool wbit,
                  std::uint32_t system, Bytes text = {}) {
    return Frame({device, static_cast<std::uint8_t>(stream | (wbit ? 0x80 : 0)), function, 0, 0,
                  system, std::move(text)});
}

// One frame as written (length, header, text); false when it is not exactly one.
inline bool Parse(const Bytes& b, Wire& w) {
    if (b.size() < 14) return false;
    const std::uint32_t length = static_cast<std::uint32_t>(b[0]) << 24 |
                                 static_cast<std::uint32_t>(b[1]) << 16 |
                                 static_cast<std::uint32_t>(b[2]) << 8 | b[3];
    if (length + 4 != b.size()) return false;
    w.session = static_cast<std::uint16_t>(b[4] << 8 | b[5]);
    w.byte2 = b[6];
    w.byte3 = b[7];
    w.ptype = b[8];
    w.stype = b[9];
    w.system = static_cast<std::uint32_t>(b[10]) << 24 | static_cast<std::uint32_t>(b[11]) << 16 |
               static_cast<std::uint32_t>(b[12]) << 8 | b[13];
    w.text.assign(b.begin() + 14, b.end());
    return true;
}

}  // namespace hsms_test
