// protocol.h: HSMS-SS, the connection's states and timers, without sockets.
//
// `Protocol` is the whole HSMS side but the transport: it is fed what
// happens to the connections (a peer accepted, bytes received, a connection
// closed, the time) and answers through a `Transport` (write a frame, close
// a connection, start a connection attempt) and the `Endpoint` (the
// equipment model). It never reads a clock: every call carries the time, and
// `NextDeadline` says when it wants `Tick`, so the tests run every timer on
// a clock of their own and the socket side (server.h) on the steady clock.
//
// The protocol (SEMI E37, single session E37.1):
//   - passive (default): connections are accepted; a peer whose address is
//     not on the allow list is closed at once (a warning); beyond the most
//     connections kept, the oldest one not selected is closed for the new
//     one; a connection that sends no Select.req within T7 is closed. Active: one connection
//     attempt at a time, T5 between attempts, Select.req sent at once and its answer awaited T6.
//   - one selected host at a time: a Select.req on another connection while
//     one is selected is answered "already active" (1) and that connection
//     closed; on the selected one it is answered 1 and nothing changes.
//   - Deselect.req: answered 0 and the host is no longer selected (T7 runs
//     again); 1 when nothing is selected. Separate.req closes the connection.
//   - Linktest.req is answered in every state; with a linktest period set,
//     a Linktest.req is sent every period while selected and its answer
//     awaited T6 (as every control transaction of ours: none within T6
//     closes the connection).
//   - a frame with a PType other than 0 gets Reject.req reason 2, an
//     unknown SType reason 1, a data message while not selected reason 4,
//     an answer to no request of ours reason 3; a length below 10 makes the
//     stream unreadable: Separate.req, then the connection is closed.
//   - a data message of the selected host: one longer than the maximum is
//     answered S9F11 from its header (MHEAD, the 10 header bytes) and its
//     text passed over unstored, the connection stays; a device id other
//     than ours gets S9F1 (MHEAD); a reply goes to the endpoint when a
//     primary of ours waits for it (else it is dropped, noted in the
//     trace); a primary always goes to the endpoint.
//   - T3: a primary of ours with the W bit waits T3 for its reply, then
//     Endpoint::OnReplyTimeout.
//   - T8: a connection that stops inside a frame for T8 is closed.
//
// Threads: every member but `NextSystem` and `IsSelected` is called on one
// thread (the HSMS thread), one call at a time, and never from inside an
// Endpoint call (Session::Send posts to the HSMS thread instead).
//
// Sections
//   1. settings
//   2. what the protocol asks of its surroundings
//   3. the protocol
#pragma once

#include "gem/hsms/frame.h"
#include "gem/session.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace gem::hsms {

// ---------------------------------------------------------------------------
// 1. settings
// ---------------------------------------------------------------------------
using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;
using Millis = std::chrono::milliseconds;

struct Timers {
    Millis t3{45000};    // reply timeout
    Millis t5{10000};    // between connection attempts (active)
    Millis t6{5000};     // control transaction timeout
    Millis t7{10000};    // not selected timeout
    Millis t8{5000};     // between the bytes of one frame
    Millis linktest{0};  // our Linktest.req period while selected; 0 none
};

enum class Mode : std::uint8_t { Passive, Active };

// A peer's address as text (IPv4 dotted, IPv6 as written by the system; an
// IPv4-mapped IPv6 address as its IPv4 form) and whether it is a loopback
// address (127.0.0.0/8, ::1).
struct Peer {
    std::string address;
    std::uint16_t port = 0;  // for the trace only
    bool loopback = false;
};

// Who may connect: every loopback address (the default), or exactly the
// addresses named (--allow), in the same text form as Peer::address.
struct AllowList {
    bool loopback = true;
    std::vector<std::string> addresses;
};
bool PeerAllowed(const AllowList& allow, const Peer& peer);

struct Settings {
    Mode mode = Mode::Passive;
    std::uint16_t deviceId = 0;
    Timers timers;
    std::uint32_t maxMessage = kDefaultMaxMessage;  // length field, header included; >= 10
    AllowList allow;
    std::size_t maxConnections = 8;  // connections kept at once (passive)
};

// ---------------------------------------------------------------------------
// 2. what the protocol asks of its surroundings
// ---------------------------------------------------------------------------
using ConnectionId = std::uint64_t;  // 0 is none

class Transport {
  public:
    virtual ~Transport() = default;
    // Queues a frame on the connection.
    virtual void Write(ConnectionId id, std::vector<std::uint8_t> frame) = 0;
    // Closes the connection once what is queued on it is written; the
    // protocol has forgotten it (Closed is not called for it).
    virtual void Close(ConnectionId id) = 0;
    // Active mode: starts one connection attempt, answered by Connected or
    // ConnectFailed.
    virtual void Connect() = 0;
};

// The GEM trace and the warnings (trace.h writes them).
class Log {
  public:
    virtual ~Log() = default;
    // A change of a connection: "hsms: TEXT" in the trace.
    virtual void Note(const std::string& text) = 0;
    // The same, and one line on stderr (a refused peer, a dropped host).
    virtual void Warn(const std::string& text) = 0;
    // A data message as it passed; `note` (may be empty) follows its header
    // line; `text` is empty when the message's text was not read.
    virtual void Data(bool fromHost, const Header& header, std::span<const std::uint8_t> text,
                      const std::string& note) = 0;
};

// ---------------------------------------------------------------------------
// 3. the protocol
// ---------------------------------------------------------------------------
class Protocol {
  public:
    // `log` may be null.
    Protocol(const Settings& settings, Transport& transport, Endpoint& endpoint, Log* log);
    ~Protocol();

    // Active mode: the first connection attempt (passive: nothing).
    void Start(Time now);
    // Closes every connection, the selected host's after a Separate.req.
    void Stop(Time now);

    // Passive: a peer connected.
    void Accepted(Time now, ConnectionId id, const Peer& peer);
    // Active: the attempt succeeded / failed (the next one after T5).
    void Connected(Time now, ConnectionId id, const Peer& peer);
    void ConnectFailed(Time now, const std::string& why);
    // Bytes from a connection, in any pieces.
    void Received(Time now, ConnectionId id, std::span<const std::uint8_t> bytes);
    // The peer closed the connection or it failed.
    void Closed(Time now, ConnectionId id, const std::string& why);
    // Runs every timer due at `now`.
    void Tick(Time now);
    // When Tick is next wanted; nullopt when no timer runs.
    std::optional<Time> NextDeadline() const;

    // A data message for the selected host (Session::Send, on this thread).
    // A primary with the W bit waits T3 for its reply. Dropped (noted in the
    // trace) when nothing is selected any more.
    void Send(Time now, Message msg);

    // Any thread.
    std::uint32_t NextSystem();
    bool IsSelected() const { return selected_.load(std::memory_order_acquire); }

    const Settings& GetSettings() const { return settings_; }
    std::size_t ConnectionCount() const { return connections_.size(); }
    std::size_t RepliesAwaited() const { return outstanding_.size(); }

  private:
    struct Connection;
    struct Awaited {
        Message primary;  // header fields only
        Time deadline;
    };

    Connection* Find(ConnectionId id);
    void Add(Time now, ConnectionId id, const Peer& peer);
    void Drop(Time now, Connection& c, const std::string& why, bool warn);
    void Forget(Time now, ConnectionId id);
    void Deselect(Time now, Connection& c);
    void Frame(Time now, Connection& c, ReadEvent event);
    void DataFrame(Time now, Connection& c, ReadEvent event);
    void ControlFrame(Time now, Connection& c);
    void WriteControl(Connection& c, const Header& h);
    void Reject(Connection& c, const Header& rejected, std::uint8_t reason);
    void SendError(Time now, std::uint8_t function, const Header& mhead);
    void StartControl(Time now, Connection& c, SType request);
    void Tick(Time now, Connection& c);

    Settings settings_;
    Transport& transport_;
    Endpoint& endpoint_;
    Log* log_;
    std::vector<std::unique_ptr<Connection>> connections_;
    ConnectionId selectedId_ = 0;
    std::atomic<bool> selected_{false};
    std::atomic<std::uint32_t> system_{0};
    // Active mode: an attempt under way / when the next one starts.
    bool connecting_ = false;
    std::optional<Time> connectAt_;
    bool stopped_ = false;
    // Our primaries awaiting a reply: by system bytes, and in the order
    // their T3 ends (all wait the same T3; entries already answered are
    // passed over).
    std::unordered_map<std::uint32_t, Awaited> outstanding_;
    std::deque<std::pair<Time, std::uint32_t>> t3Order_;
};

}  // namespace gem::hsms
