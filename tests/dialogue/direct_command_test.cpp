// direct_command_test.cpp: DcmndExecCall end to end - its validity rules,
// the S2F159 on the wire, the status line for every letter rule, the failure
// words, the per-letter reply timeouts, the line cut to the caller's storage,
// and late or multi-block S2F160 replies.
#include "tests/dialogue/e2e.h"

#include "panel/model.h"
#include "sim/handler/handler_parameters.h"
#include "sim/handler/secs.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

namespace dialogue_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace secs = sim::secs;

// Fills the name column, sixteen characters wide, for commands that have no name. A valid line is
// 32 characters long: these 16, the four of the command and 12 for the status.
const std::string kBlankName(16, ' ');

// Drives DcmndExecCall against the simulated handler on a link that is already up. A test sets the
// handler's result word or a reply fault, calls Run, and checks the returned word dt and the
// status line separately, since a failed exchange still returns 0 and shows only in those two.
class DirectCommand : public DialogueE2E {
  protected:
    void SetUp() override {
        DialogueE2E::SetUp();
        StartLink();
    }
    // Runs the command with a 64-byte work area; the line as written there.
    std::int32_t Run(std::string_view dcmnd, std::int32_t& dt, std::string& line,
                     std::int16_t sw = 0) {
        std::array<std::uint8_t, 64> buf{};
        buf.fill(0xEE);
        const std::int32_t r = orx::DcmndExecCall({buf.data(), buf.size()}, dcmnd, sw, dt, window_);
        // The buffer is filled with 0xEE, so a line without its NUL would run on to the end;
        // strnlen keeps the read inside the 64 bytes even then.
        line = std::string(reinterpret_cast<const char*>(buf.data()),
                           strnlen(reinterpret_cast<const char*>(buf.data()), buf.size()));
        return r;
    }
};

TEST_F(DirectCommand, SendsTheCommandAndItsSwitch) {
    struct Case {
        const char* dcmnd;
        std::int16_t sw;
        Bytes wire;
    };
    // The list holds two items, the command's text and the switch. The switch travels as a 16-bit
    // value, high byte first: 5 is 00 05 and -2 is FF FE.
    const Case kCases[] = {
        {"A007", 5, {0x01, 0x02, 0x41, 0x04, 'A', '0', '0', '7', 0x69, 0x01, 0x00, 0x05}},
        {"R100", -2, {0x01, 0x02, 0x41, 0x04, 'R', '1', '0', '0', 0x69, 0x01, 0xFF, 0xFE}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dcmnd);
        // Without this the wait below would find the previous case's command.
        sim::HandlerClearReceived();
        std::int32_t dt = -1;
        std::string line;
        EXPECT_EQ(Run(c.dcmnd, dt, line, c.sw), 0);
        const auto m = sim::HandlerWaitFor(sim::kS2F159);
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->data, c.wire);
        EXPECT_TRUE(m->wait);
        EXPECT_EQ(dt, 0);  // the simulator's default word
    }
}

// The status line of a valid command for each letter rule.
TEST_F(DirectCommand, StatusLineByLetter) {
    struct Case {
        const char* name;
        const char* dcmnd;
        std::uint32_t word;
        std::string line;
    };
    // The word's top byte carries the status code and its low part a value. For A, 0x13000000 is
    // code 19, "ON", and the 0x123 in 0x01000123 is ignored. C has texts only for codes below 16.
    // B ignores the code and shows the value in tenths of a volt, so 0x0A000007 reads 0.7V; above
    // 50 it shows HIGH, and bit 31 gives LOW even though the value in 0x80000021 is 33.
    const Case kCases[] = {
        {"A: status text of code 19", "A007", 0x13000000, "PUSHER 1        A007      ON    "},
        {"A: code 31", "A007", 0x1F000000, "PUSHER 1        A007      CCW   "},
        {"A: code 32 and up is unknown", "A007", 0x40000000, "PUSHER 1        A007 Unknown Err"},
        {"A: the value does not show", "A007", 0x01000123, "PUSHER 1        A007  Start Ope."},
        {"C: code 19 is not below 16: blanks", "C011", 0x13000000,
         "LP BLOCK        C011            "},
        {"C: code 5", "C011", 0x05000000, "LP BLOCK        C011  Temp. Ope."},
        {"C: code 15", "C011", 0x0F000000, "LP BLOCK        C011 Reserved 15"},
        {"B: 33 reads 3.3 V", "B001", 33, "ZDRV LIMIT UP   B001        3.3V"},
        {"B: 50 reads 5.0 V", "B001", 50, "ZDRV LIMIT UP   B001        5.0V"},
        {"B: 51 and up: HIGH", "B001", 51, "ZDRV LIMIT UP   B001        HIGH"},
        {"B: 60: HIGH", "B001", 60, "ZDRV LIMIT UP   B001        HIGH"},
        {"B: bit 31: LOW", "B001", 0x80000021, "ZDRV LIMIT UP   B001         LOW"},
        {"B: the status code does not count", "B001", 0x0A000007,
         "ZDRV LIMIT UP   B001        0.7V"},
        {"R: no name", "R100", 0x12000005, kBlankName + "R100      OFF   "},
        {"H999: valid, no name", "H999", 0x08000000, kBlankName + "H999 Interlocked"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        sim::HandlerSetPointResult(c.dcmnd, c.word);
        std::int32_t dt = -1;
        std::string line;
        EXPECT_EQ(Run(c.dcmnd, dt, line), 0);
        EXPECT_EQ(static_cast<std::uint32_t>(dt), c.word);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(line.size(), 32u);
    }
}

TEST_F(DirectCommand, InvalidCommandsSendNothing) {
    struct Case {
        const char* dcmnd;
        std::string line;
    };
    const Case kCases[] = {
        {"A5", kBlankName + "A5  Code Error"},
        {"a012", kBlankName + "a012  Code Error"},
        {"A1234", kBlankName + "A1234  Code Error"},
        {"A000", kBlankName + "A000  Code Error"},  // in the table, no such point
        {"A940", kBlankName + "A940  Code Error"},  // past the table
        {"A-01", kBlankName + "A-01  Code Error"},  // below 0
        {"B470", kBlankName + "B470  Code Error"},
        {"R911", kBlankName + "R911  Code Error"},
        {"D028", kBlankName + "D028  Code Error"},  // configuration word 0 is 0
        {"E001", kBlankName + "E001  Code Error"},
        {"", kBlankName + "  Code Error"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dcmnd);
        // Starts at -1 so that the 0 checked below proves the call wrote the word even for a
        // refused command.
        std::int32_t dt = -1;
        std::string line;
        EXPECT_EQ(Run(c.dcmnd, dt, line), 1);
        EXPECT_EQ(dt, 0);
        EXPECT_EQ(line, c.line);
        // 28 is the 16 blanks of the name column, two blanks and the ten characters of "Code
        // Error". The command stands between them at its own length, so "A5" gives 30 and the
        // empty command 28.
        EXPECT_EQ(line.size(), 28u + std::strlen(c.dcmnd));
    }
    EXPECT_TRUE(sim::HandlerReceived().empty());
}

TEST_F(DirectCommand, ConfigurationDecidesWhetherAPointIsValid) {
    // The same D028 is refused while configuration word 0 is 0, so this word alone turns it into a
    // valid command.
    orx::ActiveConfig[0].store(1);  // the D points are present
    sim::HandlerSetPointResult("D028", 0x13000000);
    std::int32_t dt = 0;
    std::string line;
    EXPECT_EQ(Run("D028", dt, line), 0);
    EXPECT_EQ(line, "SK DRY AIR 1    D028      ON    ");
}

// Failures show only in the word and the line; the result stays 0.
TEST_F(DirectCommand, FailureWords) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* dcmnd;
        std::int32_t dtBefore;
        std::uint32_t word;
        std::string lineEnd;
        bool clock = false;  // the protocol clock must run (a timeout ends the case)
        bool sent = true;    // the command goes out (its reply timeout is run out)
    };
    // A timeout gives code 10 with the value 0, which letter A shows as text and letter B as 0.0V.
    // In the last case no value can be read from the reply, so dt keeps the 0x13000000 it came in
    // with, and the line shows that old word as "ON".
    const Case kCases[] = {
        {"request flag not obtained", [] { sim::HandlerRaiseFlags(kFlagHandlerExchange); }, "A007",
         5, 0x0A000000, " TimeOut Err", true, false},
        {"no reply",
         [] { ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS2F159, sim::ReplyFault::Withhold)); },
         "A007", 5, 0x0A000000, " TimeOut Err", true},
        {"no reply, letter B: 0.0 V",
         [] { ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS2F159, sim::ReplyFault::Withhold)); },
         "B001", 5, 0x0A000000, "        0.0V", true},
        {"reply without I4: the word keeps the caller's value",
         [] { ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS2F159, sim::ReplyFault::Malformed)); },
         "A007", 0x13000000, 0x13000000, "      ON    "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        sim::HandlerDefaults();
        c.arrange();
        std::int32_t dt = c.dtBefore;
        std::string line;
        {
            std::optional<ClockDriver> clock;
            // For a command that goes out, the clock waits for its arrival, so the reply timeout
            // is the one that ends the call. In the flag case nothing is sent; waiting for an
            // arrival would hold the clock back for the driver's full minute.
            if (c.clock) clock.emplace(1000, nullptr, c.sent ? Arrives(sim::kS2F159) : nullptr);
            EXPECT_EQ(Run(c.dcmnd, dt, line), 0);
        }
        EXPECT_EQ(static_cast<std::uint32_t>(dt), c.word);
        ASSERT_EQ(line.size(), 32u);
        EXPECT_EQ(line.substr(20), c.lineEnd);
        // The flag case leaves the handler's flag raised, and a flag still standing would keep the
        // next case from sending its command.
        sim::MachineClearFlags(kFlagHostRequest | kFlagHandlerExchange);
    }
}

TEST_F(DirectCommand, LinkDownGivesTheUnknownWordAtOnce) {
    sim::HandlerRaiseFlags(0x0010);
    ASSERT_TRUE(PumpUntil([] { return linkDown.load() == 1; }));
    std::int32_t dt = 0;
    std::string line;
    EXPECT_EQ(Run("A007", dt, line), 0);
    // Code 11, given without any clock running, so the call cannot have waited for a timeout.
    // Letter B again shows only the value, 0.
    EXPECT_EQ(dt, 0x0B000000);
    EXPECT_EQ(line, "PUSHER 1        A007 Unknown Err");
    EXPECT_EQ(Run("B001", dt, line), 0);
    EXPECT_EQ(line, "ZDRV LIMIT UP   B001        0.0V");
    EXPECT_TRUE(sim::HandlerReceived().empty());
}

// Each letter waits exactly its timeout: still waiting when the clock has
// moved by it, ended one millisecond later.
TEST_F(DirectCommand, ReplyTimeoutByLetter) {
    struct Case {
        const char* dcmnd;
        DWORD timeoutMs;
    };
    const Case kCases[] = {
        {"I005", 3000},  {"B001", 30000},  {"H001", 30000},
        {"A007", 60000}, {"C011", 180000}, {"R100", 240000},
    };
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS2F159, sim::ReplyFault::Withhold));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dcmnd);
        std::int32_t dt = 0;
        std::string line;
        std::atomic<bool> returned{false};
        const DWORD before = GetTickCount();
        {
            Beside clock([&] {
                // The wait has taken its start time once it disabled the window.
                const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                // Advancing before the wait has noted its start time would not count towards the
                // timeout. The five real seconds keep a call that never disables the window from
                // hanging the test.
                while (IsWindowEnabled(window_) && std::chrono::steady_clock::now() < bound)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                OrxClockAdvance(c.timeoutMs);
                // Real time for the waiting thread to notice the moved clock; a wait that ended
                // too early would set returned within it.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                EXPECT_FALSE(returned.load()) << "ended at its timeout, not after it";
                OrxClockAdvance(1);
            });
            EXPECT_EQ(Run(c.dcmnd, dt, line), 0);
            returned.store(true);
        }
        // The test clock moves only by the two advances above: for I005 that is 3000 and then 1,
        // so 3001.
        EXPECT_EQ(GetTickCount() - before, c.timeoutMs + 1);
        EXPECT_EQ(dt, 0x0A000000);
        sim::HandlerClearReceived();
    }
}

// The line goes only into the caller's storage: cut there and terminated.
TEST_F(DirectCommand, LineIsCutToTheCallersStorage) {
    sim::HandlerSetPointResult("A007", 0x13000000);
    struct Case {
        const char* name;
        const char* dcmnd;
        std::size_t capacity;
        std::string line;
    };
    // One byte of the capacity goes to the NUL: 33 holds the whole line of 32, and 10 holds nine
    // characters, "PUSHER 1" and one blank.
    const Case kCases[] = {
        {"exactly the line and its NUL", "A007", 33, "PUSHER 1        A007      ON    "},
        {"ten bytes", "A007", 10, "PUSHER 1 "},
        {"one byte: only the NUL", "A007", 1, ""},
        {"invalid command, twelve bytes", "a012", 12, kBlankName.substr(0, 11)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::array<std::uint8_t, 48> buf{};
        buf.fill(0xEE);
        std::int32_t dt = 0;
        (void)orx::DcmndExecCall({buf.data(), c.capacity}, c.dcmnd, 0, dt, window_);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf.data())), c.line);
        for (std::size_t i = c.capacity; i < buf.size(); ++i)
            ASSERT_EQ(buf[i], 0xEE) << "written past the caller's storage at " << i;
    }
    std::int32_t dt = 0;
    // Even with no storage for the line the command is carried out and its word is returned.
    EXPECT_EQ(orx::DcmndExecCall({nullptr, 0}, "A007", 0, dt, window_), 0);
    EXPECT_EQ(dt, 0x13000000);
}

// A reply that comes after its command has given up writes nowhere.
TEST_F(DirectCommand, LateReplyWritesNowhere) {
    sim::HandlerSetPointResult("A007", 0x13000000);
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS2F159, sim::ReplyFault::Withhold));
    std::int32_t dt = 0;
    std::string line;
    {
        ClockDriver clock(1000, {}, Arrives(sim::kS2F159));
        EXPECT_EQ(Run("A007", dt, line), 0);
    }
    EXPECT_EQ(dt, 0x0A000000);
    // The command was received before the timeout, so this finds it at once; exactly one held
    // answer must then be released.
    ASSERT_TRUE(sim::HandlerWaitFor(sim::kS2F159, 0, kLongWaitMs).has_value());  // answer held
    EXPECT_EQ(sim::HandlerReleaseHeld(sim::kS2F159), 1u);
    // Blocks are taken in order: once a later request has its answer, the
    // late reply has been handled.
    EXPECT_EQ(orx::CurrentStatusCall(work_.Buf(), 0, window_), 0);
    // Runs work the late reply may have put on the window's queue, so that a write made there
    // would show in dt as well.
    Drain();
    EXPECT_EQ(dt, 0x0A000000);
}

// A reply of several blocks is collected before it is read; its first value
// is the word, the others find no room.
TEST_F(DirectCommand, MultiBlockReply) {
    ASSERT_TRUE(sim::HandlerSetReplyFault(sim::kS2F159, sim::ReplyFault::Withhold));
    // Seventy values of four bytes make 280 bytes of data, more than the 243 checked below, so the
    // reply cannot go in one block. The filler differs from the first value, so a later value
    // stored over the word would be noticed.
    std::vector<std::int64_t> values(70, 0x7FFFFFFF);
    values[0] = 0x13000000;
    const Bytes reply = secs::Encode(secs::Numbers(secs::Format::I4, values));
    ASSERT_GT(reply.size(), 243u);
    std::int32_t dt = 0;
    std::string line;
    {
        Beside handler([&] {
            const auto request = sim::HandlerWaitFor(sim::kS2F159);
            if (!request) return;
            (void)sim::HandlerSendMessage(
                sim::HandlerSend{sim::kS2F160, false, false, request->transaction}, reply);
        });
        EXPECT_EQ(Run("A007", dt, line), 0);
    }
    EXPECT_EQ(dt, 0x13000000);
    EXPECT_EQ(line, "PUSHER 1        A007      ON    ");
}

}  // namespace
}  // namespace dialogue_test
