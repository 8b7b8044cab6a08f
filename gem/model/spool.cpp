// spool.cpp: what the model keeps in its store, and spooling (S2F43, S6F23).
//
// Sections
//   1. the interface's own constants
//   2. loading the state, storing the own constants
//   3. sending a primary, the spool
//   4. S2F43, S6F23
#include "gem/model/impl.h"

#include <algorithm>
#include <limits>

namespace gem {

using namespace model;

// ---------------------------------------------------------------------------
// 1. the interface's own constants
// ---------------------------------------------------------------------------
const ConstantDesc* OwnConstant(std::uint64_t ecid) {
    // The table ends at an entry with a null name or at the end of the array, whichever comes
    // first. An ECID that is not found gives null, which LoadState and SetOwnConstants take as
    // "not one of ours".
    for (const ConstantDesc& c : kOwnConstants) {
        if (c.name == nullptr) break;
        if (c.id == ecid) return &c;
    }
    return nullptr;
}

// The coding decides the item format on the wire. A coding other than Boolean, U1 or U2 goes out
// as U4.
void PutOwnValue(Writer& w, const ConstantDesc& c, std::uint64_t value) {
    switch (c.coding) {
        case Coding::Boolean:
            w.Boolean(value != 0);
            break;
        case Coding::U1:
            w.Unsigned(Format::U1, value);
            break;
        case Coding::U2:
            w.Unsigned(Format::U2, value);
            break;
        default:
            w.Unsigned(Format::U4, value);
            break;
    }
}

// A Boolean constant may come as a Boolean item or as an integer within min and max. An
// out-of-range integer may already have been written to value when this returns false, so value
// counts only after true.
bool OwnValueOf(const ConstantDesc& c, const Node& node, std::int64_t& value) {
    if (c.coding == Coding::Boolean && node.format == Format::Boolean && node.Count() == 1) {
        value = node.data[0] != 0 ? 1 : 0;
        return true;
    }
    return node.IsInteger() && node.Count() == 1 && secs2::AsSigned(node, value) &&
           value >= c.min && value <= c.max;
}

// ---------------------------------------------------------------------------
// 2. loading the state, storing the own constants
// ---------------------------------------------------------------------------
namespace {
// These names are the keys under which the settings lie in the store. Changing one makes LoadState
// miss what an earlier run saved under the old name.
constexpr const char* kSpoolActive = "spool_active";
constexpr const char* kSpoolTotal = "spool_total";
constexpr const char* kSpoolStart = "spool_start_us";
constexpr const char* kDataIdTaken = "data_id_taken";
}  // namespace

// Changes the running copy alone, with no range check and no storing: both callers have checked v
// against min and max first. An ECID without a line here is ignored.
void Equipment::Impl::SetOwn(std::uint32_t ecid, std::int64_t v) {
    if (ecid == kEcEstablishCommunicationsTimeout) ecTimeout = static_cast<std::uint32_t>(v);
    if (ecid == kEcTimeFormat) timeFormat = static_cast<std::uint32_t>(v);
    if (ecid == kEcEnableSpooling) enableSpooling = v != 0;
    if (ecid == kEcMaxSpoolTransmit) maxSpoolTransmit = static_cast<std::uint32_t>(v);
    if (ecid == kEcOverWriteSpool) overWriteSpool = v != 0;
}

// Has to run before messages are exchanged, since it overwrites reports, links, the control state
// and the DATAID counter. If the store cannot be read, nothing is touched and the built-in
// defaults stay.
void Equipment::Impl::LoadState() {
    state::Saved saved;
    if (store.Load(saved) != state::Result::Ok) {
        Trace("the stored state cannot be read: the defaults hold");
        return;
    }
    reports = std::move(saved.reports);
    links = std::move(saved.links);
    disabledEvents = std::move(saved.disabledEvents);
    disabledAlarms = std::move(saved.disabledAlarms);
    programs = std::move(saved.programs);
    // An absent set keeps the default choice of spooled functions, while a stored empty set means
    // that the host chose to spool nothing.
    if (saved.spoolFunctions) spoolFunctions = std::move(*saved.spoolFunctions);
    for (const auto& [ecid, v] : saved.constants) {
        const ConstantDesc* c = OwnConstant(ecid);
        // A stored constant that is no longer known or no longer fits its limits is skipped, so
        // the default stays in force for it.
        if (c == nullptr || v < c->min || v > c->max) continue;
        SetOwn(ecid, v);
    }
    // Leaves out unchanged when the name is missing. As v is shared by the calls below, its value
    // may be used only after a true result.
    const auto setting = [&saved](const char* name, std::int64_t& out) {
        const auto it = saved.settings.find(name);
        if (it == saved.settings.end()) return false;
        out = it->second;
        return true;
    };
    // The operator's last switch decides where the control state starts:
    // offline, or online with the local/remote switch as it was left.
    std::int64_t v = 0;
    if (setting("operator_remote", v)) remoteSwitch = v != 0;
    ControlState initial = control;
    const bool saidOnline = setting("operator_online", v);
    // A stored "offline" wins over the configured start. A stored "online" lifts an
    // EquipmentOffline start, and with nothing stored the configured state decides whether we are
    // online.
    if (saidOnline && v == 0) {
        initial = ControlState::EquipmentOffline;
    } else if (Online() || (saidOnline && control == ControlState::EquipmentOffline)) {
        initial = remoteSwitch ? ControlState::OnlineRemote : ControlState::OnlineLocal;
    }
    // Both are set alike, so that the start does not look like a change of control state.
    control = previous = initial;
    if (setting(kSpoolActive, v)) spoolActive = v != 0;
    if (setting(kSpoolTotal, v)) spoolTotal = static_cast<std::uint64_t>(v);
    if (setting(kSpoolStart, v)) spoolStartUs = v;
    // The counter resumes at the end of the stored block, not at the last DATAID given. With 200
    // stored and 130 given, the next one is 201: numbers are skipped, but none is repeated.
    if (setting(kDataIdTaken, v) && v > 0) dataId = dataIdReserved = static_cast<std::uint64_t>(v);
    // Messages waiting in the spool outweigh the stored flag: with the flag off, new primaries
    // would not be queued behind them.
    if (store.SpoolCount() > 0) spoolActive = true;
    // Primaries still in flight: the process ended before their replies came,
    // so communication was lost then.
    if (store.InFlightCount() > 0) {
        Trace(std::to_string(store.InFlightCount()) +
              " message(s) were sent and not answered before the restart");
        // Comes last because it relies on what was restored above: enableSpooling, the control
        // state, spoolActive and the spool's total.
        CommunicationLost();
    }
}

// Hands out numbers from a block already marked as taken, so the store is written once per block
// and not once per message. With a block of 100 and both counters at 0, the first call stores 100
// and returns 1; the call that reaches 101 stores 200.
std::uint32_t Equipment::Impl::NextDataId() {
    ++dataId;
    if (dataId > dataIdReserved) {
        // A block is stored as taken before any DATAID of it goes out, so a
        // restart goes on after it and never gives one of them again.
        const std::uint64_t upTo = dataId + kDataIdBlock - 1;
        state::Change c;
        c.settings.emplace_back(kDataIdTaken, static_cast<std::int64_t>(upTo));
        if (store.Apply(c) == state::Result::Ok) {
            dataIdReserved = upTo;
            dataIdFailSaid = false;
        } else if (!dataIdFailSaid) {
            // The DATAID is still given out. As dataIdReserved has not moved, the next call tries
            // to store again, and the flag keeps the trace to one line until a store succeeds.
            Trace("the DATAIDs given cannot be stored: after a restart they may be given again");
            dataIdFailSaid = true;
        }
    }
    return static_cast<std::uint32_t>(dataId);
}

// Takes pairs of ECID and value whose shape the caller has checked: items[0] and items[1] are read
// without a test. Pairs that are not our constants, or whose value does not fit, are passed over
// here.
bool Equipment::Impl::SetOwnConstants(const std::vector<const Node*>& pairs) {
    state::Change change;
    for (const Node* pair : pairs) {
        std::uint64_t ecid = 0;
        std::int64_t v = 0;
        secs2::AsUnsigned(pair->items[0], ecid);
        const ConstantDesc* c = OwnConstant(ecid);
        if (c == nullptr || !OwnValueOf(*c, pair->items[1], v)) continue;
        change.constants.emplace_back(static_cast<std::uint32_t>(ecid), v);
    }
    if (change.constants.empty()) return true;
    // The constants go to the store as one change and before the running copy. On failure none of
    // them takes effect, so memory and store do not drift apart.
    if (store.Apply(change) != state::Result::Ok) {
        Trace("S2F15: the interface's constants cannot be stored: refused");
        return false;
    }
    for (const auto& [ecid, v] : change.constants) {
        SetOwn(ecid, v);
    }
    return true;
}

// ---------------------------------------------------------------------------
// 3. sending a primary, the spool
// ---------------------------------------------------------------------------
void Equipment::Impl::SendPrimary(Message msg) {
    // While reports can go out, the message is sent even if a spool is active. The queue at the
    // end of this method is for the time when they cannot.
    if (CanReport()) {
        // A spoolable primary is stored before it leaves and removed when its
        // reply came: one that fails (no reply within T3, the host gone, the
        // process killed) is spooled, not lost.
        std::int64_t seq = -1;
        // The W-bit is required because the reply is the sign that the stored copy may go. A
        // message without one would have nothing to end its time in flight.
        if (msg.wbit && enableSpooling && Spools(msg.stream, msg.function)) {
            // The body is copied, not moved, because msg is still needed for Send below.
            state::SpoolEntry e{0, msg.stream, msg.function, msg.wbit, msg.body};
            if (store.InFlightPush(e) == state::Result::Ok) {
                seq = e.seq;
            } else {
                Trace("S" + std::to_string(e.stream) + "F" + std::to_string(e.function) +
                      " cannot be stored before it is sent: it is lost if it fails");
            }
        }
        const std::uint32_t system = Send(std::move(msg));
        if (system != 0) {
            Await(system, PendingKind::Other);
            // Ties the system bytes to the stored copy, so that a reply can be matched to the
            // entry to remove. It follows Await because Await may drop an older pair from the same
            // map.
            if (seq >= 0) inFlight[system] = seq;
        }
        // Not sent (the host went that instant): it stays in flight in the
        // store and is spooled with the others when the loss is seen.
        return;
    }
    // Without an active spool, in an offline control state or for a function not chosen for
    // spooling, the message is dropped here without a trace.
    if (spoolActive && Online() && Spools(msg.stream, msg.function)) Spool(std::move(msg));
}

// Notes that a reply is expected, and of which kind. The table is held at kPendingMax entries, so
// a host that never answers cannot make it grow without end.
void Equipment::Impl::Await(std::uint32_t system, PendingKind kind) {
    if (pending.size() >= kPendingMax) {
        // Forgotten here; one kept in flight stays so in the store and is
        // spooled when communication fails.
        inFlight.erase(pending.begin()->first);
        // Must come after the erase above, which still reads the key from this entry.
        pending.erase(pending.begin());
    }
    pending[system] = kind;
}

// Function 0 stands for the whole stream, as S2F43 stores it for an empty function list. With {6,
// 0} in the set S6F11 is spooled; with {6, 11} alone S6F13 is not.
bool Equipment::Impl::Spools(std::uint8_t stream, std::uint8_t function) const {
    return spoolFunctions.count({stream, 0}) != 0 || spoolFunctions.count({stream, function}) != 0;
}

// Callers hand these to the store together with the change to the queue. They must therefore
// update the members first, or the stored total lags behind the stored messages.
std::vector<std::pair<std::string, std::int64_t>> Equipment::Impl::SpoolSettings() const {
    return {{kSpoolActive, spoolActive ? 1 : 0},
            {kSpoolTotal, static_cast<std::int64_t>(spoolTotal)},
            {kSpoolStart, spoolStartUs}};
}

// Moves the messages in flight to the spool and activates it if allowed. It may be called again
// while the spool is active: the start time and total then stay, and only new messages in flight
// are added.
void Equipment::Impl::CommunicationLost() {
    // The map from system bytes to stored entries has no more use: the entries are handled as a
    // group below, and a late reply must not remove one of them.
    inFlight.clear();
    const bool activate = enableSpooling && !spoolActive && Online();
    const std::uint64_t sent = store.InFlightCount();
    if (!activate && sent == 0) return;
    if (activate) {
        spoolActive = true;
        // A new spool period begins, so the total, the start time and the "full" trace start
        // afresh.
        spoolTotal = 0;
        spoolStartUs = clock.LocalUs() + clockOffsetUs;
        spoolFullSaid = false;
    }
    // What was sent and not answered goes first, in the order it was sent
    // (the message whose failure this is among it), before SpoolingActivated
    // and whatever comes later. Without a spool it is lost.
    std::uint64_t keep = 0, drop = 0;
    if (spoolActive && enableSpooling) {
        const std::uint64_t count = store.SpoolCount();
        const std::uint64_t room = config.maxSpoolMessages;
        keep = sent;
        // With room 10, 8 in the spool and 5 in flight, overwriting keeps all 5 and drops the 3
        // oldest. Without overwriting, 2 are kept and nothing in the spool is dropped.
        if (count + sent > room) {
            if (overWriteSpool) {
                // More in flight than the whole room holds is cut to the room. With room 10, 8
                // spooled and 12 in flight, keep is 10 and drop is 8, so the old content goes
                // entirely.
                keep = std::min(sent, room);
                drop = count + keep > room ? std::min(count, count + keep - room) : 0;
            } else {
                keep = room > count ? room - count : 0;
            }
            if (!spoolFullSaid)
                Trace(overWriteSpool
                          ? "the spool is full: its oldest make room for the messages in flight"
                          : "the spool is full: messages in flight beyond its room are not spooled "
                            "(OverWriteSpool false)");
            spoolFullSaid = true;
        }
        spoolTotal += keep;
    }
    // Also called with keep and drop at 0, so that a fresh activation is stored even with nothing
    // in flight. The total was raised beforehand because SpoolSettings reads it, and is taken back
    // if the store fails.
    if (store.InFlightToSpool(keep, drop, SpoolSettings()) != state::Result::Ok) {
        spoolTotal -= keep;
        Trace("the spool's activation and the messages in flight cannot be stored now");
    } else if (keep > 0) {
        Trace(std::to_string(keep) + " message(s) in flight spooled");
    }
    if (activate) {
        Trace("communication lost: spooling activated");
        EmitEvent(kCeSpoolingActivated);
    }
}

// Ends the spool in memory even when the store fails. The total and start time are left as they
// are, so they still describe the period that just ended until the next activation.
void Equipment::Impl::DeactivateSpool() {
    spoolActive = false;
    unloading = false;
    state::Change c;
    c.settings = SpoolSettings();
    if (store.Apply(c) != state::Result::Ok) Trace("the spool's end cannot be stored");
    Trace("the spool is empty: spooling deactivated");
    EmitEvent(kCeSpoolingDeactivated);
}

void Equipment::Impl::Spool(Message msg) {
    if (!enableSpooling) return;
    // Past the next test, full can be true only with overWriteSpool set. It is then passed to
    // SpoolPush along with the new entry.
    const bool full = store.SpoolCount() >= config.maxSpoolMessages;
    if (full && !overWriteSpool) {
        if (!spoolFullSaid)
            Trace("the spool is full: new messages are not spooled (OverWriteSpool false)");
        spoolFullSaid = true;
        return;
    }
    state::SpoolEntry e;
    e.stream = msg.stream;
    e.function = msg.function;
    e.wbit = msg.wbit;
    e.body = std::move(msg.body);
    // Counted before the push so that the settings stored with the message include it, and taken
    // back if the push fails.
    ++spoolTotal;
    if (store.SpoolPush(e, full, SpoolSettings()) != state::Result::Ok) {
        --spoolTotal;
        Trace("S" + std::to_string(e.stream) + "F" + std::to_string(e.function) +
              " cannot be spooled: the state cannot be written");
    }
}

// Sends from the front of the spool until a message needs a reply, the transmit limit is reached
// or something fails. A message with the W-bit ends the call, so one such message is outstanding
// at a time; those without it follow each other in this loop.
void Equipment::Impl::SendNextSpooled() {
    while (unloading) {
        // Tested before the limit: if the last permitted message also empties the spool, the spool
        // is deactivated and not merely paused.
        if (store.SpoolCount() == 0) {
            DeactivateSpool();
            return;
        }
        // Stops the transmission but leaves spoolActive set. With a limit of 2 and three messages
        // waiting, the third stays queued until the host asks again with S6F23.
        if (unloadLeft == 0 || !CanReport()) {
            unloading = false;
            return;
        }
        std::vector<state::SpoolEntry> next;
        if (store.SpoolFront(1, next) != state::Result::Ok) {
            Trace("the spool cannot be read: transmitting stops");
            unloading = false;
            return;
        }
        if (next.empty()) {
            unloading = false;
            return;
        }
        state::SpoolEntry& e = next.front();
        const std::uint32_t system =
            Send(Message{e.stream, e.function, e.wbit, 0, std::move(e.body)});
        // The message did not leave. Its entry has not been erased, so it is still at the front
        // for the next request.
        if (system == 0) {
            unloading = false;
            return;
        }
        --unloadLeft;
        if (e.wbit) {
            // Removed when its reply comes: a crash before that sends it again.
            Await(system, PendingKind::Spooled);
            unloadSeq = e.seq;
            unloadSystem = system;
            return;
        }
        if (store.SpoolErase(e.seq, SpoolSettings()) != state::Result::Ok) {
            Trace(
                "a transmitted spool message cannot be removed from the state: transmitting stops");
            // Going on would read the same front entry again and send it repeatedly.
            unloading = false;
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// 4. S2F43, S6F23
// ---------------------------------------------------------------------------
namespace {
// The primaries this equipment sends that a host may have spooled.
constexpr SpoolFunctionDesc kSpoolable[] = {{5, 1}, {6, 11}, {0, 0}};
}  // namespace

void Equipment::Impl::S2F43(const Message& m, const Node& b) {
    // L,m { L,2 { STRID, L,n { FCNID } } } -> L,2 { RSPACK, L,k { L,3 { STRID, STRACK, L,j { FCNID
    // } } } }
    auto u1 = [](const Node& n, std::uint64_t& v) {
        // Streams and functions are accepted in any integer format, as long as there is a single
        // value from 0 to 255.
        return n.IsInteger() && n.Count() == 1 && secs2::AsUnsigned(n, v) && v <= 255;
    };
    // A malformed body is answered with S9F7 and no S2F44. The same holds for a bad entry further
    // down, and nothing gathered up to then is applied.
    if (!b.IsList()) {
        SendS9(7, m);
        return;
    }
    struct Refusal {
        std::uint8_t stream, strack;
        std::vector<std::uint8_t> functions;
    };
    std::vector<Refusal> refused;
    std::set<state::SpoolFunction> wanted;
    for (const Node& s : b.items) {
        std::uint64_t stream = 0;
        if (!s.IsList() || s.items.size() != 2 || !u1(s.items[0], stream) || !s.items[1].IsList()) {
            SendS9(7, m);
            return;
        }
        std::vector<std::uint8_t> functions;
        for (const Node& f : s.items[1].items) {
            std::uint64_t fn = 0;
            if (!u1(f, fn)) {
                SendS9(7, m);
                return;
            }
            functions.push_back(static_cast<std::uint8_t>(fn));
        }
        const auto st = static_cast<std::uint8_t>(stream);
        bool known = false;
        for (const SpoolFunctionDesc& d : kSpoolable)
            known = known || (d.stream != 0 && d.stream == st);
        // Tested before the lookup: stream 1 is not in kSpoolable either and would otherwise be
        // reported as unknown.
        if (st == 1) {
            refused.push_back({st, 1, {}});  // spooling not allowed for stream 1
            continue;
        }
        if (!known) {
            refused.push_back({st, 2, {}});  // unknown stream
            continue;
        }
        if (functions.empty()) {
            // An empty function list selects the whole stream, kept as function 0, which Spools
            // treats as a match for all its functions.
            wanted.emplace(st, 0);
            continue;
        }
        std::vector<std::uint8_t> unknown, secondary;
        for (const std::uint8_t fn : functions) {
            bool sent = false;
            for (const SpoolFunctionDesc& d : kSpoolable)
                sent = sent || (d.stream == st && d.function == fn);
            // Even numbers are replies and are sorted out first. For stream 6 with 11, 12 and 13,
            // 11 is accepted, 12 is refused with STRACK 4 and 13 with STRACK 3. A function 0 sent
            // by the host counts as even, so it cannot select the stream.
            if (fn % 2 == 0) {
                secondary.push_back(fn);
            } else if (!sent) {
                unknown.push_back(fn);
            } else {
                wanted.emplace(st, fn);
            }
        }
        // One stream can yield two refusals, one for each reason.
        if (!unknown.empty()) refused.push_back({st, 3, unknown});
        if (!secondary.empty()) refused.push_back({st, 4, secondary});
    }
    std::uint8_t rspack = refused.empty() ? 0 : 1;
    // One refusal rejects the whole request, including the streams that were fine, and the
    // previous choice stays. An empty outer list is accepted and turns spooling off for all
    // functions.
    if (rspack == 0) {
        state::Change c;
        c.spoolFunctions = wanted;
        if (store.Apply(c) == state::Result::Ok) {
            spoolFunctions = std::move(wanted);
        } else {
            Trace("S2F43: the spooled streams cannot be stored: refused");
            // Here RSPACK is 1 with an empty list of refusals, because the failure belongs to no
            // single stream.
            rspack = 1;
        }
    }
    Writer w;
    w.List(2);
    w.Binary(rspack);
    w.List(refused.size());
    for (const Refusal& r : refused) {
        w.List(3);
        w.Unsigned(Format::U1, r.stream);
        w.Binary(r.strack);
        w.List(r.functions.size());
        for (const std::uint8_t fn : r.functions) w.Unsigned(Format::U1, fn);
    }
    Reply(m, 44, w);
}

void Equipment::Impl::S6F23(const Message& m, const Node& b) {
    // RSDC (U1: 0 transmit, 1 purge) -> RSDA (0 done, 1 busy, try again, 2 no spooled data)
    std::uint64_t rsdc = 0;
    if (!b.IsInteger() || b.Count() != 1 || !secs2::AsUnsigned(b, rsdc) || rsdc > 1) {
        SendS9(7, m);
        return;
    }
    std::uint8_t rsda = 0;
    // Comes first, so a purge of an empty spool also answers 2 and does not raise the deactivation
    // event.
    if (store.SpoolCount() == 0) {
        rsda = 2;
    } else if (unloading) {
        // A purge is put off too while a transmission runs, since it would remove the entry whose
        // reply is awaited.
        rsda = 1;
    } else if (rsdc == 1 && store.SpoolPurge(SpoolSettings()) != state::Result::Ok) {
        Trace("S6F23 purge: the spool cannot be emptied in the state");
        // The messages are still there, so the host is told to try again.
        rsda = 1;
    }
    Writer w;
    w.Binary(rsda);
    // The reply goes out before the event or the first spooled message, so the host has its answer
    // before their effects arrive.
    Reply(m, 24, w);
    if (rsda != 0) return;
    if (rsdc == 1) {
        Trace("S6F23: the spool was purged");
        DeactivateSpool();
        return;
    }
    // Must be set before SendNextSpooled, whose loop runs only while it is true. A
    // MaxSpoolTransmit of 0 means no limit, expressed as the largest count.
    unloading = true;
    unloadLeft =
        maxSpoolTransmit == 0 ? std::numeric_limits<std::uint64_t>::max() : maxSpoolTransmit;
    SendNextSpooled();
}

}  // namespace gem
