// trace.h: the link's message trace and the SML text it is written in.
//
// With the environment variable ORX_TRACE naming a file when the link
// starts, every block the link sends or receives is written there, gathered
// per message, as SML with a time stamp:
//
//   // 2026-01-31 12:34:56.789 handler -> host  tx 0x0001
//   S1F65 W
//   <L[4]
//     <A[5] "12345">
//     ...
//   >
//   .
//
// The header line is a comment, so a trace reads back as SML. Each opening
// of the trace starts with a comment line naming the session, and what
// happens to the link is written as comment lines between the messages
// (local time; the README's trace section lists every form):
//
//   // 2026-01-31 12:34:56.700 trace: OrxConsole, ORX 1.0.0.1, board unix:/tmp/b.sock
//   // 2026-01-31 12:34:57.000 link: status 4, link down
//   // 2026-01-31 12:34:57.000 link: connection dropped: the board is gone Blocks of one
// message are gathered per thread and direction; the note after the
// transaction word says what else happened ("3 blocks", "not accepted by the
// board"). A received block that fails its check is written as its bytes,
// with a note that it was dropped. The file is opened for appending without
// blocking and only when it is a regular file (not a FIFO, a device, a
// directory or a symbolic link), created readable by its owner only; an
// existing one is narrowed to that or refused. A failed write is reported on
// stderr once.
//
// When no trace is open, the link pays one relaxed atomic load per block.
//
// Sections
//   1. SML text of an item stream
//   2. the trace
#pragma once

#include "link/link.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

// ---------------------------------------------------------------------------
// 1. SML text of an item stream
// ---------------------------------------------------------------------------
// The message as SML: "SxFy" (" W" when code has the wait bit), a line end,
// each item that lies whole in data, then, when bytes are left that make no
// whole item, "// N bytes that make no item: .." (at most 64 shown), and a
// line holding ".". Counts are element counts; B and F8 in hex, I* signed,
// U* and J unsigned, BOOLEAN as TRUE/FALSE, A quoted with characters outside
// 0x20..0x7E and '"' as hex codes; lists one item a line, two spaces a
// level; more than 16 values wrap.
std::string SmlMessageText(std::uint16_t code, std::span<const std::uint8_t> data);
// The message as the trace writes it: SmlMessageText of the bytes with every
// item that carries a password masked (link/trace_secrets.h), e.g.
// <A[6] "******">.
std::string SmlTraceText(std::uint16_t code, std::span<const std::uint8_t> data);

// ---------------------------------------------------------------------------
// 2. the trace
// ---------------------------------------------------------------------------
enum class TraceDirection : std::uint8_t {
    Sent,      // host -> handler
    Received,  // handler -> host
};

// Opens (appends to) the trace file; a trace already open is closed first.
// 0 opened, 1 not (stderr says why; the trace is then off).
[[nodiscard]] int LinkTraceOpen(const char* path);
// Opens the file ORX_TRACE names; leaves the trace as it is when the
// variable is unset or empty. 0 done, 1 the file could not be opened.
[[nodiscard]] int LinkTraceFromEnvironment();
// Writes what is pending and closes the trace.
void LinkTraceClose();

extern std::atomic<bool> linkTraceOn;
inline bool LinkTraceOn() {
    return linkTraceOn.load(std::memory_order_relaxed);
}
// One block as it went to the board (accepted: the board took it) or as it
// was read (accepted: its check passed).
void LinkTraceBlock(TraceDirection direction, const Block& block, bool accepted);
// Called right before a block goes to the board (then LinkTraceBlock with
// Sent once it went): what the link thread traces meanwhile (the reply
// among it) is written after that block's message, never before it.
void LinkTraceBlockSending();

// What happens to the link, one comment line "// DATE TIME link: TEXT" each
// while a trace is open (nothing otherwise).
void LinkTraceNote(const std::string& text);
// "link: status N" (", link down" for 4).
void LinkTraceLinkStatus(std::uint16_t code);
// A reply wait starts; a wait for replyCode (the reply's message code) timed
// out: the note says so, and the reply, should it still arrive, is marked
// "arrived after its request timed out".
void LinkTraceWaitStarted();
void LinkTraceWaitTimedOut(std::uint16_t replyCode);
