// replay.cpp: the handler's side of a recorded trace, played against a host.
//
// Sections
//   1. pairing replies with their requests
//   2. sending and saying
//   3. the play
#include "sim/replay/replay.h"

#include <algorithm>
#include <limits>

namespace sim::replay {
namespace {

// Plays the handler's half of a recorded trace: parsed entries are paired reply to request, then
// handler messages are sent as their turn and time come, while host messages are checked against
// the entries still expected. A cursor runs through the entries, and everything before it is
// played or damaged. Ticks move it over due handler messages; an arrival from the host moves it
// past the host entry it fulfils. Helpers ending in Locked need the replay's lock held by their
// caller. Loading comes first, then begin, arrivals and ticks in any mix, then finish, which hands
// answering back to the simulator.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
// Longest recorded spacing waited for (a trace that spans days plays its
// gaps as a day).
constexpr std::int64_t kSpacingMax = 86400000;

// ---------------------------------------------------------------------------
// 1. pairing replies with their requests
// ---------------------------------------------------------------------------
// For each handler message with an even function, the host message it
// answers: the latest one before it with the function below and the same
// transaction, else the first one with the wait bit not yet answered.
std::vector<std::size_t> PairReplies(const std::vector<trace::Entry>& entries) {
    std::vector<std::size_t> replyTo(entries.size(), kNone);
    std::vector<bool> answered(entries.size(), false);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const trace::Entry& e = entries[k];
        // Only undamaged handler messages with an even, nonzero function can be replies.
        if (e.fromHost || e.damaged || e.message.function == 0 || (e.message.function & 1) != 0)
            continue;
        // The function is at least 2 here, so subtracting 1 never borrows from the stream byte:
        // S2F106 is 0x026A and its request S2F105 is 0x0269.
        const std::uint16_t request = static_cast<std::uint16_t>(e.message.Code() - 1);
        auto asks = [&](std::size_t p) {
            const trace::Entry& h = entries[p];
            return h.fromHost && !h.damaged && !answered[p] && h.message.Code() == request;
        };
        std::size_t found = kNone;
        // Searches backwards from k - 1 to 0. Testing before decrementing keeps the unsigned index
        // from wrapping, also when k is 0.
        for (std::size_t p = k; p-- > 0;)
            if (asks(p) && entries[p].transaction == e.transaction) {
                found = p;
                break;
            }
        for (std::size_t p = 0; p < k && found == kNone; ++p)
            if (asks(p) && entries[p].message.wait) found = p;
        if (found == kNone) continue;
        replyTo[k] = found;
        // A host message is given to one reply at most, so two equal requests are answered by two
        // different replies.
        answered[found] = true;
    }
    return replyTo;
}

// The host's message as a trace entry.
trace::Entry Came(const HandlerMessage& m) {
    trace::Entry e;
    e.fromHost = true;
    e.transaction = m.transaction;
    e.message.stream = static_cast<std::uint8_t>(m.code >> 8 & 0x7F);
    e.message.function = static_cast<std::uint8_t>(m.code & 0xFF);
    e.message.wait = m.wait;
    std::size_t pos = 0;
    while (pos < m.data.size()) {
        auto item = secs::Decode(m.data, pos);
        if (!item) break;
        e.message.items.push_back(std::move(*item));
    }
    // Bytes from where decoding stopped are kept, so the entry still holds data that makes no
    // whole item.
    e.leftover.assign(m.data.begin() + static_cast<std::ptrdiff_t>(pos), m.data.end());
    return e;
}

// ---------------------------------------------------------------------------
// 2. sending and saying
// ---------------------------------------------------------------------------
void SayLocked(Replay& r, std::string line) {
    // The callback runs first because the line is moved into the list afterwards.
    if (r.say != nullptr) r.say(r.self, line);
    r.problems.push_back(std::move(line));
}

std::string Expected(const trace::Entry& e) {
    return "line " + std::to_string(e.line) + ": expected " + trace::DirectionText(e.fromHost) +
           ' ' + trace::OneLine(e);
}

void SendLocked(Replay& r, std::size_t k) {
    const trace::Entry& e = r.entries[k];
    const std::size_t request = r.replyTo[k];
    // A reply takes the transaction its request really arrived with. A message without a pairing,
    // or whose request has not been played, keeps the recorded one.
    const std::uint16_t transaction =
        request != kNone && r.played[request] ? r.arrivedTx[request] : e.transaction;
    const bool report = !e.message.wait && (e.message.function & 1) != 0;
    static_cast<void>(HandlerSendMessage(
        HandlerSend{e.message.Code(), e.message.wait, report, transaction}, trace::EntryData(e)));
    r.played[k] = true;
}

void AnchorLocked(Replay& r, std::size_t k, std::uint32_t tick) {
    // Without a time stamp anchorMs is only a placeholder 0, and anchorKnown keeps it out of the
    // spacing sum.
    r.anchorKnown = r.entries[k].ms.has_value();
    r.anchorMs = r.entries[k].ms.value_or(0);
    r.anchorTick = tick;
}

// Sends the handler's messages that are due, in order, up to the next one
// the host has to send.
void PumpLocked(Replay& r, std::uint32_t now) {
    if (!r.started) {
        // The play stays idle until the reset count differs from the one taken at the start.
        if (r.options.waitForReset && BoardResetCount() == r.resets) return;
        r.started = true;
        r.anchorKnown = false;
        r.anchorTick = now;
    }
    while (r.cursor < r.entries.size()) {
        const trace::Entry& e = r.entries[r.cursor];
        // Entries can already be played ahead of the cursor when the host sent something out of
        // order.
        if (r.played[r.cursor] || e.damaged) {
            ++r.cursor;
            continue;
        }
        if (e.fromHost) break;
        std::uint32_t due = r.anchorTick;
        // With an anchor at trace time 1000 and tick 5000, an entry stamped 1250 is due at tick
        // 5250. Stamps that run backwards count as no gap. Without both stamps the message is due
        // at once.
        if (!r.options.fast && r.anchorKnown && e.ms)
            due += static_cast<std::uint32_t>(
                std::clamp<std::int64_t>(*e.ms - r.anchorMs, 0, kSpacingMax));
        // The signed difference survives the tick counter's wrap: now 5 and due 0xFFFFFFF0 give
        // 21, so the message is due. The one-day limit keeps gaps well below 2^31, where the sign
        // would flip.
        if (!r.options.fast && static_cast<std::int32_t>(now - due) < 0) break;
        SendLocked(r, r.cursor);
        // In timed mode the anchor is the due tick, not the current one, so late ticks do not add
        // up over a run of messages.
        AnchorLocked(r, r.cursor, r.options.fast ? now : due);
        ++r.cursor;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// 3. the play
// ---------------------------------------------------------------------------
int ReplayLoad(Replay& replay, std::string_view text, sml::Error* error) {
    // Parsing comes before the lock and any change, so a text that fails leaves the replay as it
    // was.
    auto entries = trace::ReadTrace(text, error);
    if (!entries) return 1;
    std::lock_guard guard(replay.lock);
    replay.entries = std::move(*entries);
    replay.replyTo = PairReplies(replay.entries);
    replay.played.assign(replay.entries.size(), false);
    replay.arrivedTx.assign(replay.entries.size(), 0);
    replay.cursor = 0;
    replay.started = false;
    replay.problems.clear();
    return 0;
}

void ReplayBegin(Replay& replay, std::uint32_t now) {
    HandlerSetAnswering(false);
    HandlerSetAnnounce(false);
    std::lock_guard guard(replay.lock);
    // Entries put straight into the replay, without ReplayLoad, have no pairing yet and get it
    // here.
    if (replay.replyTo.size() != replay.entries.size()) {
        replay.replyTo = PairReplies(replay.entries);
        replay.played.assign(replay.entries.size(), false);
        replay.arrivedTx.assign(replay.entries.size(), 0);
    }
    replay.resets = BoardResetCount();
    replay.started = !replay.options.waitForReset;
    replay.anchorKnown = false;
    replay.anchorTick = now;
    PumpLocked(replay, now);
}

void ReplayArrived(Replay& replay, const HandlerMessage& message, std::uint32_t now) {
    Replay& r = replay;
    const trace::Entry came = Came(message);
    std::lock_guard guard(r.lock);
    // A message can arrive before a tick has noticed the reset; without this the pump below could
    // still hold back the reply.
    if (!r.started) {  // the host is there: the link has started
        r.started = true;
        r.anchorKnown = false;
        r.anchorTick = now;
    }
    // Finds the next host entry still awaited, passing over handler messages not yet sent.
    std::size_t expected = r.cursor;
    while (expected < r.entries.size() &&
           (r.played[expected] || r.entries[expected].damaged || !r.entries[expected].fromHost))
        ++expected;
    if (expected == r.entries.size()) {
        const std::size_t last = r.entries.empty() ? 0 : r.entries.back().line;
        SayLocked(r, "after the end of the trace (line " + std::to_string(last) + "): came " +
                         trace::OneLine(came));
        return;
    }
    const trace::Entry& want = r.entries[expected];
    // Stream and function alone decide the match; differing content is reported, yet the entry
    // counts as played and its reply still goes.
    if (want.message.Code() == came.message.Code()) {
        if (!trace::SameMessage(want, came))
            SayLocked(r, Expected(want) + ", came " + trace::OneLine(came) + " (differs at " +
                             trace::FirstDifference(want, came, nullptr, nullptr) + ")");
        // The handler's messages recorded before it go now, in order.
        for (std::size_t k = r.cursor; k < expected; ++k)
            if (!r.played[k] && !r.entries[k].damaged) SendLocked(r, k);
        r.played[expected] = true;
        r.arrivedTx[expected] = message.transaction;
        r.cursor = expected + 1;
        // Spacing now runs from the real arrival: a reply recorded 200 ms after its request goes
        // 200 ms after the host's message came.
        AnchorLocked(r, expected, now);
        PumpLocked(r, now);
        return;
    }
    std::size_t later = expected + 1;
    for (; later < r.entries.size(); ++later) {
        const trace::Entry& e = r.entries[later];
        if (e.fromHost && !e.damaged && !r.played[later] && e.message.Code() == came.message.Code())
            break;
    }
    if (later == r.entries.size()) {
        SayLocked(r, Expected(want) + ", came " + trace::OneLine(came) +
                         ", which the trace does not have from here on");
        return;
    }
    SayLocked(r, Expected(want) + ", came " + trace::OneLine(came) +
                     ", which the trace has later, at line " +
                     std::to_string(r.entries[later].line));
    // The cursor and anchor stay put, so the skipped host entry is still awaited and handler
    // messages other than this one's reply keep their turn.
    r.played[later] = true;
    r.arrivedTx[later] = message.transaction;
    for (std::size_t k = later + 1; k < r.entries.size(); ++k)
        if (r.replyTo[k] == later && !r.played[k]) SendLocked(r, k);
}

void ReplayTick(Replay& replay, std::uint32_t now) {
    std::lock_guard guard(replay.lock);
    PumpLocked(replay, now);
}

bool ReplayDone(Replay& replay) {
    std::lock_guard guard(replay.lock);
    // Starting at the cursor is enough, since nothing before it is outstanding.
    for (std::size_t k = replay.cursor; k < replay.entries.size(); ++k)
        if (!replay.played[k] && !replay.entries[k].damaged) return false;
    return true;
}

std::size_t ReplayFinish(Replay& replay) {
    Replay& r = replay;
    std::size_t said = 0;
    {
        std::lock_guard guard(r.lock);
        std::size_t first = r.entries.size(), left = 0;
        for (std::size_t k = 0; k < r.entries.size(); ++k) {
            // Scans all entries, keeping the first outstanding one for the report and counting the
            // rest.
            if (r.played[k] || r.entries[k].damaged) continue;
            if (left++ == 0) first = k;
        }
        if (left > 0) {
            const trace::Entry& e = r.entries[first];
            const std::string rest =
                " (" + std::to_string(left) + " message(s) of the trace not played)";
            SayLocked(r, e.fromHost ? Expected(e) + ", but the host sent nothing more" + rest
                                    : "line " + std::to_string(e.line) + ": " +
                                          trace::DirectionText(false) + ' ' + trace::OneLine(e) +
                                          " was not sent: the replay ended before it" + rest);
        }
        said = r.problems.size();
    }
    // Answering and announcing return only after the replay's lock is released.
    HandlerSetAnswering(true);
    HandlerSetAnnounce(true);
    return said;
}

}  // namespace sim::replay
