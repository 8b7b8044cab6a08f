// board.cpp: the interface board's registers and transfers.
//
// This is the only code that touches the ports (through _inpw/_outpw). The
// link thread and the host thread both call it; one mutex keeps every
// operation, and each whole transfer from its busy check to its last control
// write, apart from the other thread's. No lock is held between the rounds of
// a flag claim, so a long claim does not stall the poller.
//
// Sections
//   1. registers, bits and the board lock
//   2. flag operations
//   3. block and long transfers
#include "link/link.h"

#include <portio.h>

#include <mutex>
#include <thread>

namespace {

// ---------------------------------------------------------------------------
// 1. registers, bits and the board lock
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
constexpr int kLongPauseCount = 100;  // empty iterations after each long-write word

std::mutex& BoardLock() {
    static std::mutex lock;
    return lock;
}

// True once more than timeoutMs have passed since start (wrap-safe).
bool Expired(DWORD start, DWORD timeoutMs) {
    return GetTickCount() - start > timeoutMs;
}

// Waits (lock held) until the status register shows none of `busy`; false
// when the board stayed busy past the board timeout.
bool WaitNotBusy(unsigned short busy) {
    const DWORD start = GetTickCount();
    while ((_inpw(kPortStatus) & busy) != 0) {
        if (Expired(start, kBoardTimeoutMs)) return false;
    }
    return true;
}

void PauseBriefly() {
    for (int i = 0; i < kLongPauseCount; ++i) __asm__ __volatile__("" ::: "memory");
}

}  // namespace

// ---------------------------------------------------------------------------
// 2. flag operations
// ---------------------------------------------------------------------------
std::uint16_t BoardReset() {
    std::lock_guard lock(BoardLock());
    _outpw(kPortReset, 0);
    return 0;
}

std::uint16_t BoardTestFlag(std::uint16_t mask) {
    std::lock_guard lock(BoardLock());
    return (_inpw(kPortFlags) & mask) != 0 ? 1 : 0;
}

std::uint16_t BoardTakeFlag(std::uint16_t mask) {
    std::lock_guard lock(BoardLock());
    const auto found = static_cast<std::uint16_t>(_inpw(kPortFlags) & mask);
    if (found == 0) return 0;
    _outpw(kPortFlagClear, mask);
    return found;
}

std::uint16_t BoardTakeFirstFlag(std::span<const std::uint16_t> order, std::uint16_t* flagWord) {
    std::lock_guard lock(BoardLock());
    const std::uint16_t flags = _inpw(kPortFlags);
    if (flagWord != nullptr) *flagWord = flags;
    for (const std::uint16_t mask : order) {
        if ((flags & mask) != 0) {
            _outpw(kPortFlagClear, mask);
            return mask;
        }
    }
    return 0;
}

void BoardClearFlag(std::uint16_t mask) {
    std::lock_guard lock(BoardLock());
    _outpw(kPortFlagClear, mask);
}

// 0: the set bits were raised (the flag word read, ORed with them, is written
// to the flag set port). 1: a wait-mask bit stayed set past the board timeout;
// the wait-mask bits have been cleared so that the next claim can succeed.
std::uint16_t BoardClaimFlag(std::uint16_t setBits, std::uint16_t waitMask) {
    const DWORD start = GetTickCount();
    for (;;) {
        {
            std::lock_guard lock(BoardLock());
            const std::uint16_t flags = _inpw(kPortFlags);
            if ((flags & waitMask) == 0) {
                _outpw(kPortFlagSet, static_cast<unsigned short>(flags | setBits));
                return 0;
            }
            if (Expired(start, kBoardTimeoutMs)) {
                _outpw(kPortFlagClear, waitMask);
                return 1;
            }
        }
        std::this_thread::yield();
    }
}

// ---------------------------------------------------------------------------
// 3. block and long transfers
// ---------------------------------------------------------------------------
// 0 accepted; 1 busy past the timeout (nothing written) or not accepted.
std::uint16_t BoardWriteBlock(const Block& block) {
    std::lock_guard lock(BoardLock());
    if (!WaitNotBusy(kStatusBusy)) return 1;
    _outpw(kPortControl, kControlSetup);
    _outpw(kPortData, kSetupWord1);
    _outpw(kPortData, kSetupWord2);
    _outpw(kPortControl, kControlBlock);
    for (int i = 0; i < kBlockWords; ++i) {
        const auto word = static_cast<unsigned short>((block[2 * i] << 8) | block[2 * i + 1]);
        _outpw(kPortData, word);
    }
    const std::uint16_t result = (_inpw(kPortStatus) & kStatusWriteOk) != 0 ? 0 : 1;
    _outpw(kPortControl, kControlIdle);
    return result;
}

// 0 read; 1 not ready (nothing read, control untouched) or not completed (the
// buffer holds what was read and is not to be used).
std::uint16_t BoardReadBlock(Block& block) {
    std::lock_guard lock(BoardLock());
    const unsigned short status = _inpw(kPortStatus);
    if ((status & kStatusNotReady) != 0) return 1;
    const bool byteWide = (status & kStatusByteWide) != 0;
    _outpw(kPortControl, kControlBlock);
    if (byteWide) {
        for (int i = 0; i < kByteWideWords; ++i) {
            const unsigned short word = _inpw(kPortData);
            if (i < static_cast<int>(kBlockSize)) block[i] = static_cast<std::uint8_t>(word & 0xFF);
        }
    } else {
        for (int i = 0; i < kBlockWords; ++i) {
            const unsigned short word = _inpw(kPortData);
            block[2 * i] = static_cast<std::uint8_t>(word >> 8);
            block[2 * i + 1] = static_cast<std::uint8_t>(word & 0xFF);
        }
    }
    const std::uint16_t result = (_inpw(kPortStatus) & kStatusReadOk) != 0 ? 0 : 1;
    _outpw(kPortControl, kControlReadDone);
    return result;
}

// count: the data words sent (each two bytes of data, the first high); the
// words after them carry the ones' complement of their 16-bit sum.
std::int32_t BoardWriteLong(std::span<const std::uint8_t> data, std::int32_t count) {
    if (count < 0 || count > kLongWordsMax || data.size() < 2 * static_cast<std::size_t>(count)) {
        return kLongBadArgument;
    }
    std::lock_guard lock(BoardLock());
    if (!WaitNotBusy(kStatusBusy)) return kLongBusy;
    _outpw(kPortControl, kControlLong);
    std::uint16_t sum = 0;
    std::int32_t written = 0;
    for (int i = 0; i < kLongWords; ++i) {
        unsigned short word = 0;
        if (i == 0) {
            word = static_cast<unsigned short>(count & 0xFFFF);
        } else if (i <= count) {
            const std::size_t at = 2 * static_cast<std::size_t>(i - 1);
            word = static_cast<unsigned short>((data[at] << 8) | data[at + 1]);
            sum = static_cast<std::uint16_t>(sum + word);
            ++written;
        } else {
            word = static_cast<unsigned short>(~sum);
        }
        _outpw(kPortData, word);
        PauseBriefly();
    }
    const std::int32_t result =
        (_inpw(kPortStatus) & kStatusLongOk) != 0 ? written : kLongNotAccepted;
    _outpw(kPortControl, kControlIdle);
    return result;
}
