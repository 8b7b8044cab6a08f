// item_vectors.h: known byte vectors of this link's item coding (element
// counts, big-endian elements). One table, read by every coding's test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace golden {

// One item that is not a list: its format byte (length bits zero), its
// elements (numbers as the element size cuts them, or text for A), and the
// bytes it stands as on the link.
struct ItemVector {
    const char* name;
    std::uint8_t format;
    std::vector<std::int64_t> values;  // numeric formats
    std::string text;                  // A
    std::vector<std::uint8_t> bytes;
};

inline std::vector<std::uint8_t> Repeat(std::vector<std::uint8_t> head, std::size_t n,
                                        std::uint8_t fill) {
    head.insert(head.end(), n, fill);
    return head;
}

inline const std::vector<ItemVector>& ItemVectors() {
    static const std::vector<ItemVector> v{
        {"A ABC", 0x40, {}, "ABC", {0x41, 0x03, 'A', 'B', 'C'}},
        {"A empty", 0x40, {}, "", {0x41, 0x00}},
        {"B empty", 0x20, {}, "", {0x21, 0x00}},
        {"B two", 0x20, {0x01, 0xFF}, "", {0x21, 0x02, 0x01, 0xFF}},
        {"BOOLEAN", 0x24, {1}, "", {0x25, 0x01, 0x01}},
        {"I1 -1", 0x64, {-1}, "", {0x65, 0x01, 0xFF}},
        {"I2 1,-2 counts elements", 0x68, {1, -2}, "", {0x69, 0x02, 0x00, 0x01, 0xFF, 0xFE}},
        {"I4 -2", 0x70, {-2}, "", {0x71, 0x01, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"U1 200", 0xA4, {200}, "", {0xA5, 0x01, 0xC8}},
        {"U2 65535", 0xA8, {65535}, "", {0xA9, 0x01, 0xFF, 0xFF}},
        {"U4 258", 0xB0, {258}, "", {0xB1, 0x01, 0x00, 0x00, 0x01, 0x02}},
        {"J two bytes an element", 0x44, {0x1234}, "", {0x45, 0x01, 0x12, 0x34}},
        {"A of 256 has two length bytes",
         0x40,
         {},
         std::string(256, 'x'),
         Repeat({0x42, 0x01, 0x00}, 256, 'x')},
        {"U2 of 65536 has three length bytes", 0xA8, std::vector<std::int64_t>(65536, 0), "",
         Repeat({0xAB, 0x01, 0x00, 0x00}, 2 * 65536, 0)},
    };
    return v;
}

// Lists: the bytes of L,n headers followed by their elements.
struct ListVector {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::size_t count;  // elements of the outer list
};

inline const std::vector<ListVector>& ListVectors() {
    static const std::vector<ListVector> v{
        {"L,0", {0x01, 0x00}, 0},
        {"L,4 of mixed items",
         {0x01, 0x04, 0x21, 0x01, 0x07, 0xA9, 0x01, 0x00, 0x05, 0xA9, 0x01, 0x00, 0x06, 0x41, 0x01,
          'Z'},
         4},
        {"L,2 nested", {0x01, 0x02, 0x01, 0x01, 0x21, 0x00, 0x41, 0x00}, 2},
    };
    return v;
}

}  // namespace golden
