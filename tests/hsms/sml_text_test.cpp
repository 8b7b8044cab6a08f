// The trace's SML text of the standard coding: known bytes and their text,
// and texts that stop where the bytes make no item.
#include "gem/hsms/sml_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using gem::hsms::SmlMessageText;
using Bytes = std::vector<std::uint8_t>;

TEST(HsmsSmlText, KnownItems) {
    struct Case {
        Bytes text;
        const char* sml;
    };
    const Case cases[] = {
        {{}, "S1F1 W\n.\n"},
        {{0x01, 0x02, 0x41, 0x03, 'O', 'R', 'X', 0x41, 0x01, '"'},
         "S1F1 W\n<L[2]\n  <A[3] \"ORX\">\n  <A[1] 0x22>\n>\n.\n"},
        {{0xB1, 0x08, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}, "S1F1 W\n<U4[2] 1 4294967295>\n.\n"},
        {{0x69, 0x04, 0xFF, 0xFE, 0x00, 0x02}, "S1F1 W\n<I2[2] -2 2>\n.\n"},
        {{0x21, 0x02, 0x00, 0xAB}, "S1F1 W\n<B[2] 0x00 0xAB>\n.\n"},
        {{0x25, 0x03, 0x00, 0x01, 0x07}, "S1F1 W\n<BOOLEAN[3] FALSE TRUE 0x07>\n.\n"},
        {{0x91, 0x04, 0x3F, 0xC0, 0x00, 0x00}, "S1F1 W\n<F4[1] 1.5>\n.\n"},
        {{0x81, 0x08, 0xC0, 0x04, 0, 0, 0, 0, 0, 0}, "S1F1 W\n<F8[1] -2.5>\n.\n"},
        {{0x61, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "S1F1 W\n<I8[1] -1>\n.\n"},
        {{0xA5, 0x00}, "S1F1 W\n<U1[0]>\n.\n"},
        {{0x01, 0x00}, "S1F1 W\n<L[0]>\n.\n"},
        // Two bytes of length.
        {{0x42, 0x00, 0x02, 'a', 'b'}, "S1F1 W\n<A[2] \"ab\">\n.\n"},
        // A U2 whose bytes make no whole element; a list longer than the text.
        {{0xA9, 0x03, 0, 1, 2}, "S1F1 W\n// 5 bytes that make no item: A9 03 00 01 02\n.\n"},
        {{0x01, 0x02, 0xA5, 0x01, 0x05},
         "S1F1 W\n// 5 bytes that make no item: 01 02 A5 01 05\n.\n"},
        // An unknown format, and no length bytes.
        {{0xFD, 0x01, 0x00}, "S1F1 W\n// 3 bytes that make no item: FD 01 00\n.\n"},
        {{0xA4, 0x01}, "S1F1 W\n// 2 bytes that make no item: A4 01\n.\n"},
        // An item that reads, then bytes that do not.
        {{0xA5, 0x01, 0x07, 0x41}, "S1F1 W\n<U1[1] 7>\n// 1 bytes that make no item: 41\n.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sml);
        EXPECT_EQ(SmlMessageText(1, 1, true, c.text), c.sml);
    }
}

TEST(HsmsSmlText, ManyValuesWrapAndDeepListsStop) {
    Bytes u1 = {0xA5, 17};
    for (int i = 0; i < 17; ++i) u1.push_back(static_cast<std::uint8_t>(i));
    EXPECT_EQ(SmlMessageText(6, 11, false, u1),
              "S6F11\n<U1[17] 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n  16>\n.\n");
    Bytes deep;
    for (int i = 0; i < 66; ++i) deep.insert(deep.end(), {0x01, 0x01});
    deep.insert(deep.end(), {0x01, 0x00});
    const std::string text = SmlMessageText(1, 1, false, deep);
    EXPECT_NE(text.find("134 bytes that make no item"), std::string::npos);
}

}  // namespace
