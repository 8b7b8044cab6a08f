// link.h: the handler link as the rest of the module sees it.
//
// Sections
//   1. board operations (interface board registers and transfers)
//   2. blocks, message table and routing
//   3. link thread, link state and reply wait
//   4. SECS-II data items
//
// Result codes: 0 success, 1 failure or refusal unless a function says more.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

struct PortBackend;  // portio.h

// ---------------------------------------------------------------------------
// 1. board operations
// ---------------------------------------------------------------------------
inline constexpr std::size_t kBlockSize = 256;
using Block = std::array<std::uint8_t, kBlockSize>;

inline constexpr std::uint16_t kFlagHostRequest = 0x0100;  // one request at a time
inline constexpr std::uint16_t kFlagHandlerExchange = 0x0008;
inline constexpr std::uint16_t kFlagNoBlock = 0x8000;  // 1 while no received block waits

// Board operations. Each whole transfer is bounded: a write waits at most
// kBoardTimeoutMs for the board to stop being busy (holding the board only
// for each look), and the transfer itself is one exchange that a board far
// away must answer within kBoardTimeoutMs. A board that misses that, or whose
// flag and status registers read all ones, is gone (BoardGone): from then on
// the transfers and the claim fail at once (claims 1, writes 1, reads 1, long
// writes kLongBusy) and a flag clear does nothing, until BoardRevive or
// BoardReset.

// Writes 0 to the reset port; the board counts as answering again.
std::uint16_t BoardReset();
std::uint16_t BoardTestFlag(std::uint16_t mask);
std::uint16_t BoardTakeFlag(std::uint16_t mask);
void BoardClearFlag(std::uint16_t mask);
// 0 when the set bits were raised, 1 after 1000 ms with a wait-mask bit still
// set (also when the other thread held the board that long), or at once when
// the board is gone.
std::uint16_t BoardClaimFlag(std::uint16_t setBits, std::uint16_t waitMask);
std::uint16_t BoardWriteBlock(const Block& block);
std::uint16_t BoardReadBlock(Block& block);
// count on success, -1 not accepted, -2 board stayed busy (or is gone), -3 bad
// arguments (count outside 0..kLongWordsMax or data shorter than 2 * count
// bytes; nothing is written).
inline constexpr std::int32_t kLongWordsMax = 1022;  // count word + data + >= 1 trailer = 1024
inline constexpr std::int32_t kLongNotAccepted = -1;
inline constexpr std::int32_t kLongBusy = -2;
inline constexpr std::int32_t kLongBadArgument = -3;
std::int32_t BoardWriteLong(std::span<const std::uint8_t> data, std::int32_t count);

// One look of the poll cycle, the flag look and the block read after it in
// one program (one exchange on a socket board): when the flag word has a bit
// of a mask of `order` set, the first such mask is taken (cleared) and
// returned in `taken`; otherwise, when a block waits, it is read into `block`
// as BoardReadBlock reads it. A board found gone (the flag and status
// registers read all ones) has nothing taken and nothing read.
enum class BoardPolled : std::uint8_t {
    Flag,        // `taken` was taken
    NoBlock,     // no flag of `order`, no block waiting
    BlockRead,   // the waiting block was read
    ReadFailed,  // a block waited but was not read (not ready, not completed), or the board is gone
};
BoardPolled BoardPoll(std::span<const std::uint16_t> order, std::uint16_t& taken, Block& block);

// True while the board is gone.
bool BoardGone();
// True once for each time the board has gone (the link reports it then).
bool BoardTakeGoneNotice();
// A gone board: asks the port backend to reach it again (a socket board
// reconnects, at most every PORT_SOCKET_RETRY_MS) and looks at its flags; 0
// when it answers again (no longer gone), 1 while still gone.
std::uint16_t BoardRevive();
// Makes backend (opened, with its self) the board, closing the one it
// replaces, and reaches it (a socket board opened deferred connects now): 0
// it answers; 1 it does not, and it is gone as if lost (the link reports it
// once and keeps trying). Called by the link thread before its first reset.
std::uint16_t BoardAttach(const PortBackend* backend, void* self);
// The first half of BoardAttach: makes the board the active one, gone and
// reported until it is reached; no exchange with it. Any thread.
void BoardChoose(const PortBackend* backend, void* self);

// ---------------------------------------------------------------------------
// 2. blocks, message table and routing
// ---------------------------------------------------------------------------
inline constexpr int kBlockHeaderLength = 10;  // L of a header-only block
inline constexpr int kBlockLengthMax = 253;    // L of a full block (10 + 243)
inline constexpr int kBlockDataMax = 243;
inline constexpr std::uint16_t kEndBit = 0x8000;
inline constexpr std::uint16_t kWaitBit = 0x8000;
inline constexpr std::uint16_t kResultBadChecksum = 0x0907;
inline constexpr std::uint16_t kResultNoHandler = 0x0903;

constexpr std::uint16_t MessageCode(int stream, int function) {
    return static_cast<std::uint16_t>(stream * 256 + function);
}

struct MessageDesc {
    std::uint16_t transaction;  // 0 in a new request: the send takes the next counter value
    std::uint16_t code;         // stream * 256 + function (a replying handler overwrites it)
    std::uint16_t systemHigh;   // bytes 7-8; every sender sets 0
};

// Runs on the link thread. block: the received block (writable); blockWord:
// bytes 5-6; window: the link window for notifications. Result is ignored.
using MessageHandler = std::uint16_t (*)(Block& block, MessageDesc& desc, std::uint16_t blockWord,
                                         HWND window);

enum class Direction : std::uint16_t {
    LinkLevel = 1,    // stream 0
    HostOnly = 2,     // received: no action
    HandlerOnly = 3,  // the send refuses it
    Both = 4,
};

struct MessageEntry {
    std::uint16_t code;  // without wait bit; 0 ends a stream's list
    Direction direction;
    std::uint16_t replyFlag;  // 1: expects a reply, wait bit set when sent
    std::uint16_t spare;      // always 0
    MessageHandler handler;   // nullptr: handled by a part not installed (no handler)
};

const MessageEntry* LinkFindMessage(std::uint16_t code);
// The list of one stream's slot, its code-0 marker included; empty for an
// empty slot and for streams 10 and above.
std::span<const MessageEntry> LinkStreamEntries(int stream);
// The handler of every "no action" row: does nothing, returns 0.
std::uint16_t LinkNoAction(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
// Installs the handler of a "handled" message (done once at module load,
// before the link thread starts). Returns 1 when the code has no entry.
std::uint16_t LinkInstallHandler(std::uint16_t code, MessageHandler handler);
// Puts every row's handler back as built (tests); no link thread may run.
void LinkResetHandlers();

// 0 all blocks handed to the board, 1 direction 3 (nothing written), 2 negative
// length (or data null with a positive length).
std::uint16_t LinkSendMessage(const std::uint8_t* data, const MessageDesc& desc,
                              std::int32_t length);
// length = L, the header and data bytes (10..253). 0 written (the board's
// result is not examined), 1 direction 3, 2 L outside 10..253 or chunk null
// with data bytes (nothing written).
std::uint16_t LinkSendBlock(const std::uint8_t* chunk, const MessageDesc& desc,
                            std::uint16_t blockWord, int length);
// Block layout (big-endian): byte 0 L = 10 + data bytes; 1-2 device word
// (0 when sent); 3-4 wait bit and message code; 5-6 end bit and block number;
// 7-8 system word; 9-10 transaction word; 11..L data; L+1, L+2 checksum, the
// two's complement of the 16-bit sum of bytes 1..L.
struct BlockHeader {
    std::uint8_t length;        // L, byte 0
    std::uint16_t code;         // bytes 3-4, wait bit included
    std::uint16_t blockWord;    // bytes 5-6: end bit and block number
    std::uint16_t systemHigh;   // bytes 7-8
    std::uint16_t transaction;  // bytes 9-10
};
BlockHeader BlockReadHeader(const Block& block);
// Two's complement of the 16-bit sum of the bytes.
std::uint16_t BlockChecksum(std::span<const std::uint8_t> bytes);
// True when L lies in 10..253 and bytes L+1..L+2 hold the checksum of 1..L.
bool BlockCheckOk(const Block& block);
// Lays out one block as LinkSendBlock sends it (taking a transaction word from
// the counter when it needs one) without writing it. Results as LinkSendBlock.
std::uint16_t LinkBuildBlock(Block& out, const std::uint8_t* chunk, const MessageDesc& desc,
                             std::uint16_t blockWord, int length);
// The handler's result, kResultBadChecksum (also for a length byte outside
// 10..253), or kResultNoHandler.
std::uint16_t LinkReceiveBlock(Block& block, HWND window);
std::uint16_t LinkDispatch(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
// value != 0: counter = value, returns it. 0: returns the counter, then advances it.
std::uint16_t LinkTransaction(std::uint16_t value);

// ---------------------------------------------------------------------------
// 3. link thread, link state and reply wait
// ---------------------------------------------------------------------------
inline constexpr UINT kMsgNotify = WM_USER + 100;      // 1124
inline constexpr UINT kMsgLinkStatus = WM_USER + 101;  // 1125
inline constexpr DWORD kReplyTimeoutMs = 50000;
inline constexpr DWORD kBoardTimeoutMs = 1000;
inline constexpr DWORD kPollIntervalMs = 3;

extern std::atomic<std::uint16_t> linkDown;  // 1 until the handler's S1F65
extern std::atomic<std::uint16_t> linkStop;

// Nonzero window: (re)starts the link thread; 0: stops it. Returns at once
// either way: the running thread is told to end and the new one waits for it;
// the new thread reaches and resets the board. A board that does not answer
// yet is a link down (link status 4) tried again as a lost one is, so a board
// that comes up later is picked up. A board choice that is not understood,
// or a board that can never be opened (hw without port permission), starts
// nothing (stderr says why).
void LinkStart(HWND window);
// 0 reply arrived, 1 link status, or timeout (then 0x0100 is cleared).
std::uint16_t LinkWaitReply(HWND window, std::uint16_t replyCode, DWORD timeoutMs);
// Stops the link thread and waits for it, then detaches the board the link
// opened (tests, and the module's unload on the Linux build).
void LinkShutdown();
// True from the start of a link thread until it has ended its last cycle
// (and stopped the simulated handler it started): the module is in use.
bool LinkRunning();
// A board the link may be told to use by name (ORX_BOARD=NAME; "sim", the
// default, when ORX_BOARD is unset), beside the ones the platform names
// (PortBackendNamed). `start` (may be null) runs when a link opens that
// board, before its reset (a handler played there answers it with its
// announcement), `stop` when that link thread ends. A composition root
// registers them before a link starts: the ORX module the simulated board
// with the module's own handler (control/module_entry.cpp), so that any host
// of the module meets a live handler; programs and tests register the
// simulated board themselves (with no peer where they play the handler).
// A name registered again takes the new backend and peer. Returns 0, or 1
// when the table of names is full.
using LinkPeerFn = void (*)();
int LinkRegisterBoard(const char* name, const PortBackend* backend, LinkPeerFn start,
                      LinkPeerFn stop);
// Windows: the module's DLL_PROCESS_DETACH, before its static objects go.
// From then on nothing of the link waits for a thread: a running link thread
// holds a reference on the module, so the module is unmapped only after that
// thread has ended, or at process exit, where the system has ended it.
void LinkModuleDetaching();

// Opens the board named by the environment variable ORX_BOARD without waiting
// on it: a registered name (LinkRegisterBoard; unset means "sim"), "hw" the
// hardware ports,
// "unix:PATH" a board served on the Unix socket PATH, "tcp:HOST:PORT" one
// served on a TCP port (a socket board is connected when it is attached, see
// BoardAttach). 0 opened (*backend, *self set); 1 not understood or not
// opened (stderr says why).
// With a registered name, *peer names its entry (for its start and stop),
// else it is null.
struct LinkBoardEntry;
[[nodiscard]] int LinkOpenBoard(const PortBackend** backend, void** self,
                                const LinkBoardEntry** peer = nullptr);

// One poll cycle after its sleep (the link thread's body; tests call it
// directly): a queued message of this thread, else one link-status flag, else
// one received block. A gone board is reported once as link status 4 (as
// flag 0x0010 would be); then each cycle tries to bring it back, and a board
// that answers again is reset as at the link's start (a handler announces
// itself anew after a reset).
enum class PollAction : std::uint8_t {
    Idle,         // nothing waiting
    Message,      // a message of this thread's queue was dispatched
    Flag,         // one flag was taken (and its status posted)
    BlockRouted,  // a block was read and routed
    ReadFailed,   // a block was waiting but the read failed
    BoardDown,    // the board is gone (reported as link status 4 the first cycle)
    BoardBack,    // the gone board answers again and has been reset
};
PollAction LinkPollOnce(HWND window);

// ---------------------------------------------------------------------------
// 4. SECS-II data items
// ---------------------------------------------------------------------------
enum ItemFormat : std::uint8_t {
    kItemList = 0x00,
    kItemB = 0x20,
    kItemBoolean = 0x24,
    kItemA = 0x40,
    kItemJ = 0x44,
    kItemI8 = 0x60,
    kItemI1 = 0x64,
    kItemI2 = 0x68,
    kItemI4 = 0x70,
    kItemF8 = 0x80,
    kItemU8 = 0xA0,
    kItemU1 = 0xA4,
    kItemU2 = 0xA8,
    kItemU4 = 0xB0,
};

constexpr std::uint32_t ItemFormatCount(std::uint8_t format, std::uint32_t count) {
    return (static_cast<std::uint32_t>(format) << 24) | (count & 0xFFFFFFu);
}

struct ItemView {
    std::uint8_t format;       // without the length bits
    std::uint32_t count;       // elements (not bytes)
    const std::uint8_t* data;  // first data byte
    const std::uint8_t* next;  // next item (a list's first element)
    bool valid;                // false: the item runs past the end of its buffer
};

// Bytes of an item header (format byte and 1, 2 or 3 length bytes) for `count` elements.
constexpr int ItemHeaderSize(std::uint32_t count) {
    return count < 0x100 ? 2 : count < 0x10000 ? 3 : 4;
}
// The writers and readers (ItemPutHeader, ItemPut, ItemElementSize, ItemGet,
// ItemGetText, ItemGetU16, ItemGetU32), inline.
#include "link/items_coding.h"
