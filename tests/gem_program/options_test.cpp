// orx-gem's command line: what each option sets, and one line for what is
// wrong.
#include "gem/orx-gem/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace orxgem;
using namespace std::chrono_literals;

// Puts the program's name in front, as main would receive it, so {"--help"} is passed with a count
// of 2. The vector is a copy, which leaves the caller's list unchanged.
ParseResult Parse(std::vector<const char*> args, Options& o, std::string& error) {
    args.insert(args.begin(), "orx-gem");
    return ParseOptions(static_cast<int>(args.size()), args.data(), &o, &error);
}

// With no arguments the parse must succeed and leave a complete configuration: a passive session
// that listens and accepts on loopback only.
TEST(GemOptions, Defaults) {
    Options o;
    std::string error;
    ASSERT_EQ(Parse({}, o, error), ParseResult::Run);
    const gem::hsms::Settings& s = o.server.settings;
    EXPECT_EQ(s.mode, gem::hsms::Mode::Passive);
    EXPECT_EQ(o.server.host, "127.0.0.1");
    EXPECT_EQ(o.server.port, 5000);
    EXPECT_EQ(s.deviceId, 0);
    EXPECT_EQ(s.timers.t3, 45s);
    EXPECT_EQ(s.timers.t5, 10s);
    EXPECT_EQ(s.timers.t6, 5s);
    EXPECT_EQ(s.timers.t7, 10s);
    EXPECT_EQ(s.timers.t8, 5s);
    EXPECT_EQ(s.timers.linktest, 0s);
    // 1 << 20 is 1048576, well inside the 16..268435456 the option accepts.
    EXPECT_EQ(s.maxMessage, 1u << 20);
    EXPECT_TRUE(s.allow.loopback);
    EXPECT_TRUE(s.allow.addresses.empty());
    EXPECT_TRUE(o.trace.empty());
    EXPECT_EQ(o.config.initialControl, gem::ControlState::OnlineRemote);
    // -1 lies outside the option's 0..7, so it cannot be confused with a level that was given.
    EXPECT_EQ(o.config.accessLevel, -1);
    // The port is passed separately from the options, so the text can show another one than was
    // asked for, as is needed when port 0 was requested.
    EXPECT_EQ(SessionText(o, 5000), "passive tcp:127.0.0.1:5000, device 0");
}

TEST(GemOptions, EachOptionSetsItsValue) {
    Options o;
    std::string error;
    // Each value differs from its default, so an option that was parsed but not stored would show.
    // Several sit on a limit: device 32767, T7 at 600, T8 at 0.1, message size 16.
    ASSERT_EQ(Parse({"--active",       "tcp:[::1]:7000",
                     "--device-id",    "32767",
                     "--t3",           "0.5",
                     "--t5",           "240",
                     "--t6",           "1.25",
                     "--t7",           "600",
                     "--t8",           "0.1",
                     "--linktest",     "30",
                     "--allow",        "10.0.0.1,::ffff:10.0.0.2,::1",
                     "--max-message",  "16",
                     "--trace",        "x.sml",
                     "--control",      "local",
                     "--access-level", "3"},
                    o, error),
              ParseResult::Run)
        << error;
    const gem::hsms::Settings& s = o.server.settings;
    EXPECT_EQ(s.mode, gem::hsms::Mode::Active);
    // The brackets only separate an IPv6 address from its port. They are gone from the stored
    // host, and SessionText puts them back.
    EXPECT_EQ(o.server.host, "::1");
    EXPECT_EQ(o.server.port, 7000);
    EXPECT_EQ(s.deviceId, 32767);
    // Fractions of a second are kept to the millisecond: 0.5 becomes 500 ms, and 1.25 below
    // becomes 1250 ms.
    EXPECT_EQ(s.timers.t3, 500ms);
    EXPECT_EQ(s.timers.t5, 240s);
    EXPECT_EQ(s.timers.t6, 1250ms);
    EXPECT_EQ(s.timers.t7, 600s);
    EXPECT_EQ(s.timers.t8, 100ms);
    EXPECT_EQ(s.timers.linktest, 30s);
    // A list replaces the loopback default instead of adding to it; ::1 is allowed here only
    // because the list names it.
    EXPECT_FALSE(s.allow.loopback);
    EXPECT_EQ(s.allow.addresses, (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "::1"}));
    EXPECT_EQ(s.maxMessage, 16u);
    EXPECT_EQ(o.trace, "x.sml");
    // One word sets two fields: the state to start in, and the flag that tells remote from local.
    EXPECT_EQ(o.config.initialControl, gem::ControlState::OnlineLocal);
    EXPECT_FALSE(o.config.onlineRemote);
    EXPECT_EQ(o.config.accessLevel, 3);
    EXPECT_EQ(SessionText(o, 7000), "active tcp:[::1]:7000, device 32767");
}

TEST(GemOptions, HelpWins) {
    Options o;
    std::string error;
    // Help stands last, after a valid option, and still decides the result.
    EXPECT_EQ(Parse({"--device-id", "1", "--help"}, o, error), ParseResult::Help);
    const std::string usage = Usage();
    for (const char* option : {"--listen", "--active", "--device-id", "--t3", "--t5", "--t6",
                               "--t7", "--t8", "--linktest", "--allow", "--max-message", "--trace",
                               "--control", "--access-level", "--help"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

TEST(GemOptions, WrongArgumentsSayWhat) {
    struct Case {
        std::vector<const char*> args;
        // A fragment of the expected message, not the whole, so the wording around it may change.
        const char* says;
    };
    // Many numbers are one step past a limit: 65536, 32768, 15, 268435457. 1.2345 is different:
    // its size is in range, but it has four decimals, while 1.25 is accepted above. "-1" shows
    // that a value may begin with a dash and is then judged as a number.
    const Case cases[] = {
        {{"--bogus"}, "unknown argument \"--bogus\""},
        {{"--listen"}, "--listen needs a value"},
        {{"--listen", "tcp:127.0.0.1"}, "no port"},
        {{"--listen", "unix:/tmp/x"}, "not tcp:HOST:PORT"},
        {{"--listen", "tcp:example.com:5000"}, "no numeric address"},
        {{"--listen", "tcp:127.0.0.1:65536"}, "0..65535"},
        {{"--active", "tcp:127.0.0.1:0"}, "--active needs a port"},
        {{"--listen", "tcp:127.0.0.1:1", "--active", "tcp:127.0.0.1:2"}, "exclude each other"},
        {{"--device-id", "1", "--device-id", "2"}, "given twice"},
        {{"--device-id", "32768"}, "0..32767"},
        {{"--device-id", "-1"}, "0..32767"},
        {{"--t3", "0.05"}, "0.1..600"},
        {{"--t6", "601"}, "0.1..600"},
        {{"--t8", "1.2345"}, "0.1..600"},
        {{"--t7", "x"}, "0.1..600"},
        {{"--linktest", "0.01"}, "--linktest"},
        {{"--allow", "10.0.0.1,"}, "no numeric IPv4 or IPv6"},
        {{"--allow", "host"}, "no numeric IPv4 or IPv6"},
        {{"--max-message", "15"}, "16..268435456"},
        {{"--max-message", "268435457"}, "16..268435456"},
        {{"--trace", ""}, "--trace needs a file name"},
        {{"--control", "online"}, "offline, host-offline, local or remote"},
        {{"--access-level", "8"}, "0..7 or panel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // Fresh for each case, so that nothing set by one row can change the outcome of the next.
        Options o;
        std::string error;
        EXPECT_EQ(Parse(c.args, o, error), ParseResult::Wrong);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // The text carries no line end of its own; the program's tests count exactly one on
        // standard error.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

}  // namespace
