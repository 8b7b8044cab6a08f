// values.cpp: the panel's parameters as constants, value texts, the clock
// texts and the clocks.
#include "gem/model/impl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace gem {

using namespace model;

// ---------------------------------------------------------------------------
// The panel's parameters
// ---------------------------------------------------------------------------
const PanelIndex& Panel() {
    // Built at the first call and constant from then on. C++ makes other threads wait until the
    // static is initialised.
    static const PanelIndex index = [] {
        PanelIndex p;
        std::uint32_t n = 0;
        while (kPanelConstants[n].text != nullptr) ++n;
        p.runs.resize(n);
        p.base.resize(n);
        // Sorts run numbers and leaves the table alone. The order by page and first index is what
        // the binary search in FindPanelConstant depends on.
        for (std::uint32_t i = 0; i < n; ++i) p.runs[i] = i;
        std::sort(p.runs.begin(), p.runs.end(), [](std::uint32_t a, std::uint32_t b) {
            const PanelRun& x = kPanelConstants[a];
            const PanelRun& y = kPanelConstants[b];
            return x.page != y.page ? x.page < y.page : x.first < y.first;
        });
        for (const std::uint32_t r : p.runs) {
            // base is indexed by the run's number in the table, not by its place in the sorted
            // order. If the first sorted run covers 0 to 4 and the next 10 to 12, their bases are
            // 0 and 5, and the total is 8.
            p.base[r] = p.total;
            p.total += static_cast<std::uint32_t>(kPanelConstants[r].last - kPanelConstants[r].first + 1);
        }
        return p;
    }();
    return index;
}

// Splits an ECID into page and index and finds the run that holds them. An offset of 1070003 from
// kPanelEcidBase gives page 107, index 3. run and ordinal are set only on success.
bool FindPanelConstant(std::uint64_t ecid, const PanelRun*& run, std::uint32_t& ordinal) {
    if (ecid < kPanelEcidBase) return false;
    const std::uint64_t rest = ecid - kPanelEcidBase;
    // Keeps the page within int16_t, so the cast below cannot wrap to another page.
    if (rest / 10'000 > 32767) return false;
    const auto page = static_cast<std::int16_t>(rest / 10'000);
    const auto index = static_cast<std::int16_t>(rest % 10'000);
    const PanelIndex& p = Panel();
    // Finds the first run that starts after the key, so the one before it is the only candidate.
    // This presumes that runs of a page do not overlap.
    auto it = std::upper_bound(p.runs.begin(), p.runs.end(), std::pair{page, index},
                               [](const std::pair<std::int16_t, std::int16_t>& key, std::uint32_t r) {
                                   const PanelRun& x = kPanelConstants[r];
                                   return key.first != x.page ? key.first < x.page : key.second < x.first;
                               });
    if (it == p.runs.begin()) return false;
    const PanelRun& x = kPanelConstants[*(it - 1)];
    // The candidate may belong to an earlier page or end before the index, as in a gap between two
    // runs.
    if (x.page != page || index < x.first || index > x.last) return false;
    run = &x;
    // Gives each parameter a dense number across all runs. With base 5 and first index 10, index
    // 12 becomes ordinal 7.
    ordinal = p.base[*(it - 1)] + static_cast<std::uint32_t>(index - x.first);
    return true;
}

namespace {
// Indexed by the number of decimals, so TypeDecimals must stay within 0 to 3.
constexpr double kScale[] = {1.0, 10.0, 100.0, 1000.0};
}

// Type 2 is text and ignores word; the other types ignore text. A word of 1234 with two decimals
// goes out as the F8 value 12.34, one without decimals as I4.
void PutPanelValue(Writer& w, const PanelRun& run, std::int32_t word, const std::string& text) {
    if (run.type == 2) {
        w.Ascii(text);
        return;
    }
    const int decimals = TypeDecimals(run.type);
    if (decimals > 0) {
        w.F8(static_cast<double>(word) / kScale[decimals]);
        return;
    }
    w.Signed(Format::I4, word);
}

// Checks a host value against the run and turns it into the panel's text form. Returns 0 when it
// fits and 3 when it does not; text may have been changed even then.
int PanelValueText(const PanelRun& run, const Node& node, std::string& text) {
    if (run.type == 2) {
        if (!node.IsText()) return 3;
        text = secs2::AsText(node);
        if (text.find('\0') != std::string::npos) return 3;
        const auto length = static_cast<std::int64_t>(text.size());
        // For text, min and max bound the length in bytes, not a value.
        return length < run.min || length > run.max ? 3 : 0;
    }
    if (node.Count() != 1) return 3;
    const int decimals = TypeDecimals(run.type);
    std::int64_t scaled = 0;
    if (node.IsInteger()) {
        std::int64_t v = 0;
        if (!secs2::AsSigned(node, v)) return 3;
        // Bounding v to 32 bits first keeps the multiplication by at most 1000 well inside 64
        // bits.
        if (v > INT32_MAX || v < INT32_MIN) return 3;
        scaled = v * static_cast<std::int64_t>(kScale[decimals]);
    } else {
        double d = 0;
        if (!secs2::AsDouble(node, d) || !std::isfinite(d)) return 3;
        // Digits beyond the parameter's decimals are rounded, not refused: 1.236 with two decimals
        // becomes 124. The range is tested before the cast, as converting a double that does not
        // fit is undefined.
        const double s = std::round(d * kScale[decimals]);
        if (s > INT32_MAX || s < INT32_MIN) return 3;
        scaled = static_cast<std::int64_t>(s);
    }
    // The limits are in scaled units, like the panel's words. With two decimals a max of 500 means
    // 5.00, so an integer 5 passes and 6 does not.
    if (scaled < run.min || scaled > run.max) return 3;
    if (decimals == 0) {
        text = std::to_string(scaled);
        return 0;
    }
    const std::int64_t unit = static_cast<std::int64_t>(kScale[decimals]);
    // The sign is written separately because the whole part can be 0. With two decimals, -5 gives
    // whole 0 and frac 5, and the text is "-0.05".
    const std::int64_t whole = (scaled < 0 ? -scaled : scaled) / unit;
    const std::int64_t frac = (scaled < 0 ? -scaled : scaled) % unit;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%lld.%0*lld", scaled < 0 ? "-" : "", static_cast<long long>(whole),
                  decimals, static_cast<long long>(frac));
    text = buf;
    return 0;
}

// A process program's body: n, then n records of the local export, each word
// big-endian. Returns the host-order words, or false when the body is not
// whole records of the panel's exported parameters.
bool ProgramWords(const std::vector<std::uint8_t>& body, std::vector<std::int32_t>& words, int& fault) {
    // fault tells the caller why the result is false: 2 for a body of the wrong shape, 1 for a
    // parameter that is not accepted. words may already be filled in either case.
    fault = 2;
    if (body.size() < 4 || body.size() % 4 != 0) return false;
    words.resize(body.size() / 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(body[4 * i]) << 24 |
                                             static_cast<std::uint32_t>(body[4 * i + 1]) << 16 |
                                             static_cast<std::uint32_t>(body[4 * i + 2]) << 8 | body[4 * i + 3]);
    }
    // Read as unsigned, so a negative or huge count simply runs into the size test of the loop and
    // fails there.
    const auto n = static_cast<std::uint32_t>(words[0]);
    std::size_t at = 1;
    for (std::uint32_t k = 0; k < n; ++k) {
        // The smallest record has two header words and one value word.
        if (at + 3 > words.size()) return false;
        const auto a = static_cast<std::uint32_t>(words[at]);
        const auto bword = static_cast<std::uint32_t>(words[at + 1]);
        // The first header word holds the page in its upper half and the index in its lower:
        // 0x006B0003 is page 107, index 3. The second holds type and length the same way.
        const auto page = static_cast<std::int16_t>(a >> 16);
        const auto index = static_cast<std::int16_t>(a & 0xFFFF);
        const auto type = static_cast<int>(bword >> 16);
        const auto length = bword & 0xFFFF;
        const std::size_t valueWords = type == 2 ? 4 : 1;
        // The length is in bytes and must match the type exactly: 16 for type 2, otherwise 4.
        if (length != valueWords * 4 || at + 2 + valueWords > words.size()) return false;
        const PanelRun* run = nullptr;
        std::uint32_t ordinal = 0;
        // Set ahead of the lookup so that a failure there reports the parameter, and put back to 2
        // once the record is accepted.
        fault = 1;
        if (page < 0 || index < 0 || !FindPanelConstant(PanelEcid(page, index), run, ordinal) ||
            run->group == 17 || (run->type != type && !(page == 107 && (index == 3 || index == 4))))
            return false;
        fault = 2;
        at += 2 + valueWords;
    }
    // Words left over after the last record make the body invalid.
    if (at != words.size()) return false;
    fault = 0;
    return true;
}


// ---------------------------------------------------------------------------
// Clock texts
// ---------------------------------------------------------------------------
namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so the leap day falls at the end of the year. 1970-01-01 becomes
    // year 1969, day 306, which gives day 135080 of era 4; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    // Rounds down for negative years too, where plain division would round towards zero.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of the day count before dividing by 365, so the last day of a leap
    // year does not slip into the next.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, so the civil year is one higher.
    y += m <= 2;
}

// Reads exactly n digits and refuses signs and blanks. The caller must make sure that s has at
// least at + n characters.
bool Digits(const std::string& s, std::size_t at, std::size_t n, unsigned& v) {
    v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + static_cast<unsigned>(s[i] - '0');
    }
    return true;
}

}  // namespace

std::string ClockText(std::int64_t localUs, int format) {
    constexpr std::int64_t kDayUs = 86'400'000'000;
    std::int64_t days = localUs / kDayUs;
    std::int64_t rest = localUs % kDayUs;
    // Division rounds towards zero, so a time before 1970 needs moving to the day before. For -1
    // the rest becomes the last microsecond of the day and days becomes -1, 1969-12-31.
    if (rest < 0) {
        rest += kDayUs;
        --days;
    }
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    const auto secs = static_cast<unsigned>(rest / 1'000'000);
    // Hundredths are cut off, not rounded, so the text cannot reach 100 or need a carry into the
    // seconds.
    const auto cs = static_cast<unsigned>(rest % 1'000'000 / 10'000);
    char buf[40];
    // Format 0 gives 12 digits with a two-digit year; any other value gives 16 digits with a
    // four-digit year and hundredths. ParseClock tells the two apart by their length.
    if (format == 0) {
        std::snprintf(buf, sizeof buf, "%02u%02u%02u%02u%02u%02u", static_cast<unsigned>(y % 100), m, d,
                      secs / 3600, secs / 60 % 60, secs % 60);
    } else {
        std::snprintf(buf, sizeof buf, "%04u%02u%02u%02u%02u%02u%02u", static_cast<unsigned>(y % 10000), m,
                      d, secs / 3600, secs / 60 % 60, secs % 60, cs);
    }
    return buf;
}

bool ParseClock(const std::string& text, std::int64_t& localUs) {
    unsigned year = 0, month = 0, day = 0, hh = 0, mm = 0, ss = 0, cc = 0;
    std::size_t at = 0;
    if (text.size() == 12) {
        if (!Digits(text, 0, 2, year)) return false;
        // Two-digit years cover 1970 to 2069: 69 is read as 2069 and 70 as 1970.
        year += year < 70 ? 2000 : 1900;
        at = 2;
    } else if (text.size() == 16) {
        if (!Digits(text, 0, 4, year)) return false;
        at = 4;
        if (!Digits(text, 14, 2, cc)) return false;
    } else {
        return false;
    }
    if (!Digits(text, at, 2, month) || !Digits(text, at + 2, 2, day) || !Digits(text, at + 4, 2, hh) ||
        !Digits(text, at + 6, 2, mm) || !Digits(text, at + 8, 2, ss))
        return false;
    if (month < 1 || month > 12 || day < 1 || hh > 23 || mm > 59 || ss > 59) return false;
    // The month's length is the distance between its first day and that of the next month, so leap
    // years need no rule of their own: February 2024 gives 29. December goes on to January of the
    // next year.
    const std::int64_t next = month == 12 ? DaysFromCivil(year + 1, 1, 1) : DaysFromCivil(year, month + 1, 1);
    const std::int64_t first = DaysFromCivil(year, month, 1);
    if (day > next - first) return false;
    const std::int64_t days = first + day - 1;
    // localUs is written only here, so a refused text leaves the caller's value as it was.
    localUs = ((days * 86'400 + hh * 3600 + mm * 60 + ss) * 1'000'000) + cc * 10'000;
    return true;
}

std::string AlarmText(std::uint64_t alid) {
    char buf[64];
    if (alid > kTemperatureAlarmBase) {
        std::snprintf(buf, sizeof buf, "temperature alarm %u", static_cast<unsigned>(alid - kTemperatureAlarmBase));
    } else {
        // The code packs the kind in its top byte, the unit in the next and the number in the
        // lower half: 0x02030005 reads as kind 2, unit 3, number 5. The kind is signed, so a top
        // byte of 0xFF shows as -1.
        const auto code = static_cast<std::uint32_t>(alid);
        std::snprintf(buf, sizeof buf, "kind %d, unit %u, number %u",
                      static_cast<int>(static_cast<std::int8_t>(code >> 24)), code >> 16 & 0xFF, code & 0xFFFF);
    }
    return buf;
}

// ---------------------------------------------------------------------------
// Clocks
// ---------------------------------------------------------------------------
namespace {

class SystemClocks final : public Clock {
public:
    // Suited to measuring spans such as timeouts, as it does not jump when the system time is set.
    // Its zero point has no meaning.
    std::int64_t SteadyMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::int64_t LocalUs() const override {
        const auto now = std::chrono::system_clock::now();
        const std::time_t t = std::chrono::system_clock::to_time_t(now);
        const std::int64_t us =
            std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
        // The local offset: the UTC breakdown read back as local time.
        std::int64_t offset = 0;
        {
            static std::mutex zone;
            std::lock_guard lock(zone);
            // gmtime returns a pointer to shared storage, so the result is copied while the lock
            // is held. In a zone one hour ahead, 12:00 UTC read back as local time is 11:00 UTC,
            // so the offset is +3600 seconds.
            std::tm utc = *std::gmtime(&t);
            utc.tm_isdst = -1;
            const std::time_t asLocal = std::mktime(&utc);
            offset = static_cast<std::int64_t>(t - asLocal);  // summer time included (tm_isdst -1)
        }
        return us + offset * 1'000'000;
    }
};

}  // namespace

const Clock& SystemClock() {
    static const SystemClocks clocks;
    return clocks;
}

std::int64_t TestClock::SteadyMs() const { return steadyMs_.load(); }
std::int64_t TestClock::LocalUs() const { return localUs_.load(); }
// Moves both clocks by the same span: 1500 adds 1500 ms to the steady clock and 1,500,000
// microseconds to the local one.
void TestClock::Advance(std::int64_t ms) {
    steadyMs_ += ms;
    localUs_ += ms * 1000;
}

}  // namespace gem
