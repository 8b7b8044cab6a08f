// script_test.cpp: reading the command language, and the runner's times
// (driven by the tick counts the test passes in; "echo" shows each run).
#include "sim/script/script.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using sim::script::Statement;
using sim::script::Verb;

// One row pairs a text that must read as a single statement with the verb and the timing it must
// yield. The arguments after the verb are not compared here; the next test looks at some of those.
struct ParseCase {
    const char* text;
    Verb verb;
    // Holds the stream in the high byte and the function in the low one, so S2F111 is 0x026F (2,
    // then 111 = 0x6F). It is empty when the text has no "on".
    std::optional<std::uint16_t> on;
    // Empty means no "after" was written, whereas a missing "every" shows as 0 in everyMs.
    std::optional<std::uint32_t> afterMs;
    std::uint32_t everyMs;
    // Zero stands both for a statement without "every" and for an "every" without "times", which
    // repeats until cancelled.
    std::uint32_t times;
};

TEST(Script, EveryStatementForm) {
    // Some rows also pin reading rules: times may be fractions (0.5 s gives 500), message names
    // may be lower case, numbers may be hexadecimal, a load path may hold a space without quotes,
    // and both # and // start a trailing comment.
    const ParseCase cases[] = {
        {"send S2F105 W <B 1>.", Verb::Send, {}, {}, 0, 0},
        {"on S2F111 reply S2F112 <B 0>.", Verb::Reply, 0x026F, {}, 0, 0},
        {"after 2 s send S1F67", Verb::Send, {}, 2000, 0, 0},
        {"after 0.5 s echo hi", Verb::Echo, {}, 500, 0, 0},
        {"every 200 ms times 3 echo 'x'", Verb::Echo, {}, {}, 200, 3},
        {"on S1F66 after 1 s every 2 s link 4", Verb::Link, 0x0142, 1000, 2000, 0},
        {"ack S2F111 3", Verb::Ack, {}, {}, 0, 0},
        {"delay S2F101 1.5 s", Verb::Delay, {}, {}, 0, 0},
        {"status 1 2 3 4 5 6 7 0xFF", Verb::Status, {}, {}, 0, 0},
        {"temperatures 250 -100 300", Verb::Temperatures, {}, {}, 0, 0},
        {"ident \"12345\" '3.03' \"2.02\" \"C01\"", Verb::Ident, {}, {}, 0, 0},
        {"flags 0x10  # link down", Verb::Flags, {}, {}, 0, 0},
        {"corrupt 2", Verb::Corrupt, {}, {}, 0, 0},
        {"withhold S2F131", Verb::Withhold, {}, {}, 0, 0},
        {"release s2f131", Verb::Release, {}, {}, 0, 0},
        {"malformed S1F101", Verb::Malformed, {}, {}, 0, 0},
        {"answer S1F101", Verb::Answer, {}, {}, 0, 0},
        {"load scenarios/lot run.sml", Verb::Load, {}, {}, 0, 0},
        {"drop // now", Verb::Drop, {}, {}, 0, 0},
        {"send S2F151\n<L\n  <I2 2 0 4 1>\n  <I4 5 0>\n>\n.", Verb::Send, {}, {}, 0, 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        sim::sml::Error error;
        const auto parsed = sim::script::Parse(c.text, &error);
        // The assertion must end the test here, because the lines below dereference the parsed
        // result.
        ASSERT_TRUE(parsed.has_value()) << sim::sml::ErrorText(error);
        // The last row spreads its message over several lines and still has to count as one
        // statement, so a line break inside an open message does not end it.
        ASSERT_EQ(parsed->size(), 1u);
        const Statement& s = parsed->front();
        EXPECT_EQ(s.action.verb, c.verb);
        EXPECT_EQ(s.on, c.on);
        EXPECT_EQ(s.afterMs, c.afterMs);
        EXPECT_EQ(s.everyMs, c.everyMs);
        EXPECT_EQ(s.times, c.times);
    }
}

TEST(Script, ArgumentsAreKeptAsWritten) {
    const auto parsed = sim::script::Parse(
        "delay S2F101 1.5 s\nstatus 1 2 3 4 5 6 7 0xFF\nident 'a' \"b\" 'c' 'd'\n"
        "load scenarios/lot run.sml # the lot\nsend S2F151 <L <I2 2 0 4 1> <I4 5 0>>.\n",
        nullptr);
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->size(), 5u);
    EXPECT_EQ((*parsed)[0].action.code, 0x0265);
    // Delays are kept in milliseconds: 1.5 s becomes 1500.
    EXPECT_EQ((*parsed)[0].action.numbers, (std::vector<std::int64_t>{1500}));
    EXPECT_EQ((*parsed)[1].action.numbers, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 255}));
    EXPECT_EQ((*parsed)[2].action.texts, (std::vector<std::string>{"a", "b", "c", "d"}));
    // The path runs to the end of the line with its inner space kept, while the comment and the
    // blank before it are cut off.
    EXPECT_EQ((*parsed)[3].action.texts, (std::vector<std::string>{"scenarios/lot run.sml"}));
    const sim::sml::Message& m = (*parsed)[4].action.message;
    EXPECT_EQ(m.Code(), 0x0297);
    EXPECT_FALSE(m.wait);
    // Printing gives the message in its normal layout, not as it was typed: item counts are added
    // and each list element gets its own line.
    EXPECT_EQ(sim::sml::PrintMessage(m), "S2F151\n<L[2]\n  <I2[4] 2 0 4 1>\n  <I4[2] 5 0>\n>\n.\n");
    // Lines count from 1 over the whole text, not from the start of each statement.
    EXPECT_EQ((*parsed)[4].line, 5u);
}

// One row pairs a text that must be refused with a part of its error message and the place
// reported for it. Lines and columns both count from 1.
struct ErrorCase {
    const char* text;
    // Matched as a substring, so the rest of the message may be reworded freely. A null pointer
    // marks the end of the table.
    const char* what;
    std::size_t line;
    std::size_t column;
};

TEST(Script, ErrorsNameTheirPlace) {
    // The column points at the offending word, as with 6 for the 3 in "link 3". When something is
    // missing at the end it points just past the text: "status 1 2 3" has 12 characters and
    // reports 13. A zero period is reported at the word "every" itself, in column 1.
    const ErrorCase cases[] = {
        {"sned S1F1", "unknown command \"sned\"", 1, 1},
        {"reply S2F112 <B 0>.", "goes with \"on SxFy\" alone", 1, 1},
        {"on S2F111 after 1 s reply S2F112 <B 0>.", "goes with \"on SxFy\" alone", 1, 21},
        {"after 2 send S1F1", "needs its unit", 1, 9},
        {"after 2 h echo x", "needs its unit", 1, 9},
        {"after s echo x", "expected a time", 1, 7},
        {"every 0 s echo x", "above 0", 1, 1},
        {"after 2 days echo x", "needs its unit", 1, 9},
        {"after 100000 s echo x", "at most a day", 1, 7},
        {"link 3", "1, 2, 4 or 5", 1, 6},
        {"status 1 2 3", "expected a number", 1, 13},
        {"status 1 2 3 4 5 6 7 256", "a number 0..255", 1, 22},
        {"ack S2F111", "expected a number", 1, 11},
        {"ack S200F1 1", "message code", 1, 5},
        {"echo", "expected a text", 1, 5},
        {"drop now", "unexpected text after the command", 1, 6},
        {"send S2F105 W <B 1> extra", "unexpected text after the command", 1, 21},
        {"on S1F1 on S1F2 echo x", "\"on\" comes first, once", 1, 9},
        {"after 1 s after 2 s echo x", "\"after\" comes before \"every\", once", 1, 11},
        {"ident 'a' 'b'", "expected a quoted text", 1, 14},
        {"echo ok\n\n  send <B 1>", "expected a message header", 3, 8},
        {"send S2F105 W <B 1", "is not closed", 1, 19},
        {"", nullptr, 0, 0},
    };
    for (const ErrorCase& c : cases) {
        // Stops at the closing row before its null pointer reaches find(). Rows added after that
        // one would not be tested, so new ones belong above it.
        if (c.what == nullptr) break;
        SCOPED_TRACE(c.text);
        sim::sml::Error error;
        EXPECT_FALSE(sim::script::Parse(c.text, &error).has_value());
        EXPECT_NE(error.what.find(c.what), std::string::npos) << error.what;
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.column, c.column);
    }
}

// Ties the argument text in kCommands to what the parser accepts: each word is parsed alone, and
// must read exactly when its argument text is empty. Changing a command's arguments therefore
// means changing the table and the parser together.
TEST(Script, TheHelpListsEveryCommand) {
    for (const auto& c : sim::script::kCommands) {
        SCOPED_TRACE(c.word);
        const auto parsed = sim::script::Parse(c.word, nullptr);
        // A command without arguments reads alone; the others ask for theirs.
        if (c.arguments[0] == '\0') {
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(parsed->front().action.verb, c.verb);
        } else {
            EXPECT_FALSE(parsed.has_value());
        }
    }
}

// ---- the runner's times -------------------------------------------------------------
class RunnerTimes : public ::testing::Test {
  protected:
    void SetUp() override {
        // The lambda captures nothing and gets back to the fixture through the self pointer, so
        // hooks.self has to be set before the runner first writes a note.
        runner_.hooks.note = [](void* self, const std::string& text) {
            static_cast<RunnerTimes*>(self)->notes_.push_back(text);
        };
        runner_.hooks.self = this;
    }
    // Notes seen since the last call.
    std::vector<std::string> Notes() { return std::exchange(notes_, {}); }
    // Returns 0 when the text could be read and 1 when it could not. The name "test" is what error
    // notes start with.
    int Run(const std::string& text, std::uint32_t now) {
        return sim::script::RunnerRunText(runner_, text, now, "test");
    }

    // GoogleTest builds a new fixture for each test, so no waiting statement or note carries over
    // from one test to another.
    sim::script::Runner runner_;
    std::vector<std::string> notes_;
};

using Strings = std::vector<std::string>;

TEST_F(RunnerTimes, StatementsWithoutATimeRunAtOnceInOrder) {
    // No tick follows, so both notes must already be there when the call returns.
    EXPECT_EQ(Run("echo one\necho 'two'\n", 100), 0);
    EXPECT_EQ(Notes(), (Strings{"one", "two"}));
}

TEST_F(RunnerTimes, AfterRunsOnceWhenItsTimeIsReached) {
    ASSERT_EQ(Run("after 2 s echo A", 1000), 0);
    sim::script::RunnerTick(runner_, 2999);
    EXPECT_TRUE(Notes().empty());
    // The next due time is an absolute tick count (1000 + 2000), not the time left until then.
    EXPECT_EQ(sim::script::RunnerNextDue(runner_), 3000u);
    sim::script::RunnerTick(runner_, 3000);
    EXPECT_EQ(Notes(), Strings{"A"});
    sim::script::RunnerTick(runner_, 9000);
    EXPECT_TRUE(Notes().empty());
    // With nothing left waiting there is no due time at all, rather than a zero.
    EXPECT_FALSE(sim::script::RunnerNextDue(runner_).has_value());
}

TEST_F(RunnerTimes, EveryRepeatsItsCountAndFirstWaitsOnePeriodOrItsAfter) {
    // B waits one period and runs at 1000, 2000 and 3000, then its count is used up. C has its own
    // first wait of 500 and no count, so it goes on at 1500, 2500 and 3500; its next run, at 4500,
    // lies beyond the loop.
    ASSERT_EQ(Run("every 1 s times 3 echo B\nafter 500 ms every 1 s echo C", 0), 0);
    Strings seen;
    // The 250 ms step divides every due time here, so each run falls on its exact tick and the
    // expected times have no rounding in them.
    for (std::uint32_t t = 0; t <= 4000; t += 250) {
        sim::script::RunnerTick(runner_, t);
        for (const auto& n : Notes()) seen.push_back(std::to_string(t) + n);
    }
    EXPECT_EQ(seen, (Strings{"500C", "1000B", "1500C", "2000B", "2500C", "3000B", "3500C"}));
}

TEST_F(RunnerTimes, AStatementThatFellBehindRunsOnceNotInABurst) {
    ASSERT_EQ(Run("every 1 s echo D", 0), 0);
    // Ten periods have passed by now, yet one run makes up for all of them.
    sim::script::RunnerTick(runner_, 10500);
    EXPECT_EQ(Notes(), Strings{"D"});
    // The next run counts from the late one, 10500 + 1000 = 11500, and not from the original grid,
    // which would have made it due at 11000.
    sim::script::RunnerTick(runner_, 11000);
    EXPECT_TRUE(Notes().empty());
    sim::script::RunnerTick(runner_, 11500);
    EXPECT_EQ(Notes(), Strings{"D"});
}

TEST_F(RunnerTimes, TimesCountAcrossTheTickCountsWrap) {
    // The due time wraps round to 1000. A plain "now >= due" would take the very next tick,
    // 0xFFFFFFFF, as long past it and run the statement 1001 ms early; only the wrapped difference
    // between the two gives the right order.
    ASSERT_EQ(Run("after 2 s echo W", 0xFFFFFC18u), 0);  // 1000 ms before the wrap
    sim::script::RunnerTick(runner_, 0xFFFFFFFFu);
    sim::script::RunnerTick(runner_, 999);
    EXPECT_TRUE(Notes().empty());
    sim::script::RunnerTick(runner_, 1000);
    EXPECT_EQ(Notes(), Strings{"W"});
}

TEST_F(RunnerTimes, OnRunsForEachArrivalCountedFromIt) {
    ASSERT_EQ(Run("on S1F66 after 1 s echo E\non S2F101 echo F", 0), 0);
    // An arrival carries no time of its own; its wait counts from the next tick. This one is timed
    // from 100 and runs at 1100, the second from 600 and runs at 1600. Each arrival keeps its own
    // wait, so E appears twice.
    sim::script::RunnerArrived(runner_, 0x0142);
    sim::script::RunnerTick(runner_, 100);
    EXPECT_TRUE(Notes().empty());
    sim::script::RunnerArrived(runner_, 0x0142);
    sim::script::RunnerArrived(runner_, 0x8265);  // wait bit ignored
    sim::script::RunnerTick(runner_, 600);
    EXPECT_EQ(Notes(), Strings{"F"});
    sim::script::RunnerTick(runner_, 1100);
    EXPECT_EQ(Notes(), Strings{"E"});
    sim::script::RunnerTick(runner_, 1600);
    EXPECT_EQ(Notes(), Strings{"E"});
}

TEST_F(RunnerTimes, AnArrivalRestartsAnOnEverySeries) {
    ASSERT_EQ(Run("on S1F66 every 1 s echo G", 0), 0);
    sim::script::RunnerArrived(runner_, 0x0142);
    sim::script::RunnerTick(runner_, 0);
    sim::script::RunnerTick(runner_, 1000);
    EXPECT_EQ(Notes(), Strings{"G"});
    sim::script::RunnerArrived(runner_, 0x0142);
    // This tick gives the second arrival its time, so the new series is first due at 2500. Had the
    // old series lived on, G would have run at 2000.
    sim::script::RunnerTick(runner_, 1500);
    sim::script::RunnerTick(runner_, 2000);
    EXPECT_TRUE(Notes().empty()) << "the series counts from the second arrival";
    sim::script::RunnerTick(runner_, 2500);
    EXPECT_EQ(Notes(), Strings{"G"});
}

TEST_F(RunnerTimes, CancelForgetsTimedAndOnStatements) {
    ASSERT_EQ(Run("every 1 s echo H\non S1F66 echo I\nafter 1 s echo J", 0), 0);
    ASSERT_EQ(Run("cancel", 10), 0);
    // The arrival checks that the "on" statement is gone too, and the tick at 5000 lies well past
    // the time at which H and J were due.
    sim::script::RunnerArrived(runner_, 0x0142);
    sim::script::RunnerTick(runner_, 5000);
    EXPECT_TRUE(Notes().empty());
    // A cancel that falls due forgets what falls due with it.
    ASSERT_EQ(Run("after 1 s cancel\nafter 1 s echo K", 5000), 0);
    // Both statements fall due at 6000. The cancel was written first and runs first, so K is
    // dropped although its time has come.
    sim::script::RunnerTick(runner_, 6000);
    EXPECT_TRUE(Notes().empty());
}

TEST_F(RunnerTimes, ATextThatDoesNotReadAddsNothing) {
    // The whole text is parsed before any of it runs. That is why "first" is not noted, although
    // it stands before the bad line and has no time to wait for.
    EXPECT_EQ(Run("echo first\nafter 1 s echo x\nbogus", 0), 1);
    EXPECT_EQ(Notes(), Strings{"test: line 3, column 1: unknown command \"bogus\""});
    sim::script::RunnerTick(runner_, 5000);
    EXPECT_TRUE(Notes().empty());
}

TEST_F(RunnerTimes, FilesLoadOtherFilesButNotWithoutEnd) {
    const std::string dir = ::testing::TempDir();
    const std::string inner = dir + "/script_inner.sml";
    const std::string loop = dir + "/script_loop.sml";
    const std::string outer = dir + "/script_outer.sml";
    // Each stream is a temporary that closes at the end of its statement, so the contents are on
    // disk before the runner reads them.
    std::ofstream(inner) << "echo inside\nafter 1 s echo later\n";
    std::ofstream(loop) << "load script_loop.sml\n";  // beside itself
    // The bare name is looked up beside the file that contains the load, not in the working
    // directory.
    std::ofstream(outer) << "load script_inner.sml\n";
    EXPECT_EQ(Run("load " + outer, 0), 0);
    EXPECT_EQ(Notes(), Strings{"inside"});
    // A timed statement from a loaded file stays with the runner after the load itself has
    // finished.
    sim::script::RunnerTick(runner_, 1000);
    EXPECT_EQ(Notes(), Strings{"later"});

    // The result stays 0 because the typed text could be read; a load that fails while running
    // shows up in the notes alone.
    EXPECT_EQ(Run("load " + loop, 0), 0);
    const Strings notes = Notes();
    // The nested loads unwind without each adding a complaint, so one note is left for the whole
    // chain.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("deeper than 8"), std::string::npos) << notes[0];

    EXPECT_EQ(Run("load " + dir + "/no_such_file.sml", 0), 0);
    EXPECT_NE(Notes().at(0).find("cannot be read"), std::string::npos);
    for (const std::string& f : {inner, loop, outer}) std::remove(f.c_str());
}

// Scenario files are regular files of a bounded size; nothing else is read,
// and none of them blocks or ends the program.
TEST_F(RunnerTimes, OnlyRegularScenarioFilesOfBoundedSizeAreRead) {
    // The process id keeps test runs that share a temporary directory from using each other's
    // files.
    const std::string base = ::testing::TempDir() + "/script_paths_" + std::to_string(getpid());
    const std::string good = base + "-good.sml", big = base + "-big.sml", fifo = base + "-fifo",
                      link = base + "-link.sml", missing = base + "-missing.sml";
    // Leftovers have to go first, since mkfifo and symlink both fail when the path already exists.
    for (const std::string& p : {good, big, fifo, link, missing}) std::remove(p.c_str());
    std::ofstream(good) << "echo good\n";
    // The newlines alone fill the permitted size, and the statement after them takes the file over
    // it.
    std::ofstream(big) << std::string(sim::script::kScenarioMaxBytes, '\n') << "echo big\n";
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // runner that simply opened the path would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
    const struct {
        const char* name;
        std::string path;
        int result;
        const char* said;
    } cases[] = {
        {"a regular file", good, 0, "good"},
        {"a link to one", link, 0, "good"},
        {"a missing file", missing, 1, "cannot be read: it does not exist"},
        {"a directory", ::testing::TempDir(), 1, "cannot be read: it is a directory"},
        {"a device without end", "/dev/zero", 1, "cannot be read: it is a device"},
        {"a FIFO", fifo, 1, "cannot be read: it is a FIFO"},
        {"a file too large", big, 1, "cannot be read: larger than 1024 KiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called directly, a file that is refused gives 1, unlike a "load" statement, whose own
        // text was read and which gives 0.
        EXPECT_EQ(sim::script::RunnerRunFile(runner_, c.path, 0), c.result);
        const Strings notes = Notes();
        // Exactly one note either way: the echo from the file that ran, or the reason it was
        // refused.
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find(c.said), std::string::npos) << notes[0];
    }
    for (const std::string& p : {good, big, fifo, link}) std::remove(p.c_str());
}

// A file that loads itself on a timer counts its loads toward the depth
// limit like any load, and stops at it (or at the statements' limit) instead
// of growing without end.
TEST_F(RunnerTimes, ATimedLoadOfItsOwnFileEndsAtTheLimits) {
    const std::string self =
        ::testing::TempDir() + "/script_self_" + std::to_string(getpid()) + ".sml";
    // Only the file name is written, which works because a load looks beside the file it stands
    // in.
    std::ofstream(self) << "every 10 ms load " + std::filesystem::path(self).filename().string() +
                               "\n";
    // The first start loads the file once; the second keeps loading it from outside as well, so
    // waiting statements pile up faster.
    for (const std::string& start : {"load " + self, "every 10 ms load " + self}) {
        SCOPED_TRACE(start);
        // Clears what the previous start left behind, so that each one begins with an empty runner
        // and no old notes.
        sim::script::RunnerCancel(runner_);
        static_cast<void>(Notes());
        ASSERT_EQ(Run(start, 0), 0);
        std::uint32_t now = 0;
        // The tick bound turns a series that does not end into a failed check instead of an
        // endless loop. Each step is one 10 ms period, so the repeating loads come due on every
        // tick.
        for (int tick = 0; tick < 1000 && !runner_.pending.empty(); ++tick) {
            now += 10;
            sim::script::RunnerTick(runner_, now);
            // Checked after each tick, since a total that overshoots the limit and shrinks again
            // would not show at the end.
            ASSERT_LE(runner_.statements.size(), sim::script::kWaitingMax);
        }
        // An "every" without a count would go on for good, so an empty list shows that reaching a
        // limit also ended the series.
        EXPECT_TRUE(runner_.pending.empty()) << runner_.pending.size() << " still waiting";
        const Strings notes = Notes();
        ASSERT_FALSE(notes.empty());
        // Either limit may be the one that stops the loads, so a note from one of them is enough.
        EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const std::string& n) {
            return n.find("deeper than 8") != std::string::npos ||
                   n.find("statements would wait") != std::string::npos;
        })) << notes.front();
    }
    std::remove(self.c_str());
}

}  // namespace
