// board.cpp: the simulated interface board (one per process).
//
// Sections
//   1. board state
//   2. host side: registers and transfers
//   3. machine side
//   4. faults and trace
//   5. the "sim" port backend
//
// All state sits behind one mutex; every entry point takes it for the length
// of one register access or one machine call and never calls out while
// holding it. The flag watches are woken after it is let go.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "sim_board.h"

namespace sim {
namespace {

// ---------------------------------------------------------------------------
// 1. board state
// ---------------------------------------------------------------------------
enum class Mode {
    Idle,        // no transfer (control 0, 1, or a finished transfer)
    Setup,       // control 14 written; setupWords counts the setup words seen
    BlockWrite,  // control 8 after a complete setup: collecting 128 words
    BlockRead,   // control 8 otherwise: delivering the waiting block
    LongWrite,   // control 10: collecting 1024 words
};

struct QueuedBlock {
    BoardBlock bytes;  // as the machine queued it (checksum fault already applied)
    bool byteWide;     // delivered one byte per word, status 0x0002 while at the head
};

struct Board {
    std::mutex lock;
    std::condition_variable changed;  // host events, blocks from the host

    // registers
    std::uint16_t flags = 0;       // raised flag bits, never kFlagNoBlock itself
    std::uint16_t resultBits = 0;  // kStatusWriteAccepted / LongAccepted / ReadDone
    DWORD busyStart = 0;           // FaultBusyFor: tick at its start
    unsigned busyMs = 0;           // 0: not busy

    // the transfer in progress
    Mode mode = Mode::Idle;
    unsigned setupWords = 0;               // Setup: setup words seen so far (0..2)
    bool setupGood = false;                // Setup: the words seen so far were the right ones
    std::size_t position = 0;              // words written or read in this transfer
    BoardBlock writing{};                  // BlockWrite: the block being assembled
    std::vector<std::uint16_t> longWords;  // LongWrite: the words so far

    // queues
    std::deque<QueuedBlock> toHost;
    std::deque<BoardBlock> fromHost;
    std::deque<LongWrite> longWrites;

    // counters
    unsigned resets = 0;
    std::uint64_t hostEvents = 0;

    // faults
    unsigned refuseWrites = 0;
    unsigned failReads = 0;
    unsigned byteWide = 0;
    unsigned corruptChecksum = 0;
    unsigned refuseLongWrites = 0;

    // trace
    bool tracing = false;
    std::vector<PortAccess> trace;
};

// Never destroyed: a link thread may still touch the board while the
// process exits.
Board& TheBoard() {
    static Board* board = new Board;
    return *board;
}

using Hold = std::unique_lock<std::mutex>;

// The flag watches (BoardWatchFlags): their own lock, held while they are
// woken, so that an unwatch waits for a wake under way.
struct FlagWatch {
    int id;
    BoardFlagWake wake;
    void* context;
};
struct FlagWatches {
    std::mutex lock;
    std::vector<FlagWatch> list;
    int next = 1;
};

// Never destroyed, as the board; only made once something watches, so that a
// process without a board server never touches it.
FlagWatches& Watches() {
    static FlagWatches* watches = new FlagWatches;
    return *watches;
}
std::atomic<bool> anyFlagWatch{false};

void WakeFlagWatches() {
    if (!anyFlagWatch.load()) return;
    FlagWatches& w = Watches();
    std::lock_guard hold(w.lock);
    for (const FlagWatch& watch : w.list) watch.wake(watch.context);
}

std::uint16_t ReadFlags(const Board& b);

// Holds the board for one entry point and wakes the flag watches after it
// lets go when the flag word changed meanwhile.
class FlagHold {
  public:
    explicit FlagHold(Board& b) : board_(b), hold_(b.lock), before_(ReadFlags(b)) {}
    ~FlagHold() {
        const bool changed = ReadFlags(board_) != before_;
        hold_.unlock();
        if (changed) WakeFlagWatches();
    }
    FlagHold(const FlagHold&) = delete;
    FlagHold& operator=(const FlagHold&) = delete;

  private:
    Board& board_;
    Hold hold_;
    std::uint16_t before_;
};

void HostEvent(Board& b) {
    ++b.hostEvents;
    b.changed.notify_all();
}

bool Busy(Board& b) {
    if (b.busyMs == 0) {
        return false;
    }
    // Unsigned difference: correct across the tick counter's wrap.
    if (static_cast<DWORD>(GetTickCount() - b.busyStart) < b.busyMs) {
        return true;
    }
    b.busyMs = 0;
    return false;
}

void EndTransfer(Board& b) {
    b.mode = Mode::Idle;
    b.setupWords = 0;
    b.setupGood = false;
    b.position = 0;
    b.longWords.clear();
}

// ---------------------------------------------------------------------------
// 2. host side: registers and transfers
// ---------------------------------------------------------------------------
std::uint16_t ReadStatus(Board& b) {
    std::uint16_t status = b.resultBits;
    if (!b.toHost.empty() && b.toHost.front().byteWide) {
        status |= kStatusByteWide;
    }
    if (Busy(b)) {
        status |= kStatusBusy;
    }
    return status;
}

std::uint16_t ReadFlags(const Board& b) {
    return static_cast<std::uint16_t>((b.flags & ~kFlagNoBlock) |
                                      (b.toHost.empty() ? kFlagNoBlock : 0));
}

std::size_t ReadLength(const QueuedBlock& block) {
    return block.byteWide ? kWideWords : kBlockWords;
}

std::uint16_t ReadData(Board& b) {
    if (b.mode != Mode::BlockRead || b.toHost.empty()) {
        return 0;  // the FIFO is empty
    }
    const QueuedBlock& head = b.toHost.front();
    const std::size_t length = ReadLength(head);
    if (b.position >= length) {
        return 0;
    }
    const std::size_t i = b.position++;
    std::uint16_t word = 0;
    if (head.byteWide) {
        word = i < head.bytes.size() ? head.bytes[i] : 0;
    } else {
        word = static_cast<std::uint16_t>(head.bytes[2 * i] << 8 | head.bytes[2 * i + 1]);
    }
    if (b.position == length) {
        if (b.failReads > 0) {
            --b.failReads;  // not completed; the block waits to be read again
        } else {
            b.toHost.pop_front();
            b.resultBits |= kStatusReadDone;
            HostEvent(b);
        }
        b.mode = Mode::Idle;
    }
    return word;
}

void WriteData(Board& b, std::uint16_t value) {
    switch (b.mode) {
        case Mode::Setup:
            if (b.setupWords < 2) {
                const std::uint16_t expected = b.setupWords == 0 ? kSetupWord1 : kSetupWord2;
                b.setupGood = (b.setupWords == 0 || b.setupGood) && value == expected;
                ++b.setupWords;
            } else {
                b.setupGood = false;  // more setup words than the board takes
            }
            break;
        case Mode::BlockWrite:
            b.writing[2 * b.position] = static_cast<std::uint8_t>(value >> 8);
            b.writing[2 * b.position + 1] = static_cast<std::uint8_t>(value & 0xFF);
            if (++b.position == kBlockWords) {
                if (b.refuseWrites > 0) {
                    --b.refuseWrites;
                } else {
                    b.fromHost.push_back(b.writing);
                    b.resultBits |= kStatusWriteAccepted;
                    HostEvent(b);
                }
                EndTransfer(b);
            }
            break;
        case Mode::LongWrite:
            b.longWords.push_back(value);
            if (b.longWords.size() == kWideWords) {
                if (b.refuseLongWrites > 0) {
                    --b.refuseLongWrites;
                } else {
                    b.longWrites.push_back(LongWrite{std::move(b.longWords)});
                    b.resultBits |= kStatusLongAccepted;
                    HostEvent(b);
                }
                EndTransfer(b);
            }
            break;
        case Mode::Idle:
        case Mode::BlockRead:
            break;  // nothing takes the word
    }
}

void WriteControl(Board& b, std::uint16_t value) {
    const bool setupDone = b.mode == Mode::Setup && b.setupWords == 2 && b.setupGood;
    const bool setupSeen = b.mode == Mode::Setup;
    EndTransfer(b);
    b.resultBits = 0;
    switch (value) {
        case kControlSetup:
            b.mode = Mode::Setup;
            break;
        case kControlBlock:
            if (setupDone) {
                b.mode = Mode::BlockWrite;
            } else if (!setupSeen && !b.toHost.empty()) {
                b.mode = Mode::BlockRead;
            }
            // Otherwise the board stays idle: after a bad setup the block words
            // go nowhere and the write is not accepted; with no block waiting a
            // read gets empty words and does not complete.
            break;
        case kControlLong:
            b.mode = Mode::LongWrite;
            b.longWords.reserve(kWideWords);
            break;
        default:
            break;  // 0, 1 and anything else: idle
    }
}

void Reset(Board& b) {
    EndTransfer(b);
    b.resultBits = 0;
    b.flags = 0;
    ++b.resets;
    HostEvent(b);
}

void Trace(Board& b, bool write, unsigned short port, unsigned short value) {
    if (b.tracing) {
        b.trace.push_back(PortAccess{write, port, value});
    }
}

// Makes the checksum of a block wrong, wherever its length byte puts it.
void CorruptChecksum(BoardBlock& block) {
    std::size_t at = block[0];
    if (at + 2 >= block.size()) {
        at = block.size() - 3;
    }
    block[at + 1] ^= 0xFF;
    block[at + 2] ^= 0xFF;
}

}  // namespace

unsigned short BoardIn(unsigned short port) {
    Board& b = TheBoard();
    const FlagHold hold(b);
    std::uint16_t value = 0xFFFF;
    switch (port) {
        case kPortData:
            value = ReadData(b);
            break;
        case kPortStatus:
            value = ReadStatus(b);
            break;
        case kPortFlags:
            value = ReadFlags(b);
            break;
        default:
            break;
    }
    Trace(b, false, port, value);
    return value;
}

void BoardOut(unsigned short port, unsigned short value) {
    Board& b = TheBoard();
    const FlagHold hold(b);
    Trace(b, true, port, value);
    switch (port) {
        case kPortData:
            WriteData(b, value);
            break;
        case kPortControl:
            WriteControl(b, value);
            break;
        case kPortFlagSet:
            b.flags = static_cast<std::uint16_t>(b.flags | (value & ~kFlagNoBlock));
            HostEvent(b);
            break;
        case kPortFlagClear:
            b.flags = static_cast<std::uint16_t>(b.flags & ~value);
            HostEvent(b);
            break;
        case kPortReset:
            Reset(b);
            break;
        default:
            break;
    }
}

void BoardPowerOn() {
    Board& b = TheBoard();
    const FlagHold hold(b);
    EndTransfer(b);
    b.flags = 0;
    b.resultBits = 0;
    b.busyStart = 0;
    b.busyMs = 0;
    b.toHost.clear();
    b.fromHost.clear();
    b.longWrites.clear();
    b.resets = 0;
    b.refuseWrites = 0;
    b.failReads = 0;
    b.byteWide = 0;
    b.corruptChecksum = 0;
    b.refuseLongWrites = 0;
    b.tracing = false;
    b.trace.clear();
    HostEvent(b);
}

// ---------------------------------------------------------------------------
// 3. machine side
// ---------------------------------------------------------------------------
void MachineQueueBlock(const BoardBlock& block) {
    Board& b = TheBoard();
    const FlagHold hold(b);
    QueuedBlock queued{block, false};
    if (b.byteWide > 0) {
        --b.byteWide;
        queued.byteWide = true;
    }
    if (b.corruptChecksum > 0) {
        --b.corruptChecksum;
        CorruptChecksum(queued.bytes);
    }
    b.toHost.push_back(queued);
}

std::optional<BoardBlock> MachineTakeBlock(unsigned timeoutMs) {
    Board& b = TheBoard();
    Hold hold(b.lock);
    if (timeoutMs > 0) {
        b.changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                           [&b] { return !b.fromHost.empty(); });
    }
    if (b.fromHost.empty()) {
        return std::nullopt;
    }
    BoardBlock block = b.fromHost.front();
    b.fromHost.pop_front();
    return block;
}

std::size_t MachinePendingFromHost() {
    Board& b = TheBoard();
    Hold hold(b.lock);
    return b.fromHost.size();
}

std::size_t MachinePendingToHost() {
    Board& b = TheBoard();
    Hold hold(b.lock);
    return b.toHost.size();
}

std::optional<LongWrite> MachineTakeLongWrite() {
    Board& b = TheBoard();
    Hold hold(b.lock);
    if (b.longWrites.empty()) {
        return std::nullopt;
    }
    LongWrite write = std::move(b.longWrites.front());
    b.longWrites.pop_front();
    return write;
}

void MachineRaiseFlags(std::uint16_t bits) {
    Board& b = TheBoard();
    const FlagHold hold(b);
    b.flags = static_cast<std::uint16_t>(b.flags | (bits & ~kFlagNoBlock));
}

void MachineClearFlags(std::uint16_t bits) {
    Board& b = TheBoard();
    const FlagHold hold(b);
    b.flags = static_cast<std::uint16_t>(b.flags & ~bits);
}

std::uint16_t BoardFlags() {
    Board& b = TheBoard();
    Hold hold(b.lock);
    return ReadFlags(b);
}

int BoardWatchFlags(BoardFlagWake wake, void* context) {
    if (wake == nullptr) return 0;
    FlagWatches& w = Watches();
    std::lock_guard hold(w.lock);
    const int id = w.next++;
    w.list.push_back(FlagWatch{id, wake, context});
    anyFlagWatch.store(true);
    return id;
}

void BoardUnwatchFlags(int watch) {
    if (watch == 0) return;
    FlagWatches& w = Watches();
    std::lock_guard hold(w.lock);
    std::erase_if(w.list, [watch](const FlagWatch& f) { return f.id == watch; });
    anyFlagWatch.store(!w.list.empty());
}

unsigned BoardResetCount() {
    Board& b = TheBoard();
    Hold hold(b.lock);
    return b.resets;
}

std::uint64_t MachineHostEvents() {
    Board& b = TheBoard();
    Hold hold(b.lock);
    return b.hostEvents;
}

std::uint64_t MachineWaitHostEvent(std::uint64_t seen, unsigned timeoutMs) {
    Board& b = TheBoard();
    Hold hold(b.lock);
    b.changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                       [&] { return b.hostEvents != seen; });
    return b.hostEvents;
}

void MachineWakeWaiters() {
    Board& b = TheBoard();
    Hold hold(b.lock);
    HostEvent(b);
}

// ---------------------------------------------------------------------------
// 4. faults and trace
// ---------------------------------------------------------------------------
void FaultBusyFor(unsigned ms) {
    Board& b = TheBoard();
    Hold hold(b.lock);
    b.busyStart = GetTickCount();
    b.busyMs = ms;
}

void FaultRefuseWrites(unsigned n) {
    Board& b = TheBoard();
    Hold hold(b.lock);
    b.refuseWrites = n;
}

void FaultFailReads(unsigned n) {
    Board& b = TheBoard();
    Hold hold(b.lock);
    b.failReads = n;
}

void FaultByteWide(unsigned n) {
    Board& b = TheBoard();
    Hold hold(b.lock);
    b.byteWide = n;
}

void FaultCorruptChecksum(unsigned n) {
    Board& b = TheBoard();
    Hold hold(b.lock);
    b.corruptChecksum = n;
}

void FaultRefuseLongWrites(unsigned n) {
    Board& b = TheBoard();
    Hold hold(b.lock);
    b.refuseLongWrites = n;
}

void TraceEnable(bool on) {
    Board& b = TheBoard();
    Hold hold(b.lock);
    b.tracing = on;
}

std::vector<PortAccess> TraceTake() {
    Board& b = TheBoard();
    Hold hold(b.lock);
    std::vector<PortAccess> taken;
    taken.swap(b.trace);
    return taken;
}

// ---------------------------------------------------------------------------
// 5. the "sim" port backend
// ---------------------------------------------------------------------------
namespace {

int SimOpen(const char*, void** self, char*, size_t) {
    if (self == nullptr) {
        return 1;
    }
    *self = &TheBoard();
    return 0;
}

unsigned short SimIn16(void*, unsigned short port) {
    return BoardIn(port);
}

void SimOut16(void*, unsigned short port, unsigned short value) {
    BoardOut(port, value);
}

constexpr PortBackend kSimBackend{PORT_BACKEND_VERSION, "sim", SimOpen, SimIn16, SimOut16, nullptr};

}  // namespace

const PortBackend* SimBoardBackend() {
    return &kSimBackend;
}

}  // namespace sim
