// protocol.cpp: HSMS-SS, the connection's states and timers, without sockets.
//
// Sections
//   1. connections
//   2. frames from the host
//   3. timers
//   4. data messages to the host
#include "gem/hsms/protocol.h"

#include <algorithm>
#include <cstdio>

namespace gem::hsms {

namespace {

std::string Hex32(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

std::string PeerText(const Peer& p) {
    // An IPv6 address has colons of its own, so brackets keep the port apart: ::1 and port 5000
    // give [::1]:5000.
    if (p.address.find(':') != std::string::npos)
        return "[" + p.address + "]:" + std::to_string(p.port);
    return p.address + ":" + std::to_string(p.port);
}

std::string ControlText(bool fromHost, const Header& h) {
    std::string text = fromHost ? "host -> equipment  " : "equipment -> host  ";
    text += STypeName(h.stype);
    if (h.stype == static_cast<std::uint8_t>(SType::SelectRsp) ||
        h.stype == static_cast<std::uint8_t>(SType::DeselectRsp))
        text += " " + std::to_string(h.byte3);
    if (h.stype == static_cast<std::uint8_t>(SType::RejectReq))
        text += " reason " + std::to_string(h.byte3) + " of " + STypeName(h.byte2);
    // These are the types STypeName has no name for; the number turns its plain "stype" into, for
    // example, "stype 8".
    if (h.stype > static_cast<std::uint8_t>(SType::SeparateReq) || h.stype == 8)
        text += " " + std::to_string(h.stype);
    if (h.ptype != 0) text += "  ptype " + std::to_string(h.ptype);
    return text + "  sys " + Hex32(h.system);
}

std::string CodeText(const gem::Message& m) {
    return "S" + std::to_string(m.stream) + "F" + std::to_string(m.function) + (m.wbit ? " W" : "");
}

std::string MillisText(Millis m) {
    return std::to_string(m.count()) + " ms";
}

}  // namespace

// Addresses are compared as exact text, so the list must spell them as the transport does. With
// loopback off and an empty list nobody is admitted.
bool PeerAllowed(const AllowList& allow, const Peer& peer) {
    if (allow.loopback && peer.loopback) return true;
    return std::find(allow.addresses.begin(), allow.addresses.end(), peer.address) !=
           allow.addresses.end();
}

// ---------------------------------------------------------------------------
// 1. connections
// ---------------------------------------------------------------------------
struct Protocol::Connection {
    // Must not be 0: selectedId_ uses 0 for "no connection selected".
    ConnectionId id = 0;
    Peer peer;
    FrameReader reader;
    bool selected = false;
    // Set when the connection is added and again on a deselect, cleared on selection.
    std::optional<Time> t7;  // closed then unless selected
    std::optional<Time> t8;  // closed then, stopped inside a frame
    struct Pending {
        SType request;         // SelectReq or LinktestReq
        std::uint32_t system;  // its system bytes
        Time deadline;         // T6
    };
    // Holds one request at a time, so a linktest that falls due while another request waits is
    // left out, not queued.
    std::optional<Pending> pending;  // our one control transaction under way
    std::optional<Time> linktestAt;  // our next Linktest.req (selected)

    Connection(ConnectionId i, const Peer& p, std::uint32_t maxMessage)
        : id(i), peer(p), reader(maxMessage) {}
};

Protocol::Protocol(const Settings& settings, Transport& transport, Endpoint& endpoint, Log* log)
    : settings_(settings), transport_(transport), endpoint_(endpoint), log_(log) {
    // A smaller maximum would make the reader report even a data message without text as too long.
    if (settings_.maxMessage < kHeaderBytes)
        settings_.maxMessage = static_cast<std::uint32_t>(kHeaderBytes);
}

Protocol::~Protocol() = default;

std::uint32_t Protocol::NextSystem() {
    // fetch_add returns the old value, so the added 1 gives this caller's own number. After
    // 0xFFFFFFFF the sum wraps to 0, which is passed over because Send reads system 0 as "not yet
    // assigned".
    std::uint32_t s = system_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (s == 0) s = system_.fetch_add(1, std::memory_order_relaxed) + 1;
    return s;
}

Protocol::Connection* Protocol::Find(ConnectionId id) {
    for (auto& c : connections_)
        if (c->id == id) return c.get();
    return nullptr;
}

void Protocol::Start(Time now) {
    stopped_ = false;
    // Due at once, so the Tick below makes the first connection attempt without waiting for T5.
    if (settings_.mode == Mode::Active) connectAt_ = now;
    Tick(now);
}

void Protocol::Stop(Time now) {
    // Set before the connections are dropped: Forget would otherwise schedule a new connection
    // attempt in active mode.
    stopped_ = true;
    connectAt_.reset();
    while (!connections_.empty()) {
        Connection& c = *connections_.front();
        if (c.selected) WriteControl(c, ControlHeader(SType::SeparateReq, NextSystem()));
        // Drop removes the connection from connections_, which is what lets this loop end; c is
        // gone afterwards.
        Drop(now, c, "the equipment ends", false);
    }
}

void Protocol::Add(Time now, ConnectionId id, const Peer& peer) {
    auto c = std::make_unique<Connection>(id, peer, settings_.maxMessage);
    // T7 runs from the moment the connection exists, in both modes; only a selection stops it.
    c->t7 = now + settings_.timers.t7;
    connections_.push_back(std::move(c));
}

void Protocol::Accepted(Time now, ConnectionId id, const Peer& peer) {
    if (stopped_) {
        transport_.Close(id);
        return;
    }
    // Checked before the connection limit, so a peer that is not allowed cannot push out an
    // existing connection.
    if (!PeerAllowed(settings_.allow, peer)) {
        if (log_ != nullptr)
            log_->Warn("connection from " + PeerText(peer) +
                       " refused: the address is not allowed (--allow)");
        transport_.Close(id);
        return;
    }
    if (connections_.size() >= settings_.maxConnections) {
        // The oldest connection that is not selected gives way, so hosts
        // that connect and say nothing cannot lock the selected host's
        // successor out until their T7 ends.
        const auto oldest = std::find_if(connections_.begin(), connections_.end(),
                                         [](const auto& c) { return !c->selected; });
        // Every connection held is selected, or the maximum is 0; a selected host is never dropped
        // for a newcomer.
        if (oldest == connections_.end()) {
            if (log_ != nullptr)
                log_->Warn("connection from " + PeerText(peer) + " refused: " +
                           std::to_string(connections_.size()) + " connections already");
            transport_.Close(id);
            return;
        }
        Drop(now, **oldest,
             "it gives way to a new connection (" + std::to_string(settings_.maxConnections) +
                 " at most)",
             true);
    }
    if (log_ != nullptr) log_->Note("connection from " + PeerText(peer));
    Add(now, id, peer);
}

void Protocol::Connected(Time now, ConnectionId id, const Peer& peer) {
    // Cleared even when stopped, so that a later Start is able to connect again.
    connecting_ = false;
    if (stopped_) {
        transport_.Close(id);
        return;
    }
    if (log_ != nullptr) log_->Note("connected to " + PeerText(peer));
    Add(now, id, peer);
    // The connecting side asks for selection itself. Add has just appended the connection, so
    // back() is the new one.
    StartControl(now, *connections_.back(), SType::SelectReq);
}

void Protocol::ConnectFailed(Time now, const std::string& why) {
    connecting_ = false;
    if (stopped_) return;
    // T5 spaces the attempts; Tick makes the next one once this time has come.
    connectAt_ = now + settings_.timers.t5;
    if (log_ != nullptr)
        log_->Note("connection attempt failed: " + why + "; next in " +
                   MillisText(settings_.timers.t5));
}

// The transport has closed this connection already, so only our own record goes. An id we dropped
// ourselves is no longer found and is ignored.
void Protocol::Closed(Time now, ConnectionId id, const std::string& why) {
    Connection* c = Find(id);
    if (c == nullptr) return;
    if (log_ != nullptr) log_->Note("connection " + PeerText(c->peer) + " closed: " + why);
    Forget(now, id);
}

void Protocol::Drop(Time now, Connection& c, const std::string& why, bool warn) {
    // Copied because Forget destroys c while the id is still in use.
    const ConnectionId id = c.id;
    if (log_ != nullptr) {
        const std::string text = "connection " + PeerText(c.peer) + " closed: " + why;
        if (warn)
            log_->Warn(text);
        else
            log_->Note(text);
    }
    transport_.Close(id);
    Forget(now, id);
}

void Protocol::Forget(Time now, ConnectionId id) {
    Connection* c = Find(id);
    if (c == nullptr) return;
    // Deselects while the record still exists, so the endpoint hears of the lost host and the
    // selection is free for another connection.
    if (c->selected) Deselect(now, *c);
    connections_.erase(std::find_if(connections_.begin(), connections_.end(),
                                    [&](const auto& p) { return p->id == id; }));
    // Any lost connection in active mode leads to a new attempt after T5, except during Stop.
    if (settings_.mode == Mode::Active && !stopped_) connectAt_ = now + settings_.timers.t5;
}

// Ends the selection but leaves the connection open: T7 starts anew, and the host may select again
// before it runs out.
void Protocol::Deselect(Time now, Connection& c) {
    c.selected = false;
    c.linktestAt.reset();
    c.t7 = now + settings_.timers.t7;
    selectedId_ = 0;
    selected_.store(false, std::memory_order_release);
    // Primaries still waiting are forgotten, so no OnReplyTimeout follows for them; the endpoint
    // gets OnDeselected instead. The state is cleared before that call, so a Send made from inside
    // it finds no selected host.
    outstanding_.clear();
    t3Order_.clear();
    endpoint_.OnDeselected();
}

// ---------------------------------------------------------------------------
// 2. frames from the host
// ---------------------------------------------------------------------------
void Protocol::Received(Time now, ConnectionId id, std::span<const std::uint8_t> bytes) {
    Connection* c = Find(id);
    if (c == nullptr) return;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ReadResult r = c->reader.Feed(bytes.subspan(at));
        at += r.taken;
        // None means the reader took all the bytes and waits for more.
        if (r.event == ReadEvent::None) break;
        if (r.event == ReadEvent::Broken) {
            WriteControl(*c, ControlHeader(SType::SeparateReq, NextSystem()));
            Drop(now, *c, "a length below the header's 10 bytes: no HSMS", true);
            return;
        }
        Frame(now, *c, r.event);
        // Handling the frame may have dropped the connection and destroyed c, so it is looked up
        // again before the remaining bytes are fed.
        c = Find(id);
        if (c == nullptr) return;
    }
    // T8 is the gap allowed between bytes of one message, so every receipt that ends inside a
    // frame restarts it. Between frames it does not run. Text that is being skipped counts as
    // inside.
    if (c->reader.InsideFrame())
        c->t8 = now + settings_.timers.t8;
    else
        c->t8.reset();
}

void Protocol::Frame(Time now, Connection& c, ReadEvent event) {
    const Header& h = c.reader.FrameHeader();
    if (h.IsData()) {
        DataFrame(now, c, event);
        return;
    }
    if (log_ != nullptr) log_->Note(ControlText(true, h));
    ControlFrame(now, c);
}

void Protocol::DataFrame(Time now, Connection& c, ReadEvent event) {
    const Header h = c.reader.FrameHeader();
    // Comes before the other checks: until selection, any data message is answered with
    // Reject.req, whatever its length or device. The connection stays open.
    if (!c.selected) {
        if (log_ != nullptr) log_->Data(true, h, {}, "not selected: rejected");
        Reject(c, h, kRejectNotSelected);
        return;
    }
    // Tested before the device id, so an overlong message for another device gets S9F11 and not
    // S9F1. The reader skips its text in the following Feed calls.
    if (event == ReadEvent::TooLong) {
        if (log_ != nullptr)
            log_->Data(true, h, {},
                       "length " + std::to_string(c.reader.Length()) + " over the maximum " +
                           std::to_string(settings_.maxMessage) + ": not read, S9F11");
        SendError(now, 11, h);
        return;
    }
    if (h.session != settings_.deviceId) {
        if (log_ != nullptr)
            log_->Data(true, h, c.reader.Text(),
                       "device " + std::to_string(h.session) + " is not ours: S9F1");
        SendError(now, 1, h);
        return;
    }
    Message msg;
    msg.stream = h.Stream();
    msg.function = h.Function();
    msg.wbit = h.WBit();
    msg.system = h.system;
    // Takes over the reader's buffer without copying the text; the reader clears it at the next
    // header.
    msg.body = std::move(c.reader.TakeText());
    // Even functions are replies. One is passed on only if its system bytes match a primary still
    // waiting: after S1F13 W with system 5, the S1F14 with system 5 gets through once, and a
    // second copy is dropped.
    if ((msg.function & 1) == 0) {
        const auto it = outstanding_.find(h.system);
        if (it == outstanding_.end()) {
            if (log_ != nullptr) log_->Data(true, h, msg.body, "no primary waits for it: dropped");
            return;
        }
        // The entry in t3Order_ stays behind; Tick passes over it when its time comes.
        outstanding_.erase(it);
    }
    if (log_ != nullptr) log_->Data(true, h, msg.body, "");
    endpoint_.OnMessage(msg);
}

void Protocol::ControlFrame(Time now, Connection& c) {
    const Header h = c.reader.FrameHeader();
    // Any nonzero PType lands here whatever its SType, because IsData needs both to be 0. It must
    // be refused before the SType is given a meaning.
    if (h.ptype != 0) {
        Reject(c, h, kRejectPTypeNotSupported);
        return;
    }
    switch (static_cast<SType>(h.stype)) {
        case SType::SelectReq: {
            // A repeated select on the selected connection gets status 1 and changes nothing else.
            if (c.selected) {
                WriteControl(c, ControlHeader(SType::SelectRsp, h.system, 0, kSelectAlreadyActive));
                return;
            }
            // HSMS-SS allows one selected host, so a second connection is told status 1 and then
            // closed.
            if (selectedId_ != 0) {
                WriteControl(c, ControlHeader(SType::SelectRsp, h.system, 0, kSelectAlreadyActive));
                Drop(now, c, "another host is selected", true);
                return;
            }
            WriteControl(c, ControlHeader(SType::SelectRsp, h.system, 0, kSelectOk));
            // Our own Select.req under way (active) is answered by this one.
            if (c.pending && c.pending->request == SType::SelectReq) c.pending.reset();
            break;
        }
        case SType::SelectRsp: {
            // The answer must match our open request in both type and system bytes; a late or
            // unknown one is rejected and leaves the state alone.
            if (!c.pending || c.pending->request != SType::SelectReq ||
                c.pending->system != h.system) {
                Reject(c, h, kRejectTransactionNotOpen);
                return;
            }
            c.pending.reset();
            // Status 0 alone selects. Any other closes the connection, and in active mode Forget
            // schedules the next attempt after T5.
            if (h.byte3 != kSelectOk) {
                Drop(now, c, "select refused with status " + std::to_string(h.byte3), true);
                return;
            }
            if (c.selected) return;
            break;
        }
        case SType::DeselectReq:
            if (!c.selected) {
                WriteControl(c,
                             ControlHeader(SType::DeselectRsp, h.system, 0, kDeselectNotSelected));
                return;
            }
            // Answered before Deselect, so the response is written ahead of anything the endpoint
            // does in OnDeselected.
            WriteControl(c, ControlHeader(SType::DeselectRsp, h.system, 0, kDeselectOk));
            Deselect(now, c);
            return;
        case SType::LinktestReq:
            WriteControl(c, ControlHeader(SType::LinktestRsp, h.system));
            return;
        case SType::LinktestRsp:
            if (!c.pending || c.pending->request != SType::LinktestReq ||
                c.pending->system != h.system) {
                Reject(c, h, kRejectTransactionNotOpen);
                return;
            }
            c.pending.reset();
            return;
        // We never send Deselect.req, so no transaction can be open for this response.
        case SType::DeselectRsp:
            Reject(c, h, kRejectTransactionNotOpen);
            return;
        case SType::RejectReq:
            // Only a reject of our open request has an effect. A rejected select closes the
            // connection; a rejected linktest just ends the transaction, since the host has shown
            // that it is there.
            if (c.pending && c.pending->system == h.system) {
                const bool select = c.pending->request == SType::SelectReq;
                c.pending.reset();
                if (select) Drop(now, c, "select rejected", true);
            }
            return;
        case SType::SeparateReq:
            Drop(now, c, "separate.req from the host", false);
            return;
        default:
            Reject(c, h, kRejectSTypeNotSupported);
            return;
    }
    // Selected (a Select.req accepted, or our own answered with 0).
    c.selected = true;
    // Select.req and Select.rsp meet here after the switch; the other cases have returned.
    c.t7.reset();
    // An interval of 0 turns our own linktests off; those of the host are still answered.
    if (settings_.timers.linktest.count() > 0) c.linktestAt = now + settings_.timers.linktest;
    selectedId_ = c.id;
    selected_.store(true, std::memory_order_release);
    if (log_ != nullptr) log_->Note("selected: " + PeerText(c.peer));
    endpoint_.OnSelected();
}

void Protocol::WriteControl(Connection& c, const Header& h) {
    if (log_ != nullptr) log_->Note(ControlText(false, h));
    transport_.Write(c.id, EncodeFrame(h, {}));
}

void Protocol::Reject(Connection& c, const Header& rejected, std::uint8_t reason) {
    // Byte 2 names what was refused: the PType for reason 2, else the SType. Data before selection
    // gives 0 with reason 4.
    const std::uint8_t what = reason == kRejectPTypeNotSupported ? rejected.ptype : rejected.stype;
    Header h = ControlHeader(SType::RejectReq, rejected.system, what, reason);
    // Session and system bytes are those of the refused message, so the host can tell which one is
    // meant; ControlHeader had set 0xFFFF.
    h.session = rejected.session;
    WriteControl(c, h);
}

void Protocol::StartControl(Time now, Connection& c, SType request) {
    const std::uint32_t system = NextSystem();
    // Recorded before the write, so the answer finds its transaction. Overwrites pending, so
    // callers make sure that none is open.
    c.pending = Connection::Pending{request, system, now + settings_.timers.t6};
    WriteControl(c, ControlHeader(request, system));
}

// ---------------------------------------------------------------------------
// 3. timers
// ---------------------------------------------------------------------------
void Protocol::Tick(Time now, Connection& c) {
    const Timers& t = settings_.timers;
    // Each expiry that drops the connection must return at once, as c no longer exists after Drop.
    if (c.t8 && *c.t8 <= now) {
        Drop(now, c, "T8: no byte for " + MillisText(t.t8) + " inside a message", true);
        return;
    }
    if (c.pending && c.pending->deadline <= now) {
        Drop(now, c,
             std::string("T6: no answer to ") +
                 STypeName(static_cast<std::uint8_t>(c.pending->request)) + " within " +
                 MillisText(t.t6),
             true);
        return;
    }
    if (!c.selected && c.t7 && *c.t7 <= now) {
        Drop(now, c, "T7: not selected within " + MillisText(t.t7), true);
        return;
    }
    if (c.selected && c.linktestAt && *c.linktestAt <= now) {
        // Moved on even when the linktest is left out for an open request; otherwise NextDeadline
        // would keep returning a time already past.
        c.linktestAt = now + t.linktest;
        if (!c.pending) StartControl(now, c, SType::LinktestReq);
    }
}

void Protocol::Tick(Time now) {
    // Works on a copy of the ids because the per-connection Tick may erase from connections_; Find
    // then skips those that are gone.
    std::vector<ConnectionId> ids;
    ids.reserve(connections_.size());
    for (const auto& c : connections_) ids.push_back(c->id);
    for (const ConnectionId id : ids)
        if (Connection* c = Find(id)) Tick(now, *c);

    // T3 is the same for all primaries, so entries appended in sending order are in deadline order
    // too, and the loop can stop at the first one not yet due.
    while (!t3Order_.empty() && t3Order_.front().first <= now) {
        const std::uint32_t system = t3Order_.front().second;
        t3Order_.pop_front();
        const auto it = outstanding_.find(system);
        // Skips entries whose reply has come, and those whose system bytes were used again: the
        // newer primary has a later deadline and an entry of its own.
        if (it == outstanding_.end() || it->second.deadline > now) continue;
        // Moved out and erased before the callback, so the endpoint may send from inside it
        // without disturbing this entry.
        const Message primary = std::move(it->second.primary);
        outstanding_.erase(it);
        if (log_ != nullptr)
            log_->Note("T3: no reply to " + CodeText(primary) + " sys " + Hex32(primary.system) +
                       " within " + MillisText(settings_.timers.t3));
        endpoint_.OnReplyTimeout(primary);
    }

    if (settings_.mode == Mode::Active && !stopped_ && !connecting_ && connections_.empty() &&
        connectAt_ && *connectAt_ <= now) {
        connectAt_.reset();
        // Set before Connect and held until Connected or ConnectFailed, so that no second attempt
        // starts in between.
        connecting_ = true;
        transport_.Connect();
    }
}

// Gives the time the next Tick is needed, or nothing when no timer runs. Its conditions follow
// those in Tick; a time given here that Tick would not act on would wake the caller for nothing.
std::optional<Time> Protocol::NextDeadline() const {
    std::optional<Time> next;
    auto consider = [&](const std::optional<Time>& t) {
        if (t && (!next || *t < *next)) next = t;
    };
    for (const auto& c : connections_) {
        consider(c->t8);
        if (!c->selected) consider(c->t7);
        if (c->pending) consider(c->pending->deadline);
        if (c->selected) consider(c->linktestAt);
    }
    // The front may belong to a primary already answered. That costs one early Tick, which removes
    // the entry.
    if (!t3Order_.empty()) consider(t3Order_.front().first);
    if (settings_.mode == Mode::Active && !connecting_ && connections_.empty())
        consider(connectAt_);
    return next;
}

// ---------------------------------------------------------------------------
// 4. data messages to the host
// ---------------------------------------------------------------------------
void Protocol::Send(Time now, Message msg) {
    Connection* c = selectedId_ != 0 ? Find(selectedId_) : nullptr;
    // A reply carries the system bytes of the primary it answers; 0 asks for new ones. This must
    // come before the header is built.
    if (msg.system == 0) msg.system = NextSystem();
    const Header h = DataHeader(settings_.deviceId, msg.stream, msg.function, msg.wbit, msg.system);
    if (c == nullptr) {
        if (log_ != nullptr) log_->Data(false, h, msg.body, "no host is selected: not sent");
        return;
    }
    if (log_ != nullptr) log_->Data(false, h, msg.body, "");
    transport_.Write(c->id, EncodeFrame(h, msg.body));
    // Only a primary that wants a reply is waited for: an odd function with the W bit. Replies and
    // the S9 messages of SendError are sent and forgotten.
    if (msg.wbit && (msg.function & 1) != 0) {
        const Time deadline = now + settings_.timers.t3;
        // The text is on its way and no longer needed, so waiting primaries hold no large buffers.
        // OnReplyTimeout therefore gets a message without its body.
        msg.body.clear();
        msg.body.shrink_to_fit();
        outstanding_[msg.system] = Awaited{std::move(msg), deadline};
        t3Order_.emplace_back(deadline, h.system);
    }
}

// Builds a stream 9 message whose body is the offending header as one binary item: 0x21, 0x0A and
// the ten header bytes, 12 in all. System stays unset, so Send assigns new system bytes.
void Protocol::SendError(Time now, std::uint8_t function, const Header& mhead) {
    Message m;
    m.stream = 9;
    m.function = function;
    const auto bytes = EncodeHeader(mhead);
    m.body.reserve(2 + bytes.size());
    m.body.push_back(0x21);  // B, one length byte
    m.body.push_back(static_cast<std::uint8_t>(bytes.size()));
    m.body.insert(m.body.end(), bytes.begin(), bytes.end());
    Send(now, std::move(m));
}

}  // namespace gem::hsms
