// report.cpp: the operation data report.
//
// Sections
//   1. the text being written
//   2. times and code words
//   3. header and bodies
#include "datamgr/report.h"

#include "datamgr/statistics.h"
#include "panel/panel.h"
#include "panel/text_slots.h"
#include "panel/value_text.h"

#include <orxclock.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <string_view>

namespace orx {
namespace {

// ---------------------------------------------------------------------------
// 1. the text being written
// ---------------------------------------------------------------------------
// Appends to the caller's buffer, keeping one byte for the NUL; what does
// not fit is dropped.
class ReportText {
  public:
    explicit ReportText(std::span<char> out) : out_(out) {}

    void Put(std::string_view s) {
        // An empty buffer is handled apart because 0 - 1 would wrap to a huge unsigned room.
        // Otherwise length_ never passes size - 1, so the subtraction cannot wrap: with 10 bytes
        // and 4 written, 5 more characters fit and the tenth byte stays free for the NUL.
        const std::size_t room = out_.empty() ? 0 : out_.size() - 1 - length_;
        const std::size_t n = std::min(room, s.size());
        std::copy_n(s.data(), n, out_.data() + length_);
        length_ += n;
    }
    void Put(char c) { Put(std::string_view(&c, 1)); }
    void Number(std::int32_t value) {
        std::array<char, kValueTextBuffer> text{};
        const int n = IntegerText(value, text);
        Put(std::string_view(text.data(), static_cast<std::size_t>(n)));
    }
    void Slot(TextSlot slot) {
        TextSlotBuffer text{};
        const int n = TextSlotGet(static_cast<int>(slot), text);
        // A negative result counts as an empty slot; cast unclamped to size_t, it would become an
        // enormous length.
        Put(std::string_view(text.data(), static_cast<std::size_t>(std::max(0, n))));
    }
    // NUL-terminates and gives the length.
    std::size_t Finish() {
        // Put leaves length_ at size - 1 at the most, so this index is inside the buffer even
        // after a cut.
        if (!out_.empty()) out_[length_] = '\0';
        return length_;
    }

  private:
    std::span<char> out_;
    std::size_t length_ = 0;
};

// ---------------------------------------------------------------------------
// 2. times and code words
// ---------------------------------------------------------------------------
constexpr std::array<const char*, 7> kWeekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// True when OrxLocalTime reports success with 0. The offset is only there to receive the call's
// second output and is dropped.
bool LocalTime(std::int64_t seconds, std::tm& out) {
    long offset = 0;
    return OrxLocalTime(static_cast<std::time_t>(seconds), &out, &offset) == 0;
}

// Writes exactly `count` digits from the right, so 7 in three places gives "007". Digits that do
// not fit on the left are lost, and a negative value would give characters below '0'; callers
// check the range first.
void Digits(char* at, int value, int count) {
    for (int i = count - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
}

}  // namespace

bool ReportTimeText(std::int64_t seconds, std::span<char, 24> out) noexcept {
    // The blanks serve twice: they are the whole result when the time is refused, and on success
    // they stay as the gaps at offsets 3, 7, 10 and 19, which nothing below writes.
    std::fill(out.begin(), out.end(), ' ');
    // The names are written here, not by strftime, so that the text does not
    // follow the locale a hosting program may have set. Times before 1970 in
    // local time are left blank as the other platform's C library leaves
    // them unconverted, so both builds write the same report.
    std::tm tm{};
    if (seconds < 0 || !LocalTime(seconds, tm)) return false;
    // A count of 0 or more can still fall in 1969 west of Greenwich: 0 seconds at UTC-5 is 19:00
    // on 31 December 1969. The upper limit keeps the year to four digits, and the weekday and
    // month tests guard the table lookups below.
    if (tm.tm_year < 70 || tm.tm_year > 9999 - 1900 || tm.tm_wday < 0 || tm.tm_wday > 6 ||
        tm.tm_mon < 0 || tm.tm_mon > 11)
        return false;
    char* p = out.data();
    std::copy_n(kWeekdays[static_cast<std::size_t>(tm.tm_wday)], 3, p);
    std::copy_n(kMonths[static_cast<std::size_t>(tm.tm_mon)], 3, p + 4);
    // A one-digit day goes to offset 9 and leaves offset 8 blank, so the time always begins at
    // offset 11.
    if (tm.tm_mday >= 10)
        Digits(p + 8, tm.tm_mday, 2);
    else
        Digits(p + 9, tm.tm_mday, 1);
    Digits(p + 11, tm.tm_hour, 2);
    p[13] = ':';
    Digits(p + 14, tm.tm_min, 2);
    p[16] = ':';
    Digits(p + 17, tm.tm_sec, 2);
    Digits(p + 20, tm.tm_year + 1900, 4);
    return true;
}

// Example: 0x4A310007 gives 'J' from 0x4A, '1' from 0x31 and "007" from the low half, together
// "J1007".
void ReportCodeText(std::int32_t code, std::span<char, 5> out) noexcept {
    // Unsigned, so that a code with its top bit set shifts down to a plain byte value instead of a
    // sign-extended one.
    const auto word = static_cast<std::uint32_t>(code);
    auto character = [](std::uint32_t byte) {
        return byte == 0 ? ' ' : static_cast<char>(byte);  // a NUL would end the text
    };
    out[0] = character(word >> 24);
    out[1] = character((word >> 16) & 0xFF);
    const int number = static_cast<int>(word & 0xFFFF);
    // Digits would keep just the last three places, so 1234 would pass for 234 without this test.
    if (number < 1000)
        Digits(out.data() + 2, number, 3);
    else
        std::fill_n(out.data() + 2, 3, '*');
}

namespace {

// ---------------------------------------------------------------------------
// 3. header and bodies
// ---------------------------------------------------------------------------
void Time(ReportText& text, std::int64_t seconds) {
    std::array<char, 24> t{};
    (void)ReportTimeText(seconds, t);
    // All 24 characters go out whether or not the time could be converted, which keeps the field's
    // width fixed.
    text.Put(std::string_view(t.data(), t.size()));
}

void Header(ReportText& text, int number, std::int64_t now) {
    TextSlotBuffer ident{};
    const int identLength = std::max(0, TextSlotGet(static_cast<int>(TextSlot::Ident1), ident));
    text.Put("OPERATION DATA :");
    text.Put(std::string_view(ident.data(), static_cast<std::size_t>(std::min(identLength, 5))));
    text.Put(';');
    Time(text, now);
    text.Put(';');
    // The stamp is word 0 of item 2, in the set chosen by the report number's parity; a stamp of 0
    // is converted like any other time.
    Time(text, SttdtGet(number % 2 == 0 ? 1 : 2, 2, 0));
    text.Put(';');
    // Both names are six characters, the shorter one padded with a blank, so the field's width
    // does not depend on the choice. The slot must begin with "01" for the first name; a slot of
    // one character gets the second.
    text.Put(identLength >= 2 && ident[0] == '0' && ident[1] == '1' ? "R3290A" : "R3290 ");
    text.Put(';');
    for (const TextSlot slot :
         {TextSlot::DutName, TextSlot::LotName, TextSlot::FileName, TextSlot::HandlerName}) {
        text.Slot(slot);
        text.Put(';');
    }
    std::array<char, kValueTextBuffer> value{};
    (void)PanelReadPrmt(112, 1, value, 1);
    // The text is taken up to its first NUL. The buffer starts zeroed, so if the read stores
    // nothing the field is empty and its ";" still follows.
    text.Put(std::string_view(value.data()));
    text.Put(';');
}

// Words `from`..`to` of an item, each followed by `separator`, the last by ";".
void Words(ReportText& text, int set, int item, std::size_t from, std::size_t to, char separator) {
    // Both ends are included, so 0 to 2 writes three words. A word past the item's end would read
    // as 0 and still be written, so the number of fields depends on the bounds alone.
    for (std::size_t w = from; w <= to; ++w) {
        text.Number(SttdtGet(set, item, w));
        text.Put(w == to ? ';' : separator);
    }
}

// "count,code;" for every entry of the item whose count is not 0.
void CodeEntries(ReportText& text, int set, int item) {
    // An entry takes two words, the code at 2e and its count at 2e + 1; item 6's 250 words make
    // 125 entries.
    const std::size_t entries = SttdtItemWords(set, item) / 2;
    for (std::size_t e = 0; e < entries; ++e) {
        const std::int32_t count = SttdtGet(set, item, 2 * e + 1);
        // Unused entries are skipped rather than ending the loop, so counted entries after a gap
        // are still reported. A negative count is written too.
        if (count == 0) continue;
        text.Number(count);
        text.Put(',');
        std::array<char, 5> code{};
        ReportCodeText(SttdtGet(set, item, 2 * e), code);
        text.Put(std::string_view(code.data(), code.size()));
        text.Put(';');
    }
}

int SiteRows() {
    // This is the number of rows the report shows, not the number of sites: layout 5 has 8 sites
    // but still gives 64 rows.
    return PanelReadPrmt(102, 2, {}, 1) == 6 ? kSiteRowsMax : kSiteRowsMax / 2;
}

std::int32_t SiteValue(int row, int column) {
    // Rows lie one after another, so row 2, column 3 is word 2 * 18 + 3 = 39. The set is fixed at
    // 2 because item 4 of set 1 holds a single word.
    return SttdtGet(2, 4, static_cast<std::size_t>(row * kSiteColumns + column));
}

// Sums wrap as 32-bit signed sums do on the handler's side.
std::int32_t Wrapped(std::uint32_t sum) {
    return static_cast<std::int32_t>(sum);
}

void Body(ReportText& text, int number) {
    const int set = number % 2 == 0 ? 1 : 2;
    switch (number) {
        case 20:
        case 21:
            Words(text, set, 3, 0, 2, ',');
            // H[2] is left out here; reports 29 and 30 write it.
            for (const std::size_t h : {0, 1, 3}) {
                text.Number(SttdtGet(set, 1, h));
                text.Put(';');
            }
            Words(text, set, 8, 0, 17, ',');
            break;
        case 22:
        case 23:
        case 24:
        case 25: {
            const bool item6 = number <= 23;
            text.Number(SttdtGet(set, 1, item6 ? 4 : 5));
            text.Put(';');
            CodeEntries(text, set, item6 ? 6 : 5);
            break;
        }
        case 27: {
            const int rows = SiteRows();
            // The sums are kept unsigned because signed overflow is undefined in C++. Adding 1 to
            // 2147483647 this way and converting back gives -2147483648. All rows are summed
            // before any output, since the total precedes them in the text.
            std::array<std::uint32_t, kSiteRowsMax> rowSum{};
            std::uint32_t total = 0;
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < kSiteColumns; ++c)
                    rowSum[static_cast<std::size_t>(r)] +=
                        static_cast<std::uint32_t>(SiteValue(r, c));
                total += rowSum[static_cast<std::size_t>(r)];
            }
            text.Number(Wrapped(total));
            text.Put(';');
            for (int r = 0; r < rows; ++r) {
                text.Number(Wrapped(rowSum[static_cast<std::size_t>(r)]));
                text.Put(r + 1 == rows ? ';' : ',');
            }
            break;
        }
        case 29:
        case 30: {
            // Parity would pick the wrong set here: 29 is odd, so `set` is 2, yet its counts come
            // from set 1. Use `counts`, not `set`, in this case.
            const int counts = number == 29 ? 1 : 2;
            text.Number(SttdtGet(counts, 1, 2));
            text.Put(';');
            Words(text, counts, 7, 0, 10, ';');
            const int rows = SiteRows();
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < kSiteColumns; ++c) {
                    // Every value ends in ";" with no mark between rows, so a reader must count 18
                    // fields to a row: 1152 values for 64 rows, 2304 for 128.
                    text.Number(SiteValue(r, c));
                    text.Put(';');
                }
            break;
        }
        default:
            break;
    }
}

}  // namespace

std::size_t OperationReport(int number, std::int64_t now, std::span<char> out) noexcept {
    ReportText text(out);
    Header(text, number, now);
    Body(text, number);
    // Must come last, as it places the NUL after whatever fitted. A cut report is not signalled
    // separately; the length returned is that of the shortened text.
    return text.Finish();
}

}  // namespace orx
