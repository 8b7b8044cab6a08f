// Board operations against the simulated board: the port accesses in order
// (from the board's trace), results, and the timeouts on the test clock.
#include "link_fixture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace {

using linktest::LinkTest;
using sim::PortAccess;

constexpr std::uint16_t kData = 0x300, kStatus = 0x310, kFlags = 0x312, kControl = 0x318,
                        kFlagSet = 0x31A, kReset = 0x31C, kFlagClear = 0x31E;

PortAccess W(std::uint16_t port, std::uint16_t value) {
    return {true, port, value};
}

std::vector<PortAccess> Writes(const std::vector<PortAccess>& trace) {
    std::vector<PortAccess> out;
    for (const PortAccess& a : trace)
        if (a.write) out.push_back(a);
    return out;
}

std::size_t CountReads(const std::vector<PortAccess>& trace, std::uint16_t port) {
    std::size_t n = 0;
    for (const PortAccess& a : trace)
        if (!a.write && a.port == port) ++n;
    return n;
}

Block Pattern() {
    Block b;
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

class BoardTest : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        sim::TraceEnable(true);
    }
    // The test clock advances `step` ms with every tick read, so the board's
    // 1000 ms waits run out without real waiting.
    static void FastClock() { OrxClockUseTest(TRUE, 5000, 25); }
};

TEST_F(BoardTest, ResetWritesZeroToTheResetPort) {
    EXPECT_EQ(BoardReset(), 0);
    EXPECT_EQ(Writes(sim::TraceTake()), (std::vector{W(kReset, 0)}));
    EXPECT_EQ(sim::BoardResetCount(), 1u);
}

TEST_F(BoardTest, BlockWriteSetsUpThenSends128WordsHighByteFirst) {
    const Block block = Pattern();
    EXPECT_EQ(BoardWriteBlock(block), 0);
    const auto trace = sim::TraceTake();

    std::vector<PortAccess> expected = {W(kControl, 14), W(kData, 0x007F), W(kData, 0x0380),
                                        W(kControl, 8)};
    for (int i = 0; i < 128; ++i)
        expected.push_back(
            W(kData, static_cast<std::uint16_t>(block[2 * i] << 8 | block[2 * i + 1])));
    expected.push_back(W(kControl, 0));
    EXPECT_EQ(Writes(trace), expected);
    // The busy check comes first, the acceptance check after the last word.
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), (PortAccess{false, kStatus, trace.front().value}));
    EXPECT_EQ(trace[trace.size() - 2].port, kStatus);
    EXPECT_FALSE(trace[trace.size() - 2].write);

    const auto sent = sim::MachineTakeBlock();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(*sent, block);
}

TEST_F(BoardTest, BlockWriteNotAcceptedStillEndsTheTransfer) {
    sim::FaultRefuseWrites(1);
    EXPECT_EQ(BoardWriteBlock(Pattern()), 1);
    const auto writes = Writes(sim::TraceTake());
    EXPECT_EQ(writes.size(), 4u + 128u + 1u);
    EXPECT_EQ(writes.back(), W(kControl, 0));
    EXPECT_EQ(sim::MachinePendingFromHost(), 0u);
}

TEST_F(BoardTest, BlockWriteWaitsOutAShortBusySpellAndGivesUpOnALongOne) {
    FastClock();
    sim::FaultBusyFor(400);
    EXPECT_EQ(BoardWriteBlock(Pattern()), 0);
    EXPECT_GT(CountReads(sim::TraceTake(), kStatus), 2u);

    sim::FaultBusyFor(100000);
    EXPECT_EQ(BoardWriteBlock(Pattern()), 1);
    EXPECT_TRUE(Writes(sim::TraceTake()).empty()) << "nothing is written while busy";
    EXPECT_EQ(sim::MachinePendingFromHost(), 1u);
}

TEST_F(BoardTest, BlockReadTakesTwoBytesAWordOrOneByteAWord) {
    struct Case {
        const char* name;
        bool byteWide;
        std::size_t dataReads;
    };
    for (const Case c : {Case{"word-wide", false, 128}, Case{"byte-wide", true, 1024}}) {
        SCOPED_TRACE(c.name);
        if (c.byteWide) sim::FaultByteWide(1);
        const Block sent = Pattern();
        sim::MachineQueueBlock(sent);
        sim::TraceTake();

        Block got{};
        EXPECT_EQ(BoardReadBlock(got), 0);
        EXPECT_EQ(got, sent);
        const auto trace = sim::TraceTake();
        EXPECT_EQ(Writes(trace), (std::vector{W(kControl, 8), W(kControl, 1)}));
        EXPECT_EQ(CountReads(trace, kData), c.dataReads);
        EXPECT_EQ(CountReads(trace, kStatus), 2u);
    }
}

TEST_F(BoardTest, BlockReadNotCompletedOrNotReady) {
    sim::MachineQueueBlock(Pattern());
    sim::FaultFailReads(1);
    Block got{};
    EXPECT_EQ(BoardReadBlock(got), 1);
    EXPECT_EQ(Writes(sim::TraceTake()).back(), W(kControl, 1));
    EXPECT_EQ(BoardReadBlock(got), 0) << "the block waits to be read again";

    // Not ready: nothing but the status read, the control register untouched.
    OrxClockUseTest(TRUE, 1000, 0);
    sim::FaultBusyFor(100);
    sim::MachineQueueBlock(Pattern());
    sim::TraceTake();
    EXPECT_EQ(BoardReadBlock(got), 1);
    const auto trace = sim::TraceTake();
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].port, kStatus);
}

TEST_F(BoardTest, TakeFlagClearsOnlyWhatItFound) {
    sim::MachineRaiseFlags(0x0006);
    sim::TraceTake();
    EXPECT_EQ(BoardTakeFlag(0x0004), 0x0004);
    EXPECT_EQ(Writes(sim::TraceTake()), (std::vector{W(kFlagClear, 0x0004)}));
    EXPECT_EQ(sim::BoardFlags() & 0x00FF, 0x0002);

    sim::MachineClearFlags(0x0002);
    sim::MachineRaiseFlags(0x0002);
    sim::TraceTake();
    EXPECT_EQ(BoardTakeFlag(0x0004), 0);
    EXPECT_TRUE(Writes(sim::TraceTake()).empty());
    EXPECT_EQ(BoardTestFlag(0x0002), 1);
    EXPECT_EQ(BoardTestFlag(0x0010), 0);
    EXPECT_TRUE(Writes(sim::TraceTake()).empty()) << "testing changes nothing";
}

// The claim raises the set bits through the flag set port, which raises the
// bits written and leaves the others: the flag word afterwards is the word
// read ORed with the set bits.
TEST_F(BoardTest, ClaimRaisesTheFlagWordReadOredWithTheSetBits) {
    struct Case {
        std::uint16_t raised;
        std::uint16_t written;
    };
    for (const Case c : {Case{0x0000, 0x0100}, Case{0x0001, 0x0100}, Case{0x0025, 0x0100}}) {
        SCOPED_TRACE(c.raised);
        sim::BoardPowerOn();
        sim::MachineQueueBlock(Pattern());  // a block waits: 0x8000 reads 0
        sim::MachineRaiseFlags(c.raised);
        sim::TraceEnable(true);
        EXPECT_EQ(BoardClaimFlag(kFlagHostRequest, 0x0108), 0);
        EXPECT_EQ(Writes(sim::TraceTake()), (std::vector{W(kFlagSet, c.written)}));
        EXPECT_EQ(sim::BoardFlags(), c.raised | kFlagHostRequest);
    }
}

TEST_F(BoardTest, ClaimTimesOutAndClearsTheWaitedOnBits) {
    FastClock();
    sim::MachineRaiseFlags(0x0009);
    sim::TraceTake();
    EXPECT_EQ(BoardClaimFlag(kFlagHostRequest, 0x0108), 1);
    const auto trace = sim::TraceTake();
    EXPECT_EQ(Writes(trace), (std::vector{W(kFlagClear, 0x0108)}));
    EXPECT_GT(CountReads(trace, kFlags), 2u) << "it waited";
    EXPECT_EQ(sim::BoardFlags() & 0x0109, 0x0001);
    EXPECT_EQ(BoardClaimFlag(kFlagHostRequest, 0x0108), 0) << "the next claim succeeds";
}

TEST_F(BoardTest, ClaimSucceedsOnceTheOtherSideClears) {
    OrxClockUseTest(TRUE, 0, 0);  // the clock stands still: only the clear can end the wait
    sim::MachineRaiseFlags(kFlagHandlerExchange);
    std::thread machine([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sim::MachineClearFlags(kFlagHandlerExchange);
    });
    EXPECT_EQ(BoardClaimFlag(kFlagHostRequest, 0x0108), 0);
    machine.join();
}

TEST_F(BoardTest, LongWriteSendsCountDataAndComplementTrailer) {
    const std::uint8_t data[] = {0x00, 0x01, 0x00, 0x02, 0x00, 0x03};
    EXPECT_EQ(BoardWriteLong(data, 3), 3);
    const auto writes = Writes(sim::TraceTake());
    ASSERT_EQ(writes.size(), 1026u);
    EXPECT_EQ(writes.front(), W(kControl, 10));
    EXPECT_EQ(writes.back(), W(kControl, 0));

    const auto taken = sim::MachineTakeLongWrite();
    ASSERT_TRUE(taken.has_value());
    const std::vector<std::uint16_t>& words = taken->words;
    ASSERT_EQ(words.size(), 1024u);
    EXPECT_EQ(words[0], 3);
    EXPECT_EQ((std::vector(words.begin() + 1, words.begin() + 4)),
              (std::vector<std::uint16_t>{1, 2, 3}));
    for (std::size_t i = 4; i < words.size(); ++i) ASSERT_EQ(words[i], 0xFFF9) << i;
}

TEST_F(BoardTest, LongWriteFailures) {
    std::vector<std::uint8_t> data(2 * 1023, 0x11);
    EXPECT_EQ(BoardWriteLong(data, 0), 0) << "an empty chunk ends a download";
    sim::TraceTake();

    sim::FaultRefuseLongWrites(1);
    EXPECT_EQ(BoardWriteLong(data, 10), kLongNotAccepted);

    FastClock();
    sim::FaultBusyFor(100000);
    sim::TraceTake();
    EXPECT_EQ(BoardWriteLong(data, 10), kLongBusy);
    EXPECT_TRUE(Writes(sim::TraceTake()).empty());
    OrxClockUseTest(FALSE, 0, 0);

    // Arguments that would read past the caller's data or leave no trailer.
    EXPECT_EQ(BoardWriteLong(std::span(data).first(5), 3), kLongBadArgument);
    EXPECT_EQ(BoardWriteLong(data, 1023), kLongBadArgument);
    EXPECT_EQ(BoardWriteLong(data, -1), kLongBadArgument);
    EXPECT_TRUE(sim::TraceTake().empty());
    EXPECT_EQ(BoardWriteLong(data, kLongWordsMax), kLongWordsMax);
}

// A board whose data port hangs until released: another thread then holds
// the board in the middle of a block read.
struct Hanging {
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    bool inside = false;
};
Hanging hanging;

unsigned short HangingIn(void*, unsigned short port) {
    if (port == kData) {
        std::unique_lock hold(hanging.lock);
        hanging.inside = true;
        hanging.changed.notify_all();
        hanging.changed.wait(hold, [] { return hanging.release; });
    }
    return sim::BoardIn(port);
}
void HangingOut(void*, unsigned short port, unsigned short value) {
    sim::BoardOut(port, value);
}
constexpr PortBackend kHangingBoard{PORT_BACKEND_VERSION, "hanging", nullptr, HangingIn,
                                    HangingOut,           nullptr,   nullptr, nullptr};

// A write gives up at its own deadline even while the other thread holds
// the board. A claim gives up waiting at its deadline too, but its clear of
// the waited-on bits belongs to it: it waits for the holder's operation to
// end, clears, and only then returns; a bit the handler raises afterwards
// stays set.
TEST_F(BoardTest, WaitsEndAtTheirDeadlineWhileTheOtherThreadHoldsTheBoard) {
    struct Case {
        const char* name;
        std::function<std::int32_t()> call;
        std::int32_t failed;
        bool waitsForTheHolder;
    };
    const std::vector<std::uint8_t> data(4, 0x11);
    const Case cases[] = {
        {"claim", [] { return BoardClaimFlag(kFlagHostRequest, 0x0108); }, 1, true},
        {"block write", [] { return BoardWriteBlock(Pattern()); }, 1, false},
        {"long write", [&data] { return BoardWriteLong(data, 2); }, kLongBusy, false},
    };
    auto release = [] {
        {
            std::lock_guard hold(hanging.lock);
            hanging.release = true;
        }
        hanging.changed.notify_all();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::BoardPowerOn();
        PortSetActive(&kHangingBoard, nullptr);
        hanging.release = false;
        hanging.inside = false;
        sim::MachineQueueBlock(Pattern());
        sim::MachineRaiseFlags(kFlagHandlerExchange);
        std::thread reader([] {
            Block got{};
            EXPECT_EQ(BoardReadBlock(got), 0);
        });
        {
            std::unique_lock hold(hanging.lock);
            hanging.changed.wait(hold, [] { return hanging.inside; });
        }
        FastClock();
        if (c.waitsForTheHolder) {
            std::atomic<bool> returned{false};
            std::atomic<std::uint16_t> flagsAtReturn{0};
            std::int32_t result = -1;
            std::thread caller([&] {
                result = c.call();
                flagsAtReturn = sim::BoardFlags();
                returned = true;
            });
            // Its deadline passes on the fast clock within a few of its
            // rounds; it must still be waiting to clear.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(returned.load()) << "returned before its clear was made";
            release();
            caller.join();
            EXPECT_EQ(result, c.failed);
            EXPECT_EQ(flagsAtReturn.load() & 0x0108, 0) << "cleared before it returned";
        } else {
            EXPECT_EQ(c.call(), c.failed);
            {
                std::lock_guard hold(hanging.lock);
                EXPECT_FALSE(hanging.release) << "returned while the board was still held";
            }
            release();
        }
        reader.join();
        OrxClockUseTest(FALSE, 0, 0);
        EXPECT_EQ(sim::MachinePendingFromHost(), 0u) << "nothing written";
        if (c.waitsForTheHolder) {
            // The handler raises its bit again after the claim returned:
            // nothing clears it on the board's next use.
            sim::MachineRaiseFlags(kFlagHandlerExchange);
        }
        EXPECT_EQ(BoardTestFlag(kFlagHandlerExchange), 1);
        EXPECT_EQ(BoardTestFlag(kFlagHandlerExchange), 1);
        sim::MachineClearFlags(kFlagHandlerExchange);
    }
}

// One transfer at a time across threads: with the link-side thread reading
// and the host side writing, every block arrives whole.
TEST_F(BoardTest, TransfersOfTwoThreadsDoNotInterleave) {
    sim::TraceEnable(false);
    constexpr int kBlocks = 200;
    std::thread reader([] {
        int read = 0;
        Block got{};
        while (read < kBlocks) {
            if (BoardTestFlag(kFlagNoBlock) == 0 && BoardReadBlock(got) == 0) {
                ASSERT_EQ(got, Pattern());
                ++read;
            }
        }
    });
    for (int i = 0; i < kBlocks; ++i) {
        sim::MachineQueueBlock(Pattern());
        ASSERT_EQ(BoardWriteBlock(Pattern()), 0);
        (void)BoardTakeFlag(0x0001);
    }
    reader.join();
    for (int i = 0; i < kBlocks; ++i) {
        const auto sent = sim::MachineTakeBlock();
        ASSERT_TRUE(sent.has_value());
        ASSERT_EQ(*sent, Pattern());
    }
}

}  // namespace
