// Message table, block layout and checksum, sending, receiving and routing.
#include "link_fixture.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

namespace {

using linktest::LinkTest;
using linktest::MachineBlock;
using linktest::Word;

// ---------------------------------------------------------------------------
// the message table
// ---------------------------------------------------------------------------
TEST(MessageTable, EveryListIsWellFormed) {
    // The rows are counted across the lists so that one added to or dropped from the table fails
    // the totals at the end, even when the row itself is well formed.
    int rows = 0;
    int installedRows = 0;
    for (int stream = 0; stream < 12; ++stream) {
        SCOPED_TRACE(testing::Message() << "stream " << stream);
        const auto list = LinkStreamEntries(stream);
        // This leaves lists for streams 0, 1, 2, 5, 6, 7 and 9; for the other numbers tried here,
        // 10 and 11 among them, the lookup must give an empty list.
        const bool hasSlot = stream <= 9 && stream != 3 && stream != 4 && stream != 8;
        ASSERT_EQ(list.empty(), !hasSlot);
        if (!hasSlot) continue;
        EXPECT_EQ(list.back().code, 0) << "a list ends with a code-0 row";
        std::uint16_t previous = 0;
        // The closing code-0 row is left out, since it would fail the order check below. The list
        // is known not to be empty here, so size() - 1 cannot wrap around.
        for (const MessageEntry& e : list.first(list.size() - 1)) {
            SCOPED_TRACE(testing::Message() << "code " << std::hex << e.code);
            ++rows;
            EXPECT_EQ(e.code >> 8, stream);
            // Strictly greater, starting from 0: this rules out duplicates and also a code-0 row
            // in the middle, which would look like the end of the list.
            EXPECT_GT(e.code, previous) << "table order";
            previous = e.code;
            EXPECT_EQ(e.code & kWaitBit, 0);
            const auto dir = static_cast<int>(e.direction);
            EXPECT_TRUE(dir >= 1 && dir <= 4);
            // The two properties must agree both ways: a stream 0 row has the link-level
            // direction, and no other stream may use it.
            EXPECT_EQ(stream == 0, e.direction == Direction::LinkLevel);
            EXPECT_LE(e.replyFlag, 1);
            EXPECT_EQ(e.spare, 0);
            // Addresses are compared, not contents, so the lookup has to return the table's own
            // row rather than a copy or an equal row elsewhere.
            EXPECT_EQ(LinkFindMessage(e.code), &e);
            EXPECT_EQ(LinkFindMessage(e.code | kWaitBit), &e) << "the wait bit is ignored";
            // Stream 0, stream 9 and host-only messages take no action here.
            if (stream == 0 || stream == 9 || e.direction == Direction::HostOnly) {
                EXPECT_EQ(e.handler, &LinkNoAction);
            } else {
                // This test runs without the fixture and reads the table as it stands, so a
                // handler still installed from an earlier test would fail here.
                EXPECT_EQ(e.handler, nullptr) << "installed by the dialogue";
                ++installedRows;
            }
            // Outside stream 0 only primaries (odd functions) expect a reply.
            if (stream != 0 && e.replyFlag != 0) {
                EXPECT_EQ(e.code & 1, 1);
            }
        }
    }
    EXPECT_EQ(rows, 66);
    // Half of the 66 rows wait for a handler; the other 33 already point to LinkNoAction.
    EXPECT_EQ(installedRows, 33);
}

TEST(MessageTable, FindsNothingOutsideTheTable) {
    // The codes cover different ways to miss: a stream with a list that lacks the function (S1F1),
    // streams without a list (3, 4, 8, 10), a stream past the table (12), the highest stream and
    // function (127, 255), and 0, which must not match the row that closes each list.
    for (const std::uint16_t code :
         {MessageCode(1, 1), MessageCode(3, 1), MessageCode(4, 101), MessageCode(8, 1),
          MessageCode(10, 1), MessageCode(12, 1), MessageCode(127, 255), std::uint16_t{0}}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(LinkFindMessage(code), nullptr);
        // Installing uses the same notion of a known code: without a row there is nowhere to put
        // the handler, and the result is 1.
        EXPECT_EQ(LinkInstallHandler(code, &LinkNoAction), 1);
    }
}

// ---------------------------------------------------------------------------
// block layout and checksum
// ---------------------------------------------------------------------------
TEST(BlockChecksum, IsTheTwosComplementOfTheSum) {
    EXPECT_EQ(BlockChecksum({}), 0);
    const std::uint8_t header[] = {0x00, 0x00, 0x01, 0x43, 0x80, 0x01, 0x00, 0x00, 0x00, 0x01};
    // The bytes add up to 0x01 + 0x43 + 0x80 + 0x01 + 0x01 = 0xC6, and 0x10000 - 0xC6 = 0xFF3A.
    EXPECT_EQ(BlockChecksum(header), 0xFF3A);
    std::array<std::uint8_t, 255> full;
    full.fill(0xFF);
    // 255 * 255 = 65025 is the largest sum 255 bytes can give and still fits in 16 bits; its
    // negation is 65536 - 65025 = 511, or 0x01FF.
    EXPECT_EQ(BlockChecksum(full), static_cast<std::uint16_t>(0u - 255u * 255u));
}

class BlockTest : public LinkTest {};

TEST_F(BlockTest, HeaderOnlyS1F67KnownAnswer) {
    Block b;
    // The length 10 counts the header alone, and the nonzero transaction 1 is sent as given
    // instead of being drawn from the counter.
    ASSERT_EQ(LinkBuildBlock(b, nullptr, MessageDesc{1, MessageCode(1, 67), 0}, kEndBit | 1, 10),
              0);
    // Byte 0 holds the length L and is not part of the header or the checksum. Bytes 3-4 carry the
    // message code, 5-6 the block word, 7-8 the system word and 9-10 the transaction, high byte
    // first.
    const std::vector<std::uint8_t> header(b.begin() + 1, b.begin() + 11);
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(header, (std::vector<std::uint8_t>{0x00, 0x00, 0x01, 0x43, 0x80, 0x01, 0x00, 0x00,
                                                 0x00, 0x01}));
    EXPECT_EQ(Word(b, 11), 0xFF3A) << "checksum right after byte 10";
    EXPECT_TRUE(BlockCheckOk(b));
}

TEST_F(BlockTest, HeaderFieldsFollowTheTable) {
    struct Case {
        const char* name;
        std::uint16_t code;
        // Outside stream 0, a 0 here asks for the next counter value, while any other value is
        // sent unchanged and leaves the counter alone.
        std::uint16_t transaction;  // in the descriptor
        std::uint8_t byte3;
        std::uint16_t systemWord;
        std::uint16_t sentTransaction;
        std::uint16_t counterAfter;
    };
    // The counter stands at 7 before each case.
    const Case cases[] = {
        {"S1F65 reply flag sets the wait bit", MessageCode(1, 65), 0, 0x81, 0x0000, 7, 8},
        {"S1F66 no wait bit", MessageCode(1, 66), 0, 0x01, 0x0000, 7, 8},
        {"kept transaction", MessageCode(2, 106), 0x1234, 0x02, 0x0000, 0x1234, 7},
        {"stream 0: system bit 15, transaction 0", MessageCode(0, 101), 0x55, 0x80, 0x8000, 0, 7},
        {"unknown code: like host-only, no wait bit", MessageCode(1, 1), 0, 0x01, 0x0000, 7, 8},
        {"wait bit in the descriptor is not trusted", MessageCode(1, 66) | kWaitBit, 0, 0x01, 0, 7,
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)LinkTransaction(7);
        Block b;
        ASSERT_EQ(
            LinkBuildBlock(b, nullptr, MessageDesc{c.transaction, c.code, 0}, kEndBit | 1, 10), 0);
        EXPECT_EQ(b[3], c.byte3);
        EXPECT_EQ(b[4], c.code & 0xFF);
        EXPECT_EQ(Word(b, 7), c.systemWord);
        EXPECT_EQ(Word(b, 9), c.sentTransaction);
        // LinkTransaction(0) returns the current value and then advances, so this check itself
        // uses up a value. That is why the counter is set again at the start of each case.
        EXPECT_EQ(LinkTransaction(0), c.counterAfter);
    }
}

// ---------------------------------------------------------------------------
// sending
// ---------------------------------------------------------------------------
std::vector<std::uint8_t> Data(std::size_t n) {
    std::vector<std::uint8_t> d(n);
    // The step 31 is odd, so the pattern repeats after 256 bytes and not after the 243 of one
    // block. Neighbouring full blocks therefore differ, and a swapped or repeated block shows up
    // in the joined data.
    for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return d;
}

TEST_F(BlockTest, MessagesAreCutInto243ByteBlocks) {
    struct Case {
        int length;
        // L is the data size plus the 10 header bytes. 244 bytes give a full block with L = 243 +
        // 10 = 253 and a last one with L = 1 + 10 = 11, whose block word is the end bit 0x8000
        // plus its number 2.
        std::vector<std::pair<int, std::uint16_t>> blocks;  // L and block word; empty: computed
    };
    const Case cases[] = {
        {0, {{10, 0x8001}}},
        {1, {{11, 0x8001}}},
        {243, {{253, 0x8001}}},
        {244, {{253, 0x0001}, {11, 0x8002}}},
        {486, {{253, 0x0001}, {253, 0x8002}}},
        {45128, {}},  // the largest work-buffer message: 186 blocks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        sim::BoardPowerOn();
        (void)LinkTransaction(1);
        const auto data = Data(static_cast<std::size_t>(c.length));
        // Length 0 still sends one block, made of the header alone.
        ASSERT_EQ(LinkSendMessage(data.data(), MessageDesc{0, MessageCode(7, 23), 0}, c.length), 0);

        std::vector<std::uint8_t> joined;
        std::uint16_t number = 1;
        while (auto sent = sim::MachineTakeBlock()) {
            const Block& b = *sent;
            EXPECT_TRUE(BlockCheckOk(b));
            EXPECT_EQ(b[3], 0x87) << "S7F23 expects a reply";
            // The counter was set to 1 before the send, so the transaction word and the block
            // number run in step and one variable checks both.
            EXPECT_EQ(Word(b, 9), number) << "each block takes the next counter value";
            EXPECT_EQ(Word(b, 5) & 0x7FFF, number);
            if (!c.blocks.empty() && number <= c.blocks.size()) {
                EXPECT_EQ(b[0], c.blocks[number - 1].first);
                EXPECT_EQ(Word(b, 5), c.blocks[number - 1].second);
            }
            // Data starts at byte 11 and ends at byte L, so the end iterator is L + 1. With L = 10
            // the range is empty.
            joined.insert(joined.end(), b.begin() + 11, b.begin() + b[0] + 1);
            const bool end = (Word(b, 5) & kEndBit) != 0;
            ++number;
            // Stopping at the end bit leaves any block sent after it in the queue, where the
            // pending count below will find it.
            if (end) break;
        }
        // 45128 = 185 * 243 + 173, so 185 full blocks are followed by one with 173 data bytes.
        const std::size_t expectedBlocks = c.blocks.empty() ? 186 : c.blocks.size();
        EXPECT_EQ(number - 1u, expectedBlocks);
        EXPECT_EQ(joined, data);
        EXPECT_EQ(sim::MachinePendingFromHost(), 0u);
    }
}

TEST_F(BlockTest, HandlerOnlyMessagesAreRefusedWithNothingWritten) {
    sim::TraceEnable(true);
    const auto data = Data(600);
    // 600 bytes would need three blocks, yet the refusal comes before the first of them and before
    // even a status read of the board.
    EXPECT_EQ(LinkSendMessage(data.data(), MessageDesc{0, MessageCode(2, 102), 0}, 600), 1);
    EXPECT_EQ(LinkSendMessage(nullptr, MessageDesc{0, MessageCode(2, 102), 0}, 0), 1);
    EXPECT_EQ(LinkSendBlock(data.data(), MessageDesc{0, MessageCode(2, 102), 0}, kEndBit | 1, 20),
              1);
    EXPECT_TRUE(sim::TraceTake().empty()) << "not one port access";
    EXPECT_EQ(LinkTransaction(0), 1) << "no transaction word taken";
}

TEST_F(BlockTest, BadLengthsAreRefused) {
    sim::TraceEnable(true);
    const auto data = Data(300);
    const MessageDesc desc{0, MessageCode(2, 101), 0};
    EXPECT_EQ(LinkSendMessage(data.data(), desc, -1), 2);
    // A null pointer is refused because data is announced; with length 0 it is accepted, as the
    // routing test below shows.
    EXPECT_EQ(LinkSendMessage(nullptr, desc, 5), 2);
    // LinkSendBlock takes L, header included, so 10 to 253 is its valid range and 9 and 254 lie
    // just outside. LinkSendMessage takes the number of data bytes instead.
    for (const int length : {-1, 0, 9, 254, 300}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(LinkSendBlock(data.data(), desc, kEndBit | 1, length), 2);
    }
    EXPECT_TRUE(sim::TraceTake().empty());
}

TEST_F(BlockTest, AFailedBoardWriteIsNotReportedAndLaterBlocksStillGo) {
    // The 300 bytes make two blocks, of 243 and 57 data bytes. The first is refused, so the one
    // that arrives carries number 2 and the end bit, and the result 0 does not tell the caller
    // that every block got through.
    sim::FaultRefuseWrites(1);
    const auto data = Data(300);
    EXPECT_EQ(LinkSendMessage(data.data(), MessageDesc{0, MessageCode(2, 101), 0}, 300), 0);
    const auto sent = sim::MachineTakeBlock();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(Word(*sent, 5), 0x8002);
}

// ---------------------------------------------------------------------------
// receiving and dispatch
// ---------------------------------------------------------------------------
struct Received {
    int calls = 0;
    MessageDesc desc{};
    std::uint16_t blockWord = 0;
    HWND window = nullptr;
    std::uint8_t firstData = 0;
};
Received received;  // written by the handlers below (on the calling thread here)

std::uint16_t RecordingHandler(Block& block, MessageDesc& desc, std::uint16_t blockWord,
                               HWND window) {
    ++received.calls;
    received.desc = desc;
    received.blockWord = blockWord;
    received.window = window;
    // Byte 11 is the first data byte only when the block has data; in a header-only block the
    // checksum starts there.
    received.firstData = block[11];
    // An arbitrary value that is neither 0 nor expected from the link code here, so the test can
    // see the handler's result come back through LinkReceiveBlock.
    return 0x0042;
}

// Answers a start report in the same transaction.
std::uint16_t StartReportHandler(Block& /*block*/, MessageDesc& desc, std::uint16_t /*blockWord*/,
                                 HWND /*window*/) {
    std::array<std::uint8_t, 8> reply{};
    int size = 0;
    const std::uint8_t ack = 0;
    ItemPut(&ack, ItemFormatCount(kItemB, 1), reply.data(), size);
    // The transaction in the descriptor is left as received. Being nonzero, it is kept by the
    // send, which puts the reply in the same transaction as the report.
    desc.code = MessageCode(2, 106);
    desc.systemHigh = 0;
    return LinkSendMessage(reply.data(), desc, size);
}

class ReceiveTest : public LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        // The record is a global shared by the tests, so calls counted in an earlier one must be
        // wiped before each test.
        received = Received{};
    }
};

TEST_F(ReceiveTest, AGoodBlockReachesItsHandlerWithItsDescriptor) {
    ASSERT_EQ(LinkInstallHandler(MessageCode(2, 151), RecordingHandler), 0);
    Block b = MachineBlock(MessageCode(2, 151), 0x0033, {0xAB, 0xCD}, kEndBit | 1, 0x0102);
    // A made-up handle; the test just compares it to show that it reaches the handler unchanged.
    const auto window = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(LinkReceiveBlock(b, window), 0x0042);
    EXPECT_EQ(received.calls, 1);
    EXPECT_EQ(received.desc.transaction, 0x0033);
    EXPECT_EQ(received.desc.code, MessageCode(2, 151));
    EXPECT_EQ(received.desc.systemHigh, 0x0102);
    EXPECT_EQ(received.blockWord, kEndBit | 1);
    EXPECT_EQ(received.window, window);
    EXPECT_EQ(received.firstData, 0xAB);
    EXPECT_EQ(b[0], 0) << "the length byte is cleared after dispatch";
    // The next value is the received word itself, not the one after it.
    EXPECT_EQ(LinkTransaction(0), 0x0033) << "the counter follows the received word";
}

TEST_F(ReceiveTest, BadBlocksAreDroppedUntouched) {
    ASSERT_EQ(LinkInstallHandler(MessageCode(2, 151), RecordingHandler), 0);
    const Block good = MachineBlock(MessageCode(2, 151), 0x0033, {1, 2, 3});
    struct Case {
        const char* name;
        Block block;
    };
    std::vector<Case> cases;
    {
        // With three data bytes L is 13 and the checksum lies in bytes 14 and 15. Thirteen bytes
        // add up to 3315 at most, so this nonzero sum can never equal its own negation.
        Block plainSum = good;  // the sum itself instead of its negation
        std::uint16_t sum = 0;
        for (int i = 1; i <= plainSum[0]; ++i) sum = static_cast<std::uint16_t>(sum + plainSum[i]);
        plainSum[14] = static_cast<std::uint8_t>(sum >> 8);
        plainSum[15] = static_cast<std::uint8_t>(sum);
        cases.push_back({"plain sum", plainSum});
        Block flipped = good;
        // One bit of the second data byte changes while the old checksum stays.
        flipped[12] ^= 0x01;
        cases.push_back({"data changed", flipped});
    }
    for (const int length : {0, 9, 254, 255}) {
        // A length byte outside 10..253 with a matching "checksum" where it
        // would point inside the block.
        Block b = good;
        b[0] = static_cast<std::uint8_t>(length);
        // For 0 and 9 the checksum is made to match, so just the range check can refuse the block.
        // With 254 or 255 the checksum would run past the last byte of the 256-byte block, so none
        // is written.
        if (length + 2 < 256) {
            std::uint16_t sum = 0;
            for (int i = 1; i <= length; ++i) sum = static_cast<std::uint16_t>(sum + b[i]);
            const auto neg = static_cast<std::uint16_t>(0u - sum);
            b[length + 1] = static_cast<std::uint8_t>(neg >> 8);
            b[length + 2] = static_cast<std::uint8_t>(neg);
        }
        cases.push_back({"length out of range", b});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " L=" << int{c.block[0]});
        const Block before = c.block;
        (void)LinkTransaction(5);
        EXPECT_EQ(LinkReceiveBlock(c.block, nullptr), kResultBadChecksum);
        // A dropped block keeps its length byte as well, whereas a dispatched one has it cleared.
        EXPECT_EQ(c.block, before);
        EXPECT_EQ(LinkTransaction(0), 5) << "the counter does not move";
    }
    // The handler is installed for the very code these blocks carry, so a count of 0 shows they
    // were refused before dispatch.
    EXPECT_EQ(received.calls, 0);
}

TEST_F(ReceiveTest, RoutingResultsAndTheTransactionCounter) {
    struct Case {
        const char* name;
        std::uint16_t code;  // as received, wait bit included
        std::uint16_t transaction;
        std::uint16_t result;
        // A nonzero word moves the counter to that word even when no handler is found. Word 0 uses
        // up one value, 5 to 6, and a stream 0 block leaves the 5 in place.
        std::uint16_t counterAfter;  // the counter stands at 5 before
    };
    const Case cases[] = {
        {"S3F1 empty slot", MessageCode(3, 1) | kWaitBit, 0x0700, kResultNoHandler, 0x0700},
        {"S12F1 beyond the table", MessageCode(12, 1), 0x0701, kResultNoHandler, 0x0701},
        {"S1F1 not in its list", MessageCode(1, 1), 0x0702, kResultNoHandler, 0x0702},
        {"handled row, no handler installed", MessageCode(5, 101), 0x0703, kResultNoHandler,
         0x0703},
        {"host-only row: no action", MessageCode(2, 101) | kWaitBit, 0x0704, 0, 0x0704},
        {"stream 9: no action", MessageCode(9, 7), 0x0705, 0, 0x0705},
        {"stream 0 leaves the counter", MessageCode(0, 101) | kWaitBit, 0x0706, 0, 5},
        {"transaction 0 advances the counter", MessageCode(9, 1), 0, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)LinkTransaction(5);
        Block b = MachineBlock(c.code, c.transaction);
        EXPECT_EQ(LinkReceiveBlock(b, nullptr), c.result);
        EXPECT_EQ(LinkTransaction(0), c.counterAfter);
    }
    // After a received word 7 the next new request goes out with 7.
    Block seven = MachineBlock(MessageCode(9, 1), 7);
    (void)LinkReceiveBlock(seven, nullptr);
    ASSERT_EQ(LinkSendMessage(nullptr, MessageDesc{0, MessageCode(2, 101), 0}, 0), 0);
    const auto sent = sim::MachineTakeBlock();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(Word(*sent, 9), 7);
}

TEST_F(ReceiveTest, AReportIsAnsweredInItsOwnTransaction) {
    ASSERT_EQ(LinkInstallHandler(MessageCode(2, 105), StartReportHandler), 0);
    Block b = MachineBlock(MessageCode(2, 105) | kWaitBit, 0x1234, {0x21, 0x01, 0x01});
    EXPECT_EQ(LinkReceiveBlock(b, nullptr), 0);
    const auto reply = sim::MachineTakeBlock();
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(BlockCheckOk(*reply));
    // The whole word is compared, so a wait bit carried over from the report would fail here.
    EXPECT_EQ(Word(*reply, 3), MessageCode(2, 106)) << "no wait bit on the reply";
    EXPECT_EQ(Word(*reply, 9), 0x1234);
    EXPECT_EQ(Word(*reply, 5), kEndBit | 1);
    // Receiving set the counter to 0x1234; had the reply drawn its own word, the next value would
    // be 0x1235.
    EXPECT_EQ(LinkTransaction(0), 0x1234) << "the reply took no counter value";
}

TEST_F(ReceiveTest, InstalledHandlersCanBeReset) {
    ASSERT_EQ(LinkInstallHandler(MessageCode(1, 65), RecordingHandler), 0);
    EXPECT_EQ(LinkFindMessage(MessageCode(1, 65))->handler, &RecordingHandler);
    LinkResetHandlers();
    // Resetting puts the row back to no handler, the state in which a received block gives
    // kResultNoHandler.
    EXPECT_EQ(LinkFindMessage(MessageCode(1, 65))->handler, nullptr);
}

// ---------------------------------------------------------------------------
// the transaction counter
// ---------------------------------------------------------------------------
TEST_F(BlockTest, CounterSetsTakesAndWraps) {
    EXPECT_EQ(LinkTransaction(0), 1) << "starts at 1";
    // A nonzero argument sets the counter and returns that value without using it up, so the next
    // take gives 0xFFFF again. After that the 16-bit counter wraps to 0, which is handed out like
    // any other value.
    EXPECT_EQ(LinkTransaction(0xFFFF), 0xFFFF);
    EXPECT_EQ(LinkTransaction(0), 0xFFFF);
    EXPECT_EQ(LinkTransaction(0), 0);
    EXPECT_EQ(LinkTransaction(0), 1);
}

TEST_F(BlockTest, TwoThreadsNeverTakeTheSameWord) {
    // Both threads together take 40000 words, fewer than the 65536 the counter can give before it
    // repeats. Above 32768 each, wrapping alone would produce duplicates and fail the test.
    constexpr int kEach = 20000;
    std::vector<std::uint16_t> a(kEach), b(kEach);
    // Each thread fills its own vector, so the counter is all they share, and b is read only after
    // the join.
    std::thread other([&b] {
        for (auto& w : b) w = LinkTransaction(0);
    });
    for (auto& w : a) w = LinkTransaction(0);
    other.join();
    std::set<std::uint16_t> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    // The set drops duplicates, so a word handed out twice makes it smaller than 40000.
    EXPECT_EQ(all.size(), 2u * kEach);
}

}  // namespace
