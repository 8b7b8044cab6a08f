// options.cpp: orx-gem's command line.
#include "gem/orx-gem/options.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace orxgem {

namespace {

using gem::hsms::Millis;

// Printed unchanged for --help. The defaults, ranges and exit codes are plain text here: nothing
// ties them to the checks in ParseOptions or to main's return values, so a change there needs the
// same change made here by hand.
const char kUsage[] =
    "usage: orx-gem [options]\n"
    "\n"
    "Serves GEM (SEMI E30) over HSMS-SS (E37.1) for the handler behind the ORX\n"
    "control, which it hosts headless (created by its class id; on Windows the\n"
    "registered ORX.ocx, in a message-only window; the board from ORX_BOARD as\n"
    "for every host). The operator's words are read from standard input, one a\n"
    "line: offline, online, local, remote, terminal TEXT, quit.\n"
    "\n"
    "  --listen tcp:HOST:PORT   passive: wait for the host there (default\n"
    "                           tcp:127.0.0.1:5000; port 0 picks a free one, named\n"
    "                           on stderr)\n"
    "  --active tcp:HOST:PORT   active: connect to the host there instead\n"
    "  --device-id N            the session's device id, 0..32767 (default 0)\n"
    "  --t3 S                   reply timeout, seconds (default 45)\n"
    "  --t5 S                   between connection attempts (default 10)\n"
    "  --t6 S                   control transaction timeout (default 5)\n"
    "  --t7 S                   not selected timeout (default 10)\n"
    "  --t8 S                   between the bytes of one message (default 5)\n"
    "  --linktest S             send a linktest every S seconds while selected\n"
    "                           (default 0: none)\n"
    "                           (timers: 0.1..600 s, to the millisecond)\n"
    "  --allow ADDR[,ADDR...]   the only host addresses let in (default: any\n"
    "                           loopback address); any other peer is closed\n"
    "                           before select\n"
    "  --max-message BYTES      the longest message read, header included,\n"
    "                           16..268435456 (default 1048576); a longer one is\n"
    "                           answered S9F11 and passed over\n"
    "  --trace FILE             append the GEM trace (SML) to FILE\n"
    "  --control STATE          the control state at start: offline,\n"
    "                           host-offline, local or remote (default remote)\n"
    "  --access-level N|panel   the highest access level a host's constant\n"
    "                           change gets, 0..7, or panel: the panel's own\n"
    "                           level at the time (default panel)\n"
    "  --state FILE             the state kept across restarts (reports, links,\n"
    "                           enables, the interface's constants, process\n"
    "                           programs, the spool), an SQLite file readable by\n"
    "                           its owner only; one per interface (default\n"
    "                           $XDG_DATA_HOME/orx/gem-state.db, else\n"
    "                           ~/.local/share/orx/gem-state.db; on Windows\n"
    "                           %LOCALAPPDATA%\\ORX\\gem-state.db; the consoles'\n"
    "                           default is gem-console-state.db beside it)\n"
    "  --help                   this text\n"
    "\n"
    "Exit codes: 0 ended (quit, SIGINT, SIGTERM; on Windows Ctrl+C, Ctrl+Break,\n"
    "the console closing), 1 the link or the HSMS side could not start, 2 wrong\n"
    "arguments, 3 the control could not be created, 4 the state file is refused\n"
    "(not a regular file, not such a state, of a newer schema, held by another\n"
    "interface: it is left as it is) or cannot be opened; on Windows 130 (Ctrl+C,\n"
    "Ctrl+Break) or 143 (the console closing) when a member of the control still\n"
    "waited for the handler a second after the request.\n";

// Takes decimal digits only, and the whole text must be used up: "12x" stops before its end and is
// refused, as are an empty text, a sign, a space and a number too large for 64 bits. Leading zeros
// pass. On failure out keeps its old value, so callers can report the error without undoing
// anything.
bool Number(std::string_view text, std::uint64_t max, std::uint64_t& out) {
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v > max)
        return false;
    out = v;
    return true;
}

// "12", "0.5", "1.250": seconds to the millisecond.
bool Seconds(std::string_view text, Millis& out) {
    // Without a dot this is npos, and substr(0, npos) below is the whole text. Digits are needed
    // on both sides of a dot, so ".5" and "5." are both refused.
    const std::size_t dot = text.find('.');
    std::uint64_t whole = 0;
    std::uint64_t frac = 0;
    // This limit only keeps the arithmetic small; each caller checks the range its own option
    // allows.
    if (!Number(text.substr(0, dot), 100000, whole)) return false;
    if (dot != std::string_view::npos) {
        std::string_view f = text.substr(dot + 1);
        if (f.empty() || f.size() > 3 || !Number(f, 999, frac)) return false;
        // Scales the fraction to thousandths by the digits it lacks: "0.5" gives 5, then 50, then
        // 500 ms; "1.25" gives 250 and so 1250 ms in all; "0.050" has its three digits already and
        // stays 50.
        for (std::size_t i = f.size(); i < 3; ++i) frac *= 10;
    }
    out = Millis(static_cast<std::int64_t>(whole * 1000 + frac));
    return true;
}

}  // namespace

const char* Usage() {
    return kUsage;
}

// Writes each value into *options as soon as it is checked, so after Wrong the earlier options are
// already set and the caller should not go on with them. What is not given keeps the value
// *options came with. *error is written for Wrong only. The first problem ends the parse.
ParseResult ParseOptions(int argc, const char* const* argv, Options* options, std::string* error) {
    Options& o = *options;
    auto wrong = [&](const std::string& what) {
        *error = what;
        return ParseResult::Wrong;
    };
    std::string seen;  // options given, "|" separated
    bool endpointGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Seen only where an option name is expected: in "--trace --help" the second word is taken
        // as the trace's file name. A wrong argument before it is reported first.
        if (arg == "--help" || arg == "-h") return ParseResult::Help;
        // Every name here takes exactly one value. A name added to the table needs its own branch
        // below as well, since the last else takes whatever is left as --access-level. The nullptr
        // ends the search loop.
        static constexpr const char* kWithValue[] = {
            "--listen",  "--active",       "--device-id", "--t3",    "--t5",          "--t6",
            "--t7",      "--t8",           "--linktest",  "--allow", "--max-message", "--trace",
            "--control", "--access-level", "--state",     nullptr};
        bool known = false;
        for (const char* const* k = kWithValue; *k != nullptr; ++k) known = known || arg == *k;
        if (!known)
            return wrong("unknown argument \"" + std::string(arg) +
                         "\" (orx-gem --help lists the options)");
        if (i + 1 >= argc) return wrong(std::string(arg) + " needs a value");
        std::string key = "|";  // appended, not added: GCC 12 warns falsely on "|" + text
        key += arg;
        key += '|';
        // The bars on both sides make this a match of whole names: after --t3 and --t5, seen is
        // "|--t3||--t5|", and a second --t3 finds "|--t3|".
        if (seen.find(key) != std::string::npos) return wrong(std::string(arg) + " given twice");
        seen += key;
        // Steps past the value, so the loop's own increment lands on the next option name.
        const std::string_view value = argv[++i];

        if (arg == "--listen" || arg == "--active") {
            // The same option given twice has been refused above, so getting here means that the
            // other one came first.
            if (endpointGiven) return wrong("--listen and --active exclude each other");
            endpointGiven = true;
            std::string why;
            if (gem::hsms::ParseTcpEndpoint(value, o.server.host, o.server.port, &why) != 0)
                return wrong(std::string(arg) + " " + std::string(value) + ": " + why);
            o.server.settings.mode =
                arg == "--active" ? gem::hsms::Mode::Active : gem::hsms::Mode::Passive;
            // Port 0 is fine for listening, where a free port is picked and named afterwards, but
            // there is nothing to connect to at port 0.
            if (arg == "--active" && o.server.port == 0)
                return wrong("--active needs a port 1..65535");
        } else if (arg == "--device-id") {
            std::uint64_t v = 0;
            if (!Number(value, 32767, v)) return wrong("--device-id takes 0..32767");
            o.server.settings.deviceId = static_cast<std::uint16_t>(v);
        } else if (arg == "--linktest") {
            Millis m{};
            // Zero is let through to mean no linktest; any other value below 100 ms is refused,
            // such as 0.05, which is 50 ms.
            if (!Seconds(value, m) || (m.count() != 0 && (m.count() < 100 || m.count() > 3600000)))
                return wrong("--linktest takes 0 (none) or 0.1..3600 seconds");
            o.server.settings.timers.linktest = m;
        } else if (arg.size() == 4 && arg.substr(0, 3) == "--t") {  // --t3 .. --t8
            Millis m{};
            if (!Seconds(value, m) || m.count() < 100 || m.count() > 600000)
                return wrong(std::string(arg) + " takes 0.1..600 seconds");
            gem::hsms::Timers& t = o.server.settings.timers;
            // Of the names in the table, only --t3, --t5, --t6, --t7 and --t8 have this length and
            // prefix, so the last arm can only be --t8. A further four-character --t name would
            // land there too.
            Millis* timer = arg == "--t3"   ? &t.t3
                            : arg == "--t5" ? &t.t5
                            : arg == "--t6" ? &t.t6
                            : arg == "--t7" ? &t.t7
                                            : &t.t8;
            *timer = m;
        } else if (arg == "--allow") {
            // Collected apart and assigned once the whole list has passed, so a bad address leaves
            // the earlier setting untouched.
            gem::hsms::AllowList allow{false, {}};
            std::string_view rest = value;
            while (true) {
                const std::size_t comma = rest.find(',');
                const std::string_view one = rest.substr(0, comma);
                std::string canonical;
                if (!gem::hsms::CanonicalAddress(one, canonical))
                    return wrong("--allow: \"" + std::string(one) +
                                 "\" is no numeric IPv4 or IPv6 address");
                allow.addresses.push_back(canonical);
                if (comma == std::string_view::npos) break;
                rest = rest.substr(comma + 1);
            }
            o.server.settings.allow = allow;
        } else if (arg == "--max-message") {
            std::uint64_t v = 0;
            // Number enforces the upper limit, which also keeps the cast to 32 bits below from
            // losing anything.
            if (!Number(value, 268435456, v) || v < 16)
                return wrong("--max-message takes 16..268435456 bytes");
            o.server.settings.maxMessage = static_cast<std::uint32_t>(v);
        } else if (arg == "--trace") {
            // An empty name would read as no trace at all in main, which opens the file only when
            // the name is not empty.
            if (value.empty()) return wrong("--trace needs a file name");
            o.trace = value;
        } else if (arg == "--state") {
            if (value.empty()) return wrong("--state needs a file name");
            o.config.statePath = value;
        } else if (arg == "--control") {
            using gem::ControlState;
            if (value == "offline")
                o.config.initialControl = ControlState::EquipmentOffline;
            else if (value == "host-offline")
                o.config.initialControl = ControlState::HostOffline;
            else if (value == "local")
                o.config.initialControl = ControlState::OnlineLocal;
            else if (value == "remote")
                o.config.initialControl = ControlState::OnlineRemote;
            else
                return wrong("--control takes offline, host-offline, local or remote");
            // The two offline states leave onlineRemote as it was; "local" sets it to false and
            // "remote" to true.
            if (value == "local" || value == "remote") o.config.onlineRemote = value == "remote";
        } else {  // --access-level
            std::uint64_t v = 0;
            // The panel's own level is kept as -1, outside 0..7, so it cannot be confused with a
            // level given as a number.
            if (value == "panel")
                o.config.accessLevel = -1;
            else if (Number(value, 7, v))
                o.config.accessLevel = static_cast<int>(v);
            else
                return wrong("--access-level takes 0..7 or panel");
        }
    }
    return ParseResult::Run;
}

std::string SessionText(const Options& o, std::uint16_t port) {
    const bool active = o.server.settings.mode == gem::hsms::Mode::Active;
    // A colon in the host marks an IPv6 address, which gets brackets so that its own colons stay
    // apart from the port's: "::1" is shown as "tcp:[::1]:5000".
    const bool v6 = o.server.host.find(':') != std::string::npos;
    return std::string(active ? "active" : "passive") + " tcp:" + (v6 ? "[" : "") + o.server.host +
           (v6 ? "]" : "") + ":" + std::to_string(port) + ", device " +
           std::to_string(o.server.settings.deviceId);
}

}  // namespace orxgem
