// item_vectors.h: known byte vectors of this link's item coding (element
// counts, big-endian elements). One table, read by every coding's test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace golden {

// One item that is not a list: its format byte (length bits zero), its
// elements (numbers as the element size cuts them, or text for A), the
// bytes it stands as on the link and, where given, its SML text as both
// sides print it.
struct ItemVector {
    const char* name;
    std::uint8_t format;
    std::vector<std::int64_t> values;  // numeric formats
    std::string text;                  // A
    std::vector<std::uint8_t> bytes;
    const char* sml = nullptr;  // canonical SML, nullptr: not checked
};

inline std::vector<std::uint8_t> Repeat(std::vector<std::uint8_t> head, std::size_t n,
                                        std::uint8_t fill) {
    head.insert(head.end(), n, fill);
    return head;
}

inline const std::vector<ItemVector>& ItemVectors() {
    static const std::vector<ItemVector> v{
        {"A ABC", 0x40, {}, "ABC", {0x41, 0x03, 'A', 'B', 'C'}, "<A[3] \"ABC\">\n"},
        {"A empty", 0x40, {}, "", {0x41, 0x00}, "<A[0]>\n"},
        {"B empty", 0x20, {}, "", {0x21, 0x00}, "<B[0]>\n"},
        {"B two", 0x20, {0x01, 0xFF}, "", {0x21, 0x02, 0x01, 0xFF}, "<B[2] 0x01 0xFF>\n"},
        {"BOOLEAN", 0x24, {1}, "", {0x25, 0x01, 0x01}, "<BOOLEAN[1] TRUE>\n"},
        {"I1 -1", 0x64, {-1}, "", {0x65, 0x01, 0xFF}, "<I1[1] -1>\n"},
        {"I2 1,-2 counts elements",
         0x68,
         {1, -2},
         "",
         {0x69, 0x02, 0x00, 0x01, 0xFF, 0xFE},
         "<I2[2] 1 -2>\n"},
        {"I4 -2", 0x70, {-2}, "", {0x71, 0x01, 0xFF, 0xFF, 0xFF, 0xFE}, "<I4[1] -2>\n"},
        {"U1 200", 0xA4, {200}, "", {0xA5, 0x01, 0xC8}, "<U1[1] 200>\n"},
        {"U2 65535", 0xA8, {65535}, "", {0xA9, 0x01, 0xFF, 0xFF}, "<U2[1] 65535>\n"},
        {"U4 258", 0xB0, {258}, "", {0xB1, 0x01, 0x00, 0x00, 0x01, 0x02}, "<U4[1] 258>\n"},
        {"J two bytes an element", 0x44, {0x1234}, "", {0x45, 0x01, 0x12, 0x34}, "<J[1] 4660>\n"},
        {"A of 256 has two length bytes",
         0x40,
         {},
         std::string(256, 'x'),
         Repeat({0x42, 0x01, 0x00}, 256, 'x')},
        {"U2 of 65536 has three length bytes", 0xA8, std::vector<std::int64_t>(65536, 0), "",
         Repeat({0xAB, 0x01, 0x00, 0x00}, 2 * 65536, 0)},
        {"A with a quote and a line end",
         0x40,
         {},
         "a\"b\n",
         {0x41, 0x04, 'a', '"', 'b', '\n'},
         "<A[4] \"a\" 0x22 \"b\" 0x0A>\n"},
        {"BOOLEAN false and a byte other than 0 and 1",
         0x24,
         {0, 2},
         "",
         {0x25, 0x02, 0x00, 0x02},
         "<BOOLEAN[2] FALSE 0x02>\n"},
        {"I2 extremes",
         0x68,
         {-32768, 32767},
         "",
         {0x69, 0x02, 0x80, 0x00, 0x7F, 0xFF},
         "<I2[2] -32768 32767>\n"},
        {"U4 largest",
         0xB0,
         {0xFFFFFFFF},
         "",
         {0xB1, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},
         "<U4[1] 4294967295>\n"},
        {"U1 of 17 wraps after 16 values",
         0xA4,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
         "",
         {0xA5, 17, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
         "<U1[17] 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n  17>\n"},
    };
    return v;
}

// Lists: the bytes of L,n headers followed by their elements, and their SML.
struct ListVector {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::size_t count;          // elements of the outer list
    const char* sml = nullptr;  // canonical SML, nullptr: not checked
};

inline const std::vector<ListVector>& ListVectors() {
    static const std::vector<ListVector> v{
        {"L,0", {0x01, 0x00}, 0, "<L[0]>\n"},
        {"L,4 of mixed items",
         {0x01, 0x04, 0x21, 0x01, 0x07, 0xA9, 0x01, 0x00, 0x05, 0xA9, 0x01, 0x00, 0x06, 0x41, 0x01,
          'Z'},
         4,
         "<L[4]\n  <B[1] 0x07>\n  <U2[1] 5>\n  <U2[1] 6>\n  <A[1] \"Z\">\n>\n"},
        {"L,2 nested",
         {0x01, 0x02, 0x01, 0x01, 0x21, 0x00, 0x41, 0x00},
         2,
         "<L[2]\n  <L[1]\n    <B[0]>\n  >\n  <A[0]>\n>\n"},
    };
    return v;
}

// Item streams as a message carries them, some of them not whole, and the
// SML both sides print for a message S1F1 W holding them: the items that
// lie whole in the bytes, then a comment naming the bytes left over.
struct StreamVector {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* sml;
};

inline const std::vector<StreamVector>& StreamVectors() {
    static const std::vector<StreamVector> v{
        {"no data", {}, "S1F1 W\n.\n"},
        {"two items", {0x21, 0x01, 0x05, 0x41, 0x00}, "S1F1 W\n<B[1] 0x05>\n<A[0]>\n.\n"},
        {"an A item cut short",
         {0x41, 0x03, 'A'},
         "S1F1 W\n// 3 bytes that make no item: 41 03 41\n.\n"},
        {"a list whose second element is missing",
         {0x21, 0x00, 0x01, 0x02, 0x21, 0x00},
         "S1F1 W\n<B[0]>\n// 4 bytes that make no item: 01 02 21 00\n.\n"},
        {"a format outside the table",
         {0x49, 0x01, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         "S1F1 W\n<0x48[1] 0x00 0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 0x09 0x0A 0x0B 0x0C 0x0D "
         "0x0E 0x0F>\n.\n"},
        {"F8, four bytes an element",
         {0x81, 0x01, 0x3F, 0x80, 0x00, 0x00},
         "S1F1 W\n<F8[1] 0x3F800000>\n.\n"},
        {"I8 -1",
         {0x61, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         "S1F1 W\n<I8[1] -1>\n.\n"},
        {"U8 above the largest signed value",
         {0xA1, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE},
         "S1F1 W\n<U8[1] 18446744073709551614>\n.\n"},
    };
    return v;
}

}  // namespace golden
