// report.h: the operation data report - one line of text made from the
// statistics store, the text slots and the panel model, for the hosting
// program (AllprmtSetCall's local form with a report number).
//
// Every report begins with the header
//   "OPERATION DATA :" slot 1 (at most 5 characters) ";" current time ";"
//   time stamp of set 1 (even report numbers) or set 2 (odd) ";" model name
//   ";" slot 6 ";" slot 5 ";" slot 0 ";" slot 7 ";" value text of 112.1 ";"
// followed by the body of its number:
//   20/21  G[0] "," G[1] "," G[2] ";" H[0] ";" H[1] ";" H[3] ";" V[0] "," .. V[17] ";"
//   22/23  H[4] ";" then "count,code;" for every counted entry of item 6
//   24/25  H[5] ";" then "count,code;" for every counted entry of item 5
//   27     sum of the site table ";" then the row sums, "," between, ";" after
//   29/30  H[2] ";" E[0] ";" .. E[10] ";" then every site value followed by ";"
//   other  nothing: the header alone
// Even numbers read set 1, odd numbers set 2 (29 and 30 take their count and
// E values from set 1 and set 2, and the site table always from set 2). The
// site table has 128 rows when the site layout 102.2 is 6, else 64.
//
// Numbers are decimal, "-" when negative, no padding. A time is 24
// characters as the C library's ctime writes it, in local time, without the
// newline ("Thu Jan  1 09:00:00 1970"); a time that cannot be shown (before
// 1970-01-01 00:00 local time, or not convertible) is written as 24 blanks.
// A code word is 5 characters: the characters of its top and second byte (a
// zero byte as a blank), then its low 16 bits as three digits with leading
// zeros; a number of 1000 or more, which three digits cannot hold, as "***".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orx {

// Every report with every value at its widest, and its NUL, fits in this
// many bytes (the widest is 29 or 30 with 128 site rows); reports 24/25
// stay below 10,200 bytes, 22/23 below 2,600 and the others below 2,000.
inline constexpr std::size_t kReportSizeMax = 28000;

// Writes report `number` into `out` as NUL-terminated 8-bit text, never past
// out.size() bytes (a text that does not fit is cut there). `now` is the
// current time in seconds since 1970. Returns the number of characters
// written, without the NUL (0 when `out` is empty).
std::size_t OperationReport(int number, std::int64_t now, std::span<char> out) noexcept;

// The 24-character time text of `seconds`, or 24 blanks (see above). `out`
// receives exactly 24 characters, no NUL. Returns false for the blanks.
bool ReportTimeText(std::int64_t seconds, std::span<char, 24> out) noexcept;

// The 5-character text of a code word (see above), no NUL.
void ReportCodeText(std::int32_t code, std::span<char, 5> out) noexcept;

}  // namespace orx
