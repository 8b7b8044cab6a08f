// The board's register behaviour as the host sees it, the same through every
// backend that reaches the simulated board: in process ("sim") and over the
// board server's sockets ("unix", "unix-port-form", "tcp"), access by access
// and as port programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "board_host.h"

namespace {

using namespace boardtest;
using sim::PortAccess;

// Runs each test once per backend. The host's side goes through _inpw, _outpw and PortRun to the
// active backend, while the sim:: calls reach the same board directly, because the socket servers
// run as threads in this process. Socket writes are not answered, so a test reads a register
// before it looks at the board directly; otherwise the last writes might not have arrived.
class BoardConformance : public testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        // The board is shared by the whole process, so it is reset before a backend attaches,
        // whatever an earlier test left behind.
        sim::BoardPowerOn();
        board_ = std::make_unique<ScopedBoard>(GetParam());
        ASSERT_TRUE(board_->Ok());
    }

    void TearDown() override {
        // The backend is detached and its server thread joined first, so nothing is still serving
        // the board while the clock and the board are put back.
        board_.reset();
        OrxClockUseTest(FALSE, 0, 0);
        sim::BoardPowerOn();
    }

    std::unique_ptr<ScopedBoard> board_;
};

TEST_P(BoardConformance, PowerOnShowsNothingWaitingAndNotBusy) {
    EXPECT_EQ(Status(), 0x0000);
    EXPECT_EQ(Flags(), sim::kFlagNoBlock);
    EXPECT_EQ(_inpw(0x302), 0xFFFF);  // no register there
}

struct WriteCase {
    const char* name;
    std::uint16_t setup1;
    std::uint16_t setup2;
    std::size_t words;  // data words written after control 8
    unsigned refusals;  // FaultRefuseWrites before the write
    bool accepted;
};

constexpr WriteCase kWriteCases[] = {
    {"complete block", sim::kSetupWord1, sim::kSetupWord2, 128, 0, true},
    {"words past the 128th are dropped", sim::kSetupWord1, sim::kSetupWord2, 130, 0, true},
    {"one word short", sim::kSetupWord1, sim::kSetupWord2, 127, 0, false},
    {"wrong first setup word", 0x007E, sim::kSetupWord2, 128, 0, false},
    {"wrong second setup word", sim::kSetupWord1, 0x0381, 128, 0, false},
    {"refused by the board", sim::kSetupWord1, sim::kSetupWord2, 128, 1, false},
};

TEST_P(BoardConformance, BlockWriteIsAcceptedOnlyWhenComplete) {
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.name);
        sim::BoardPowerOn();
        sim::FaultRefuseWrites(c.refusals);
        // The word count doubles as the seed, so the 127, 128 and 130 word cases carry different
        // patterns.
        const BoardBlock block = MakeBlock(static_cast<std::uint8_t>(c.words));
        std::vector<std::uint16_t> words = BlockWords(block);
        // Cuts the 128 words to 127 or pads them to 130. The filler 0xEEEE would show up in the
        // comparison below if the board stored words past the end.
        words.resize(c.words, 0xEEEE);

        const std::uint16_t status = WriteBlockWords(words, c.setup1, c.setup2);

        // Only the acceptance bit is compared, so a failing case reports that bit alone.
        EXPECT_EQ(status & sim::kStatusWriteAccepted, c.accepted ? sim::kStatusWriteAccepted : 0);
        EXPECT_EQ(Status(), 0x0000) << "control 0 ends the result";
        // Taking the block empties the queue, so the count of 1 at the end of the loop can only be
        // the follow-up block.
        const std::optional<BoardBlock> taken = sim::MachineTakeBlock();
        ASSERT_EQ(taken.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(*taken, block);
        }
        // A refusal is used up: the next block goes through.
        EXPECT_TRUE(WriteBlock(block));
        EXPECT_EQ(sim::MachinePendingFromHost(), 1u);
    }
}

TEST_P(BoardConformance, BlockReadDeliversQueuedBlocksInOrder) {
    for (const bool byteWide : {false, true}) {
        SCOPED_TRACE(byteWide ? "byte-wide" : "two bytes per word");
        sim::BoardPowerOn();
        // The fault counts blocks, hence 2: both queued blocks are to be delivered byte-wide.
        sim::FaultByteWide(byteWide ? 2 : 0);
        // 243 data bytes give a length byte of 253 and put the checksum in bytes 254 and 255, the
        // last ones of the block. The second block is the other extreme: length 10, checksum in
        // bytes 11 and 12.
        const BoardBlock first = MakeBlock(1, 243);
        const BoardBlock second = MakeBlock(2, 0);
        sim::MachineQueueBlock(first);
        sim::MachineQueueBlock(second);

        EXPECT_EQ(Flags(), 0x0000) << "0x8000 is low while a block waits";
        EXPECT_EQ(Status(), byteWide ? sim::kStatusByteWide : 0);
        BoardBlock read{};
        ASSERT_TRUE(ReadBlock(read));
        EXPECT_EQ(read, first);
        ASSERT_TRUE(ReadBlock(read));
        EXPECT_EQ(read, second);
        // The byte-wide bit goes away with the last block it applied to.
        EXPECT_EQ(Status(), 0x0000);
        EXPECT_EQ(Flags(), sim::kFlagNoBlock);
        EXPECT_EQ(sim::MachinePendingToHost(), 0u);
    }
}

TEST_P(BoardConformance, ByteWideWordsCarryOneByteEach) {
    sim::FaultByteWide(1);
    const BoardBlock block = MakeBlock(9, 243);
    sim::MachineQueueBlock(block);
    Control(sim::kControlBlock);
    // All the wide words must be read for the read to complete, though only the first block.size()
    // carry data; the rest read as 0.
    for (std::size_t i = 0; i < sim::kWideWords; ++i) {
        const std::uint16_t expected = i < block.size() ? block[i] : 0;
        ASSERT_EQ(DataIn(), expected) << "word " << i;
    }
    EXPECT_EQ(Status(), sim::kStatusReadDone);
    Control(sim::kControlIdleRead);
}

TEST_P(BoardConformance, FailedReadLeavesTheBlockWaiting) {
    const BoardBlock block = MakeBlock(3);
    sim::MachineQueueBlock(block);
    // One failure only: the first read must return false without using up the block, and the
    // second must deliver it whole.
    sim::FaultFailReads(1);
    BoardBlock read{};
    EXPECT_FALSE(ReadBlock(read));
    // 0x8000 still low means the block is still queued.
    EXPECT_EQ(Flags(), 0x0000);
    ASSERT_TRUE(ReadBlock(read));
    EXPECT_EQ(read, block);
}

TEST_P(BoardConformance, ReadWithNothingWaitingDoesNotComplete) {
    BoardBlock read{};
    EXPECT_FALSE(ReadBlock(read));
    // ReadBlock stores whatever the data port returns, so an all-zero block shows that every word
    // read as 0.
    EXPECT_EQ(read, BoardBlock{});
}

TEST_P(BoardConformance, CorruptedChecksumOnlyForTheCountedBlocks) {
    // The damage is in the data only: the board still reports both reads as complete, and just the
    // first of the two blocks fails its sum.
    sim::FaultCorruptChecksum(1);
    sim::MachineQueueBlock(MakeBlock(4));
    sim::MachineQueueBlock(MakeBlock(5));
    BoardBlock read{};
    ASSERT_TRUE(ReadBlock(read));
    EXPECT_FALSE(ChecksumGood(read));
    ASSERT_TRUE(ReadBlock(read));
    EXPECT_TRUE(ChecksumGood(read));
}

TEST_P(BoardConformance, FlagPortsSetAndClearBitsButNeverTheBlockBit) {
    _outpw(sim::kPortFlagSet, 0x0100);
    // 0x8000 is high because no block waits, so setting 0x0100 reads back as 0x8100.
    EXPECT_EQ(Flags(), 0x8100);
    sim::MachineRaiseFlags(0x0008);
    EXPECT_EQ(Flags(), 0x8108);
    _outpw(sim::kPortFlagSet, 0x8001);  // 0x8000 is the board's own
    sim::MachineQueueBlock(MakeBlock(6));
    // Queueing the block pulls 0x8000 low although the host has just written that bit: 0x0108 with
    // 0x0001 added gives 0x0109.
    EXPECT_EQ(Flags(), 0x0109);
    // Of 0x8108 only 0x0108 has an effect: 0x0109 becomes 0x0001.
    _outpw(sim::kPortFlagClear, 0x8108);
    EXPECT_EQ(Flags(), 0x0001);
    // Comes after the Flags() read, which ensures that the clear has reached the board.
    EXPECT_EQ(sim::BoardFlags(), 0x0001);
    sim::MachineClearFlags(0x0001);
    EXPECT_EQ(Flags(), 0x0000);
}

TEST_P(BoardConformance, ResetEndsTransferAndClearsFlagsButKeepsQueues) {
    const BoardBlock block = MakeBlock(7);
    // Queued before the cut-off write, so one reset has to end the transfer and still keep this
    // block.
    sim::MachineQueueBlock(block);
    sim::MachineRaiseFlags(0x0012);
    // A block write cut off by the reset.
    Control(sim::kControlSetup);
    Data(sim::kSetupWord1);
    Data(sim::kSetupWord2);
    Control(sim::kControlBlock);
    const std::vector<std::uint16_t> words = BlockWords(MakeBlock(8));
    for (std::size_t i = 0; i < 64; ++i) {
        Data(words[i]);
    }
    _outpw(sim::kPortReset, 0);
    // The other 64 words arrive with no transfer open. Had the reset left it open, 64 + 64 would
    // complete the 128 words and a block would appear in MachinePendingFromHost.
    for (std::size_t i = 64; i < words.size(); ++i) {
        Data(words[i]);
    }
    // This read also makes sure the reset and the stray words were handled before the counts are
    // taken directly.
    EXPECT_EQ(Status(), 0x0000);
    EXPECT_EQ(Flags(), 0x0000) << "flags cleared, block still waiting";
    EXPECT_EQ(sim::BoardResetCount(), 1u);
    EXPECT_EQ(sim::MachinePendingFromHost(), 0u);
    BoardBlock read{};
    ASSERT_TRUE(ReadBlock(read));
    EXPECT_EQ(read, block);
}

TEST_P(BoardConformance, LongWriteIsRecordedWhenAllWordsArrive) {
    const std::vector<std::uint16_t> data{0x0001, 0x0002, 0x0003};
    const std::vector<std::uint16_t> words = LongWords(data);
    // The sum is 1 + 2 + 3 = 6 and its complement 0xFFF9. The count in word 0 is not summed, and
    // the complement fills every word from 4 to 1023.
    ASSERT_EQ(words[1023], 0xFFF9);

    EXPECT_EQ(WriteLongWords(words), sim::kStatusLongAccepted);
    EXPECT_EQ(Status(), 0x0000);
    const std::optional<sim::LongWrite> taken = sim::MachineTakeLongWrite();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->words, words);

    sim::FaultRefuseLongWrites(1);
    EXPECT_EQ(WriteLongWords(words), 0x0000);
    // The refusal was used up by the write before, so this one fails only for being one word
    // short.
    EXPECT_EQ(WriteLongWords(std::span(words).first(1023)), 0x0000);
    EXPECT_FALSE(sim::MachineTakeLongWrite().has_value());
}

TEST_P(BoardConformance, BusyFaultFollowsTheTickCounter) {
    // The second start is 256 ticks before the 32-bit counter wraps, so the 1000 ticks end at 744,
    // a smaller number than the start. Comparing plain tick values would end the busy time
    // wrongly.
    for (const DWORD start : {DWORD{5000}, DWORD{0xFFFFFF00}}) {
        SCOPED_TRACE(start);
        OrxClockUseTest(TRUE, start, 0);
        sim::FaultBusyFor(1000);
        EXPECT_NE(Status() & sim::kBusyMask, 0);
        EXPECT_NE(Status() & sim::kNotReadyMask, 0);
        // At 999 ticks the board is still busy and at exactly 1000 it is not.
        OrxClockAdvance(999);
        EXPECT_EQ(Status(), sim::kStatusBusy);
        OrxClockAdvance(1);
        EXPECT_EQ(Status(), 0x0000);
    }
}

TEST_P(BoardConformance, ByteWideBlockWaitingMakesTheBoardBusyForWrites) {
    sim::FaultByteWide(1);
    sim::MachineQueueBlock(MakeBlock(1));
    // The two masks differ here: a waiting byte-wide block keeps the host from writing but not
    // from reading, since reading is what clears it.
    EXPECT_NE(Status() & sim::kBusyMask, 0);
    EXPECT_EQ(Status() & sim::kNotReadyMask, 0);
}

TEST_P(BoardConformance, TraceRecordsEveryAccessInOrder) {
    const BoardBlock block = MakeBlock(10);
    sim::TraceEnable(true);
    ASSERT_TRUE(WriteBlock(block));
    // Over a socket writes are not answered: this read makes sure the board
    // has seen them all before the trace stops.
    EXPECT_EQ(Status(), 0x0000);
    sim::TraceEnable(false);
    static_cast<void>(Status());  // not recorded

    // The first entry is the status read with which WriteBlockWords opens. In all there are 5
    // entries, 128 data words and 3 closing ones.
    std::vector<PortAccess> expected{{false, sim::kPortStatus, 0},
                                     {true, sim::kPortControl, 14},
                                     {true, sim::kPortData, 0x007F},
                                     {true, sim::kPortData, 0x0380},
                                     {true, sim::kPortControl, 8}};
    for (const std::uint16_t word : BlockWords(block)) {
        expected.push_back({true, sim::kPortData, word});
    }
    expected.push_back({false, sim::kPortStatus, sim::kStatusWriteAccepted});
    expected.push_back({true, sim::kPortControl, 0});
    expected.push_back({false, sim::kPortStatus, 0});
    EXPECT_EQ(sim::TraceTake(), expected);
    // Taking the trace also empties it.
    EXPECT_TRUE(sim::TraceTake().empty());
}

// A block write as one program: the busy check, setup, the words, the
// acceptance check, idle. It runs whole, or stops at its busy check.
std::vector<PortOp> WriteProgram(const BoardBlock& block) {
    // READ_STOP ends the program when the value read has a bit of its mask set. The value is still
    // returned, so the caller can see why it stopped.
    std::vector<PortOp> ops{{PORT_OP_READ_STOP, sim::kPortStatus, sim::kBusyMask},
                            {PORT_OP_WRITE, sim::kPortControl, sim::kControlSetup},
                            {PORT_OP_WRITE, sim::kPortData, sim::kSetupWord1},
                            {PORT_OP_WRITE, sim::kPortData, sim::kSetupWord2},
                            {PORT_OP_WRITE, sim::kPortControl, sim::kControlBlock}};
    for (const std::uint16_t word : BlockWords(block)) {
        ops.push_back({PORT_OP_WRITE, sim::kPortData, word});
    }
    ops.push_back({PORT_OP_READ, sim::kPortStatus, 0});
    ops.push_back({PORT_OP_WRITE, sim::kPortControl, sim::kControlIdleWrite});
    return ops;
}

// The same program makes the same accesses and reads the same values on
// every backend.
TEST_P(BoardConformance, ProgramsMakeTheAccessesTheyList) {
    const BoardBlock block = MakeBlock(11, 100);
    const std::vector<PortOp> write = WriteProgram(block);
    // Only reads fill values: this program has two, the busy check and the acceptance check, so
    // got must be 2 with room to spare.
    std::vector<unsigned short> values(8);
    std::size_t got = 0;
    sim::TraceEnable(true);
    ASSERT_EQ(PortRun(write.data(), write.size(), values.data(), values.size(), &got),
              PORT_RUN_DONE);
    sim::TraceEnable(false);
    ASSERT_EQ(got, 2u);
    EXPECT_EQ(values[0], 0x0000);
    EXPECT_EQ(values[1], sim::kStatusWriteAccepted);
    std::vector<PortAccess> expected;
    for (const PortOp& op : write) {
        const bool read = op.code != PORT_OP_WRITE;
        // A write is traced with the value it sends. Reads get 0 here, and the two values that the
        // board supplies are filled in below.
        expected.push_back({!read, op.port, read ? std::uint16_t{0} : op.arg});
    }
    expected.front().value = 0x0000;
    // The acceptance read is the last but one access; the idle write follows it.
    expected[expected.size() - 2].value = sim::kStatusWriteAccepted;
    EXPECT_EQ(sim::TraceTake(), expected);
    EXPECT_EQ(sim::MachineTakeBlock(), block);

    // A block read: two bytes a word, then one byte a word (its ready check
    // stops at the byte-wide bit).
    const PortOp read[] = {{PORT_OP_READ_STOP, sim::kPortStatus, sim::kNotReadyMask | 0x0002},
                           {PORT_OP_WRITE, sim::kPortControl, sim::kControlBlock},
                           {PORT_OP_READ_REPEAT, sim::kPortData, 128},
                           {PORT_OP_READ, sim::kPortStatus, 0},
                           {PORT_OP_WRITE, sim::kPortControl, sim::kControlIdleRead}};
    sim::MachineQueueBlock(block);
    values.assign(PORT_PROGRAM_MAX_VALUES, 0);
    ASSERT_EQ(PortRun(read, std::size(read), values.data(), values.size(), &got), PORT_RUN_DONE);
    // 1 ready check, 128 data words and 1 final status make 130, so the block lies in values 1 to
    // 128.
    ASSERT_EQ(got, 130u);
    EXPECT_EQ(std::vector<std::uint16_t>(values.begin() + 1, values.begin() + 129),
              BlockWords(block));
    EXPECT_EQ(values[129], sim::kStatusReadDone);
    sim::FaultByteWide(1);
    sim::MachineQueueBlock(block);
    // The same program now stops at its first operation. Control 8 was never written, so the block
    // still waits for the wide program below.
    ASSERT_EQ(PortRun(read, std::size(read), values.data(), values.size(), &got), PORT_RUN_STOPPED);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(values[0], sim::kStatusByteWide);
    // Has no ready check, because the byte-wide bit is set and would stop it again. The data
    // therefore starts at values[0], and the status follows as value 1024.
    const PortOp wide[] = {{PORT_OP_WRITE, sim::kPortControl, sim::kControlBlock},
                           {PORT_OP_READ_REPEAT, sim::kPortData, 1024},
                           {PORT_OP_READ, sim::kPortStatus, 0},
                           {PORT_OP_WRITE, sim::kPortControl, sim::kControlIdleRead}};
    ASSERT_EQ(PortRun(wide, std::size(wide), values.data(), values.size(), &got), PORT_RUN_DONE);
    ASSERT_EQ(got, 1025u);
    for (std::size_t i = 0; i < block.size(); ++i) {
        ASSERT_EQ(values[i], block[i]) << i;
    }
    EXPECT_EQ(values[1024], sim::kStatusReadDone);
    EXPECT_EQ(Flags(), sim::kFlagNoBlock);
}

TEST_P(BoardConformance, ProgramsStopAtTheirBusyCheck) {
    // A fixed clock keeps the 100 ticks from running out while the program is under way, however
    // slow the backend.
    OrxClockUseTest(TRUE, 1000, 0);
    sim::FaultBusyFor(100);
    const std::vector<PortOp> write = WriteProgram(MakeBlock(12));
    // Room for both reads of the full program, so a lack of space cannot be what ends it.
    std::vector<unsigned short> values(2);
    std::size_t got = 0;
    EXPECT_EQ(PortRun(write.data(), write.size(), values.data(), values.size(), &got),
              PORT_RUN_STOPPED);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(values[0], sim::kStatusBusy);
    EXPECT_EQ(Status(), sim::kStatusBusy) << "nothing after the check was made";
    EXPECT_EQ(sim::MachinePendingFromHost(), 0u);
}

TEST_P(BoardConformance, MalformedProgramsAreNotRun) {
    // The first operation is valid on purpose: if programs were run before being checked as a
    // whole, 0x0100 would show in the flags at the end.
    const PortOp unknown[] = {{PORT_OP_WRITE, sim::kPortFlagSet, 0x0100}, {0x41, 0x310, 0}};
    // Together these ask for 4200 values, though the larger one alone asks for 4000, so the total
    // over the program has to be checked.
    const PortOp tooMany[] = {{PORT_OP_READ_REPEAT, sim::kPortData, 4000},
                              {PORT_OP_READ_REPEAT, sim::kPortData, 200}};
    const PortOp one[] = {{PORT_OP_READ, sim::kPortFlags, 0}, {PORT_OP_READ, sim::kPortFlags, 0}};
    std::vector<unsigned short> values(PORT_PROGRAM_MAX_VALUES);
    // Starts at a value no result would have, so the 0 below shows that PortRun set it.
    std::size_t got = 7;
    EXPECT_EQ(PortRun(unknown, 2, values.data(), values.size(), &got), PORT_RUN_GONE);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(PortRun(tooMany, 2, values.data(), values.size(), &got), PORT_RUN_GONE);
    // The array is large enough, but a capacity of 1 is passed for two reads; the program is
    // refused outright instead of running its first read.
    EXPECT_EQ(PortRun(one, 2, values.data(), 1, &got), PORT_RUN_GONE) << "no room for the values";
    EXPECT_EQ(Flags(), sim::kFlagNoBlock) << "nothing was run";
}

INSTANTIATE_TEST_SUITE_P(Backends, BoardConformance,
                         testing::Values("sim", "unix", "unix-port-form", "tcp"),
                         [](const testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             // Test names may hold only letters, digits and underscores, so
                             // "unix-port-form" becomes "unix_port_form".
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
