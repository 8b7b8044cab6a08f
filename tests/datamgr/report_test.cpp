// report_test.cpp: the operation data report against small fixtures checked
// by hand - the header and every body, code words (numbers of 1000 and more,
// zero characters), site rows by layout, 32-bit sums, time stamps the local
// time cannot show, the size bounds at the widest values, and a report cut to
// a small buffer. Local time is UTC unless a case says otherwise.
#include "datamgr/report.h"
#include "datamgr/statistics.h"
#include "panel/panel.h"
#include "panel/text_slots.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// TZ belongs to the whole process, and tzset makes the C library take it over, so a test that
// changes the zone affects later ones until it is put back. POSIX counts offsets westward: JST-9
// is nine hours ahead of UTC, EST5 five behind.
void UseZone(const char* tz) {
#ifdef _WIN32
    ASSERT_EQ(_putenv_s("TZ", tz), 0);
    _tzset();
#else
    ASSERT_EQ(setenv("TZ", tz, 1), 0);
    tzset();
#endif
}

// The buffer starts full of '#', so a zero at out[n] must have been written by the report itself;
// n does not include that zero.
std::string Report(int number, std::int64_t now = 0) {
    std::vector<char> out(orx::kReportSizeMax, '#');
    const std::size_t n = orx::OperationReport(number, now, out);
    EXPECT_EQ(out[n], '\0');
    return std::string(out.data(), n);
}

// The header at load, local time UTC, current time 0, set time stamps 0.
const std::string kHeader =
    "OPERATION DATA :12345;Thu Jan  1 00:00:00 1970;Thu Jan  1 00:00:00 1970;R3290 ;DUTNAME;"
    "LOTNAME;FILENAME;HDLNAME;80.0;";

// Stores consecutive words beginning at from and leaves the others as they were. Items 5 and 6
// hold pairs of code and count, so entry e starts at word 2 * e. A failed put ends this helper but
// not the calling test, which is still marked as failed.
void Fill(int set, int item, const std::vector<std::int32_t>& words, std::size_t from = 0) {
    for (std::size_t w = 0; w < words.size(); ++w)
        ASSERT_TRUE(orx::SttdtPut(set, item, from + w, words[w]));
}

// Packs two characters and a number into one word: Code('A', 'L', 5) is 0x414C0005. The casts
// through unsigned types avoid sign extension and signed overflow in the shifts. The number must
// fit in 16 bits, or it would spill into b.
std::int32_t Code(char a, char b, int number) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16 |
        static_cast<std::uint32_t>(number));
}

// Panel, text slots and statistics are shared by the whole process, so they are reset both before
// and after a test; the zone is set again at the end because some tests leave another one behind.
class OperationReport : public ::testing::Test {
  protected:
    void SetUp() override {
        UseZone("UTC0");
        orx::PanelReset();
        orx::TextSlotsReset();
        orx::SttdtStoreReset();
    }
    void TearDown() override {
        orx::PanelReset();
        orx::TextSlotsReset();
        orx::SttdtStoreReset();
        UseZone("UTC0");
    }
    // Stores straight into 102.2, the word that decides between 64 and 128 site rows.
    static void SiteLayout(std::int32_t layout) { orx::PanelPrmtWord(102, 2)->store(layout); }
};

TEST_F(OperationReport, BodiesOfEveryNumber) {
    struct Case {
        const char* name;
        int number;
        std::function<void()> setup;
        std::string body;  // after the header
    };
    const std::vector<Case> kCases{
        {"20 with all statistics 0", 20, [] {}, "0,0,0;0;0;0;0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0;"},
        {"21 reads set 2", 21,
         [] {
             // The report shows words 0, 1 and 3 of item 1, so 12, 14 and 15 must not appear, and
             // neither may the 9s of set 1.
             Fill(2, 3, {1, -2, 3});
             Fill(2, 1, {10, 11, 12, 13, 14, 15});
             Fill(2, 8, {0, 1, 2, 3, 4, -7, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
             Fill(1, 3, {9, 9, 9});
         },
         "1,-2,3;10;11;13;0,1,2,3,4,-7,6,7,8,9,10,11,12,13,14,15,16,17;"},
        {"22 without counted entries", 22,
         [] {
             Fill(1, 1, {0, 0, 0, 0, 4});
         },
         "4;"},
        {"22: count before code, uncounted entries left out", 22,
         [] {
             Fill(1, 1, {0, 0, 0, 0, 4});
             // A count of 0 drops the entry, but -1 is still written: the test is for zero, not
             // for positive counts.
             Fill(1, 6, {Code('A', 'L', 5), 3, Code('Q', 'Q', 1), 0, Code('X', 'Y', 999), -1});
             Fill(1, 6, {Code('Z', 'Z', 42), 2}, 2 * 124);  // the last entry
         },
         "4;3,AL005;-1,XY999;2,ZZ042;"},
        {"23: a number of 1000 or more, zero characters", 23,
         [] {
             // Three digits cannot hold 1000 or 0xFFFF, so the number becomes three asterisks; a
             // zero character becomes a blank and the code keeps its five places.
             Fill(2, 6,
                  {Code('A', 'B', 1000), 1, Code('\0', 'C', 7), 2, Code('D', '\0', 0xFFFF), 3});
         },
         "0;1,AB***;2, C007;3,D ***;"},
        {"24 reads item 5 of set 1", 24,
         [] {
             Fill(1, 1, {0, 0, 0, 0, 0, 6});
             Fill(1, 5, {Code('E', 'R', 12), 5});
             Fill(1, 5, {Code('L', 'A', 549), 7}, 2 * 549);
             Fill(1, 6, {Code('N', 'O', 1), 1});
         },
         "6;5,ER012;7,LA549;"},
        {"25 reads item 5 of set 2", 25,
         [] {
             Fill(2, 5, {Code('S', 'T', 2), 8});
         },
         "0;8,ST002;"},
        {"26 is the header alone", 26,
         [] {
             // Values are stored so that a body written by mistake would not go unnoticed.
             Fill(1, 1, {1, 2, 3, 4, 5, 6});
         },
         ""},
        {"28 is the header alone", 28, [] {}, ""},
        {"a negative number is the header alone", -5, [] {}, ""},
        {"29: set 1's count and E values, set 2's site table", 29,
         [] {
             // Thirteen values are stored in item 7 but the report ends after the eleventh, 100.
             // The count must be set 1's 5, not set 2's 99.
             Fill(1, 1, {0, 0, 5});
             Fill(1, 7, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
             Fill(2, 1, {0, 0, 99});
             Fill(2, 4, {1, 2, 3}, 0);
             Fill(2, 4, {-4}, 63 * 18 + 17);  // the last value of row 63
             Fill(2, 4, {77}, 64 * 18);       // row 64: not shown with 64 rows
         },
         [] {
             std::string b = "5;0;10;20;30;40;50;60;70;80;90;100;1;2;3;";
             // The table has 64 * 18 = 1152 values. Three are written already and the last is -4,
             // which leaves 1148 zeros for this loop.
             for (int v = 3; v < 64 * 18 - 1; ++v) b += "0;";
             return b + "-4;";
         }()},
        {"30: set 2's count and E values", 30,
         [] {
             Fill(2, 1, {0, 0, 8});
             Fill(2, 7, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
         },
         [] {
             std::string b = "8;1;2;3;4;5;6;7;8;9;10;11;";
             for (int v = 0; v < 64 * 18; ++v) b += "0;";
             return b;
         }()},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        orx::SttdtStoreReset();
        c.setup();
        EXPECT_EQ(Report(c.number), kHeader + c.body);
    }
}

// Report 27: the sum of the site table, then the row sums; 64 rows unless
// the site layout is 6.
TEST_F(OperationReport, SiteSumsFollowTheLayout) {
    // Rows from 64 on hold 1000, so including or missing them changes the total clearly: 64 rows
    // give 18 * 2080 = 37440, 128 rows add 1152000.
    for (int r = 0; r < 128; ++r)
        for (int c = 0; c < 18; ++c)
            Fill(2, 4, {r < 64 ? r + 1 : 1000}, static_cast<std::size_t>(r * 18 + c));
    for (const std::int32_t layout : {0, 5, 6}) {
        SCOPED_TRACE(layout);
        SiteLayout(layout);
        const int rows = layout == 6 ? 128 : 64;
        std::int64_t total = 0;
        std::string sums;
        for (int r = 0; r < rows; ++r) {
            const int sum = 18 * (r < 64 ? r + 1 : 1000);
            total += sum;
            sums += std::to_string(sum) + (r + 1 == rows ? ";" : ",");
        }
        EXPECT_EQ(Report(27), kHeader + std::to_string(total) + ";" + sums);
    }
    // Sums are 32-bit: they wrap.
    orx::SttdtStoreReset();
    SiteLayout(0);
    // INT_MAX + 1 wraps to -2147483648, in the table sum as well as in the sum of row 0.
    Fill(2, 4, {INT_MAX, 1});
    std::string want = "-2147483648;-2147483648";
    for (int r = 1; r < 64; ++r) want += ",0";
    EXPECT_EQ(Report(27), kHeader + want + ";");
}

TEST_F(OperationReport, HeaderFields) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        int number;
        std::int64_t now;
        std::string header;
    };
    const std::vector<Case> kCases{
        {"slot 1 starting 01 names model R3290A", [] { orx::TextSlotSet(1, "01ABCDEF"); }, 20, 0,
         "OPERATION DATA :01ABC;Thu Jan  1 00:00:00 1970;Thu Jan  1 00:00:00 1970;R3290A;DUTNAME;"
         "LOTNAME;FILENAME;HDLNAME;80.0;"},
        {"an empty slot gives an empty field",
         [] {
             orx::TextSlotSet(1, "");
             orx::TextSlotSet(0, "");
         },
         20, 0,
         "OPERATION DATA :;Thu Jan  1 00:00:00 1970;Thu Jan  1 00:00:00 1970;R3290 ;DUTNAME;"
         "LOTNAME;;HDLNAME;80.0;"},
        {"even numbers show set 1's time stamp, odd set 2's",
         [] {
             Fill(1, 2, {31536000});   // 1971-01-01
             Fill(2, 2, {951782400});  // 2000-02-29
             // Slots 5, 6 and 7 fill the lot, device and handler name fields, but the header
             // writes slot 6 before slot 5. The -305 in 112.1 is in tenths and appears as -30.5.
             orx::TextSlotSet(5, "L5");
             orx::TextSlotSet(6, "D6");
             orx::TextSlotSet(7, "H7");
             orx::PanelPrmtWord(112, 1)->store(-305);
         },
         26, 1000000000,
         "OPERATION DATA :12345;Sun Sep  9 01:46:40 2001;Fri Jan  1 00:00:00 1971;R3290 ;D6;L5;"
         "FILENAME;H7;-30.5;"},
        {"odd", [] { Fill(2, 2, {951782400}); }, 29, 0,
         "OPERATION DATA :12345;Thu Jan  1 00:00:00 1970;Tue Feb 29 00:00:00 2000;R3290 ;DUTNAME;"
         "LOTNAME;FILENAME;HDLNAME;80.0;"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        orx::PanelReset();
        orx::TextSlotsReset();
        orx::SttdtStoreReset();
        c.setup();
        // Only the header is compared, because reports 20 and 29 go on with a body.
        EXPECT_EQ(Report(c.number, c.now).substr(0, c.header.size()), c.header);
    }
}

// A time the local time cannot show (before 1970 local, or negative) is
// written as 24 blanks; the report keeps its shape.
TEST_F(OperationReport, TimesThatCannotBeShown) {
    struct Case {
        const char* zone;
        std::int64_t seconds;
        const char* text;
    };
    // The local date decides, not the sign of the seconds: 0 is still 1969 in EST5 and gives
    // blanks, while 5 * 3600 seconds reach local midnight of 1 January 1970 and are shown.
    const Case kCases[] = {
        {"UTC0", 0, "Thu Jan  1 00:00:00 1970"},
        {"JST-9", 0, "Thu Jan  1 09:00:00 1970"},
        {"EST5", 0, "                        "},
        {"EST5", 5 * 3600, "Thu Jan  1 00:00:00 1970"},
        {"UTC0", -1, "                        "},
        {"UTC0", INT_MIN, "                        "},
        {"UTC0", INT_MAX, "Tue Jan 19 03:14:07 2038"},
        {"UTC0", 1700000000, "Tue Nov 14 22:13:20 2023"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.seconds));
        UseZone(c.zone);
        // The text fills its 24 characters without a terminating zero, so the string below is
        // built with an explicit length.
        std::array<char, 24> text{};
        EXPECT_EQ(orx::ReportTimeText(c.seconds, text), c.text[0] != ' ');
        EXPECT_EQ(std::string(text.data(), text.size()), c.text);
    }
    UseZone("EST5");
    const std::string r = Report(20, 0);
    // 72 characters cover the title with the first slot, 22 in all with its semicolon, and two
    // time fields of 24 blanks and a semicolon each.
    EXPECT_EQ(r.substr(0, 72),
              "OPERATION DATA :12345;                        ;                        ;");
}

// Every value at its widest stays within the bounds the callers rely on.
TEST_F(OperationReport, WidestReportsStayWithinTheirBounds) {
    // INT_MIN takes 11 characters, the widest a 32-bit value can be. In items 5 and 6 the even
    // words are codes and the odd ones counts; a nonzero count keeps each entry in the report, at
    // 18 characters with its separators.
    for (int set = 1; set <= 2; ++set)
        for (int item = 1; item <= 8; ++item)
            for (std::size_t w = 0; w < orx::SttdtItemWords(set, item); ++w)
                ASSERT_TRUE(orx::SttdtPut(
                    set, item, w,
                    item >= 5 && item <= 6 && w % 2 == 0 ? Code('A', 'B', 123) : INT_MIN));
    for (int slot = 0; slot < 9; ++slot) orx::TextSlotSet(slot, "ABCDEFGHIJKLMNO");
    orx::PanelPrmtWord(112, 1)->store(INT_MIN);
    // Layout 6 gives report 29 its largest table: 128 * 18 = 2304 values of 12 characters with the
    // semicolon, or 27648, close to the bound of 28000.
    SiteLayout(6);
    struct Case {
        int number;
        std::size_t below;
    };
    const Case kCases[] = {{20, 2000},  {21, 2000}, {22, 2600},  {23, 2600}, {24, 10200},
                           {25, 10200}, {27, 2000}, {29, 28000}, {30, 28000}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.number);
        // The added 1 is the terminating zero, which has to fit in the caller's buffer too.
        EXPECT_LT(Report(c.number).size() + 1, c.below);
    }
    EXPECT_GT(Report(29).size(), 27000u) << "the widest report is near its bound";
}

// The result is always a prefix of the full report with room kept for the zero: size 40 yields 39
// characters and size 1 an empty string. With size 0 nothing may be written, not even the zero.
TEST_F(OperationReport, CutToTheCallersBuffer) {
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{40}, kHeader.size(), kHeader.size() + 1}) {
        SCOPED_TRACE(size);
        // Eight extra bytes lie behind the span handed over; they must still be '#' at the end,
        // which shows that nothing was written past it.
        std::vector<char> out(size + 8, '#');
        const std::size_t n = orx::OperationReport(22, 0, std::span<char>(out.data(), size));
        EXPECT_EQ(n, size == 0 ? 0 : std::min(size - 1, kHeader.size() + 2));
        if (size > 0) {
            EXPECT_EQ(out[n], '\0');
        }
        EXPECT_EQ(std::string(out.data(), n), (kHeader + "0;").substr(0, n));
        for (std::size_t i = size; i < out.size(); ++i) ASSERT_EQ(out[i], '#') << "byte " << i;
    }
}

}  // namespace
