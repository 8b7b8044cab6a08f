// trace_file.h: reading a message trace, as the control (ORX_TRACE) and the
// handler simulator (orx-handler-sim) write it, and comparing messages.
//
// A trace is SML with a comment line before each message that says when it
// passed and which way:
//
//   // 12:34:56.789 host -> handler  tx 0x0001
//   S2F111 W
//   <L[2]
//     <A[4] "LOT1">
//     <U4[1] 9>
//   >
//   .
//
// The time stamp may carry the date in front ("2026-12-15 12:34:56.789",
// also with a T between date and time) or be left out. "host -> handler" is
// a message the host wrote, "handler -> host" one the handler sent; both
// ends of the board write the same markers. After the direction the line may
// say "tx 0xNNNN", "sys 0xNNNN", "N blocks" and what went wrong ("not
// accepted by the board", "cut: no last block", "bad checksum, not
// answered", "checksum spoiled"): such a message is marked damaged. Every
// other comment (#, //, /* */) is skipped, whatever it says: session
// headers, link events, a dropped block. Bytes that make no item, which the
// writers name in a comment inside the message ("// 3 bytes that make no
// item: 01 02 03"), are read back from it.
//
// The control writes a host message's line after the board has taken it,
// so the handler's reply, read meanwhile by the link thread, may stand
// before its request; the reader puts such a request back before its reply
// (the next host message with the function below and the reply's
// transaction, at most 8 entries on, that no reply of its own follows).
// Entries keep their lines; written again in the order read, a trace reads
// in that order.
//
// The reader takes nothing on trust: a message without its direction line,
// an item that does not read or is cut off at the end of the file, fail with
// line and column.
//
// Sections
//   1. entries and reading
//   2. comparing messages
//   3. writing (the simulator's side)
#pragma once

#include "sim/handler/handler_sim.h"
#include "sim/handler/sml.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim::trace {

// ---------------------------------------------------------------------------
// 1. entries and reading
// ---------------------------------------------------------------------------
struct Entry {
    bool fromHost = false;           // host -> handler
    std::optional<std::int64_t> ms;  // time stamp in ms: of the day, or since
                                     // 1970-01-01 when the date is given;
                                     // a day is added where a dateless stamp
                                     // goes back past midnight
    std::uint16_t transaction = 0;   // "tx" of the direction line
    bool damaged = false;            // the direction line names a fault
    sml::Message message;
    std::vector<std::uint8_t> leftover;  // bytes after the items that make no item
    bool leftoverCut = false;            // the writer showed only the first of them
    std::size_t line = 0;                // 1-based: the direction line
    std::size_t messageLine = 0;         // 1-based: the message header
};

// Every message of the trace, in order; std::nullopt when the text does not
// read (*error, when given, says where and why).
std::optional<std::vector<Entry>> ReadTrace(std::string_view text, sml::Error* error);

// The file's contents; std::nullopt when it cannot be read (*why says so).
std::optional<std::string> ReadFileText(const std::string& path, std::string* why);

// The message's bytes as they went on the link: its items, then the
// leftover bytes.
std::vector<std::uint8_t> EntryData(const Entry& entry);

// ---------------------------------------------------------------------------
// 2. comparing messages
// ---------------------------------------------------------------------------
// Whether two entries carry the same message the same way: direction, code,
// wait bit, items and leftover bytes (time, transaction and notes aside). A
// text the writer masked (only '*', as a password is traced) stands for any
// text.
bool SameMessage(const Entry& a, const Entry& b);

// Where two messages first differ, in words: "the wait bit", "item 1.2"
// (1-based, list elements after the dot), "the leftover bytes", or "" when
// they are the same. `expected` and `came` receive the two parts there in
// SML on one line.
std::string FirstDifference(const Entry& a, const Entry& b, std::string* expected,
                            std::string* came);

// "host -> handler" or "handler -> host".
const char* DirectionText(bool fromHost);
// The message as SML on one line ("S2F111 W <L[2] <A[4] "LOT1"> <U4[1] 9>>"),
// cut after `limit` characters with " ...".
std::string OneLine(const Entry& entry, std::size_t limit = 160);
// The message as SML, as the trace writes it.
std::string Text(const Entry& entry);

// ---------------------------------------------------------------------------
// 3. writing (the simulator's side)
// ---------------------------------------------------------------------------
// A message the simulator took or sent as its trace writes it: the direction
// line with `stamp` ("12:34:56.789"), then the SML.
std::string SimulatorEntryText(bool fromHost, const HandlerMessage& message,
                               const std::string& stamp);

}  // namespace sim::trace
