// sim_board.h: the simulated interface board.
//
// One board per process (in the shared library orxsim). The host side is the
// port backend "sim" (ports 0x300..0x31F through _inpw/_outpw); the machine
// controller's side is the C++ API below, used by the handler simulator, the
// board server and tests. Every call is thread-safe.
#pragma once

#include <portio.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// On Windows the DLL exports every function it defines (the linker's
// automatic export).
#if defined(__GNUC__) && !defined(_WIN32)
#define ORXSIM_API __attribute__((visibility("default")))
#else
#define ORXSIM_API
#endif

namespace sim {

using BoardBlock = std::array<std::uint8_t, 256>;

// ---- registers, as the host sees them ---------------------------------------
// Ports.
inline constexpr unsigned short kPortData = 0x300;       // FIFO data / setup words
inline constexpr unsigned short kPortStatus = 0x310;     // read: status bits below
inline constexpr unsigned short kPortFlags = 0x312;      // read: the shared flag word
inline constexpr unsigned short kPortControl = 0x318;    // write: transfer mode
inline constexpr unsigned short kPortFlagSet = 0x31A;    // write: ORs bits into the flags
inline constexpr unsigned short kPortReset = 0x31C;      // write: board reset
inline constexpr unsigned short kPortFlagClear = 0x31E;  // write: clears the bits that are 1
// Control register values.
inline constexpr std::uint16_t kControlIdleWrite = 0;  // after a write transfer
inline constexpr std::uint16_t kControlIdleRead = 1;   // after a read transfer
inline constexpr std::uint16_t kControlBlock = 8;      // block write (after setup) or block read
inline constexpr std::uint16_t kControlLong = 10;      // long write
inline constexpr std::uint16_t kControlSetup = 14;     // setup, then the two setup words
inline constexpr std::uint16_t kSetupWord1 = 0x007F;
inline constexpr std::uint16_t kSetupWord2 = 0x0380;
inline constexpr std::size_t kBlockWords = 128;  // a block, two bytes per word
inline constexpr std::size_t kWideWords = 1024;  // a byte-wide block; a long write
// Status register bits. A result bit shows from the end of its transfer until
// the next control register write (or reset).
inline constexpr std::uint16_t kStatusByteWide = 0x0002;  // the waiting block is byte-wide
inline constexpr std::uint16_t kStatusReadDone = 0x0100;  // block read completed
inline constexpr std::uint16_t kStatusLongAccepted = 0x0200;
inline constexpr std::uint16_t kStatusWriteAccepted = 0x0400;
inline constexpr std::uint16_t kStatusBusy = 0x0800;    // only while FaultBusyFor runs
inline constexpr std::uint16_t kBusyMask = 0xFEFE;      // must be 0 before a write
inline constexpr std::uint16_t kNotReadyMask = 0xFFF8;  // must be 0 before a read
// Flag register: 0x8000 is 1 while no block waits for the host; the other
// bits are whatever host and machine raised and not yet cleared.
inline constexpr std::uint16_t kFlagNoBlock = 0x8000;

// The "sim" port backend (host side of the one board of this process).
ORXSIM_API const PortBackend* SimBoardBackend();

// Host-side port access, as the backend performs it. Ports the board does
// not have (and write-only ports) read as 0xFFFF; writes to them do nothing.
//
// Transfers as the board runs them:
// - block write: control 14, data 0x007F, 0x0380, control 8, then 128 data
//   words (high byte first). The 128th word completes it: accepted (queued
//   for the machine, status 0x0400) unless refused by a fault. Words past
//   the 128th are dropped. Wrong setup words: the write is not accepted.
// - block read: control 8 not preceded by setup. The waiting block (if any)
//   is delivered as 128 words, or as 1024 words (low byte = block byte i for
//   i < 256, else 0) while it is byte-wide. Reading the last word completes
//   it: status 0x0100 and the block leaves the queue, unless a read fault
//   fails it (then it stays waiting and the next read delivers it again).
// - long write: control 10, then 1024 words; the 1024th completes it
//   (recorded, status 0x0200) unless refused by a fault.
// Any control write ends an unfinished transfer (its words are dropped).
ORXSIM_API unsigned short BoardIn(unsigned short port);
ORXSIM_API void BoardOut(unsigned short port, unsigned short value);

// Puts the whole board back to its power-on state: no blocks either way,
// flags 0x8000 only, no faults, trace cleared and off.
ORXSIM_API void BoardPowerOn();

// ---- machine side ----------------------------------------------------------
// Queues a block for the host to read; flag 0x8000 is low while one waits.
ORXSIM_API void MachineQueueBlock(const BoardBlock& block);
// Blocks the host has written, oldest first; waits up to timeoutMs (real time).
ORXSIM_API std::optional<BoardBlock> MachineTakeBlock(unsigned timeoutMs = 0);
ORXSIM_API std::size_t MachinePendingFromHost();
ORXSIM_API std::size_t MachinePendingToHost();
// Long writes the host made: count word and the 1024 words as written.
struct LongWrite {
    std::vector<std::uint16_t> words;  // all 1024 words
};
ORXSIM_API std::optional<LongWrite> MachineTakeLongWrite();
ORXSIM_API void MachineRaiseFlags(std::uint16_t bits);
ORXSIM_API void MachineClearFlags(std::uint16_t bits);
ORXSIM_API std::uint16_t BoardFlags();
// Watches the flag word (as kPortFlags reads it): wake(context) is called
// each time it changes, by the host side or the machine side, on the thread
// that changed it and with no board lock held; it must return at once and
// call nothing of the board (a board server's wake writes an eventfd or sets
// an event). Returns the watch's id for BoardUnwatchFlags, 0 when wake is
// null. Once BoardUnwatchFlags returns, wake is not called again.
using BoardFlagWake = void (*)(void* context);
ORXSIM_API int BoardWatchFlags(BoardFlagWake wake, void* context);
ORXSIM_API void BoardUnwatchFlags(int watch);
// Counts board resets written by the host. A reset ends any transfer,
// clears the status result bits and every flag bit the host or machine
// raised; blocks already queued either way stay.
ORXSIM_API unsigned BoardResetCount();

// Wakes a machine-side consumer (the handler simulator) when the host has
// done something it may answer: a block or long write accepted, a block read
// completed, a flag set or cleared, a reset; also BoardPowerOn and
// MachineWakeWaiters. Every such event moves a counter. The call returns the
// counter as soon as it differs from `seen`, or after timeoutMs (real time).
// Typical loop:
//   std::uint64_t seen = sim::MachineHostEvents();
//   while (running) { seen = sim::MachineWaitHostEvent(seen, 100); ...poll... }
ORXSIM_API std::uint64_t MachineHostEvents();
ORXSIM_API std::uint64_t MachineWaitHostEvent(std::uint64_t seen, unsigned timeoutMs);
// Moves the counter (wakes every waiter), e.g. to stop a simulator thread.
ORXSIM_API void MachineWakeWaiters();

// ---- faults (for tests) ----------------------------------------------------
// The status register shows busy (0xFEFE and 0xFFF8 bits) for the next ms,
// measured with GetTickCount (so the test clock drives it).
ORXSIM_API void FaultBusyFor(unsigned ms);
// The next n block writes end without bit 0x0400 (not accepted).
ORXSIM_API void FaultRefuseWrites(unsigned n);
// The next n block reads end without bit 0x0100 (not completed).
ORXSIM_API void FaultFailReads(unsigned n);
// The next n blocks queued for the host are delivered byte-wide (status 0x0002).
ORXSIM_API void FaultByteWide(unsigned n);
// The next n blocks queued for the host get a wrong checksum.
ORXSIM_API void FaultCorruptChecksum(unsigned n);
// The next n long writes end without bit 0x0200.
ORXSIM_API void FaultRefuseLongWrites(unsigned n);

// ---- trace (for tests) -----------------------------------------------------
struct PortAccess {
    bool write;
    std::uint16_t port;
    std::uint16_t value;
    bool operator==(const PortAccess&) const = default;
};
// Records every host port access (reads with the value returned) in order
// while on. TraceTake returns the record and empties it.
ORXSIM_API void TraceEnable(bool on);
ORXSIM_API std::vector<PortAccess> TraceTake();

// ---- board server ------------------------------------------------------------
// Serves this process's board over a stream socket in the format of the
// socket port backends (portio.h): the port form always, and the program form
// (whole transfers as one message each) and the flag watch (notes of the flag
// word as it changes; the machine side's changes wake the server) to a client
// that asks for them.
// Clients are served side by side (up to 8), each request as it arrives, by
// one thread, so their board accesses never overlap and an idle client holds
// nobody up; with 8 connected, the one idle longest makes room for another
// once it has sent nothing for PORT_SOCKET_TIMEOUT_MS. A client that breaks
// the format, leaves a request unfinished or does not take its answers for
// PORT_SOCKET_TIMEOUT_MS is dropped.
//
// Endpoints: "unix:PATH" (or a bare PATH) or "tcp:HOST:PORT" (numeric IPv4 or
// localhost; port 0 picks a free one). A Unix socket file is replaced only
// when it is a socket nobody serves; anything else there is left alone and
// the start fails; the file is removed when serving ends. TCP serves loopback
// addresses only unless allowRemote is set: the board protocol has no
// authentication, and whoever reaches the port drives the board.
//
// Writes in the port form are not answered, so a machine-side look right
// after a host write may come before the board has seen it; any host read
// that follows the write puts it in order.
struct BoardServerOptions {
    bool allowRemote = false;  // tcp: also addresses other than 127.0.0.0/8
    bool programs = true;  // offer the program form (false: the port form only, as older servers)
    bool watch = true;     // offer the flag watch (false: form version 1, as older servers)
    // Called once the endpoint listens, with the endpoint as a client names it
    // (the port filled in when 0 was asked for). May be empty.
    std::function<void(const std::string& endpoint)> onListening;
    // Called on the serving thread when the first client connects (true) and
    // when the last one has gone (false). May be empty.
    std::function<void(bool connected)> onClient;
};
struct BoardServer;
// Binds and listens before it returns (a client may connect at once), then
// serves on a thread of its own. nullptr on failure, with the reason in *why.
ORXSIM_API BoardServer* BoardServerStart(const char* endpoint, std::string* why,
                                         const BoardServerOptions& options = {});
// The endpoint as a client names it ("unix:PATH" or "tcp:127.0.0.1:PORT").
ORXSIM_API std::string BoardServerEndpoint(const BoardServer* server);
// Stops serving (the connected client sees its connection closed), joins the
// thread and removes the socket file. nullptr is ignored.
ORXSIM_API void BoardServerStop(BoardServer* server);
// Serves on the calling thread until *stop is true (checked at least every
// 100 ms and whenever a signal interrupts the wait). 0 when stopped, 1 when
// the endpoint could not be set up (reason in *why).
ORXSIM_API int ServeBoard(const char* endpoint, const std::atomic<bool>* stop, std::string* why,
                          const BoardServerOptions& options = {});

// The server's decoding of one client's byte stream, on its own (tests,
// fuzzing): serves every whole request at the front of `input` on this
// process's board and appends the answers. Returns the bytes consumed (a
// partial request is left for later), or -1 when the input breaks the format.
// With the watch on, a note follows the answers when the flag word or the
// writes served changed since the last note (BoardNoteFlags).
struct BoardSession {
    bool programs = true;            // the program form is offered
    bool watchOffered = true;        // with it, the flag watch (form version 2)
    bool helloWatch = false;         // the hello agreed on form version 2
    bool watching = false;           // the client turned the watch on
    std::uint64_t writesServed = 0;  // since then: requests carrying writes
    bool noted = false;              // a note went out since then
    std::uint16_t notedFlags = 0;    // what the last note said
    std::uint64_t notedWrites = 0;
    std::vector<PortOp> ops;
    std::vector<unsigned short> values;
};
ORXSIM_API long BoardServeRequests(BoardSession& session, const std::uint8_t* input,
                                   std::size_t size, std::vector<std::uint8_t>& answers);
// Appends a note of the flag word to out when the session watches and the
// word or its writes served changed since its last note (or none went out
// yet); the server calls it when the board's flag watch wakes it.
ORXSIM_API void BoardNoteFlags(BoardSession& session, std::vector<std::uint8_t>& out);

}  // namespace sim
