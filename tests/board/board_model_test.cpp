// The machine side of the board model, its wake-ups, and host and machine
// working at once from several threads.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "board_host.h"

namespace {

using namespace boardtest;

// The board model is one shared state for the whole process, not an object a test owns. It is
// powered on again before and after each test, so that queued blocks, flags, armed faults and the
// trace cannot pass from one test to the next.
class BoardModel : public testing::Test {
  protected:
    void SetUp() override { sim::BoardPowerOn(); }
    void TearDown() override { sim::BoardPowerOn(); }
};

// Leaves something of each kind behind: a block in each direction, a raised flag, a counted reset,
// two faults and an enabled trace. WriteBlock has to come before FaultRefuseWrites, or the armed
// refusal would meet the write the test depends on.
TEST_F(BoardModel, PowerOnForgetsQueuesFaultsAndTrace) {
    ScopedBoard board("sim");
    sim::MachineQueueBlock(MakeBlock(1));
    ASSERT_TRUE(WriteBlock(MakeBlock(2)));
    _outpw(sim::kPortFlagSet, 0x0100);
    _outpw(sim::kPortReset, 0);
    sim::FaultRefuseWrites(1);
    sim::FaultByteWide(1);
    sim::TraceEnable(true);
    static_cast<void>(Status());

    sim::BoardPowerOn();

    EXPECT_TRUE(sim::TraceTake().empty());
    EXPECT_EQ(sim::MachinePendingToHost(), 0u);
    EXPECT_EQ(sim::MachinePendingFromHost(), 0u);
    // Has to be checked before the next block is queued, because this flag stands for an empty
    // queue to the host.
    EXPECT_EQ(sim::BoardFlags(), sim::kFlagNoBlock);
    EXPECT_EQ(sim::BoardResetCount(), 0u);
    sim::MachineQueueBlock(MakeBlock(3));
    EXPECT_EQ(Status(), 0x0000) << "byte-wide fault gone";
    EXPECT_TRUE(WriteBlock(MakeBlock(4))) << "refusal gone";
    // Status and WriteBlock have just used the ports, so an empty trace here shows that recording
    // is off, not merely that old entries were cleared.
    EXPECT_TRUE(sim::TraceTake().empty()) << "trace off";
}

TEST_F(BoardModel, SimBackendOpensWithoutArgument) {
    const PortBackend* backend = sim::SimBoardBackend();
    EXPECT_EQ(backend->version, PORT_BACKEND_VERSION);
    EXPECT_STREQ(backend->name, "sim");
    void* self = nullptr;
    EXPECT_EQ(backend->open("", &self, nullptr, 0), 0);
}

TEST_F(BoardModel, TakeBlockWaitsForTheHostsWrite) {
    ScopedBoard board("sim");
    // A limit of 0 only polls: with nothing written, the result is an empty optional.
    EXPECT_FALSE(sim::MachineTakeBlock(0).has_value());
    const BoardBlock block = MakeBlock(5);
    std::thread host([&block] { EXPECT_TRUE(WriteBlock(block)); });
    const std::optional<BoardBlock> taken = sim::MachineTakeBlock(10000);
    // The join comes before the fatal assertion, which returns from the test; destroying a thread
    // that is still joinable would terminate the program.
    host.join();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(*taken, block);
}

TEST_F(BoardModel, HostEventsWakeTheMachine) {
    ScopedBoard board("sim");
    struct Case {
        const char* name;
        void (*act)();
    };
    static constexpr Case kCases[] = {
        {"flag set", [] { _outpw(sim::kPortFlagSet, 0x0100); }},
        {"flag clear", [] { _outpw(sim::kPortFlagClear, 0x0100); }},
        {"reset", [] { _outpw(sim::kPortReset, 0); }},
        {"block written", [] { static_cast<void>(WriteBlock(MakeBlock(1))); }},
        {"block read",
         [] {
             sim::MachineQueueBlock(MakeBlock(2));
             BoardBlock read{};
             static_cast<void>(ReadBlock(read));
         }},
        {"long write", [] { static_cast<void>(WriteLongWords(LongWords({}))); }},
        {"explicit wake", [] { sim::MachineWakeWaiters(); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The counter is sampled before the host acts. The wait compares against this sample, so
        // an event that arrives before the wait begins still ends it.
        const std::uint64_t seen = sim::MachineHostEvents();
        // With no new event, a zero wait hands back the same count, which also shows that the
        // previous case left nothing late behind.
        EXPECT_EQ(sim::MachineWaitHostEvent(seen, 0), seen);
        std::thread host(c.act);
        EXPECT_NE(sim::MachineWaitHostEvent(seen, 10000), seen);
        host.join();
    }
    // Reads of the status and flag registers are not events.
    const std::uint64_t seen = sim::MachineHostEvents();
    static_cast<void>(Status());
    static_cast<void>(Flags());
    EXPECT_EQ(sim::MachineHostEvents(), seen);
}

// Two host threads (transfers kept whole by a lock, as the link does) and a
// machine thread answering every block, over each backend.
TEST_F(BoardModel, HostAndMachineThreadsExchangeBlocks) {
    // Two writers send 100 blocks each, so 200 must come back per backend. Their seeds run from 0
    // to 99 and from 128 to 227, which fit in a byte and do not overlap.
    constexpr int kPerThread = 100;
    for (const char* kind : {"sim", "unix"}) {
        SCOPED_TRACE(kind);
        sim::BoardPowerOn();
        ScopedBoard board(kind);
        ASSERT_TRUE(board.Ok());
        std::mutex transfer;
        std::atomic<int> answered{0};

        std::thread machine([&] {
            for (int i = 0; i < 2 * kPerThread; ++i) {
                const std::optional<BoardBlock> block = sim::MachineTakeBlock(10000);
                ASSERT_TRUE(block.has_value());
                sim::MachineQueueBlock(*block);  // echo
            }
        });
        auto host = [&](std::uint8_t seed) {
            for (int i = 0; i < kPerThread; ++i) {
                // The lock is taken per block, not for the whole loop, so the reader can drain
                // answers between two writes.
                std::lock_guard<std::mutex> hold(transfer);
                ASSERT_TRUE(WriteBlock(MakeBlock(static_cast<std::uint8_t>(seed + i))));
            }
        };
        std::thread writerA(host, std::uint8_t{0});
        std::thread writerB(host, std::uint8_t{128});
        std::thread reader([&] {
            // A bound on the whole exchange, so a failure elsewhere cannot hang it.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (answered.load() < 2 * kPerThread && std::chrono::steady_clock::now() < giveUp) {
                bool got = false;
                {
                    std::lock_guard<std::mutex> hold(transfer);
                    // The flag test and the read share one hold of the lock, so no other host
                    // thread can use the ports between them.
                    if ((Flags() & sim::kFlagNoBlock) == 0) {
                        BoardBlock read{};
                        EXPECT_TRUE(ReadBlock(read));
                        EXPECT_TRUE(ChecksumGood(read));
                        answered.fetch_add(1);
                        got = true;
                    }
                }
                // Yields after the lock is released, so that a waiting writer can take it.
                if (!got) {
                    std::this_thread::yield();
                }
            }
        });
        writerA.join();
        writerB.join();
        machine.join();
        reader.join();
        EXPECT_EQ(answered.load(), 2 * kPerThread);
        EXPECT_EQ(sim::MachinePendingToHost(), 0u);
    }
}

}  // namespace
