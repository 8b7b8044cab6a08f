// script.cpp: reading and running the handler simulator's statements.
//
// Sections
//   1. the command table
//   2. reading statements
//   3. carrying out a command
//   4. the runner
#include "sim/script/script.h"

#include "sim/handler/handler_sim.h"

#include <orxfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace sim::script {

// ---------------------------------------------------------------------------
// 1. the command table
// ---------------------------------------------------------------------------
namespace {

// Turns the simulator's command lines into Statement values and carries them out through the
// Handler functions and the operator hooks. Parse reads a whole text through one Reader, and
// RunnerRunText then runs the untimed statements in written order and stores the timed and "on"
// ones in the Runner. The caller drives those through RunnerTick, which turns queued arrivals into
// Pending entries and runs the ones whose tick count is reached. Pending entries refer to
// statements by index, so the statement list grows until a cancel clears both lists together. A
// load re-enters the same path with its depth and folder saved around it.
constexpr CommandDesc kCommandTable[] = {
    {"send", Verb::Send, "MESSAGE", "send any message, in SML: send S2F105 W <B 1>."},
    {"reply", Verb::Reply, "MESSAGE", "with \"on SxFy\": answer every later SxFy with MESSAGE"},
    {"announce", Verb::Announce, "", "send S1F65 with the identification texts"},
    {"ident", Verb::Ident, "T1 T2 T3 T4", "the identification texts (quoted)"},
    {"status", Verb::Status, "B0 .. B7", "the eight status bytes S1F102 answers"},
    {"temperatures", Verb::Temperatures, "V ...", "the I2 values S2F132 answers"},
    {"ack", Verb::Ack, "SxFy N", "the acknowledge code answered to request SxFy"},
    {"withhold", Verb::Withhold, "SxFy", "keep the answers to SxFy until \"release SxFy\""},
    {"release", Verb::Release, "SxFy", "send the withheld answers to SxFy"},
    {"delay", Verb::Delay, "SxFy TIME", "answer SxFy that much later"},
    {"malformed", Verb::Malformed, "SxFy", "answer SxFy with an A item where its item belongs"},
    {"answer", Verb::Answer, "SxFy", "answer SxFy at once with the simulator's own answer again"},
    {"corrupt", Verb::Corrupt, "N", "the next N blocks go out with a wrong checksum"},
    {"flags", Verb::Flags, "BITS", "raise these flag bits"},
    {"link", Verb::Link, "N", "raise link status N (1, 2, 4 or 5)"},
    {"drop", Verb::Drop, "", "drop the board connection"},
    {"echo", Verb::Echo, "TEXT", "print TEXT"},
    {"defaults", Verb::Defaults, "", "the simulator's settings back to their defaults"},
    {"cancel", Verb::Cancel, "", "forget every timed and \"on\" statement"},
    {"load", Verb::Load, "FILE", "run a scenario file"},
    {"quit", Verb::Quit, "", "end the program"},
    {"help", Verb::Help, "", "list the commands"},
};

// Flag bits of the link statuses the handler can raise.
struct LinkStatusFlag {
    std::int64_t status;
    std::uint16_t bit;
};
// Read twice: ReadArguments accepts the statuses listed here, and Execute raises the bit beside
// the match. The error text in ReadArguments spells the numbers out again, so a new row has to be
// added there too.
constexpr LinkStatusFlag kLinkStatusFlags[] = {
    {1, 0x0002},
    {2, 0x0004},
    {4, 0x0010},
    {5, 0x0020},
};

// 86,400,000 ms, well below 2^31, so a time fits its 32-bit field and the signed tick comparisons
// in Reached and RunDue stay valid.
constexpr double kTimeMaxMs = 24.0 * 3600 * 1000;  // a day

}  // namespace

// Both the command lookup and the help text walk this span, so the order of the table is the order
// in which help lists the commands.
const std::span<const CommandDesc> kCommands{kCommandTable};

// ---------------------------------------------------------------------------
// 2. reading statements
// ---------------------------------------------------------------------------
namespace {

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Reading state: the text and the error to fill.
struct Reader {
    // A view of the caller's text, which has to outlive the reader and the words taken from it.
    std::string_view text;
    sml::Error* error;
    std::size_t pos = 0;

    // Returns false in each case, so a reading function can report and give up in one return. A
    // null error means the caller does not want the reason.
    bool Fail(std::size_t at, std::string what) const {
        if (error == nullptr) return false;
        // The line and column come from the SML reader's own count.
        std::string_view head = text.substr(0, std::min(at, text.size()));
        error->offset = at;
        error->line = 1 + static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n'));
        const std::size_t lineStart = head.rfind('\n');
        error->column = at - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
        error->what = std::move(what);
        return false;
    }
    // Blanks and comments up to the line end.
    void Blanks() { pos = sml::SkipSpace(text, pos, true); }
    char Peek() const { return pos < text.size() ? text[pos] : '\0'; }
    bool AtLineEnd() const { return pos >= text.size() || text[pos] == '\n'; }
    // Looks at the letters ahead without moving pos; the caller adds the word's size once it
    // accepts it. Empty when the next character is no letter.
    std::string_view Word() {
        std::size_t end = pos;
        while (end < text.size() && IsLetter(text[end])) ++end;
        return text.substr(pos, end - pos);
    }
};

bool ReadCodeArg(Reader& r, std::uint16_t& code) {
    r.Blanks();
    // Kept before the read, which is handed pos itself, so the error points at the start of the
    // argument.
    const std::size_t at = r.pos;
    const auto c = sml::ReadCode(r.text, r.pos);
    if (!c) return r.Fail(at, "expected a message code SxFy (stream 0..127, function 0..255)");
    code = *c;
    return true;
}

bool ReadNumberArg(Reader& r, std::int64_t lo, std::int64_t hi, std::int64_t& value) {
    r.Blanks();
    const std::size_t at = r.pos;
    const auto v = sml::ReadInteger(r.text, r.pos, r.error);
    // The SML reader was handed the error to fill, so nothing is reported here. A failed read or
    // range check leaves value as it was.
    if (!v) return false;
    if (*v < lo || *v > hi)
        return r.Fail(at, "a number " + std::to_string(lo) + ".." + std::to_string(hi));
    value = *v;
    return true;
}

// "2 s", "0.5 s", "200 ms".
bool ReadTime(Reader& r, std::uint32_t& ms) {
    r.Blanks();
    const std::size_t at = r.pos;
    std::size_t end = r.pos;
    // Takes digits and dots alone, which leaves the unit for Word and refuses signs and exponents:
    // "-2 s" gives an empty number.
    while (end < r.text.size() &&
           ((r.text[end] >= '0' && r.text[end] <= '9') || r.text[end] == '.'))
        ++end;
    double value = 0;
    std::istringstream digits{std::string(r.text.substr(r.pos, end - r.pos))};
    // The eof test refuses a number that was read only in part: "1.2.3" stops at the second dot
    // with characters left over.
    if (end == r.pos || !(digits >> value) || !digits.eof())
        return r.Fail(at, "expected a time: a number and s or ms (2 s, 0.5 s, 200 ms)");
    r.pos = end;
    r.Blanks();
    const std::string_view unit = r.Word();
    double factor = 0;
    if (unit == "s")
        factor = 1000;
    else if (unit == "ms")
        factor = 1;
    else
        return r.Fail(r.pos, "a time needs its unit: s or ms");
    r.pos += unit.size();
    const double total = value * factor;
    // Tested before the cast below, so the conversion to 32 bits cannot overflow.
    if (total > kTimeMaxMs) return r.Fail(at, "a time is at most a day");
    // Rounds to whole milliseconds: 0.5 s gives 500, while 0.4 ms gives 0, which "after" accepts
    // and "every" refuses.
    ms = static_cast<std::uint32_t>(std::lround(total));
    return true;
}

// A quoted text, or (with bare) the rest of the line before a comment.
bool ReadText(Reader& r, bool bare, std::string& out) {
    r.Blanks();
    const char q = r.Peek();
    if (q == '"' || q == '\'') {
        // Searches for the quote and the newline at once: whichever comes first decides whether
        // the text closes on its line. There are no escapes, so a text holding one kind of quote
        // is written in the other kind. A quoted text may be empty, a bare one may not.
        const std::size_t close = r.text.find_first_of(std::string{q, '\n'}, r.pos + 1);
        if (close == std::string_view::npos || r.text[close] != q)
            return r.Fail(r.pos, "text without its closing quote on the same line");
        out = std::string(r.text.substr(r.pos + 1, close - r.pos - 1));
        r.pos = close + 1;
        return true;
    }
    if (!bare) return r.Fail(r.pos, "expected a quoted text");
    // A comment starts after a blank, so a path may hold '#' and "//".
    std::size_t end = r.pos;
    while (
        end < r.text.size() && r.text[end] != '\n' &&
        !(end > 0 && (r.text[end - 1] == ' ' || r.text[end - 1] == '\t') &&
          (r.text[end] == '#' || r.text.substr(end, 2) == "//" || r.text.substr(end, 2) == "/*")))
        ++end;
    std::string_view t = r.text.substr(r.pos, end - r.pos);
    // Drops the blanks before a comment and the carriage return of a CRLF line, which would
    // otherwise become part of a path or an echoed text.
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r'))
        t.remove_suffix(1);
    if (t.empty()) return r.Fail(r.pos, "expected a text");
    out = std::string(t);
    // Stops before a comment or the newline; ReadStatement skips the comment and checks the line
    // end.
    r.pos = end;
    return true;
}

bool ReadMessageArg(Reader& r, sml::Message& message) {
    r.Blanks();
    auto m = sml::ReadMessage(r.text, r.pos, r.error);
    if (!m) return false;
    message = std::move(*m);
    return true;
}

// Expects a.verb to be set. Execute indexes numbers and texts without checking their size, so each
// case here has to fill exactly what the same verb reads there.
bool ReadArguments(Reader& r, Action& a) {
    std::int64_t n = 0;
    switch (a.verb) {
        case Verb::Send:
        case Verb::Reply:
            return ReadMessageArg(r, a.message);
        case Verb::Ident:
            a.texts.resize(4);
            for (std::string& t : a.texts)
                if (!ReadText(r, false, t)) return false;
            return true;
        case Verb::Status:
            for (int i = 0; i < 8; ++i) {
                if (!ReadNumberArg(r, 0, 255, n)) return false;
                a.numbers.push_back(n);
            }
            return true;
        case Verb::Temperatures:
            // Asks for at least one value, then goes on to the line end. Blanks runs before the
            // test, so a trailing comment ends the list instead of being read as a number.
            do {
                if (!ReadNumberArg(r, -32768, 32767, n)) return false;
                a.numbers.push_back(n);
                r.Blanks();
            } while (!r.AtLineEnd());
            return true;
        case Verb::Ack:
            if (!ReadCodeArg(r, a.code) || !ReadNumberArg(r, 0, 255, n)) return false;
            a.numbers.push_back(n);
            return true;
        case Verb::Delay: {
            std::uint32_t ms = 0;
            if (!ReadCodeArg(r, a.code) || !ReadTime(r, ms)) return false;
            // The delay travels in milliseconds, whatever unit it was written in: "2 s" is stored
            // as 2000.
            a.numbers.push_back(ms);
            return true;
        }
        case Verb::Withhold:
        case Verb::Release:
        case Verb::Malformed:
        case Verb::Answer:
            return ReadCodeArg(r, a.code);
        case Verb::Corrupt:
            if (!ReadNumberArg(r, 0, 1000000, n)) return false;
            a.numbers.push_back(n);
            return true;
        case Verb::Flags:
            if (!ReadNumberArg(r, 0, 0xFFFF, n)) return false;
            a.numbers.push_back(n);
            return true;
        case Verb::Link: {
            // Blanks are skipped first so that the later error points at the number and not at the
            // space before it.
            const std::size_t at = (r.Blanks(), r.pos);
            // The range is only a first sieve and the table decides: 3 passes here and is refused
            // below.
            if (!ReadNumberArg(r, 0, 255, n)) return false;
            const bool known = std::any_of(std::begin(kLinkStatusFlags), std::end(kLinkStatusFlags),
                                           [n](const LinkStatusFlag& f) { return f.status == n; });
            if (!known) return r.Fail(at, "link status is 1, 2, 4 or 5");
            a.numbers.push_back(n);
            return true;
        }
        case Verb::Echo:
        case Verb::Load:
            a.texts.resize(1);
            return ReadText(r, true, a.texts[0]);
        case Verb::Announce:
        case Verb::Drop:
        case Verb::Defaults:
        case Verb::Cancel:
        case Verb::Quit:
        case Verb::Help:
            return true;
    }
    return true;
}

// Reads the prefixes, then one command with its arguments. Expects a fresh Statement, because
// fields already set count as prefixes already seen.
bool ReadStatement(Reader& r, Statement& s) {
    // Kept for the line number, since an SML message may carry pos over several lines before the
    // statement ends.
    const std::size_t start = r.pos;
    for (;;) {
        r.Blanks();
        const std::size_t at = r.pos;
        const std::string_view word = r.Word();
        if (word == "on") {
            // The three prefix checks together enforce the order on, after, every, and refuse a
            // repeated prefix.
            if (s.on || s.afterMs || s.everyMs != 0) return r.Fail(at, "\"on\" comes first, once");
            r.pos += word.size();
            std::uint16_t code = 0;
            if (!ReadCodeArg(r, code)) return false;
            s.on = code;
        } else if (word == "after") {
            if (s.afterMs || s.everyMs != 0)
                return r.Fail(at, "\"after\" comes before \"every\", once");
            r.pos += word.size();
            std::uint32_t ms = 0;
            if (!ReadTime(r, ms)) return false;
            s.afterMs = ms;
        } else if (word == "every") {
            if (s.everyMs != 0) return r.Fail(at, "\"every\" once");
            r.pos += word.size();
            if (!ReadTime(r, s.everyMs)) return false;
            // A period of 0 would make the next run due at the moment of the last one. Times that
            // round to 0 are caught here too.
            if (s.everyMs == 0) return r.Fail(at, "\"every\" needs a time above 0");
            r.Blanks();
            // Word does not move pos, so a command that follows "every TIME" directly is still
            // there for the next pass of the loop. Without "times" the count stays 0, which means
            // without end.
            if (r.Word() == "times") {
                r.pos += 5;
                std::int64_t n = 0;
                if (!ReadNumberArg(r, 1, 1000000000, n)) return false;
                s.times = static_cast<std::uint32_t>(n);
            }
        } else {
            // The word is not consumed; it is read again below as the command.
            break;
        }
    }
    const std::size_t at = r.pos;
    const std::string_view word = r.Word();
    const auto command =
        std::find_if(kCommands.begin(), kCommands.end(),
                     [word](const CommandDesc& c) { return !word.empty() && word == c.word; });
    if (command == kCommands.end())
        return r.Fail(at, word.empty() ? "expected a command (\"help\" lists them)"
                                       : "unknown command \"" + std::string(word) + "\"");
    r.pos += word.size();
    s.action.verb = command->verb;
    // RunnerRunText relies on this check when it dereferences s.on for a reply. A reply is a
    // lasting rule and not a run, so times make no sense with it.
    if (command->verb == Verb::Reply && (!s.on || s.afterMs || s.everyMs != 0))
        return r.Fail(at, "\"reply\" goes with \"on SxFy\" alone");
    if (!ReadArguments(r, s.action)) return false;
    r.Blanks();
    // One command to a line: anything but a comment after the arguments refuses the statement, and
    // with it the whole text.
    if (!r.AtLineEnd()) return r.Fail(r.pos, "unexpected text after the command");
    s.line = 1 + static_cast<std::size_t>(std::count(
                     r.text.begin(), r.text.begin() + static_cast<std::ptrdiff_t>(start), '\n'));
    return true;
}

}  // namespace

// All or nothing: the statements read before an error are dropped with the local vector, so a
// caller never gets half a scenario.
std::optional<std::vector<Statement>> Parse(std::string_view text, sml::Error* error) {
    std::vector<Statement> statements;
    Reader r{text, error};
    for (;;) {
        // A statement leaves pos at its newline or at the end of the text. Without the line-end
        // argument that Blanks passes, this call goes on over newlines and blank lines to the next
        // statement.
        r.pos = sml::SkipSpace(text, r.pos);
        if (r.pos >= text.size()) return statements;
        Statement s;
        if (!ReadStatement(r, s)) return std::nullopt;
        statements.push_back(std::move(s));
    }
}

// ---------------------------------------------------------------------------
// 3. carrying out a command
// ---------------------------------------------------------------------------
namespace {

// Without a note hook the text is dropped.
void Note(const Runner& runner, const std::string& text) {
    if (runner.hooks.note != nullptr) runner.hooks.note(runner.hooks.self, text);
}

std::string CodeText(std::uint16_t code) {
    return sml::PrintHeader(code, false);
}

std::string HelpText() {
    std::string out =
        "statements: [on SxFy] [after TIME] [every TIME [times N]] COMMAND  (TIME: 2 s, 200 ms)\n";
    for (const CommandDesc& c : kCommands) {
        std::string left = std::string(c.word) + (c.arguments[0] != '\0' ? " " : "") + c.arguments;
        // Pads the left column to 22 characters and keeps at least one blank after longer entries:
        // "drop" grows from 4 to 22, an entry of 25 would grow to 26. The size never shrinks, so
        // nothing is cut off.
        left.resize(std::max<std::size_t>(left.size() + 1, 22), ' ');
        out += "  " + left + c.help + '\n';
    }
    return out;
}

// False when the simulator does not take the fault for this code, after telling the operator.
// Withhold uses the result to avoid announcing something that did not happen.
bool SetFault(const Runner& runner, std::uint16_t code, ReplyFault fault, unsigned delayMs) {
    if (HandlerSetReplyFault(code, fault, delayMs)) return true;
    Note(runner, CodeText(code) +
                     " is not answered by the simulator (a \"reply\" rule "
                     "can answer it)");
    return false;
}

// 0, or 1 for a load that failed.
int Execute(Runner& runner, const Statement& s, std::uint32_t now) {
    const Action& a = s.action;
    switch (a.verb) {
        case Verb::Send: {
            if (runner.hooks.connected != nullptr && !runner.hooks.connected(runner.hooks.self)) {
                Note(runner, "no host is connected: " + CodeText(a.message.Code()) + " not sent");
                // Not counted as a failure: RunDue stops a repeating statement on a nonzero
                // result, so a repeated send carries on once a host connects.
                return 0;
            }
            const std::vector<std::uint8_t> data = secs::EncodeAll(a.message.items);
            // S2F105 without W has an odd function and expects no reply, so it counts as a report;
            // the same message with W does not, nor does one with an even function.
            const bool report = !a.message.wait && (a.message.function & 1) != 0;
            static_cast<void>(
                HandlerSendMessage(HandlerSend{a.message.Code(), a.message.wait, report}, data));
            return 0;
        }
        case Verb::Reply:  // installed when read
            return 0;
        case Verb::Announce:
            static_cast<void>(HandlerAnnounce());
            return 0;
        case Verb::Ident:
            HandlerSetIdent({a.texts[0], a.texts[1], a.texts[2], a.texts[3]});
            return 0;
        case Verb::Status: {
            // ReadArguments stored exactly eight numbers from 0 to 255, so neither the indexing
            // nor the cast loses anything.
            std::array<std::uint8_t, 8> bytes{};
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<std::uint8_t>(a.numbers[i]);
            HandlerSetStatusBytes(bytes);
            return 0;
        }
        case Verb::Temperatures: {
            std::vector<std::int16_t> values;
            for (const std::int64_t v : a.numbers) values.push_back(static_cast<std::int16_t>(v));
            HandlerSetTemperatures(values);
            return 0;
        }
        case Verb::Ack:
            if (!HandlerSetAck(a.code, static_cast<std::uint8_t>(a.numbers[0])))
                Note(runner, CodeText(a.code) +
                                 " is not a request the simulator acknowledges (a \"reply\" "
                                 "rule can answer it)");
            return 0;
        case Verb::Withhold:
            if (SetFault(runner, a.code, ReplyFault::Withhold, 0))
                Note(runner, "the answers to " + CodeText(a.code) +
                                 " are withheld until \"release " + CodeText(a.code) + "\"");
            return 0;
        case Verb::Release:
            Note(runner, "released " + std::to_string(HandlerReleaseHeld(a.code)) +
                             " answer(s) to " + CodeText(a.code));
            return 0;
        case Verb::Delay:
            SetFault(runner, a.code, ReplyFault::Delay, static_cast<unsigned>(a.numbers[0]));
            return 0;
        case Verb::Malformed:
            SetFault(runner, a.code, ReplyFault::Malformed, 0);
            return 0;
        case Verb::Answer:
            // A reply rule and a reply fault are separate settings, so both have to be cleared to
            // get back the simulator's own answer.
            HandlerClearAnswer(a.code);
            static_cast<void>(HandlerSetReplyFault(a.code, ReplyFault::None));
            return 0;
        case Verb::Corrupt:
            HandlerCorruptBlocks(static_cast<unsigned>(a.numbers[0]));
            return 0;
        case Verb::Flags:
            HandlerRaiseFlags(static_cast<std::uint16_t>(a.numbers[0]));
            return 0;
        case Verb::Link:
            for (const LinkStatusFlag& f : kLinkStatusFlags)
                if (f.status == a.numbers[0]) HandlerRaiseFlags(f.bit);
            return 0;
        case Verb::Drop:
            if (runner.hooks.drop != nullptr)
                runner.hooks.drop(runner.hooks.self);
            else
                Note(runner, "no connection to drop here");
            return 0;
        case Verb::Echo:
            Note(runner, a.texts[0]);
            return 0;
        case Verb::Defaults:
            HandlerDefaults();
            return 0;
        case Verb::Cancel:
            // Clears runner.statements while s is still in use. That works because both callers
            // pass a statement held outside that list.
            RunnerCancel(runner);
            return 0;
        case Verb::Load: {
            // As deep as the file the statement was written in, also when it
            // runs later: a timed load of its own file ends at the limit.
            const unsigned depth = std::exchange(runner.loadDepth, s.depth);
            const int result = RunnerRunFile(runner, a.texts[0], now);
            // Puts back the depth of whatever ran the load. A load written in a typed scenario has
            // depth 1; run from a tick, it counts from 1 and not from 0.
            runner.loadDepth = depth;
            return result;
        }
        case Verb::Quit:
            if (runner.hooks.quit != nullptr) runner.hooks.quit(runner.hooks.self);
            return 0;
        case Verb::Help:
            Note(runner, HelpText());
            return 0;
    }
    return 0;
}

// A time reached: `now` is at or past `due` (the tick count wraps).
bool Reached(std::uint32_t now, std::uint32_t due) {
    // The unsigned difference read as signed survives the wrap: due 0xFFFFFFF0 and now 0x10 differ
    // by +32, so the time is reached. It holds while the two lie less than 2^31 ms apart.
    return static_cast<std::int32_t>(now - due) >= 0;
}

// Puts a statement on the list for its first run counted from `now`.
void Schedule(Runner& runner, std::size_t index, std::uint32_t now) {
    const Statement& s = runner.statements[index];
    // Without "every", earlier entries stay, so two arrivals inside one "after" time give two
    // runs.
    if (s.on && s.everyMs != 0)  // an arrival restarts the series
        std::erase_if(runner.pending, [index](const Pending& p) { return p.statement == index; });
    // "after 1 s every 5 s" first runs at now + 1000, "every 5 s" alone at now + 5000. With
    // neither, as in a plain "on", this is 0 and the run is due at once.
    const std::uint32_t first = s.afterMs ? *s.afterMs : s.everyMs;
    runner.pending.push_back(Pending{index, now + first, s.everyMs != 0 ? s.times : 1});
}

void RunDue(Runner& runner, std::uint32_t now) {
    // One pass: runs that fall due meanwhile (a statement's next run, or
    // statements a "load" adds) wait for the next tick, except those due at
    // once, which a load runs itself.
    std::vector<Pending> due;
    std::vector<Pending> later;
    for (const Pending& p : runner.pending) (Reached(now, p.due) ? due : later).push_back(p);
    if (due.empty()) return;
    // Oldest due time first, compared by distance from now so that the wrap does not matter: at
    // now 100, due 90 (-10) comes before due 95 (-5). Being stable, the sort keeps equal times in
    // the order they were scheduled.
    std::stable_sort(due.begin(), due.end(), [now](const Pending& a, const Pending& b) {
        return static_cast<std::int32_t>(a.due - now) < static_cast<std::int32_t>(b.due - now);
    });
    // Has to happen before anything runs, because commands add to runner.pending. A load calls
    // RunDue again from inside, and finds none of the entries held in the local list here, so none
    // runs twice.
    runner.pending = std::move(later);
    const unsigned generation = runner.generation;
    for (Pending p : due) {
        // After a cancel the indexes in the local list no longer refer to the statements they were
        // made for, so this has to come before the lookup below.
        if (runner.generation != generation) return;  // a cancel forgot what was due
        // A copy: the command may add statements (load) or forget them (cancel).
        const Statement s = runner.statements[p.statement];
        // The next run is queued before the command executes, so a cancel in that command forgets
        // it as well. With "times 3", left goes 3, 2, 1, and the entry with 1 is not queued again;
        // 0 stays 0 and repeats without end.
        if (s.everyMs != 0 && p.left != 1) {
            // Counts from the planned time and not from now, so late ticks do not add up. Due 1000
            // with a period of 500, run at 1010, is next due at 1500; run at 1700, when 1500 has
            // passed too, it moves to 2200.
            p.due += s.everyMs;
            if (Reached(now, p.due)) p.due = now + s.everyMs;  // fell behind: no burst
            if (p.left != 0) --p.left;
            runner.pending.push_back(p);
        }
        // A timed or "on" load that fails stops repeating: a file that loads
        // itself every few ms ends at the depth or statement limit.
        if (Execute(runner, s, now) != 0 && runner.generation == generation)
            std::erase_if(runner.pending,
                          [&p](const Pending& q) { return q.statement == p.statement; });
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// 4. the runner
// ---------------------------------------------------------------------------
int RunnerRunText(Runner& runner, std::string_view text, std::uint32_t now,
                  const std::string& origin) {
    sml::Error error;
    // The whole text is read before anything runs, so an error in its last line means that its
    // first line has no effect either.
    auto statements = Parse(text, &error);
    if (!statements) {
        Note(runner, origin + ": " + sml::ErrorText(error));
        return 1;
    }
    std::size_t waiting = 0;
    for (const Statement& s : *statements)
        if (s.on || s.afterMs || s.everyMs != 0) ++waiting;
    // Also checked before the first statement runs, so a refused text leaves nothing behind. With
    // 998 stored, a text with 2 more is taken and one with 3 is refused.
    if (runner.statements.size() + waiting > kWaitingMax) {
        Note(runner, origin + ": more than " + std::to_string(kWaitingMax) +
                         " statements would wait for a time or an arrival; not run");
        return 1;
    }
    for (Statement& s : *statements) {
        // Depth and the path of a load are fixed while the text is read. When a timed statement
        // runs later, runner.loadDepth and runner.folder no longer describe the file it came from.
        s.depth = runner.loadDepth;
        // A file a file loads lies beside it unless its path says otherwise.
        if (s.action.verb == Verb::Load && !runner.folder.empty() &&
            std::filesystem::path(s.action.texts[0]).is_relative())
            s.action.texts[0] = (std::filesystem::path(runner.folder) / s.action.texts[0]).string();
        // The rule goes straight to the simulator, so it is in force for the statements after it
        // and needs no place in the waiting list.
        if (s.action.verb == Verb::Reply) {
            HandlerSetAnswer(*s.on, s.action.message.Code(),
                             secs::EncodeAll(s.action.message.items));
            continue;
        }
        if (!s.on && !s.afterMs && s.everyMs == 0) {
            // A load that fails has already printed its note, and the rest of the text still runs.
            static_cast<void>(Execute(runner, s, now));  // at once, in the order written
            continue;
        }
        // Stored statements keep their place after their last run, so the indexes in pending stay
        // valid until a cancel clears the list.
        runner.statements.push_back(s);
        // An "on" statement gets no pending entry yet; RunnerTick schedules it when its message
        // arrives.
        if (!s.on) Schedule(runner, runner.statements.size() - 1, now);
    }
    // Runs statements such as "after 0 s" before returning, along with older entries that have
    // fallen due.
    RunDue(runner, now);
    return 0;
}

int RunnerRunFile(Runner& runner, const std::string& path, std::uint32_t now) {
    // The first file typed runs at depth 1 and the eighth nested one at depth 8, where a further
    // load is refused. This also ends a file that loads itself.
    if (runner.loadDepth >= kLoadDepthMax) {
        Note(runner, path + ": files load each other deeper than " + std::to_string(kLoadDepthMax) +
                         "; not loaded");
        return 1;
    }
    int error = 0;
    std::FILE* file = OrxFileOpenRead(path.c_str(), &error);
    if (file == nullptr) {
        Note(runner, path + ": cannot be read: " + OrxFileErrorText(error));
        return 1;
    }
    // The extra byte tells a file of exactly the limit from a larger one: 1,048,576 bytes read is
    // accepted, 1,048,577 is refused below.
    std::string text(kScenarioMaxBytes + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    // Has to be asked before fclose, after which the stream may not be used.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        Note(runner, path + ": cannot be read");
        return 1;
    }
    if (text.size() > kScenarioMaxBytes) {
        Note(runner, path + ": cannot be read: larger than " +
                         std::to_string(kScenarioMaxBytes / 1024) + " KiB");
        return 1;
    }
    ++runner.loadDepth;
    // The folder of this file becomes the base for the relative loads in it, and the previous one
    // is put back afterwards, so the loading file's own later paths still resolve.
    const std::string folder =
        std::exchange(runner.folder, std::filesystem::path(path).parent_path().string());
    const int result = RunnerRunText(runner, text, now, path);
    runner.folder = folder;
    --runner.loadDepth;
    return result;
}

void RunnerArrived(Runner& runner, std::uint16_t code) {
    std::lock_guard guard(runner.arrivedLock);
    // Clears the top bit so that the code can equal one read after "on", which fits in 15 bits:
    // 0x8141 is stored as 0x0141.
    runner.arrived.push_back(static_cast<std::uint16_t>(code & 0x7FFF));
}

void RunnerTick(Runner& runner, std::uint32_t now) {
    std::vector<std::uint16_t> arrived;
    {
        std::lock_guard guard(runner.arrivedLock);
        // Takes the queue in one step and lets go of the lock before anything runs, so the thread
        // that reports arrivals does not wait for commands to finish.
        arrived.swap(runner.arrived);
    }
    for (const std::uint16_t code : arrived)
        for (std::size_t i = 0; i < runner.statements.size(); ++i) {
            const Statement& s = runner.statements[i];
            // A statement without "on" holds an empty optional, which equals no code. Schedule
            // changes pending but not statements, so the index and reference stay valid in this
            // loop.
            if (s.on == code) Schedule(runner, i, now);
        }
    RunDue(runner, now);
}

void RunnerCancel(Runner& runner) {
    runner.pending.clear();
    runner.statements.clear();
    // Clearing the lists does not reach the entries that a running RunDue holds in its local copy;
    // the changed number tells it to stop.
    ++runner.generation;
}

std::optional<std::uint32_t> RunnerNextDue(const Runner& runner) {
    std::optional<std::uint32_t> next;
    // Finds the earliest time by signed difference, as in Reached, so a due time just past the
    // wrap sorts after one just before it. The result may already lie in the past.
    for (const Pending& p : runner.pending)
        if (!next || static_cast<std::int32_t>(p.due - *next) < 0) next = p.due;
    return next;
}

}  // namespace sim::script
