// handler_sim.h: the handler simulator, the machine controller's side of the
// connection, status, run-control and report messages on the simulated board.
//
// The simulator runs its own machine thread. It watches the board: after a
// board reset it announces itself with S1F65 and takes the host's S1F66; it
// answers the host's requests; it sends the handler's reports when a test (or
// the console) asks for them; it keeps a record of every message the host
// wrote, in order. Everything here is thread-safe.
//
// Sections
//   1. lifecycle and configuration
//   2. reports and other messages sent on command
//   3. faults and fixed answers
//   4. the record of received messages
//   5. the trace
#pragma once

#include <sim_board.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// On Windows the DLL exports every function it defines (the linker's
// automatic export).
#if defined(__GNUC__) && !defined(_WIN32)
#define ORXHANDLER_API __attribute__((visibility("default")))
#else
#define ORXHANDLER_API
#endif

namespace sim {

// Message codes (stream * 256 + function) the simulator knows.
inline constexpr std::uint16_t kS1F65 = 0x0141;
inline constexpr std::uint16_t kS1F66 = 0x0142;
inline constexpr std::uint16_t kS1F67 = 0x0143;
inline constexpr std::uint16_t kS1F101 = 0x0165;
inline constexpr std::uint16_t kS1F102 = 0x0166;
inline constexpr std::uint16_t kS2F101 = 0x0265;
inline constexpr std::uint16_t kS2F103 = 0x0267;
inline constexpr std::uint16_t kS2F105 = 0x0269;
inline constexpr std::uint16_t kS2F106 = 0x026A;
inline constexpr std::uint16_t kS2F107 = 0x026B;
inline constexpr std::uint16_t kS2F108 = 0x026C;
inline constexpr std::uint16_t kS2F111 = 0x026F;
inline constexpr std::uint16_t kS2F115 = 0x0273;
inline constexpr std::uint16_t kS2F117 = 0x0275;
inline constexpr std::uint16_t kS2F118 = 0x0276;
inline constexpr std::uint16_t kS2F119 = 0x0277;
inline constexpr std::uint16_t kS2F131 = 0x0283;
inline constexpr std::uint16_t kS2F135 = 0x0287;
inline constexpr std::uint16_t kS2F137 = 0x0289;
inline constexpr std::uint16_t kS2F141 = 0x028D;
inline constexpr std::uint16_t kS2F143 = 0x028F;
inline constexpr std::uint16_t kS2F151 = 0x0297;
inline constexpr std::uint16_t kS2F153 = 0x0299;
inline constexpr std::uint16_t kS2F154 = 0x029A;
inline constexpr std::uint16_t kS2F157 = 0x029D;
inline constexpr std::uint16_t kS2F158 = 0x029E;
inline constexpr std::uint16_t kS5F101 = 0x0565;
inline constexpr std::uint16_t kS5F103 = 0x0567;

// Flag bits the simulator raises.
inline constexpr std::uint16_t kHandlerExchangeFlag = 0x0008;  // before a report without reply
inline constexpr std::uint16_t kHostRequestFlag = 0x0100;      // cleared on the host's S1F67

// Real-time bound of the waits below (a synchronisation bound, not a
// protocol timeout: protocol time runs on GetTickCount).
inline constexpr unsigned kHandlerWaitMs = 5000;

// ---------------------------------------------------------------------------
// 1. lifecycle and configuration
// ---------------------------------------------------------------------------
// Starts the machine thread (nothing happens when it runs already). Board
// resets made before the start are not answered; each later one is.
ORXHANDLER_API void HandlerStart();
// Stops the machine thread and waits for it. Pending replies are dropped.
ORXHANDLER_API void HandlerStop();
ORXHANDLER_API bool HandlerRunning();
// Puts configuration, faults, fixed answers, pending replies, the
// transaction counter and the record back to their defaults, and forgets a
// downloaded file (the thread keeps running).
ORXHANDLER_API void HandlerDefaults();

// Identification texts of the handler's S1F65 and of its S1F66 answer.
// Default "12345", "3.03", "2.02", "C01".
ORXHANDLER_API void HandlerSetIdent(const std::array<std::string, 4>& texts);
// Whether a board reset is answered with S1F65 (default on).
ORXHANDLER_API void HandlerSetAnnounce(bool on);
// The eight status bytes of the S1F102 answer (default all 0).
ORXHANDLER_API void HandlerSetStatusBytes(const std::array<std::uint8_t, 8>& bytes);
// The temperatures of the S2F132 answer, one I2 element each
// (default 250, -100, 300).
ORXHANDLER_API void HandlerSetTemperatures(std::span<const std::int16_t> values);
// The acknowledge code answered to S2F111, S2F115, S2F119, S2F137, S2F141,
// S2F143, or to another family's request that carries one (S7F65, S2F155:
// handler_parameters.h) (default 0). Returns false for any other request code.
ORXHANDLER_API bool HandlerSetAck(std::uint16_t requestCode, std::uint8_t ack);
// Whether the simulator answers the host's requests at all (default on).
// Off, no request is answered, neither by a family nor by a fixed answer: a
// replayed trace sends the answers itself. Messages are still recorded.
ORXHANDLER_API void HandlerSetAnswering(bool on);

// ---------------------------------------------------------------------------
// 2. reports and other messages sent on command
// ---------------------------------------------------------------------------
// Each returns the transaction word it was sent with. A report that expects
// no reply (S2F135, S2F151, S5F101, S5F103) raises flag 0x0008 first.
ORXHANDLER_API std::uint16_t HandlerAnnounce();       // S1F65 with the identification texts
ORXHANDLER_API std::uint16_t HandlerOfflineNotice();  // S1F67
ORXHANDLER_API std::uint16_t HandlerReportStart(std::uint8_t value);  // S2F105 B[1]
ORXHANDLER_API std::uint16_t HandlerReportStop(std::uint8_t value);   // S2F107 B[1]
// S2F117 L,3 { B[1] dt, U2 cnt, U2 max }
ORXHANDLER_API std::uint16_t HandlerReportLotend(std::uint8_t dt, std::uint16_t cnt,
                                                 std::uint16_t max);
ORXHANDLER_API std::uint16_t HandlerReportTmpalm(std::uint8_t value);  // S2F135 B[1]
// S2F151 L,2 { I2[4] {typ, pg, fld, sw}, I4[2] {dt, add} }
ORXHANDLER_API std::uint16_t HandlerReportDisplay(std::int16_t typ, std::int16_t pg,
                                                  std::int16_t fld, std::int16_t sw,
                                                  std::int32_t dt, std::int32_t add);
ORXHANDLER_API std::uint16_t HandlerInquirePage(std::int16_t selector);  // S2F153 I2[1]
ORXHANDLER_API std::uint16_t HandlerInquireClock();                      // S2F157, no data
// S5F101 L,4 { B[8] status, U4 alarm code, U4 dt, U4 add }
ORXHANDLER_API std::uint16_t HandlerReportAlarm(const std::array<std::uint8_t, 8>& status,
                                                std::uint32_t code, std::uint32_t dt,
                                                std::uint32_t add);
// S5F103 L,(1 + 3n) { U2 n, then the 3n values }, cut into as many blocks
// as it needs. `values` is n followed by the triples, sent as they stand.
ORXHANDLER_API std::uint16_t HandlerReportAbnormal(std::span<const std::int16_t> values);

// Any message: `data` is the item stream exactly as it goes on the wire (it
// may be malformed on purpose), cut into 243-byte blocks. `wait` sets the
// wait bit; `exchange` raises flag 0x0008 first.
struct HandlerSend {
    std::uint16_t code;             // stream * 256 + function
    bool wait = false;              // the message expects a reply
    bool exchange = false;          // raise 0x0008 before the first block
    std::uint16_t transaction = 0;  // 0: the simulator's next counter value
    std::uint16_t firstBlock = 1;   // block number of the first block
};
ORXHANDLER_API std::uint16_t HandlerSendMessage(const HandlerSend& send,
                                                std::span<const std::uint8_t> data);
// One block exactly as given (length byte, header, data and checksum are
// not touched).
ORXHANDLER_API void HandlerSendBlock(const BoardBlock& block);
// Sends the message as soon as the first block of the host's next message
// with code `hostCode` has arrived, before its other blocks are taken (once;
// a later call replaces it).
ORXHANDLER_API void HandlerSendOnFirstBlock(std::uint16_t hostCode, const HandlerSend& send,
                                            std::vector<std::uint8_t> data);

// Raises link-status flags (0x0002, 0x0004, 0x0010, 0x0020) or any others.
ORXHANDLER_API void HandlerRaiseFlags(std::uint16_t bits);

// ---------------------------------------------------------------------------
// 3. faults and fixed answers
// ---------------------------------------------------------------------------
enum class ReplyFault : std::uint8_t {
    None,       // answer at once
    Withhold,   // keep the answer until HandlerReleaseHeld (or forever)
    Delay,      // answer once GetTickCount has moved `delayMs` past the request
    Malformed,  // answer with an A item where the answer's item belongs
};
// Applies to every later request with this code until changed. Returns false
// for a code the simulator does not answer.
ORXHANDLER_API bool HandlerSetReplyFault(std::uint16_t requestCode, ReplyFault fault,
                                         unsigned delayMs = 0);
// Sends the answers withheld for requests with this code, in order. Returns
// how many were sent.
ORXHANDLER_API std::size_t HandlerReleaseHeld(std::uint16_t requestCode);
// The next n blocks the simulator sends go out with a wrong checksum.
ORXHANDLER_API void HandlerCorruptBlocks(unsigned n);

// A fixed answer to every later request with this code, in place of the
// family's (also for a code no family answers): the answer's code and its
// item stream as it goes on the wire. The faults above apply to it as to a
// family's answer; the family's routine does not run.
ORXHANDLER_API void HandlerSetAnswer(std::uint16_t requestCode, std::uint16_t answerCode,
                                     std::span<const std::uint8_t> data);
// The family answers again (or nobody, for a code no family answers).
ORXHANDLER_API void HandlerClearAnswer(std::uint16_t requestCode);

// ---------------------------------------------------------------------------
// 4. the record of received messages
// ---------------------------------------------------------------------------
struct HandlerMessage {
    std::uint16_t code;              // stream * 256 + function, wait bit removed
    bool wait;                       // the first block carried the wait bit
    std::uint16_t transaction;       // of the first block
    std::uint16_t systemHigh;        // of the first block
    std::vector<BoardBlock> blocks;  // as the host wrote them
    std::vector<std::uint8_t> data;  // the data bytes of all blocks, in order
    bool checksumOk;                 // every block's checksum matched
    std::uint32_t tick;              // GetTickCount when the last block was taken
};
// Every message received since the last clear, in order of arrival.
ORXHANDLER_API std::vector<HandlerMessage> HandlerReceived();
ORXHANDLER_API void HandlerClearReceived();
// Waits (real time, at most timeoutMs) until the record holds message number
// `index` (0-based) with this code, and returns a copy of it.
ORXHANDLER_API std::optional<HandlerMessage> HandlerWaitFor(std::uint16_t code,
                                                            std::size_t index = 0,
                                                            unsigned timeoutMs = kHandlerWaitMs);

// ---------------------------------------------------------------------------
// 5. the trace
// ---------------------------------------------------------------------------
// Called with every whole message the simulator takes from the host
// (fromHost; before it is answered) and every message it sends (once its
// blocks are queued; checksumOk false when a block went out spoiled), in the
// order they pass. It runs on the thread that moves the message, for a sent
// message with the simulator's lock held: it must not call the simulator.
using HandlerTraceFn = void (*)(bool fromHost, const HandlerMessage& message);
// nullptr: no trace (the default; HandlerDefaults leaves the trace as it is).
ORXHANDLER_API void HandlerSetTrace(HandlerTraceFn trace);
// Called with what the simulator sees of the link, as a short text for a
// comment line of the trace: "board reset by the host; announcing itself
// (S1F65)" (the host started or reconnected), "link status N raised" (", link
// down" for 4). It runs on the thread that sees it and must not call the
// simulator. nullptr: none (the default).
using HandlerLinkNoteFn = void (*)(const std::string& text);
ORXHANDLER_API void HandlerSetLinkTrace(HandlerLinkNoteFn note);

}  // namespace sim
