// runner_e2e_test.cpp: statements run against the handler simulator with the
// real link thread and the control's dialogue on the simulated board; the
// simulator's trace and the control's trace (ORX_TRACE) of the same
// exchanges. Protocol time is the test clock.
#include "tests/dialogue/e2e.h"

#include "link/trace.h"
#include "notify/notify.h"
#include "sim/handler/handler_parameters.h"
#include "sim/handler/handler_sim.h"
#include "sim/handler/sml.h"
#include "sim/script/script.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace dialogue_test {
namespace {

// What the simulator's trace function saw (any thread).
struct SimTrace {
    // Guards lines and runner. The trace function may run on the link's thread while the test
    // thread reads lines or changes runner, so both are reached under this lock.
    std::mutex lock;
    std::vector<std::string> lines;  // "host -> handler S2F111 W" ...
    // Null outside SetUp and TearDown. OnSimMessage tests it under the lock, so a late message
    // finds either a live runner or none.
    sim::script::Runner* runner = nullptr;
};
// A global, because the trace function gets no context argument through which it could find the
// fixture.
SimTrace g_trace;

// Records every message, and tells the runner of those from the host whose checksum held. That
// only notes the arrival: "on" statements run at a later Tick. SetUp takes arrivedLock while it
// holds g_trace.lock, so new code should keep that order of locks.
void OnSimMessage(bool fromHost, const sim::HandlerMessage& m) {
    std::lock_guard guard(g_trace.lock);
    if (fromHost && m.checksumOk && g_trace.runner != nullptr)
        sim::script::RunnerArrived(*g_trace.runner, m.code);
    // Makes for example "handler -> host (spoiled) S2F135", a line break, then the data and the
    // closing dot. Tests compare these strings whole, so a change of spacing here breaks them.
    g_trace.lines.push_back(std::string(fromHost ? "host -> handler " : "handler -> host ") +
                            (m.checksumOk ? "" : "(spoiled) ") +
                            sim::sml::PrintWire(m.code, m.wait, m.data));
}

// Runs script statements against the simulator with the link up. In this namespace a plain Runner
// means this fixture, so the script's own type has to be written sim::script::Runner.
class Runner : public DialogueE2E {
  protected:
    void SetUp() override {
        DialogueE2E::SetUp();
        // The hook is a lambda without captures, so it gets the fixture back from hooks.self. Both
        // are set before the first statement can run.
        runner_.hooks.note = [](void* self, const std::string& text) {
            static_cast<Runner*>(self)->notes_.push_back(text);
        };
        runner_.hooks.self = this;
        {
            // The lock is held for this assignment only. StartLink below exchanges messages that
            // pass through OnSimMessage, which takes the same lock and would block if it were
            // still held.
            std::lock_guard guard(g_trace.lock);
            g_trace.runner = &runner_;
        }
        sim::HandlerSetTrace(OnSimMessage);
        StartLink();
        // The announcement is no part of what the tests look at.
        std::lock_guard guard(g_trace.lock);
        g_trace.lines.clear();
        std::lock_guard arrived(runner_.arrivedLock);
        // Arrivals noted while the link started must go too, or the first Tick could match an "on"
        // statement against a message that came before the test began.
        runner_.arrived.clear();
    }
    // The order matters: the base ends the link, then the trace function is taken off, then the
    // pointer is cleared under the lock. A call still running has left the lock by then, and a
    // later one sees null, so runner_ can be destroyed after this.
    void TearDown() override {
        DialogueE2E::TearDown();
        sim::HandlerSetTrace(nullptr);
        std::lock_guard guard(g_trace.lock);
        g_trace.runner = nullptr;
    }
    // Result 0 means the text was read and run. A command the simulator cannot carry out also
    // gives 0 and leaves a note instead. The assertion ends only this helper, so the calling test
    // goes on after a failure.
    void Run(const std::string& text) {
        ASSERT_EQ(sim::script::RunnerRunText(runner_, text, GetTickCount(), "test"), 0)
            << (notes_.empty() ? "" : notes_.back());
    }
    // Moving the test clock does not by itself run what has become due. Tests advance the clock
    // first and then call this on their own thread.
    void Tick() { sim::script::RunnerTick(runner_, GetTickCount()); }
    // Leaves the event in the list. A second wait for the same code is met at once by the old
    // event, so tests that expect a repeat count with EventsWith.
    bool WaitEvent(std::uint32_t code) {
        return PumpUntil([code] { return HasEvent(code); });
    }
    std::vector<Event> EventsWith(std::uint32_t code) {
        std::vector<Event> found;
        for (const Event& e : events.Snapshot())
            if (e.code == code) found.push_back(e);
        return found;
    }
    // Returns a copy made under the lock, so the caller can look through it while messages still
    // arrive. Being static, it can be called from a lambda without captures.
    static std::vector<std::string> SimLines() {
        std::lock_guard guard(g_trace.lock);
        return g_trace.lines;
    }

    sim::script::Runner runner_;
    // Has no lock of its own: it grows on whichever thread runs the runner, and tests let one
    // thread at a time do so.
    std::vector<std::string> notes_;
};

TEST_F(Runner, SendPutsAnyMessageOnTheBoardAndTheHostFiresItsEvent) {
    Run("send S2F105 W <B 7>.");
    ASSERT_TRUE(WaitEvent(kNotifyStart));
    EXPECT_EQ(EventsWith(kNotifyStart).front().args[0], 7);
    const auto echoed = sim::HandlerWaitFor(sim::kS2F106);
    ASSERT_TRUE(echoed.has_value());
    // The host's reply carries the item back as it stood on the wire: 0x21 is the header of a
    // binary item with one length byte, then length 1, then the value 7.
    EXPECT_EQ(echoed->data, (std::vector<std::uint8_t>{0x21, 0x01, 0x07}));
}

TEST_F(Runner, APrimaryWithoutReplyRaisesTheExchangeFlagFirst) {
    LinkShutdown();  // nobody takes the flag off meanwhile
    const struct {
        const char* statement;
        bool raises;
    } cases[] = {
        {"send S2F151 <L <I2 2 0 4 1> <I4 125 6>>.", true},
        {"send S1F67", true},
        {"send S2F105 W <B 1>.", false},  // expects a reply
        {"send S2F106 <B 1>.", false},    // a reply itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        // Cleared before every case, or the flag raised by one statement would count for the next.
        sim::MachineClearFlags(sim::kHandlerExchangeFlag);
        Run(c.statement);
        EXPECT_EQ((sim::BoardFlags() & sim::kHandlerExchangeFlag) != 0, c.raises);
    }
}

TEST_F(Runner, TimedStatementsFollowTheTestClock) {
    // Counted from now, the first S2F107 is due at 1000 ms, and the second together with S2F135 at
    // 2000 ms. At 999 ms nothing is due yet, and the last 5000 ms must add nothing because "times
    // 2" is used up.
    Run("after 2 s send S2F135 <B 2>.\nevery 1 s times 2 send S2F107 W <B 1>.");
    OrxClockAdvance(999);
    Tick();
    OrxClockAdvance(1);
    Tick();
    // The tick puts the message on the board, but the event comes from the link's thread, so it
    // has to be waited for.
    ASSERT_TRUE(WaitEvent(kNotifyStop));
    EXPECT_FALSE(HasEvent(kNotifyTmpalm));
    OrxClockAdvance(1000);
    Tick();
    ASSERT_TRUE(WaitEvent(kNotifyTmpalm));
    ASSERT_TRUE(PumpUntil([this] { return EventsWith(kNotifyStop).size() == 2; }));
    OrxClockAdvance(5000);
    Tick();
    Drain();
    EXPECT_EQ(EventsWith(kNotifyStop).size(), 2u);
    EXPECT_EQ(EventsWith(kNotifyTmpalm).front().args[0], 2);
}

TEST_F(Runner, AReplyRuleAnswersTheHostsRequest) {
    // The reply rule answers while the call below still blocks this thread, so it needs no tick.
    // The "on ... send" statement runs at the next Tick.
    Run("on S2F111 reply S2F112 <B 5>.\non S2F111 send S2F105 W <B 3>.");
    EXPECT_EQ(orx::LotsttRequestCall(work_.Buf(), "LOT1", 9, window_), 5);
    Tick();  // the arrival of S2F111 runs the "on" statement
    ASSERT_TRUE(WaitEvent(kNotifyStart));
    EXPECT_EQ(EventsWith(kNotifyStart).front().args[0], 3);
    // After these two statements the same request returns 6 in place of the rule's 5.
    Run("answer S2F111\nack S2F111 6");
    EXPECT_EQ(orx::LotsttRequestCall(work_.Buf(), "LOT1", 9, window_), 6);
}

TEST_F(Runner, AWithheldAnswerGoesOutOnRelease) {
    Run("withhold S2F141");
    std::int16_t result = -1;
    {
        // Releases the answer once the request is there, while the test
        // thread waits in it (one thread at a time uses the runner).
        Beside releaser([this] {
            // Waits until the request is there. A release before it would find no answer held
            // back, and the note below expects exactly one.
            if (sim::HandlerWaitFor(sim::kS2F141).has_value())
                static_cast<void>(
                    sim::script::RunnerRunText(runner_, "release S2F141", GetTickCount(), "test"));
        });
        result = orx::RetestRequestCall(work_.Buf(), window_);
    }
    EXPECT_EQ(result, 0);
    // Read after the block above, when the releasing thread no longer adds notes.
    EXPECT_EQ(notes_, (std::vector<std::string>{
                          "the answers to S2F141 are withheld until \"release S2F141\"",
                          "released 1 answer(s) to S2F141"}));
}

// Without a host on the board "send" sends nothing and says so; with one it
// sends.
TEST_F(Runner, SendWithoutAHostSaysSo) {
    static bool connected = false;
    // The runner asks this hook before it sends. The other tests leave it unset, and their
    // messages go out.
    runner_.hooks.connected = [](void*) { return connected; };
    Run("send S2F105 W <B 7>.");
    EXPECT_EQ(notes_, (std::vector<std::string>{"no host is connected: S2F105 not sent"}));
    connected = true;
    Run("send S2F105 W <B 7>.");
    ASSERT_TRUE(WaitEvent(kNotifyStart));
    // Two statements ran but one event came: the first message was dropped, not kept until a host
    // connected.
    EXPECT_EQ(EventsWith(kNotifyStart).size(), 1u);
    EXPECT_EQ(notes_.size(), 1u);
}

TEST_F(Runner, ADelayedAnswerWaitsForTheHandlersClock) {
    Run("delay S2F101 3 s");
    // The request below blocks this thread until its answer comes, so the clock has to be moved
    // from beside it. Without that the 3 s would never pass.
    ClockDriver clock(100, {}, Arrives(sim::kS2F101));
    EXPECT_EQ(orx::StartRequestCall(work_.Buf(), 1, window_), 0);
    const auto request = sim::HandlerWaitFor(sim::kS2F101);
    ASSERT_TRUE(request.has_value());
    // The request returned once the answer came, which was once the clock
    // had moved 3 s past the request.
    EXPECT_GE(GetTickCount() - request->tick, 3000u);
}

TEST_F(Runner, LinkStatusAndFlagsReachTheHost) {
    Run("link 1");
    ASSERT_TRUE(WaitEvent(kNotifyLinkStatus1));
    Run("link 4");
    ASSERT_TRUE(WaitEvent(kNotifyLinkStatus4));
    // Status 4 marks the link as down. The handler's new announcement below takes the mark off
    // again, on the link's side, hence the wait there.
    EXPECT_EQ(linkDown.load(), 1);
    Run("announce");
    ASSERT_TRUE(PumpUntil([] { return linkDown.load() == 0; }));
}

TEST_F(Runner, CommandsTheSimulatorCannotCarryOutSaySo) {
    // Four statements, four notes: a statement that cannot be carried out does not stop those
    // after it.
    Run("ack S2F101 1\nwithhold S2F199\nmalformed S1F67\ndrop");
    EXPECT_EQ(notes_.size(), 4u);
    EXPECT_NE(notes_[0].find("not a request the simulator acknowledges"), std::string::npos);
    EXPECT_NE(notes_[1].find("S2F199 is not answered"), std::string::npos);
    EXPECT_NE(notes_[2].find("S1F67 is not answered"), std::string::npos);
    EXPECT_EQ(notes_[3], "no connection to drop here");
}

TEST_F(Runner, TheSimulatorsTraceHoldsBothDirectionsInOrder) {
    Run("status 1 2 3 4 5 6 7 8");
    // Index 2, counted from zero, picks the third pair of the eight status bytes, 5 and 6. The low
    // byte comes first, which gives 0x0605.
    EXPECT_EQ(orx::CurrentStatusCall(work_.Buf(), 2, window_), 0x0605);
    Run("corrupt 1\nsend S2F135 <B 4>.");
    // A spoiled message fires no event at the host, so the wait is for the third trace line:
    // request, answer, spoiled message.
    ASSERT_TRUE(PumpUntil([] { return SimLines().size() >= 3; }));
    const auto lines = SimLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "host -> handler S1F101 W\n<B[8] 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF>\n.\n");
    EXPECT_EQ(lines[1],
              "handler -> host S1F102\n<B[8] 0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08>\n.\n");
    EXPECT_EQ(lines[2], "handler -> host (spoiled) S2F135\n<B[1] 0x04>\n.\n");
}

// ---- the control's trace -------------------------------------------------------------
class ControlTrace : public Runner {
  protected:
    void SetUp() override {
        path_ = ::testing::TempDir() + "/control_trace_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sml";
        // A file left by an earlier run would mix its lines with those compared here.
        std::remove(path_.c_str());
        Runner::SetUp();
        // Opened after the link has started, so the handler's announcement is not in the file and
        // the tests see their own messages only.
        ASSERT_EQ(LinkTraceOpen(path_.c_str()), 0);
    }
    void TearDown() override {
        Runner::TearDown();  // the link's shutdown closes the trace
        std::remove(path_.c_str());
    }
    // Reads the whole file anew at every call. One test polls it while the trace is still open.
    std::string Text() const {
        std::ifstream in(path_);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // The trace without its time stamps, its session line and its link lines.
    std::string Plain() const {
        // The link lines go first, while they still carry the stamp this pattern needs. The second
        // step then shortens the stamps that are left to "// ". The dot does not match a line
        // break, so one match removes one line.
        const std::string messages =
            std::regex_replace(Text(), std::regex(std::string(kStamp) + "(trace|link): .*\n"), "");
        return std::regex_replace(messages, std::regex(kStamp), "// ");
    }
    // Only the session and link lines, without their time stamps.
    std::string LinkLines() const {
        std::string lines;
        // Kept in a variable because the iterator below points into the text and does not copy it.
        // The same holds for the pattern.
        const std::string text = Text();
        const std::regex line(std::string(kStamp) + "((trace|link): .*\n)");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line);
             it != std::sregex_iterator(); ++it)
            lines += (*it)[1].str();
        return lines;
    }
    // Covers the leading "// " and the space after the time. It has no capture group, so in
    // LinkLines group 1 remains the text behind the stamp.
    static constexpr const char* kStamp =
        "// \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ";
    std::string path_;
};

TEST_F(ControlTrace, EveryMessageEitherWayIsWrittenAsTimeStampedSml) {
    EXPECT_EQ(orx::LotsttRequestCall(work_.Buf(), "LOT1", 9, window_), 0);
    Run("send S5F103 <L <U2 2> <U2 1> <U2 2> <U2 3> <U2 4> <U2 5> <U2 6>>.");
    ASSERT_TRUE(WaitEvent(kNotifyFstop));
    LinkTraceClose();
    // A session line first: date and time, program, version, board.
    EXPECT_TRUE(std::regex_search(
        Text(), std::regex(std::string("^") + kStamp +
                           "trace: simulator_test, ORX \\d+\\.\\d+\\.\\d+\\.\\d+, board sim\n" +
                           kStamp + "host")))
        << Text();
    const std::string plain = Plain();
    const std::string request =
        "// host -> handler  tx 0x0001\nS2F111 W\n<L[2]\n  <A[4] \"LOT1\">\n  <U4[1] 9>\n>\n.\n";
    const std::string reply = "// handler -> host  tx 0x0001\nS2F112\n<B[1] 0x00>\n.\n";
    // The reply above repeats the request's number 0x0001. The handler numbers its own messages
    // separately, and its 0x0001 went to the announcement before the trace was opened.
    const std::string report =
        "// handler -> host  tx 0x0002\nS5F103\n<L[7]\n  <U2[1] 2>\n  <U2[1] 1>\n  <U2[1] 2>\n"
        "  <U2[1] 3>\n  <U2[1] 4>\n  <U2[1] 5>\n  <U2[1] 6>\n>\n.\n";
    EXPECT_EQ(plain, request + reply + report);
}

TEST_F(ControlTrace, BlocksOfOneMessageAreGatheredAndBadBlocksNamed) {
    std::string many = "send S5F103 <L[81]";
    // One U2 item takes 4 bytes, two of header and two of value, and the list header takes 2. A
    // block holds at most 244 data bytes, so the 326 bytes are split into 244 and 82.
    for (int i = 0; i < 81; ++i) many += " <U2 " + std::to_string(i == 0 ? 26 : i) + ">";
    Run(many + ">.");  // 2 + 81 * 4 = 326 bytes: two blocks
    ASSERT_TRUE(WaitEvent(kNotifyFstop));
    // The first S2F135 is spoiled and fires no event. The second is sound, and its event shows
    // that the host has dealt with the bad block before it.
    Run("corrupt 1\nsend S2F135 <B 4>.\nsend S2F135 <B 5>.");
    ASSERT_TRUE(WaitEvent(kNotifyTmpalm));
    LinkTraceClose();
    const std::string plain = Plain();
    EXPECT_NE(plain.find("// handler -> host  tx 0x0002  2 blocks\nS5F103\n<L[81]\n"),
              std::string::npos)
        << plain;
    // 0D is the length 13, ten header bytes and three of data. 02 87 is stream 2, function 135; 80
    // 01 marks block 1 as the last; 03 is the transaction number, so a dropped message uses one up
    // and the next has 4. 21 01 04 is the item. What follows on the line is not compared.
    EXPECT_NE(plain.find("// handler -> host  block dropped, its check failed: 0D 00 00 02 87 80 "
                         "01 00 00 00 03 21 01 04 "),
              std::string::npos)
        << plain;
    EXPECT_NE(plain.find("// handler -> host  tx 0x0004\nS2F135\n<B[1] 0x05>\n.\n"),
              std::string::npos)
        << plain;
    EXPECT_EQ(EventsWith(kNotifyTmpalm).size(), 1u);
}

TEST_F(ControlTrace, APasswordSentToThePasswordParameterIsWrittenMasked) {
    // The handler's remote request, its answer, and the same request in a
    // block the control drops (written as its bytes).
    Run("send S7F67 W <L <U2 500 1> <A \"QORTEL\">>.");
    // The host's answer shows that the first request arrived intact before the next one is
    // spoiled.
    ASSERT_TRUE(sim::HandlerWaitFor(sim::kS7F68).has_value());
    Run("corrupt 1\nsend S7F67 W <L <U2 500 1> <A \"BLOXER\">>.\nsend S2F135 <B 5>.");
    ASSERT_TRUE(WaitEvent(kNotifyTmpalm));
    LinkTraceClose();
    const std::string plain = Plain();
    EXPECT_NE(plain.find("S7F67 W\n<L[2]\n  <U2[2] 500 1>\n  <A[6] \"******\">\n>\n.\n"),
              std::string::npos)
        << plain;
    EXPECT_NE(plain.find("S7F68\n<L[2]\n  <U2[4] 500 1 2 "), std::string::npos) << plain;
    EXPECT_NE(plain.find("block dropped, its check failed: "), std::string::npos) << plain;
    // A dropped block is written as hex bytes, so a password could show there as well. The last
    // two entries are the first three letters of each password in that form.
    for (const char* secret : {"QORTEL", "BLOXER", "51 4F 52", "42 4C 4F"})
        EXPECT_EQ(plain.find(secret), std::string::npos) << secret << '\n' << plain;
}

// Link status and a reply that comes after its request timed out are comment
// lines between the messages (drops and reconnects: program_test.cpp).
TEST_F(ControlTrace, LinkChangesAreWrittenAsCommentLines) {
    // The answer is held back so that the request runs into its timeout. The release further down
    // then sends it as a late reply.
    Run("withhold S2F111");
    {
        ClockDriver clock(100, {}, Arrives(sim::kS2F111));
        EXPECT_EQ(orx::LotsttRequestCall(work_.Buf(), "LOT1", 9, window_), 1);  // timed out
    }
    Run("release S2F111");
    // A late reply fires no event to wait for, so the file itself is polled. Without the wait the
    // status lines could come before it.
    ASSERT_TRUE(PumpUntil([&] { return Text().find("arrived after") != std::string::npos; }));
    // The event code of a link status is the status number itself. Waiting for each before the
    // next keeps the lines in this order, and 4 comes last because it takes the link down.
    for (const int status : {1, 2, 5, 4}) {
        Run("link " + std::to_string(status));
        ASSERT_TRUE(WaitEvent(static_cast<std::uint32_t>(status)));
    }
    LinkTraceClose();
    const std::string lines = LinkLines();
    EXPECT_NE(lines.find("link: no S2F112 within the reply timeout; the request ends\n"
                         "link: S2F112 arrived after its request timed out\n"
                         "link: status 1\nlink: status 2\nlink: status 5\n"
                         "link: status 4, link down\n"),
              std::string::npos)
        << Text();
    // Each mark stands where it happened: the late reply's line right before it.
    EXPECT_TRUE(std::regex_search(
        Text(),
        std::regex(std::string(kStamp) + "link: S2F112 arrived after its request timed out\n" +
                   kStamp + "handler -> host  tx 0x0001\nS2F112\n")))
        << Text();
}

TEST_F(ControlTrace, NothingIsWrittenOnceTheTraceIsClosed) {
    LinkTraceClose();
    EXPECT_FALSE(LinkTraceOn());
    Run("send S2F105 W <B 1>.\nlink 1");
    ASSERT_TRUE(WaitEvent(kNotifyStart));
    ASSERT_TRUE(WaitEvent(1));
    // Only the session's line: no message, no link line.
    const std::string lines = LinkLines();
    EXPECT_EQ(Plain(), "");
    // The session and link lines alone make up the whole file, so no message was written. The
    // count of one below then rules out a link line as well.
    EXPECT_EQ(lines, std::regex_replace(Text(), std::regex(kStamp), ""));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_EQ(lines.rfind("trace: ", 0), 0u) << lines;
}

TEST(ControlTraceFile, AFileThatCannotBeOpenedLeavesTheTraceOff) {
    EXPECT_EQ(LinkTraceOpen("/nonexistent-dir/trace.sml"), 1);
    EXPECT_FALSE(LinkTraceOn());
    EXPECT_EQ(LinkTraceOpen(""), 1);
    setenv("ORX_TRACE", "", 1);
    EXPECT_EQ(LinkTraceFromEnvironment(), 0);
    EXPECT_FALSE(LinkTraceOn());
    unsetenv("ORX_TRACE");
}

// What the trace refuses: each one line on stderr that names why, at once
// (a FIFO never blocks the open), and the trace stays off.
TEST(ControlTraceFile, OnlyARegularFileIsUsedAndTheReasonNamed) {
    // The process number keeps test runs that share the temporary folder from using each other's
    // files.
    const std::string base =
        ::testing::TempDir() + "/orx-trace-file-" + std::to_string(static_cast<long>(getpid()));
    const std::string fifo = base + "-fifo", target = base + "-target", link = base + "-link";
    // Leftovers have to go, since mkfifo and symlink both fail on a name that exists.
    for (const std::string& p : {fifo, target, link}) std::remove(p.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The link's target exists and is a regular file, so the refusal can only come from the link
    // itself.
    std::ofstream(target) << "";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const struct {
        const char* name;
        std::string path;
        const char* said;
    } cases[] = {
        {"a FIFO", fifo, "it is a FIFO"},
        {"a directory", ::testing::TempDir(), "it is a directory"},
        {"a symbolic link", link, "it is a symbolic link, which is not followed"},
        {"a device", "/dev/null", "it is a device"},
        {"in a missing folder", base + "-missing/trace.sml", "it does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(LinkTraceOpen(c.path.c_str()), 1);
        // Ends the capture, which has to happen before the next case begins a new one.
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(LinkTraceOn());
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find(c.path), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    // Through ORX_TRACE as the link starts: the FIFO does not hold the start.
    setenv("ORX_TRACE", fifo.c_str(), 1);
    ::testing::internal::CaptureStderr();
    // Opening a FIFO for writing normally waits for a reader. There is none here, so a blocking
    // open would hang the test and not fail it.
    EXPECT_EQ(LinkTraceFromEnvironment(), 1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("it is a FIFO"), std::string::npos);
    // The environment belongs to the whole process, and a link started by a later test would read
    // the variable again.
    unsetenv("ORX_TRACE");
    for (const std::string& p : {fifo, target, link}) std::remove(p.c_str());
}

TEST(ControlTraceFile, AnExistingFileIsNarrowedToItsOwner) {
    const std::string path = ::testing::TempDir() + "/orx-trace-narrowed-" +
                             std::to_string(static_cast<long>(getpid())) + ".sml";
    std::ofstream(path) << "";
    // Set explicitly because the mode of a new file depends on the umask, and the file has to
    // start out readable by others.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(LinkTraceOpen(path.c_str()), 0);
    LinkTraceClose();
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::remove(path.c_str());
}

// A trace that can no longer be written says so once, not once a message.
TEST(ControlTraceFile, AFailedWriteIsReportedOnce) {
    const std::string path = ::testing::TempDir() + "/orx-trace-full-" +
                             std::to_string(static_cast<long>(getpid())) + ".sml";
    std::remove(path.c_str());
    ASSERT_EQ(LinkTraceOpen(path.c_str()), 0);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Past the limit the system raises SIGXFSZ, which ends the process by default. Ignored, it
    // lets the write fail with an error, which is what the trace has to report.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be set
    // again below without special rights.
    small.rlim_cur = 64;  // the file may hold 64 bytes
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Block block{};
    // The length byte counts the header and the three data bytes, not itself. The data therefore
    // begin at index 11, behind the ten header bytes at 1 to 10.
    block[0] = kBlockHeaderLength + 3;  // S2F135 <B 4>, one block
    block[3] = 0x02;
    block[4] = 0x87;
    block[5] = 0x80;
    block[6] = 0x01;
    block[11] = 0x21;
    block[12] = 0x01;
    block[13] = 0x04;
    // stderr into a pipe: the file size limit holds for every file.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // Text still buffered for stderr must go out before the switch, or it would land in the pipe
    // and spoil the line count.
    std::fflush(stderr);
    const int savedErr = dup(STDERR_FILENO);
    dup2(pipeEnds[1], STDERR_FILENO);
    // Five blocks go to a file that cannot take them, yet one line in all is expected on stderr.
    for (int i = 0; i < 5; ++i) LinkTraceBlock(TraceDirection::Sent, block, true);
    std::fflush(stderr);
    dup2(savedErr, STDERR_FILENO);
    close(savedErr);
    // The read loop ends only when no write end is open. The dup2 above closed the copy that stood
    // in for stderr, and this closes the other; with either left open the read would wait forever.
    close(pipeEnds[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = read(pipeEnds[0], buf, sizeof buf)) > 0;)
        said.append(buf, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    // Put back before the checks, since the limit holds for the whole process and would also cut
    // short a log file that the test output goes to.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, oldSignal);
    LinkTraceClose();
    EXPECT_NE(said.find("writing the trace file"), std::string::npos) << said;
    EXPECT_NE(said.find(path), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    std::remove(path.c_str());
}

}  // namespace
}  // namespace dialogue_test
