// handler_family.h: how the simulator's message families answer the host.
//
// The engine (handler_sim.cpp) gathers each message the host writes, records
// it, applies the test's fault for its code (withhold, delay, malformed) and
// sends the answer. What the answer holds is a family's business: each
// family of messages lives in a file of its own with a table of answer rows
// and, where it keeps state of its own, a routine that puts that state back
// to its defaults. A new family adds its table to kHandlerFamilies in
// handler_families.cpp.
//
// Answer routines run on the machine thread, one at a time and in the order
// the requests arrived, with no engine lock held: a family guards its own
// state with its own lock and may send messages of its own (Handler…
// senders) from anywhere, holding that lock or not.
#pragma once

#include "sim/handler/handler_sim.h"
#include "sim/handler/secs.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sim {

// What an answer routine sees.
struct AnswerContext {
    const HandlerMessage& request;  // complete, checksums correct
    std::uint8_t ack;               // the code HandlerSetAck set for this request (default 0)
};

// The answer's item stream, or std::nullopt to answer nothing.
using AnswerRoutine = std::optional<std::vector<std::uint8_t>> (*)(const AnswerContext&);

struct AnswerRow {
    std::uint16_t request;  // the host's message code; 0 ends a table
    std::uint16_t answer;   // the answer's message code; 0 when the request is never
                            // answered (the routine only acts, and returns nullopt)
    AnswerRoutine routine;
    bool acknowledges = false;  // the answer carries the code of HandlerSetAck
};

struct HandlerFamily {
    const char* name;
    std::span<const AnswerRow> answers;  // ends with a row of request 0
    void (*defaults)();                  // puts the family's state back; may be null
};

// Every family, in one table ending with a null entry.
extern const HandlerFamily* const kHandlerFamilies[];

// The families (one file each).
extern const HandlerFamily kConnectionFamily;  // connection, status, run control, reports
extern const HandlerFamily kParameterFamily;   // parameter and page set, direct commands,
                                               // remote access (handler_parameters.h)
extern const HandlerFamily kTransferFamily;    // statistics, full parameter transfer
extern const HandlerFamily kDownloadFamily;    // file download (long transfers; no answers)

// Helpers for answer routines: the items of the request's data, or nullopt
// when they do not decode; a B[1] item of one byte.
std::optional<std::vector<secs::Item>> RequestItems(const HandlerMessage& request);
std::vector<std::uint8_t> ByteAnswer(std::uint8_t value);

}  // namespace sim
