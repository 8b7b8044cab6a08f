// Value texts: integer text, fixed text and fixed value as one case table.
#include "panel/value_text.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>

namespace orx {
namespace {

// Runs one parameterized test over a table for three conversions; Conv tells the test body which
// function to call and which column holds the input. Two plain tests after it cover what a row
// cannot express: a destination that is too short or empty, and the integer reading of loose text.
enum class Conv { Integer, Fixed, Value };

struct Case {
    Conv conv;
    std::int32_t value;  // input for Integer/Fixed, expected for Value
    int decimals;
    const char* text;  // expected for Integer/Fixed, input for Value
};

// Edges worth knowing: 1234 with 4 decimals gives just "0", surplus digits are cut and not rounded
// ("12.56" with 1 decimal gives 125, not 126), missing ones count as zero ("1.5" with 2 gives
// 150), and input outside the 32-bit range stops at INT32_MAX or INT32_MIN.
constexpr Case kCases[] = {
    {Conv::Integer, 0, 0, "0"},
    {Conv::Integer, -42, 0, "-42"},
    {Conv::Integer, 2147483647, 0, "2147483647"},
    {Conv::Integer, INT32_MIN, 0, "-2147483648"},
    {Conv::Fixed, 125, 1, "12.5"},
    {Conv::Fixed, 5, 1, "0.5"},
    {Conv::Fixed, 0, 1, "0.0"},
    {Conv::Fixed, -305, 1, "-30.5"},
    {Conv::Fixed, 1250, 1, "125.0"},
    {Conv::Fixed, 1234, 2, "12.34"},
    {Conv::Fixed, 7, 2, "0.07"},
    {Conv::Fixed, -50, 2, "-0.50"},
    {Conv::Fixed, 5, 3, "0.005"},
    {Conv::Fixed, 1000, 3, "1.000"},
    {Conv::Fixed, 1234, 4, "0"},
    {Conv::Fixed, INT32_MIN, 3, "-2147483.648"},
    {Conv::Value, 125, 1, "12.5"},
    {Conv::Value, 120, 1, "12"},
    {Conv::Value, 120, 1, "12."},
    {Conv::Value, 5, 1, ".5"},
    {Conv::Value, 125, 1, "12.56"},
    {Conv::Value, -35, 1, "-3.5"},
    {Conv::Value, 0, 1, "abc"},
    {Conv::Value, 150, 2, "1.5"},
    {Conv::Value, -5, 2, "-0.05"},
    {Conv::Value, 12, 1, "  12xyz"},  // the padding follows "xyz": not read
    {Conv::Value, INT32_MAX, 1, "99999999999999999999"},
    {Conv::Value, INT32_MIN, 2, "-99999999999999999999.5"},
};

class ValueTextTest : public ::testing::TestWithParam<Case> {};

TEST_P(ValueTextTest, Converts) {
    const Case& c = GetParam();
    switch (c.conv) {
        case Conv::Integer: {
            std::array<char, kValueTextBuffer> buf{};
            EXPECT_EQ(IntegerText(c.value, buf), static_cast<int>(std::strlen(c.text)));
            EXPECT_STREQ(buf.data(), c.text);
            break;
        }
        case Conv::Fixed: {
            std::array<char, kValueTextBuffer> buf{};
            EXPECT_EQ(FixedText(c.value, buf, c.decimals), static_cast<int>(std::strlen(c.text)));
            EXPECT_STREQ(buf.data(), c.text);
            break;
        }
        case Conv::Value:
            EXPECT_EQ(FixedValue(c.text, c.decimals), c.value);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ValueTextTest, ::testing::ValuesIn(kCases));

TEST(ValueTextCut, NeverWritesPastTheBuffer) {
    std::array<char, 8> buf;
    // The fill makes a stray write visible: index 4 is the first byte past the 4-byte span. The
    // returned 5 is the full length of "-30.5", although only "-30" fits.
    buf.fill('#');
    // "-30.5" into 4 bytes: three characters and a NUL; the rest untouched.
    EXPECT_EQ(FixedText(-305, std::span<char>(buf.data(), 4), 1), 5);
    EXPECT_STREQ(buf.data(), "-30");
    EXPECT_EQ(buf[4], '#');
    EXPECT_EQ(IntegerText(42, std::span<char>()), 2);  // no buffer: only the length
}

// Leading blanks and one sign are accepted and reading stops at the first other character, so
// "3.03" gives 3; text without a digit gives 0.
TEST(ValueTextDecimal, ReadsLikeTheIntegerReading) {
    EXPECT_EQ(DecimalValue("  -5"), -5);
    EXPECT_EQ(DecimalValue("+7x"), 7);
    EXPECT_EQ(DecimalValue(""), 0);
    EXPECT_EQ(DecimalValue("-"), 0);
    EXPECT_EQ(DecimalValue("3.03"), 3);
}

}  // namespace
}  // namespace orx
