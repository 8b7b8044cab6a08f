// remote_test.cpp: the reading of the handler's remote parameter request
// (S7F67 bodies), element by element and never past the message.
#include "datamgr/remote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The remote request's reading, on bodies the handler could send.
TEST(RemoteRequestRead, TakesItemsByTheirElementSize) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> body;
        bool named;
        std::int16_t page, index;
        std::string text;
        bool tooLong;
    };
    // The count byte after an item's type gives elements, not bytes: A9 02 is followed by two
    // 16-bit numbers, so 03 2A 00 03 reads as page 0x032A = 810 and index 3. Numbers come high
    // byte first and are signed, so FF FF is -1. A later numbers item with a single element
    // cancels the page and index read before it.
    const Case kCases[] = {
        {"U2 then A",
         {0x01, 0x02, 0xA9, 0x02, 0x03, 0x2A, 0x00, 0x03, 0x41, 0x02, '1', '2'},
         true,
         810,
         3,
         "12",
         false},
        {"B text, J numbers, negative index",
         {0x01, 0x02, 0x21, 0x01, '7', 0x45, 0x02, 0x00, 0x46, 0xFF, 0xFF},
         true,
         70,
         -1,
         "7",
         false},
        {"NUL ends the text",
         {0x01, 0x02, 0xA9, 0x02, 0x00, 0x01, 0x00, 0x02, 0x41, 0x03, 'a', 0, 'b'},
         true,
         1,
         2,
         "a",
         false},
        {"a later short numbers item names nothing",
         {0x01, 0x02, 0xA9, 0x02, 0x00, 0x01, 0x00, 0x02, 0xA9, 0x01, 0x00, 0x05},
         false,
         0,
         0,
         "",
         false},
        {"not a list", {0xA9, 0x02, 0x00, 0x01, 0x00, 0x02}, false, 0, 0, "", false},
        {"list header cut", {0x01}, false, 0, 0, "", false},
        {"empty", {}, false, 0, 0, "", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const orx::RemoteRequest r = orx::RemoteRequestRead(c.body);
        EXPECT_EQ(r.named, c.named);
        EXPECT_EQ(r.page, c.page);
        EXPECT_EQ(r.index, c.index);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.textTooLong, c.tooLong);
    }
    // The longest accepted text has 63 characters, so a count of 64 sets the flag.
    std::vector<std::uint8_t> longText{0x01, 0x01, 0x41, 64};
    longText.resize(4 + 64, '1');
    EXPECT_TRUE(orx::RemoteRequestRead(longText).textTooLong);
    // Count byte and body shrink together, so the count still matches the characters present.
    longText[3] = 63;
    longText.pop_back();
    EXPECT_EQ(orx::RemoteRequestRead(longText).text.size(), 63u);
}

}  // namespace
