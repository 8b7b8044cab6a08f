// replay.h: the handler's side of a recorded trace, played against a host.
//
// The replay sends the messages the handler sent, in the trace's order, and
// takes the host's messages in their place:
//   - a handler message goes once everything before it in the trace has
//     been played (sent, or arrived from the host); in timed mode not before
//     its recorded spacing after the message before it has passed (on
//     GetTickCount), in fast mode at once;
//   - a host message that arrives is compared with the next one the trace
//     expects from the host. A handler message recorded as the reply to a
//     host message (same stream, the next function, the request's
//     transaction in the trace; else the next such message not yet paired)
//     goes in the transaction the host's message came with, so replies are
//     matched by stream, function and order, never by transaction word. The
//     handler's own messages go in their recorded transaction;
//   - a host message that the host sends before the handler's recorded
//     messages ahead of it were due sends them at once (the order stays the
//     trace's).
// Where the host differs, one line says so and the replay goes on where it
// can:
//   "line 12: expected host -> handler S2F111 W <...>, came S2F111 W <...>
//    (differs at item 1.1)"   the content differs; its recorded reply goes;
//   "line 12: expected ..., came S2F119 W <...>, which the trace has later,
//    at line 30"              out of order; that message's reply goes, the
//                             expected one is still awaited;
//   "line 12: expected ..., came S1F1 W, which the trace does not have
//    from here on"            nothing is answered;
//   "after the end of the trace (line 40): came ..."
// and ReplayFinish names what the trace still expected.
//
// Damaged messages of the trace are neither sent nor expected. The
// handler's messages are sent as the trace holds them (items, leftover
// bytes, wait bit); a primary without the wait bit raises the exchange flag
// first, as the simulator does.
//
// While a replay plays, the simulator answers nothing of its own and does
// not announce itself on a board reset (the trace holds the announcement).
// The replay starts with the first board reset after ReplayBegin (when the
// link starts), or at once.
//
// The caller feeds it: ReplayArrived from the simulator's trace function for
// every message from the host (any thread), ReplayTick from its own loop.
// Thread-safe; sends with no lock of the simulator held.
#pragma once

#include "sim/handler/handler_sim.h"
#include "sim/replay/trace_file.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim::replay {

struct Options {
    bool fast = false;         // no recorded spacing: each message as soon as it may go
    bool waitForReset = true;  // start with the next board reset (else at ReplayBegin)
};

// Where the replay says what differs (one line each, no line end); may be
// null. Called with the replay's lock held: it must not call the replay.
using SayFn = void (*)(void* self, const std::string& line);

struct Replay {
    // Set before ReplayBegin.
    std::vector<trace::Entry> entries;
    Options options;
    SayFn say = nullptr;
    void* self = nullptr;

    // The play (guarded by lock).
    std::mutex lock;
    std::vector<bool> played;              // per entry: sent, or arrived
    std::vector<std::size_t> replyTo;      // per entry: the host entry it answers, or npos
    std::vector<std::uint16_t> arrivedTx;  // per host entry: the transaction it came with
    std::size_t cursor = 0;                // first entry not played
    bool started = false;
    unsigned resets = 0;                // BoardResetCount at ReplayBegin
    std::int64_t anchorMs = 0;          // trace time of the last entry played
    bool anchorKnown = false;           // it had a time stamp
    std::uint32_t anchorTick = 0;       // when it was played
    std::vector<std::string> problems;  // every line said
};

// Reads the trace text into the replay. 0 read, 1 not (*error says where).
[[nodiscard]] int ReplayLoad(Replay& replay, std::string_view text, sml::Error* error);

// Takes over the simulator's answers and starts the play (sends what is due
// at once when it need not wait for a board reset).
void ReplayBegin(Replay& replay, std::uint32_t now);
// A whole message from the host (checksums correct).
void ReplayArrived(Replay& replay, const HandlerMessage& message, std::uint32_t now);
// Sends what is due at `now`; notices a board reset.
void ReplayTick(Replay& replay, std::uint32_t now);
// Every entry of the trace has been played.
bool ReplayDone(Replay& replay);
// Says what the trace still expected (when anything), gives the simulator
// its own answers and announcement back, and returns the number of lines
// said in all: 0 when the host did exactly what the trace recorded.
std::size_t ReplayFinish(Replay& replay);

}  // namespace sim::replay
