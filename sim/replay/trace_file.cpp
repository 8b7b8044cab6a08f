// trace_file.cpp: reading a message trace, comparing its messages, and the
// simulator's side of writing one.
//
// Sections
//   1. the direction line
//   2. reading
//   3. comparing and printing
//   4. writing
#include "sim/replay/trace_file.h"

#include <orxfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace sim::trace {
namespace {

// ---------------------------------------------------------------------------
// 1. the direction line
// ---------------------------------------------------------------------------
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reading past the end gives a NUL, which is no digit, blank or mark the readers look for. They
// can therefore test the next character without a bounds check of their own.
char At(std::string_view t, std::size_t p) {
    return p < t.size() ? t[p] : '\0';
}

// n digits at p as a number; false when they are not all there.
bool Digits(std::string_view t, std::size_t& p, std::size_t n, int& value) {
    value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!IsDigit(At(t, p + i))) return false;
        value = value * 10 + (t[p + i] - '0');
    }
    // The position moves only when all n digits were there; value may have changed even on
    // failure.
    p += n;
    return true;
}

std::size_t Blanks(std::string_view t, std::size_t p) {
    while (At(t, p) == ' ' || At(t, p) == '\t') ++p;
    return p;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(int y, int m, int d) {
    // January and February count as the end of the year before, so the leap day falls on the last
    // day of the shifted year and needs no special case.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March. For 1970-01-01 the year is 1969, era 4 and yoe 369; doy is 306 and doe
    // 135080, and 4 * 146097 + 135080 - 719468 gives 0. For 1970-03-01 the result is 59.
    const unsigned doy =
        (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// "YYYY-MM-DD" (then a blank or T) at p.
bool ReadDate(std::string_view t, std::size_t& p, std::int64_t& days) {
    // Works on a copy of the position, so text that is no date leaves p where it was and
    // ReadHeader can try a time there. The steps over '-' inside the condition rely on its left to
    // right evaluation.
    std::size_t q = p;
    int y = 0, m = 0, d = 0;
    if (!Digits(t, q, 4, y) || At(t, q) != '-' || !Digits(t, ++q, 2, m) || At(t, q) != '-' ||
        !Digits(t, ++q, 2, d))
        return false;
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    if (At(t, q) != ' ' && At(t, q) != '\t' && At(t, q) != 'T') return false;
    days = DaysFromCivil(y, m, d);
    p = Blanks(t, q + 1);
    return true;
}

// "HH:MM:SS" with an optional ".mmm" (1..3 digits) at p.
bool ReadTime(std::string_view t, std::size_t& p, std::int64_t& ms) {
    std::size_t q = p;
    int h = 0, m = 0, s = 0;
    if (!Digits(t, q, 2, h) || At(t, q) != ':' || !Digits(t, ++q, 2, m) || At(t, q) != ':' ||
        !Digits(t, ++q, 2, s))
        return false;
    // A second of 60 is let through, as a leap second is written that way.
    if (h > 23 || m > 59 || s > 60) return false;
    int fraction = 0;
    if (At(t, q) == '.') {
        ++q;
        int scale = 100;
        std::size_t n = 0;
        for (; IsDigit(At(t, q)); ++q, ++n) {
            // Digits after the third are read but do not count. The first is worth 100 ms, so ".5"
            // is 500 and ".789" is 789; a point without a digit is refused below.
            if (n < 3) fraction += (t[q] - '0') * scale;
            scale /= 10;
        }
        if (n == 0) return false;
    }
    // 12:34:56.789 becomes 45296 seconds, so 45296789 ms.
    ms = ((h * 60 + m) * 60 + s) * std::int64_t{1000} + fraction;
    p = q;
    return true;
}

// The word at p, when it is `word`.
bool Word(std::string_view t, std::size_t& p, std::string_view word) {
    // Compares a prefix only and does not ask for a word boundary; p must not lie beyond the end
    // of t, or substr throws.
    if (t.substr(p, word.size()) != word) return false;
    p += word.size();
    return true;
}

// "host -> handler" (true) or "handler -> host" (false) at p.
std::optional<bool> ReadDirection(std::string_view t, std::size_t& p) {
    std::size_t q = p;
    bool fromHost = false;
    if (Word(t, q, "host")) {
        fromHost = true;
    } else if (!Word(t, q, "handler")) {
        return std::nullopt;
    }
    q = Blanks(t, q);
    if (!Word(t, q, "->")) return std::nullopt;
    q = Blanks(t, q);
    // The second end must be the other one, so "host -> host" is no direction line. As before, p
    // moves only on success.
    if (!Word(t, q, fromHost ? "handler" : "host")) return std::nullopt;
    p = q;
    return fromHost;
}

// What a direction line says, held by ReadTrace until the message below it has been read. An empty
// ms means the line had no time stamp; dated tells whether ms counts from 1970 or from midnight.
struct Header {
    bool fromHost = false;
    std::optional<std::int64_t> ms;
    bool dated = false;
    std::uint16_t transaction = 0;
    bool damaged = false;
    std::size_t line = 0;
};

// Faults a writer names on a message's direction line.
constexpr const char* kDamage[] = {"not accepted by the board", "cut: no last block",
                                   "bad checksum", "checksum spoiled"};

// The body of a comment line (after its marker), when it is a message's
// direction line.
std::optional<Header> ReadHeader(std::string_view body) {
    Header h;
    std::size_t p = Blanks(body, 0);
    std::int64_t days = 0, ms = 0;
    if (ReadDate(body, p, days)) h.dated = true;
    if (ReadTime(body, p, ms)) {
        // Days are 64 bits wide, so the product does not overflow. Without a date the value stays
        // within the day, and ReadTrace adds the days that have passed.
        h.ms = ms + (h.dated ? days * 86400000 : 0);
        p = Blanks(body, p);
    } else if (h.dated) {
        return std::nullopt;  // a date without its time
    }
    const auto direction = ReadDirection(body, p);
    if (!direction) return std::nullopt;
    h.fromHost = *direction;
    // Notes are looked for only behind the direction.
    const std::string_view rest = body.substr(p);
    // A dropped block has a direction but no message of its own. Taking it as a header would
    // replace the one that is waiting for its message.
    if (rest.find("block dropped") != std::string_view::npos) return std::nullopt;
    if (const std::size_t tx = rest.find("tx 0x"); tx != std::string_view::npos) {
        unsigned value = 0;
        // At most four hex digits are read, so the value fits 16 bits; "tx 0x0001" gives 1. The
        // first other character ends the number, and a line without the mark leaves the
        // transaction at 0.
        for (std::size_t i = tx + 5; i < rest.size() && i < tx + 9; ++i) {
            const char c = rest[i];
            const int d = IsDigit(c)               ? c - '0'
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                   : -1;
            if (d < 0) break;
            value = value * 16 + static_cast<unsigned>(d);
        }
        h.transaction = static_cast<std::uint16_t>(value);
    }
    // A part of the note is enough: "bad checksum, not answered" is found through "bad checksum".
    // The words SimulatorEntryText writes for a bad checksum must stay in step with this list.
    for (const char* fault : kDamage)
        if (rest.find(fault) != std::string_view::npos) h.damaged = true;
    return h;
}

// ---------------------------------------------------------------------------
// 2. reading
// ---------------------------------------------------------------------------
struct Lines {
    std::string_view text;
    std::size_t pos = 0;   // counted up to here
    std::size_t line = 1;  // at pos
    std::size_t column = 1;

    void To(std::size_t at) {
        // An earlier offset cannot be reached by counting on, so counting starts over from the
        // top.
        if (at < pos) pos = 0, line = 1, column = 1;
        for (; pos < at && pos < text.size(); ++pos) {
            if (text[pos] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
    }
    // Fills in the place and the reason. Without an error object it returns before counting, so a
    // caller that wants no details pays nothing for them.
    bool Fail(std::size_t at, std::string what, sml::Error* error) {
        if (error == nullptr) return false;
        To(at);
        *error = sml::Error{at, line, column, std::move(what)};
        return false;
    }
};

int HexDigit(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Where a line of the message's text that is a comment naming the bytes
// that make no item ("// N bytes that make no item: 01 02 ...") lists them,
// or npos. Only a line that starts with the comment counts (a quoted text
// may hold the same words).
std::size_t LeftoverList(std::string_view message) {
    constexpr std::string_view kMark = "bytes that make no item:";
    for (std::size_t start = 0; start < message.size();) {
        const std::size_t end = std::min(message.find('\n', start), message.size());
        // Blanks does not step over a newline, so p stays within this line and end - p cannot go
        // below zero.
        const std::size_t p = Blanks(message, start);
        if (message.substr(p, 2) == "//") {
            const std::size_t mark = message.substr(p, end - p).find(kMark);
            if (mark != std::string_view::npos) return p + mark + kMark.size();
        }
        start = end + 1;
    }
    return std::string_view::npos;
}

// The bytes a writer named in that comment.
void ReadLeftover(std::string_view message, Entry& entry) {
    // The reader of the items passes over comments, so these bytes would be lost if they were not
    // taken from the text here.
    std::size_t p = LeftoverList(message);
    if (p == std::string_view::npos) return;
    const std::size_t end = std::min(message.find('\n', p), message.size());
    while (p < end) {
        p = Blanks(message, p);
        if (p >= end) break;
        const int hi = HexDigit(At(message, p)), lo = HexDigit(At(message, p + 1));
        // The list ends at the first thing that is not two hex digits. "01 02 ..." gives the bytes
        // 1 and 2 and sets leftoverCut; other words end it without setting the flag.
        if (hi < 0 || lo < 0) {
            if (message.substr(p, 3) == "...") entry.leftoverCut = true;
            break;
        }
        entry.leftover.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
        p += 2;
    }
}

constexpr std::int64_t kDayMs = 86400000;
constexpr std::size_t kReorderReach = 8;  // entries looked ahead for a late request

// The request must be from the host with the wait bit set, and the reply's code must be one higher
// under the same transaction. S2F111 W is 2 * 256 + 111 = 623, and its reply S2F112 is 624.
bool AnswersTo(const Entry& reply, const Entry& request) {
    return !reply.fromHost && request.fromHost && request.message.wait &&
           reply.transaction == request.transaction && reply.message.function != 0 &&
           reply.message.Code() == request.message.Code() + 1;
}

// Whether a reply to this request follows it before the request is sent
// again: then the request stands where it was sent.
bool AnsweredLater(const std::vector<Entry>& entries, std::size_t at) {
    const Entry& request = entries[at];
    for (std::size_t k = at + 1; k < entries.size(); ++k) {
        const Entry& e = entries[k];
        if (AnswersTo(e, request)) return true;
        if (e.fromHost && e.message.Code() == request.message.Code() &&
            e.transaction == request.transaction)
            return false;
    }
    return false;
}

// The control writes a host message's trace after the board has taken it,
// and the link thread may read and trace the handler's reply meanwhile: a
// reply can stand before its request. Such a request (the next host message
// with the function below and the reply's transaction, a few entries on,
// that no reply follows) is put back just before the reply. A request put
// back has its reply right after it, so a trace written in the order read
// reads in that order again.
void RequestsBeforeReplies(std::vector<Entry>& entries) {
    for (std::size_t j = 0; j < entries.size(); ++j) {
        const Entry& reply = entries[j];
        if (reply.fromHost || (reply.message.function & 1) != 0 || reply.message.function == 0)
            continue;
        bool asked = false;  // a request before it waits for this reply
        for (std::size_t p = j; p-- > 0 && !asked;) {
            if (AnswersTo(reply, entries[p])) asked = true;
            if (!entries[p].fromHost && entries[p].message.Code() == reply.message.Code() &&
                entries[p].transaction == reply.transaction)
                break;  // that earlier request had its reply already
        }
        if (asked) continue;
        for (std::size_t i = j + 1; i < entries.size() && i <= j + kReorderReach; ++i) {
            if (!AnswersTo(reply, entries[i]) || AnsweredLater(entries, i)) continue;
            Entry request = std::move(entries[i]);
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(j), std::move(request));
            ++j;
            break;
        }
    }
}

}  // namespace

std::optional<std::vector<Entry>> ReadTrace(std::string_view text, sml::Error* error) {
    std::vector<Entry> entries;
    // Besides the position, the loop carries the header waiting for its message and the clock for
    // dateless stamps; both change from message to message.
    Lines lines{text};
    std::optional<Header> pending;
    std::optional<std::int64_t> lastMs;  // of the dateless stamp before
    std::int64_t dayOffset = 0;          // days added to dateless stamps
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            ++pos;
            continue;
        }
        const bool lineComment = c == '#' || (c == '/' && At(text, pos + 1) == '/');
        if (lineComment) {
            const std::size_t body = pos + (c == '#' ? 1 : 2);
            const std::size_t end = std::min(text.find('\n', pos), text.size());
            // Other comments give no header and leave a waiting one in place, so notes may stand
            // between a direction line and its message. A second direction line replaces the
            // first.
            if (auto h = ReadHeader(text.substr(body, end - body))) {
                lines.To(pos);
                h->line = lines.line;
                pending = h;
            }
            // Stops on the newline, which the blank branch then takes.
            pos = end;
            continue;
        }
        if (c == '/' && At(text, pos + 1) == '*') {
            const std::size_t end = text.find("*/", pos + 2);
            // A block comment that is not closed runs to the end of the text.
            pos = end == std::string_view::npos ? text.size() : end + 2;
            continue;
        }
        // A trial read on a copy: ReadMessage has to start at the code itself, so pos must not
        // move yet.
        std::size_t at = pos;
        if (!sml::ReadCode(text, at))
            return lines.Fail(pos, "expected a message (SxFy) or a comment", error), std::nullopt;
        if (!pending)
            return lines.Fail(pos,
                              "a message without its direction line (\"// TIME host -> "
                              "handler\" or \"handler -> host\") before it",
                              error),
                   std::nullopt;
        // ReadMessage moves pos behind the message. The start is needed afterwards for the
        // header's line and for the text in which the leftover comment is looked for.
        const std::size_t start = pos;
        auto message = sml::ReadMessage(text, pos, error);
        if (!message) return std::nullopt;
        // The character just before the new position must be the closing point. This catches a
        // trace that ends after a complete item, which would otherwise pass as a whole message.
        if (pos == 0 || text[pos - 1] != '.')
            return lines.Fail(pos,
                              "the message has no closing '.' (is the trace cut off "
                              "here?)",
                              error),
                   std::nullopt;
        Entry e;
        e.fromHost = pending->fromHost;
        e.transaction = pending->transaction;
        e.damaged = pending->damaged;
        e.line = pending->line;
        lines.To(start);
        e.messageLine = lines.line;
        if (pending->ms) {
            std::int64_t ms = *pending->ms;
            if (!pending->dated) {
                // Only a step back of more than half a day counts as midnight, so stamps slightly
                // out of order do not add one. From 23:59:59.900 to 00:00:00.100 the step is
                // 86399800 ms, and the second stamp becomes 86400100.
                if (lastMs && *lastMs - ms > kDayMs / 2) ++dayOffset;  // past midnight
                // The raw stamp is kept, without the added days, because the next one is compared
                // as it was written.
                lastMs = ms;
                ms += dayOffset * kDayMs;
            }
            e.ms = ms;
        }
        e.message = std::move(*message);
        ReadLeftover(text.substr(start, pos - start), e);
        entries.push_back(std::move(e));
        // One direction line serves one message; a second message below it fails for want of its
        // own.
        pending.reset();
    }
    // Done after the whole text has been read, since a late request stands behind its reply. Day
    // offsets were settled in file order before this, and each entry takes its stamp and line
    // numbers along.
    RequestsBeforeReplies(entries);
    return entries;
}

std::optional<std::string> ReadFileText(const std::string& path, std::string* why) {
    // Only a regular file: a FIFO, a device or a directory would block or never end.
    int error = 0;
    std::FILE* in = OrxFileOpenRead(path.c_str(), &error);
    if (in == nullptr) {
        if (why != nullptr) *why = path + ": " + OrxFileErrorText(error);
        return std::nullopt;
    }
    std::string text;
    char chunk[65536];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) text.append(chunk, n);
    // fread gives 0 both at the end of the file and on an error, so the flag has to be asked for,
    // and before fclose ends the stream. What was read before an error is thrown away.
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        if (why != nullptr) *why = path + ": cannot be read";
        return std::nullopt;
    }
    return text;
}

// Encodes the items afresh. A masked text therefore goes in as its stars, and when leftoverCut is
// set only the leftover bytes that the writer showed are there.
std::vector<std::uint8_t> EntryData(const Entry& entry) {
    std::vector<std::uint8_t> data = secs::EncodeAll(entry.message.items);
    data.insert(data.end(), entry.leftover.begin(), entry.leftover.end());
    return data;
}

// ---------------------------------------------------------------------------
// 3. comparing and printing
// ---------------------------------------------------------------------------
namespace {

// SML printed over several lines, on one.
std::string Collapse(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') {
            out += text[i];
            continue;
        }
        // A line break and the indent after it become one blank, or nothing before '>' and at the
        // end. "<L[1]", "  <U4[1] 9>" and ">" on three lines become "<L[1] <U4[1] 9>>".
        std::size_t j = i + 1;
        while (j < text.size() && text[j] == ' ') ++j;
        if (j < text.size() && text[j] != '>') out += ' ';
        i = j - 1;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// A text the writer masked (a password: only '*').
bool Masked(const secs::Item& item) {
    // An empty text does not count as masked, though all_of alone would say yes to it; otherwise
    // it would match any text.
    return item.format == static_cast<std::uint8_t>(secs::Format::A) && !item.text.empty() &&
           std::all_of(item.text.begin(), item.text.end(), [](char c) { return c == '*'; });
}

// Items alike, where a masked text stands for any text.
bool SameItem(const secs::Item& a, const secs::Item& b) {
    if (a.format != b.format) return false;
    // Asked after the formats, so a mask stands for another text but not for a number or a list.
    // Either side may be the masked one.
    if (Masked(a) || Masked(b)) return true;
    if (a.format != 0) return a == b;
    // Lists, which have format 0, are walked here rather than compared with ==, so that a mask
    // deep inside still counts.
    if (a.items.size() != b.items.size()) return false;
    for (std::size_t i = 0; i < a.items.size(); ++i)
        if (!SameItem(a.items[i], b.items[i])) return false;
    return true;
}

// The counts must agree first, which also keeps the index within b.
bool SameItems(const std::vector<secs::Item>& a, const std::vector<secs::Item>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!SameItem(a[i], b[i])) return false;
    return true;
}

std::string ItemLine(const secs::Item& item) {
    return Collapse(sml::PrintItem(item));
}

// Where two item lists first differ ("" when they do not), with the two
// items there.
std::string ItemsDiffer(const std::vector<secs::Item>& a, const std::vector<secs::Item>& b,
                        const std::string& path, std::string& left, std::string& right) {
    for (std::size_t i = 0; i < a.size() || i < b.size(); ++i) {
        // Numbers count from 1, and path already ends in a dot for a nested list. A difference in
        // the second element of the first item gives "1." and then "1.2".
        const std::string here = path + std::to_string(i + 1);
        // One side has run out: the other still has an item here, and the missing one is shown as
        // "(none)".
        if (i >= a.size() || i >= b.size()) {
            left = i < a.size() ? ItemLine(a[i]) : "(none)";
            right = i < b.size() ? ItemLine(b[i]) : "(none)";
            return "item " + here;
        }
        if (SameItem(a[i], b[i])) continue;
        const bool lists = a[i].format == 0 && b[i].format == 0;
        // Goes deeper only when both are lists of the same length, where some element must differ.
        // Lists of unequal length are shown whole, so the reader sees which element is extra.
        if (lists && a[i].items.size() == b[i].items.size())
            return ItemsDiffer(a[i].items, b[i].items, here + ".", left, right);
        left = ItemLine(a[i]);
        right = ItemLine(b[i]);
        return "item " + here;
    }
    return "";
}

std::string LeftoverText(const Entry& e) {
    std::string out;
    for (const std::uint8_t b : e.leftover) {
        char buf[4];
        // A blank, two hex digits and the closing NUL fill the four characters exactly; the first
        // byte has no blank before it.
        std::snprintf(buf, sizeof buf, "%s%02X", out.empty() ? "" : " ", b);
        out += buf;
    }
    return out.empty() ? "(none)" : out;
}

}  // namespace

// Uses SameItems rather than ==, so masked texts match. A field added here has to be added to
// FirstDifference too, or two messages could differ with no words for it.
bool SameMessage(const Entry& a, const Entry& b) {
    return a.fromHost == b.fromHost && a.message.Code() == b.message.Code() &&
           a.message.wait == b.message.wait && SameItems(a.message.items, b.message.items) &&
           a.leftover == b.leftover;
}

// Tests the same parts in the same order as SameMessage, so the result is empty exactly when that
// returns true. Only the first difference is told: when the codes differ, the items are not looked
// at. Either output may be null, and both are set to empty strings when nothing differs.
std::string FirstDifference(const Entry& a, const Entry& b, std::string* expected,
                            std::string* came) {
    std::string left, right, where;
    if (a.fromHost != b.fromHost) {
        where = "the direction";
        left = DirectionText(a.fromHost);
        right = DirectionText(b.fromHost);
    } else if (a.message.Code() != b.message.Code()) {
        where = "the message";
        left = sml::PrintHeader(a.message.Code(), a.message.wait);
        right = sml::PrintHeader(b.message.Code(), b.message.wait);
    } else if (a.message.wait != b.message.wait) {
        where = "the wait bit";
        left = sml::PrintHeader(a.message.Code(), a.message.wait);
        right = sml::PrintHeader(b.message.Code(), b.message.wait);
    } else if (!SameItems(a.message.items, b.message.items)) {
        where = ItemsDiffer(a.message.items, b.message.items, "", left, right);
    } else if (a.leftover != b.leftover) {
        where = "the leftover bytes";
        left = LeftoverText(a);
        right = LeftoverText(b);
    }
    if (expected != nullptr) *expected = left;
    if (came != nullptr) *came = right;
    return where;
}

// ReadDirection must accept both texts, as SimulatorEntryText writes its direction lines with
// them.
const char* DirectionText(bool fromHost) {
    return fromHost ? "host -> handler" : "handler -> host";
}

std::string OneLine(const Entry& entry, std::size_t limit) {
    std::string text = Text(entry);
    // Drops the closing point and its newline before the lines are joined, or the point would end
    // up behind the last item.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, ".\n") == 0)
        text.resize(text.size() - 2);
    text = Collapse(text);
    // The limit counts characters before the mark, so a cut text is up to four longer: 164 at the
    // default of 160.
    if (text.size() > limit) text = text.substr(0, limit) + " ...";
    return text;
}

// Prints from the bytes EntryData builds, not from the file's text, so the layout and other
// comments of the trace that was read do not come back.
std::string Text(const Entry& entry) {
    return sml::PrintWire(entry.message.Code(), entry.message.wait, EntryData(entry));
}

// ---------------------------------------------------------------------------
// 4. writing
// ---------------------------------------------------------------------------
std::string SimulatorEntryText(bool fromHost, const HandlerMessage& m, const std::string& stamp) {
    char head[96];
    // Stamp apart, the line takes 30 characters with a four-digit transaction, so a stamp of up to
    // 65 fits in the buffer; snprintf cuts a longer one, and with it the end of the line.
    std::snprintf(head, sizeof head, "// %s %s  tx 0x%04X", stamp.c_str(), DirectionText(fromHost),
                  m.transaction);
    // Copied out first, because the same buffer is used again for the system word.
    std::string text = head;
    if (m.systemHigh != 0) {
        std::snprintf(head, sizeof head, "  sys 0x%04X", m.systemHigh);
        text += head;
    }
    if (m.blocks.size() > 1) text += "  " + std::to_string(m.blocks.size()) + " blocks";
    // Both wordings hold an entry of kDamage, so ReadTrace marks such a message damaged and
    // CompareTraces passes over it.
    if (!m.checksumOk) text += fromHost ? "  bad checksum, not answered" : "  checksum spoiled";
    return text + '\n' + sml::PrintTraced(m.code, m.wait, m.data);
}

}  // namespace sim::trace
