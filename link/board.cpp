// board.cpp: the interface board's registers and transfers.
//
// This is the only code that touches the ports (through _inpw/_outpw and
// port programs). The link thread and the host thread both call it; one lock
// keeps every operation, and each whole transfer from its busy check under
// the lock to its last control write, apart from the other thread's. No lock
// is held while waiting: a claim or a write that finds the board busy lets
// go between its rounds, so the other thread can read the block that keeps
// the board busy, and gives up at its own deadline even while the other
// thread holds the board (a claim that gives up still clears its bits before
// it returns, after that thread's current operation).
//
// A board that stops answering (a socket peer gone or too slow, or ports
// that read all ones) is gone: transfers, claims and clears then fail at once
// until the link brings it back (BoardRevive) or starts again (BoardReset).
//
// Sections
//   1. registers, bits, the board lock and the board's life
//   2. flag operations
//   3. block and long transfers
#include "link/link.h"

#include <portio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// 1. registers, bits, the board lock and the board's life
// ---------------------------------------------------------------------------
// Ports (16-bit access).
constexpr unsigned short kPortData = 0x300;       // FIFO data; setup words
constexpr unsigned short kPortStatus = 0x310;     // transfer status (read)
constexpr unsigned short kPortFlags = 0x312;      // shared flag word (read)
constexpr unsigned short kPortControl = 0x318;    // transfer mode (write)
constexpr unsigned short kPortFlagSet = 0x31A;    // raises the bits written
constexpr unsigned short kPortReset = 0x31C;      // board reset (write 0)
constexpr unsigned short kPortFlagClear = 0x31E;  // clears the bits written

// Control register values.
constexpr unsigned short kControlSetup = 14;    // then setup words on the data port
constexpr unsigned short kControlBlock = 8;     // block write or read
constexpr unsigned short kControlLong = 10;     // long write
constexpr unsigned short kControlIdle = 0;      // after a write transfer
constexpr unsigned short kControlReadDone = 1;  // after a read transfer
constexpr unsigned short kSetupWord1 = 0x007F;
constexpr unsigned short kSetupWord2 = 0x0380;

// Status register bits.
constexpr unsigned short kStatusBusy = 0xFEFE;      // all but bits 0 and 8: no write may begin
constexpr unsigned short kStatusWriteOk = 0x0400;   // block write accepted
constexpr unsigned short kStatusLongOk = 0x0200;    // long write accepted
constexpr unsigned short kStatusNotReady = 0xFFF8;  // all but bits 0..2: no read may begin
constexpr unsigned short kStatusByteWide = 0x0002;  // waiting block held one byte per word
constexpr unsigned short kStatusReadOk = 0x0100;    // block read completed

constexpr int kBlockWords = 128;      // two bytes a word
constexpr int kByteWideWords = 1024;  // one byte a word, first 256 significant
constexpr int kLongWords = 1024;      // count, data, trailer

// A flag word and a status word that both read all ones: no board answers
// (nothing at the ports, or a socket board that is gone).
constexpr unsigned short kAllOnes = 0xFFFF;

// True once more than timeoutMs have passed since start (wrap-safe).
bool Expired(DWORD start, DWORD timeoutMs = kBoardTimeoutMs) {
    return GetTickCount() - start > timeoutMs;
}

enum class Life : std::uint8_t {
    Alive,
    Gone,          // found gone; the link has not reported it yet
    GoneReported,  // the link has reported it (link status 4)
};
std::atomic<Life> life{Life::Alive};

void MarkGone() {
    Life alive = Life::Alive;
    (void)life.compare_exchange_strong(alive, Life::Gone);
}

// The board lock: first come, first served (a thread that waits is not
// overtaken by one that lets go and comes straight back, as the poller
// does), and a wait that can give up at a deadline on the tick counter. The
// tick counter may be a test clock that nobody wakes a waiter for, so a timed
// wait looks at it every millisecond.
class BoardGate {
  public:
    void Lock() {
        std::unique_lock hold(lock_);
        const std::uint64_t ticket = next_++;
        turn_.wait(hold, [&] { return serving_ == ticket; });
    }
    // False when the board deadline from start passed first.
    bool LockBy(DWORD start) {
        std::unique_lock hold(lock_);
        const std::uint64_t ticket = next_++;
        while (serving_ != ticket) {
            if (Expired(start)) {
                givenUp_.push_back(ticket);
                return false;
            }
            turn_.wait_for(hold, std::chrono::milliseconds(1));
        }
        return true;
    }
    void Unlock() {
        {
            std::lock_guard hold(lock_);
            ++serving_;
            for (auto given = std::find(givenUp_.begin(), givenUp_.end(), serving_);
                 given != givenUp_.end();
                 given = std::find(givenUp_.begin(), givenUp_.end(), serving_)) {
                givenUp_.erase(given);
                ++serving_;
            }
        }
        turn_.notify_all();
    }

  private:
    std::mutex lock_;
    std::condition_variable turn_;
    std::uint64_t next_ = 0;              // the next ticket handed out
    std::uint64_t serving_ = 0;           // the ticket that holds the board
    std::vector<std::uint64_t> givenUp_;  // tickets whose holders stopped waiting
};

// Never destroyed: a link thread may still let go of the board while the
// process exits.
BoardGate& Gate() {
    static BoardGate* const gate = new BoardGate;
    return *gate;
}

// Holds the board for one operation. The timed form gives up once the board
// deadline from `start` has passed (owns() is false then).
class BoardHold {
  public:
    BoardHold() : owns_(true) { Gate().Lock(); }
    explicit BoardHold(DWORD start) : owns_(Gate().LockBy(start)) {}
    ~BoardHold() {
        if (owns_) Gate().Unlock();
    }
    BoardHold(const BoardHold&) = delete;
    BoardHold& operator=(const BoardHold&) = delete;
    bool owns() const { return owns_; }

  private:
    bool owns_;
};

// Lock held. A flag word of all ones and then a status word of all ones mark
// the board gone; true then.
bool ReadsAllOnes(unsigned short flags) {
    if (flags != kAllOnes || _inpw(kPortStatus) != kAllOnes) return false;
    MarkGone();
    return true;
}

// Runs a transfer's program (lock held). PORT_RUN_GONE marks the board gone.
int Run(std::span<const PortOp> ops, std::span<unsigned short> values, std::size_t& got) {
    const int result = PortRun(ops.data(), ops.size(), values.data(), values.size(), &got);
    if (result == PORT_RUN_GONE) MarkGone();
    return result;
}

constexpr PortOp Read(unsigned short port) {
    return {PORT_OP_READ, port, 0};
}
constexpr PortOp Write(unsigned short port, unsigned short value) {
    return {PORT_OP_WRITE, port, value};
}
constexpr PortOp StopIfAny(unsigned short port, unsigned short mask) {
    return {PORT_OP_READ_STOP, port, mask};
}

// Block write: the busy check, setup, 128 words, the acceptance check, idle.
constexpr std::size_t kWriteHead = 5;
constexpr std::size_t kWriteOps = kWriteHead + kBlockWords + 2;
constexpr std::array<PortOp, kWriteHead> kWriteSetup{
    StopIfAny(kPortStatus, kStatusBusy), Write(kPortControl, kControlSetup),
    Write(kPortData, kSetupWord1),       Write(kPortData, kSetupWord2),
    Write(kPortControl, kControlBlock),
};

// Block read: the ready check (it also stops on a byte-wide block, whose
// words are then read by the second program), block mode, the words, the
// completion check, read done.
constexpr auto kReadOps = std::to_array<PortOp>({
    StopIfAny(kPortStatus, kStatusNotReady | kStatusByteWide),
    Write(kPortControl, kControlBlock),
    {PORT_OP_READ_REPEAT, kPortData, kBlockWords},
    Read(kPortStatus),
    Write(kPortControl, kControlReadDone),
});
constexpr auto kReadByteWideOps = std::to_array<PortOp>({
    Write(kPortControl, kControlBlock),
    {PORT_OP_READ_REPEAT, kPortData, kByteWideWords},
    Read(kPortStatus),
    Write(kPortControl, kControlReadDone),
});

// Long write: the busy check, long mode, 1024 words each with its pause, the
// acceptance check, idle.
constexpr std::size_t kLongOps = 2 + kLongWords + 2;

}  // namespace

bool BoardGone() {
    return life.load() != Life::Alive;
}

bool BoardTakeGoneNotice() {
    Life gone = Life::Gone;
    return life.compare_exchange_strong(gone, Life::GoneReported);
}

std::uint16_t BoardRevive() {
    if (!BoardGone()) return 0;
    BoardHold hold;
    if (PortRevive() != 0) return 1;
    if (const unsigned short flags = _inpw(kPortFlags);
        flags == kAllOnes && _inpw(kPortStatus) == kAllOnes) {
        return 1;
    }
    life.store(Life::Alive);
    return 0;
}

void BoardChoose(const PortBackend* backend, void* self) {
    // Gone and reported meanwhile: the other thread's operations fail at once
    // instead of waiting while the new board is reached.
    life.store(Life::GoneReported);
    BoardHold hold;  // no operation is under way on the board being replaced
    PortSetActive(backend, self);
}

std::uint16_t BoardAttach(const PortBackend* backend, void* self) {
    BoardChoose(backend, self);
    if (BoardRevive() == 0) return 0;
    life.store(Life::Gone);  // the link reports it as it does a board lost later
    return 1;
}

// ---------------------------------------------------------------------------
// 2. flag operations
// ---------------------------------------------------------------------------
std::uint16_t BoardReset() {
    BoardHold hold;
    _outpw(kPortReset, 0);
    life.store(Life::Alive);
    return 0;
}

std::uint16_t BoardTestFlag(std::uint16_t mask) {
    BoardHold hold;
    return (_inpw(kPortFlags) & mask) != 0 ? 1 : 0;
}

std::uint16_t BoardTakeFlag(std::uint16_t mask) {
    BoardHold hold;
    const auto found = static_cast<std::uint16_t>(_inpw(kPortFlags) & mask);
    if (found == 0) return 0;
    _outpw(kPortFlagClear, mask);
    return found;
}

void BoardClearFlag(std::uint16_t mask) {
    if (BoardGone()) return;  // it would go nowhere; nor wait for the link's attempts to revive it
    BoardHold hold;
    _outpw(kPortFlagClear, mask);
}

namespace {

// Clears the bits and sees the clear made before it returns (lock held): on a
// socket board a write alone is not answered, the flag read after it is.
void ClearAndConfirm(std::uint16_t mask) {
    const std::array ops{Write(kPortFlagClear, mask), Read(kPortFlags)};
    std::array<unsigned short, 1> values{};
    std::size_t got = 0;
    (void)Run(ops, values, got);
}

}  // namespace

// 0: the set bits were raised. 1: a wait-mask bit stayed set past the board
// timeout, or the board is gone.
//
// The flag look and the raise are one program, one exchange on a socket
// board. The program writes the set bits alone to the flag set port, where
// the flag word read ORed with them would be written access by access: the
// set port raises the bits that are 1 in the word written and leaves the
// others as they are, so raising again a bit the look found raised changes
// nothing, and the flag word afterwards is the word read ORed with the set
// bits either way. (Writing the word read back would even raise again a bit
// the handler cleared between the look and the raise.)
//
// A claim that times out clears the wait-mask bits so that the next claim can
// succeed, and has done so when it returns: when the other thread held the
// board past the deadline, the claim waits for that thread's current
// operation (itself bounded by the board deadline) and clears then. Nothing
// is left to a later holder, which would clear bits the handler may have
// raised again since.
std::uint16_t BoardClaimFlag(std::uint16_t setBits, std::uint16_t waitMask) {
    const DWORD start = GetTickCount();
    const std::array ops{StopIfAny(kPortFlags, waitMask), Write(kPortFlagSet, setBits)};
    for (;;) {
        if (BoardGone()) return 1;
        {
            const BoardHold hold(start);
            if (!hold.owns()) break;
            std::array<unsigned short, 1> values{};
            std::size_t got = 0;
            const int result = Run(ops, values, got);
            if (result == PORT_RUN_DONE) return 0;
            if (result == PORT_RUN_GONE || ReadsAllOnes(values[0])) return 1;
            if (Expired(start)) {
                ClearAndConfirm(waitMask);
                return 1;
            }
        }
        std::this_thread::yield();
    }
    // Timed out while the other thread held the board.
    const BoardHold hold;
    if (!BoardGone()) ClearAndConfirm(waitMask);
    return 1;
}

// ---------------------------------------------------------------------------
// 3. block and long transfers
// ---------------------------------------------------------------------------
namespace {

// Runs a write program in rounds until its busy check passes: each round
// holds the board only for itself. The status read after the words, or
// nullopt when the board stayed busy past the deadline or is gone.
std::optional<unsigned short> WriteInRounds(std::span<const PortOp> ops) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (BoardGone()) return std::nullopt;
        std::array<unsigned short, 2> values{};
        std::size_t got = 0;
        int result = PORT_RUN_GONE;
        {
            const BoardHold hold(start);
            if (!hold.owns()) return std::nullopt;
            result = Run(ops, values, got);
        }
        if (result == PORT_RUN_DONE) return values[1];
        if (result == PORT_RUN_GONE || Expired(start)) return std::nullopt;
        std::this_thread::yield();
    }
}

}  // namespace

// 0 accepted; 1 busy past the timeout (nothing written), not accepted, or the
// board is gone.
std::uint16_t BoardWriteBlock(const Block& block) {
    std::array<PortOp, kWriteOps> ops;
    std::copy(kWriteSetup.begin(), kWriteSetup.end(), ops.begin());
    for (int i = 0; i < kBlockWords; ++i) {
        const auto word = static_cast<unsigned short>((block[2 * i] << 8) | block[2 * i + 1]);
        ops[kWriteHead + static_cast<std::size_t>(i)] = Write(kPortData, word);
    }
    ops[kWriteOps - 2] = Read(kPortStatus);
    ops[kWriteOps - 1] = Write(kPortControl, kControlIdle);
    const std::optional<unsigned short> status = WriteInRounds(ops);
    return status && (*status & kStatusWriteOk) != 0 ? 0 : 1;
}

namespace {

// The block read's answer: `values` from the ready check on, after a program
// that ended with `result`. 0 read; 1 not ready (nothing read, control
// untouched), not completed (the buffer holds what was read and is not to be
// used), or the board is gone. A byte-wide block is read by a second program.
std::uint16_t FinishRead(int result, std::span<unsigned short> values, Block& block) {
    std::size_t got = 0;
    if (result == PORT_RUN_GONE) return 1;
    if (result == PORT_RUN_STOPPED) {
        if ((values[0] & kStatusNotReady) != 0) return 1;
        // Byte-wide: the low byte of word i is block byte i; the rest are dropped.
        if (Run(kReadByteWideOps, values, got) != PORT_RUN_DONE) return 1;
        for (std::size_t i = 0; i < kBlockSize; ++i) {
            block[i] = static_cast<std::uint8_t>(values[i] & 0xFF);
        }
        return (values[kByteWideWords] & kStatusReadOk) != 0 ? 0 : 1;
    }
    for (std::size_t i = 0; i < kBlockWords; ++i) {
        const unsigned short word = values[1 + i];
        block[2 * i] = static_cast<std::uint8_t>(word >> 8);
        block[2 * i + 1] = static_cast<std::uint8_t>(word & 0xFF);
    }
    return (values[1 + kBlockWords] & kStatusReadOk) != 0 ? 0 : 1;
}

// The poll's program: the flag look, stopping on any flag of the poll's
// order or on no block waiting, then the block read.
constexpr std::size_t kPollOps = 1 + kReadOps.size();

}  // namespace

// 0 read; 1 not ready (nothing read, control untouched), not completed (the
// buffer holds what was read and is not to be used), or the board is gone.
std::uint16_t BoardReadBlock(Block& block) {
    std::array<unsigned short, 1 + kByteWideWords + 1> values{};
    std::size_t got = 0;
    const BoardHold hold;
    if (BoardGone()) return 1;
    return FinishRead(Run(kReadOps, values, got), values, block);
}

BoardPolled BoardPoll(std::span<const std::uint16_t> order, std::uint16_t& taken, Block& block) {
    taken = 0;
    auto stopOn = static_cast<unsigned short>(kFlagNoBlock);
    for (const std::uint16_t mask : order) stopOn |= mask;
    std::array<PortOp, kPollOps> ops;
    ops[0] = StopIfAny(kPortFlags, stopOn);
    std::copy(kReadOps.begin(), kReadOps.end(), ops.begin() + 1);
    std::array<unsigned short, 1 + 1 + kByteWideWords + 1> values{};
    std::size_t got = 0;
    const BoardHold hold;
    if (BoardGone()) return BoardPolled::ReadFailed;
    const int result = Run(ops, values, got);
    if (result == PORT_RUN_GONE) return BoardPolled::ReadFailed;
    if (result == PORT_RUN_STOPPED && got == 1) {
        const unsigned short flags = values[0];
        if (ReadsAllOnes(flags)) return BoardPolled::ReadFailed;
        for (const std::uint16_t mask : order) {
            if ((flags & mask) != 0) {
                _outpw(kPortFlagClear, mask);
                taken = mask;
                return BoardPolled::Flag;
            }
        }
        return BoardPolled::NoBlock;
    }
    return FinishRead(result, std::span(values).subspan(1), block) == 0 ? BoardPolled::BlockRead
                                                                        : BoardPolled::ReadFailed;
}

// count: the data words sent (each two bytes of data, the first high); the
// words after them carry the ones' complement of their 16-bit sum.
std::int32_t BoardWriteLong(std::span<const std::uint8_t> data, std::int32_t count) {
    if (count < 0 || count > kLongWordsMax || data.size() < 2 * static_cast<std::size_t>(count)) {
        return kLongBadArgument;
    }
    std::array<PortOp, kLongOps> ops;
    ops[0] = StopIfAny(kPortStatus, kStatusBusy);
    ops[1] = Write(kPortControl, kControlLong);
    std::uint16_t sum = 0;
    for (int i = 0; i < kLongWords; ++i) {
        unsigned short word = 0;
        if (i == 0) {
            word = static_cast<unsigned short>(count & 0xFFFF);
        } else if (i <= count) {
            const std::size_t at = 2 * static_cast<std::size_t>(i - 1);
            word = static_cast<unsigned short>((data[at] << 8) | data[at + 1]);
            sum = static_cast<std::uint16_t>(sum + word);
        } else {
            word = static_cast<unsigned short>(~sum);
        }
        ops[2 + static_cast<std::size_t>(i)] = {PORT_OP_WRITE_PAUSE, kPortData, word};
    }
    ops[kLongOps - 2] = Read(kPortStatus);
    ops[kLongOps - 1] = Write(kPortControl, kControlIdle);
    const std::optional<unsigned short> status = WriteInRounds(ops);
    if (!status) return kLongBusy;
    return (*status & kStatusLongOk) != 0 ? count : kLongNotAccepted;
}
