// dialogue.h: the handler dialogue - the operator's requests, their reply
// handlers and the handler's own reports.
//
// Requests run on the hosting program's thread: they claim the host request
// flag, lay out their items in the caller's work area, send, and wait for the
// reply in a nested message loop. Handlers run on the link thread: they read
// the items, store what the waiting request will read, answer in the same
// transaction and post notifications.
//
// Sections
//   1. caller storage
//   2. shared state (status, acknowledge cells, work buffer and block assembly)
//   3. connection and status requests
//   4. run-control requests
//   5. parameter and page set requests
//   6. direct commands
//   7. statistics requests
//   8. full parameter transfer and the local parameter block
//   9. work deferred to the hosting program's thread
//   10. message handlers and their installation
#pragma once

#include "link/link.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orx {

// ---------------------------------------------------------------------------
// 1. caller storage
// ---------------------------------------------------------------------------
// Storage handed in by the caller of an automation member (the storage of a
// string argument), with the number of bytes it really holds. Nothing is
// ever written past `capacity`.
struct CallerBuf {
    std::uint8_t* data;    // may be null when capacity is 0
    std::size_t capacity;  // bytes
};

// ---------------------------------------------------------------------------
// 2. shared state
// ---------------------------------------------------------------------------
// The handler's eight status bytes b0..b7 and the four words built from them,
// Wk = b(2k+1) * 256 + b(2k). Each is one atomic cell: written on the link
// thread (S1F102, S5F101, start and stop reports) and on the host thread
// (StatusReadCall, start and stop requests, the 0xFF preset).
inline constexpr std::size_t kStatusByteCount = 8;
inline constexpr std::size_t kStatusWordCount = 4;
extern std::array<std::atomic<std::uint8_t>, kStatusByteCount> StatusBytes;
extern std::array<std::atomic<std::uint32_t>, kStatusWordCount> StatusWords;

// Copies up to eight bytes into StatusBytes from b0 on; when fewer than eight
// come, the byte after the last one copied becomes 0 and the rest keep their
// values. Then rebuilds StatusWords.
void StatusBytesStore(std::span<const std::uint8_t> bytes);
void StatusWordsRebuild();

// One acknowledge cell per acknowledged request: the bytes of the reply's B
// item (the first kAckCellSize of them). The request's result is byte 0.
// A reply whose B item has no bytes stores kNoAcknowledge in byte 0 (not
// accepted; the request's own refusal result).
inline constexpr std::size_t kAckCellSize = 4;
inline constexpr std::uint8_t kNoAcknowledge = 1;
struct AckCell {
    std::array<std::atomic<std::uint8_t>, kAckCellSize> bytes;
};
extern AckCell LotsttAck;        // S2F112
extern AckCell LotsttCancelAck;  // S2F116
extern AckCell LotendAck;        // S2F120
extern AckCell PanelswMaskAck;   // S2F138
extern AckCell RetestAck;        // S2F142
extern AckCell AlarmresetAck;    // S2F144
extern AckCell SttdtClearAck;    // S6F102
extern AckCell AllprmtAck;       // S7F24 (written only while a download waits)

// The link's large buffer: multi-block messages are assembled in it (block
// k's data at (k - 1) * 243) and the handler's requested parameter set (S7F26)
// is laid out in it. Link thread only: the host's download lays out in a
// buffer of its own, so an assembly in progress is never overwritten.
inline constexpr std::size_t kWorkBufferSize = 45128;
extern std::array<std::uint8_t, kWorkBufferSize> WorkBuffer;

enum class AssemblyStep : std::uint8_t {
    Partial,   // block stored; the message is not complete yet
    Complete,  // end block stored; `message` is the whole message
    Dropped,   // the block's data would not fit WorkBuffer (or its number or
               // length is impossible); nothing was stored
};
struct Assembly {
    AssemblyStep step;
    std::span<const std::uint8_t> message;  // Complete: WorkBuffer from 0 to the end block's end
};
// Stores the block's data at (k - 1) * 243 of WorkBuffer, k = the block word's
// low 15 bits. Link thread only. Blocks are not checked for order, gaps or
// repeats; a repeated block number overwrites the earlier data.
Assembly AssembleBlock(const Block& block, std::uint16_t blockWord);

// Puts status, acknowledge cells and the reply outputs back to load state
// (tests; the module has no other reset).
void DialogueReset();

// ---------------------------------------------------------------------------
// 3. connection and status requests
// ---------------------------------------------------------------------------
// `buf`: the caller's work area; the request lays out its items there when
// they fit, else in storage of its own. `hwnd`: disabled while the request
// waits (0 allowed).

// Sends S1F65 with the identification texts, waits for S1F66 and writes the
// handler's texts, NUL-terminated, at offsets 0, 16, 32, ... of `string`
// (each cut to what fits). 0 success; 1 refused or no reply; else the send's
// result.
[[nodiscard]] std::int16_t OnlineRequestCall(CallerBuf buf, CallerBuf string, HWND hwnd);
// Sends a header-only S1F67 (no reply awaited).
void OfflineRequestCall(CallerBuf buf);
// sw 1 sets `bit` in word `flg`, 2 clears it, anything else reads. Returns
// the word, or 0 for flg outside 0..3.
std::int32_t StatusReadCall(std::int16_t flg, std::int32_t bit, std::int16_t sw);
// Asks the handler's status (S1F101 / S1F102). Returns word `flg`; 255 when
// refused or without reply; 0 for flg outside 0..3.
[[nodiscard]] std::int32_t CurrentStatusCall(CallerBuf buf, std::int16_t flg, HWND hwnd);

// ---------------------------------------------------------------------------
// 4. run-control requests
// ---------------------------------------------------------------------------
// Start and stop: 0 success, 1 refused or no reply, else the send's result.
[[nodiscard]] std::int16_t StartRequestCall(CallerBuf buf, std::int16_t stt, HWND hwnd);
[[nodiscard]] std::int16_t StopRequestCall(CallerBuf buf, std::int16_t stp, HWND hwnd);
// Acknowledged requests: the handler's acknowledge byte (0 accepted), 1 when
// refused or without reply, else the send's result. `lot` is 8-bit text.
[[nodiscard]] std::int16_t LotsttRequestCall(CallerBuf buf, std::string_view lot, std::int32_t dt,
                                             HWND hwnd);
[[nodiscard]] std::int16_t LotsttCancelCall(CallerBuf buf, std::string_view lot, HWND hwnd);
[[nodiscard]] std::int16_t LotendRequestCall(CallerBuf buf, std::string_view lot, HWND hwnd);
[[nodiscard]] std::int16_t PanelswMaskCall(CallerBuf buf, std::int16_t sw, HWND hwnd);
[[nodiscard]] std::int16_t RetestRequestCall(CallerBuf buf, HWND hwnd);
[[nodiscard]] std::int16_t AlarmresetRequestCall(CallerBuf buf, HWND hwnd);
// The most temperatures one S2F132 reply writes. The reply is read from its
// one block (243 data bytes): value j of list element i goes to dt[i + j],
// every element before it takes at least its 2 header bytes, the list header
// 2 bytes, the element's own header 2 and every value 2, so the highest
// index written is (243 - 2 - 2) / 2 - 1 = 118: 119 values, which an L,1 of
// one I2[119] fills.
inline constexpr std::size_t kTempdtValuesMax =
    static_cast<std::size_t>((kBlockDataMax - 2 * ItemHeaderSize(0)) / 2);
static_assert(kTempdtValuesMax == 119);

// Temperatures into `dt` (one value per I2 element of the reply, written only
// within dt, never more than kTempdtValuesMax). 0 success, 1 refused or no
// reply, else the send's result.
[[nodiscard]] std::int16_t TempdtRequestCall(CallerBuf buf, std::span<std::int16_t> dt, HWND hwnd);
// Copies the abnormal-device table (count, then its triples) into `dt`, at
// most dt.size() values. Returns 0.
std::int16_t AbnormalDutCall(CallerBuf buf, std::span<std::int32_t> dt, HWND hwnd);

// ---------------------------------------------------------------------------
// 5. parameter and page set requests
// ---------------------------------------------------------------------------
// Stores `txt` (8-bit text) in parameter (pg, fld) of the panel model, with
// the access-level test when `hwnd` is not 0, and sends it to the handler
// (S7F65 / S7F66). When it is sent, the stored value's text is written back
// into `txtOut` (cut to fit, NUL-terminated). Results (panel codes):
//    0  accepted by the handler (or the after-change routine's result), or
//       accepted in the control only (types 1 and 12: nothing is sent)
//   13  no text, or a text of 64 characters or more (nothing changed); the
//       link is down (the new value stays in the model, unsent); the
//       handler's reply had no Boolean item (the old value is put back)
//   14  the request flag was not obtained (the new value stays, unsent), or
//       no reply in time (the old value is put back)
//   1 or 2 from the send: the send was refused (the old value is put back)
//   any other: the store's refusal (nothing changed) or the handler's
//       acknowledge code (the old value is put back)
[[nodiscard]] std::int32_t PrmtSetCall(CallerBuf buf, std::int16_t pg, std::int16_t fld,
                                       std::string_view txt, CallerBuf txtOut, HWND hwnd);

// The number of values of PageSetCall's `dtp`: result, page, member words 1..3.
inline constexpr std::size_t kPageSetValues = 5;

// Enters page `pg` in the model and has the handler confirm it (S2F155 /
// S2F156). `dtp` receives the page and its member words, then the handler's
// answer {result, page, member words 1..3}, as far as it reaches. Results:
//    0  confirmed (or the page's refresh routine's result)
//    the enter routine's nonzero result, or 2 (access level): nothing sent
//   13  the link is down; 14 the request flag was not obtained, or no
//       confirmation came (no reply in time, or a reply without its I2
//       item); 1 or 2 the send was refused; other: the handler's result
// On every failure after the enter, the page before the call is current
// again (and the page that failed the previous one).
[[nodiscard]] std::int16_t PageSetCall(CallerBuf buf, std::span<std::int16_t> dtp, std::int16_t pg,
                                       HWND hwnd);

// ---------------------------------------------------------------------------
// 6. direct commands
// ---------------------------------------------------------------------------
// Sends `dcmnd` (a capital letter and three digits naming a point of this
// machine) with `sw` to the handler (S2F159 / S2F160), waits for the result
// word (up to 3 s .. 240 s by the command's letter) and writes the status
// line into `buf`: the point name (16 characters), the command, then the
// status text or value. The line is 32 characters for a valid command; it is
// written only within buf's capacity (cut, NUL-terminated). `dt` receives
// the result word: the handler's; 0x0B000000 when the link is down;
// 0x0A000000 when the request flag was not obtained, the send was refused or
// no reply came. Returns 0 for a valid command; 1 for an invalid one (dt 0,
// the line ends in "  Code Error", nothing sent).
[[nodiscard]] std::int32_t DcmndExecCall(CallerBuf buf, std::string_view dcmnd, std::int16_t sw,
                                         std::int32_t& dt, HWND hwnd);

// ---------------------------------------------------------------------------
// 7. statistics requests
// ---------------------------------------------------------------------------
// `dt` selects the set (1, or 2 for anything else), `kind` the item (1..8, 9
// all); both go out as their low byte. The lot text of these members is not
// sent: both messages carry the lot name of text slot 5.

// Asks the handler to clear statistics (S6F101 / S6F102). The handler's
// acknowledge byte (0 accepted); 1 refused or no reply; else the send's
// result.
[[nodiscard]] std::int16_t SttdtClearCall(CallerBuf buf, std::int16_t dt, std::int16_t kind,
                                          HWND hwnd);
// Fetches statistics (S6F103 / S6F104) into the statistics store and the lot
// name into slot 5. 0 success; 1 refused or no reply; else the send's result.
[[nodiscard]] std::int16_t SttdtRequestCall(CallerBuf buf, std::int16_t dt, std::int16_t kind,
                                            HWND hwnd);

// ---------------------------------------------------------------------------
// 8. full parameter transfer and the local parameter block
// ---------------------------------------------------------------------------
// The caller's long array: its first element, and how many elements its
// storage holds when that can be known (a SAFEARRAY). A long passed by
// reference (a host's first array element) has storage of unknown size.
struct LongArray {
    std::int32_t* data;    // may be null when bounded and elements is 0
    std::size_t elements;  // bounded: elements the storage holds
    bool bounded;          // false: the size is unknown
};

// AllprmtSetCall. With `hwnd` nonzero: downloads the whole parameter set
// (S7F23 / S7F24); 1 refused or no reply, else the handler's acknowledge (0
// accepted, then slot 0 := name). With `hwnd` 0, by `dt`:
//   0         size query: data[0] := bytes of all type 2..12 parameters as
//             records; result their low 16 bits
//   11..13    export of that page group: data[0] := records, then the records
//   1..3      import of data[0] records (2 also sets the change marker flag);
//             result the records processed
//   other     the operation data report of number `dt` as text in `data`;
//             result its length
// Nothing is written outside the array's storage when it is bounded. When it
// is not, the caller provides storage for what it asks: the size query's
// figure plus 4 bytes for any export, and 28,000 bytes (kReportSizeMax) for a
// report, which is never written past that.
[[nodiscard]] std::int16_t AllprmtSetCall(std::string_view name, LongArray data, std::int32_t dt,
                                          HWND hwnd);

// ---------------------------------------------------------------------------
// 9. work deferred to the hosting program's thread
// ---------------------------------------------------------------------------
// The window procedure of the link window calls this for every
// kDeferMessage (notify.h) with its wParam. The work runs at once, or, when
// a request of this module is running on this thread (the host request flag
// is taken), as soon as the outermost one has ended.
void DialogueRunDeferred(WPARAM work);

// The parameter-set request as the change marker sends through it: no
// access-level test, no window to disable. Results as PrmtSetCall.
std::int32_t ParameterSetRequestCall(std::int16_t page, std::int16_t index, std::string_view text);

// ---------------------------------------------------------------------------
// 10. message handlers
// ---------------------------------------------------------------------------
// Installs every handler of this area in the message table and plugs the
// parameter-set request into the data manager's change marker. Returns the
// number of codes the table did not know (0 when all were installed).
int DialogueInstallHandlers();

// Connection and status
std::uint16_t OnS1F65(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS1F66(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS1F67(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS1F102(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
// Run-control replies
std::uint16_t OnS2F102(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS2F104(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS2F112(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS2F116(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS2F120(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS2F132(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS2F138(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS2F142(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS2F144(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
// Handler reports
std::uint16_t OnS2F105(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS2F107(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS2F117(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS2F135(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS2F151(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS2F153(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS2F157(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS5F101(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS5F103(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
// Parameter and page set, direct commands
std::uint16_t OnS7F66(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS2F156(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS2F155(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS2F160(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS7F68(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
// Statistics
std::uint16_t OnS6F102(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS6F104(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS6F105(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
// Full parameter transfer
std::uint16_t OnS7F24(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);
std::uint16_t OnS7F25(Block& block, MessageDesc& desc, std::uint16_t blockWord, HWND window);

}  // namespace orx
