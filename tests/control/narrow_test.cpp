// In-place narrowing of text arguments.
#include "control/narrow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Nonzero and in no expected text, so a stray terminator or character written past the string
// changes a guard byte.
constexpr std::uint8_t kGuard = 0xEE;
constexpr std::size_t kGuardBytes = 16;

struct Case {
    const char* name;
    std::vector<std::uint8_t> string;  // the caller's bytes, terminator included (= capacity)
    std::string expected;
};

// Splits each unit low byte first and adds a two-byte zero: U+3042 and x become 42 30 78 00 00 00.
std::vector<std::uint8_t> Utf16(const std::u16string& s) {
    std::vector<std::uint8_t> bytes;
    for (char16_t c : s) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// Capacity is in bytes: the 300-unit case has 602, yet 256 characters are kept. Four bytes with no
// zero among them leave room for three characters and the terminator.
std::vector<Case> Cases() {
    return {
        {"AB", {0x41, 0x00, 0x42, 0x00, 0x00, 0x00}, "AB"},
        {"empty", {0x00, 0x00}, ""},
        {"two nonzero bytes of one unit, low byte first", Utf16(u"\u3042x"), "\x42\x30x"},
        {"a zero byte before text is skipped", {0x00, 0x41, 0x00, 0x00}, "A"},
        {"odd byte length", {0x41, 0x42, 0x43, 0x00, 0x00}, "ABC"},
        {"256 kept of 300", Utf16(std::u16string(300, u'x')), std::string(256, 'x')},
        {"exactly 256", Utf16(std::u16string(256, u'y')), std::string(256, 'y')},
        {"no terminator within the string: cut to fit its own", {0x41, 0x42, 0x43, 0x44}, "ABC"},
        {"one byte of room", {0x41}, ""},
    };
}

TEST(NarrowInPlace, CasesNeverWritePastTheString) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // The guards start right at the capacity passed below, so even one byte too many lands on
        // one.
        std::vector<std::uint8_t> memory = c.string;
        memory.insert(memory.end(), kGuardBytes, kGuard);
        const std::int32_t length = NarrowInPlace(memory.data(), c.string.size());
        EXPECT_EQ(length, static_cast<std::int32_t>(c.expected.size()));
        // This reads up to the first zero byte, so it checks the terminator's place as well as the
        // text.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.data())), c.expected);
        for (std::size_t i = c.string.size(); i < memory.size(); ++i)
            ASSERT_EQ(memory[i], kGuard) << "written past the string at " << i;
    }
}

TEST(NarrowInPlace, NullTextAndNoRoomChangeNothing) {
    EXPECT_EQ(NarrowInPlace(nullptr, 100), 0);
    // With zero capacity not even a terminator may be written, so the byte keeps its value.
    std::uint8_t byte = 0x41;
    EXPECT_EQ(NarrowInPlace(&byte, 0), 0);
    EXPECT_EQ(byte, 0x41);
}

}  // namespace
