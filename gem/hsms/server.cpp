// server.cpp: the HSMS side on sockets, over standalone Asio.
//
// One io_context on the HSMS thread runs the acceptor (or the connection
// attempt), every connection's reads and writes and one timer set to the
// protocol's next deadline. Every protocol call is made from a handler on
// that thread; what the protocol asks of the transport from inside a call
// (a write, a close) is done at once or posted, never by calling it back.
//
// Sections
//   1. endpoints and addresses
//   2. connections
//   3. the server
#include "gem/hsms/server.h"

#include <asio.hpp>

#include <array>
#include <charconv>
#include <deque>
#include <thread>
#include <unordered_map>

#ifdef __linux__
#include <pthread.h>
#endif

namespace gem::hsms {

using asio::ip::tcp;

// ---------------------------------------------------------------------------
// 1. endpoints and addresses
// ---------------------------------------------------------------------------
namespace {

asio::ip::address Plain(const asio::ip::address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    return a;
}

Peer PeerOf(const tcp::endpoint& e) {
    const asio::ip::address a = Plain(e.address());
    return Peer{a.to_string(), e.port(), a.is_loopback()};
}

}  // namespace

bool CanonicalAddress(std::string_view text, std::string& out) {
    asio::error_code ec;
    // make_address only parses numeric text and asks no resolver, so a host name ends in ec. `out`
    // is left untouched in that case.
    const asio::ip::address a = asio::ip::make_address(std::string(text), ec);
    if (ec) return false;
    out = Plain(a).to_string();
    return true;
}

// Splits the text at the colon before the port, checks both halves, and writes host and port only
// once both are good; on failure the caller's values stay as they were.
int ParseTcpEndpoint(std::string_view text, std::string& host, std::uint16_t& port,
                     std::string* why) {
    auto fail = [&](const char* what) {
        if (why != nullptr) *why = what;
        return 1;
    };
    if (text.substr(0, 4) != "tcp:") return fail("not tcp:HOST:PORT");
    std::string_view rest = text.substr(4);
    std::string_view address;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        // The size test comes before the index, so text ending at the bracket is refused rather
        // than read past. With "[::1]:5000" the bracket is at 4 and the colon at 5, leaving "::1"
        // as the address and "5000" as the port.
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return fail("an IPv6 address is written in brackets: tcp:[ADDRESS]:PORT");
        address = rest.substr(1, close - 1);
        rest = rest.substr(close + 2);
    } else {
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) return fail("no port: tcp:HOST:PORT");
        address = rest.substr(0, colon);
        rest = rest.substr(colon + 1);
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // Each test catches a different input: "" is empty, "99999999999" overflows and sets ec, "80x"
    // stops before its end, and 70000 parses but is beyond 65535. A minus sign is refused too, as
    // value is unsigned.
    if (rest.empty() || ec != std::errc() || end != rest.data() + rest.size() || value > 65535)
        return fail("the port is no number 0..65535");
    std::string canonical;
    if (address == "localhost")
        canonical = "127.0.0.1";
    else if (!CanonicalAddress(address, canonical))
        return fail("the host is no numeric address (no name is looked up)");
    host = canonical;
    port = static_cast<std::uint16_t>(value);
    return 0;
}

// ---------------------------------------------------------------------------
// 2. connections
// ---------------------------------------------------------------------------
namespace {

constexpr std::size_t kReadBuffer = 64 * 1024;
constexpr auto kCloseGrace = std::chrono::seconds(1);
constexpr std::size_t kGather = 64;  // frames written by one call

// One socket with its read buffer and write queue. Pending handlers hold it by shared_ptr, so it
// outlives its entry in conns until the last of them has run.
struct Conn {
    ConnectionId id;
    tcp::socket socket;
    std::array<std::uint8_t, kReadBuffer> buf{};
    std::deque<std::vector<std::uint8_t>> queue;
    std::size_t queued = 0;    // bytes in queue
    // Non-zero while an async_write runs; Write looks at it so that two writes never overlap on
    // one socket. The frames counted stay at the front of the queue until the write completes.
    std::size_t inFlight = 0;  // frames of queue being written
    bool closing = false;      // the protocol has closed it: no more reads
    bool closed = false;       // the socket is closed
    // Started by Close when frames are still queued; it bounds how long a peer that stops reading
    // can hold a closing connection open.
    asio::steady_timer grace;

    Conn(ConnectionId i, tcp::socket s)
        : id(i), socket(std::move(s)), grace(socket.get_executor()) {}
};

}  // namespace

// ---------------------------------------------------------------------------
// 3. the server
// ---------------------------------------------------------------------------
struct Server::Impl final : Transport {
    ServerOptions options;
    Log* log;
    asio::io_context io{1};
    // Keeps io.run() from returning while no operation is pending; Stop releases it so that the
    // thread can end.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    tcp::acceptor acceptor{io};
    asio::steady_timer timer{io};
    asio::steady_timer acceptRetry{io};
    // The deadline the timer is set to, empty when no wait counts. Rearm compares against it to
    // skip needless resets and to recognise outdated waits.
    std::optional<Time> armed;
    std::unique_ptr<tcp::socket> connecting;
    Protocol protocol;
    std::unordered_map<ConnectionId, std::shared_ptr<Conn>> conns;
    // Starts at 1 because 0 means no connection. Ids are not reused, so a Closed posted late
    // cannot hit a newer connection.
    ConnectionId nextId = 1;
    std::uint16_t port = 0;
    std::thread thread;
    bool started = false;

    Impl(const ServerOptions& o, Endpoint& endpoint, Log* l)
        : options(o), log(l), protocol(o.settings, *this, endpoint, l) {}

    // After every protocol call: the timer set to its next deadline.
    void Rearm() {
        const std::optional<Time> next = protocol.NextDeadline();
        if (next == armed) return;
        armed = next;
        if (!next) {
            timer.cancel();
            return;
        }
        timer.expires_at(*next);
        timer.async_wait([this, at = *next](const asio::error_code& ec) {
            // A wait that had already expired when the timer was moved still arrives without an
            // error; the comparison with armed drops it.
            if (ec || armed != at) return;
            // Cleared before Tick so that the Rearm below sets the timer again even if the
            // protocol returns the same deadline.
            armed.reset();
            protocol.Tick(Clock::now());
            Rearm();
        });
    }

    void StartAccept() {
        acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
            if (!ec) {
                asio::error_code e;
                // Fails when the peer has already gone; the socket is then dropped without the
                // protocol hearing of it, and accepting goes on.
                const tcp::endpoint remote = socket.remote_endpoint(e);
                if (!e) {
                    socket.set_option(tcp::no_delay(true), e);
                    auto c = std::make_shared<Conn>(nextId++, std::move(socket));
                    // Entered in conns before the protocol is told, because Accepted may at once
                    // call Write or Close, and both look the connection up by id.
                    conns.emplace(c->id, c);
                    protocol.Accepted(Clock::now(), c->id, PeerOf(remote));
                    // The protocol may have refused the peer inside Accepted; Close has then set
                    // closing, and no read is started.
                    if (!c->closing) StartRead(c);
                    Rearm();
                }
                StartAccept();
                return;
            }
            // Out of descriptors or the like: try again a little later
            // rather than at once.
            acceptRetry.expires_after(std::chrono::milliseconds(100));
            acceptRetry.async_wait([this](const asio::error_code& e) {
                if (!e && acceptor.is_open()) StartAccept();
            });
        });
    }

    void StartRead(const std::shared_ptr<Conn>& c) {
        c->socket.async_read_some(
            asio::buffer(c->buf), [this, c](const asio::error_code& ec, std::size_t n) {
                // A read that ends after the connection was closed from this side is not reported:
                // the protocol has either forgotten the connection or gets its Closed from the
                // code that closed the socket.
                if (c->closing || c->closed) return;
                if (ec) {
                    // Closing first removes the connection from conns, so anything the protocol
                    // still writes to this id while handling Closed is ignored.
                    CloseSocket(*c);
                    protocol.Closed(Clock::now(), c->id,
                                    ec == asio::error::eof ? "the host closed it" : ec.message());
                    Rearm();
                    return;
                }
                // The span points into c->buf, which the next read overwrites; that read starts
                // only after Received has returned.
                protocol.Received(Clock::now(), c->id, std::span(c->buf.data(), n));
                Rearm();
                if (!c->closing) StartRead(c);
            });
    }

    // Writes up to kGather frames from the front of the queue in one call, then repeats until the
    // queue is empty: 100 waiting frames go out as 64 and then 36. The caller makes sure that the
    // queue is not empty and no write is running.
    void StartWrite(const std::shared_ptr<Conn>& c) {
        std::vector<asio::const_buffer> buffers;
        const std::size_t n = std::min(c->queue.size(), kGather);
        buffers.reserve(n);
        // The buffers point at the queued frames without copying them. Write may append meanwhile,
        // since push_back on a deque leaves references to its elements valid; nothing may be
        // popped before the handler runs.
        for (std::size_t i = 0; i < n; ++i) buffers.push_back(asio::buffer(c->queue[i]));
        c->inFlight = n;
        asio::async_write(c->socket, buffers, [this, c](const asio::error_code& ec, std::size_t) {
            if (c->closed) return;
            for (std::size_t i = 0; i < c->inFlight; ++i) {
                c->queued -= c->queue.front().size();
                c->queue.pop_front();
            }
            c->inFlight = 0;
            if (ec) {
                CloseSocket(*c);
                // When the protocol itself asked for the close it has forgotten the connection, so
                // a failed last write is not reported.
                if (!c->closing) {
                    protocol.Closed(Clock::now(), c->id, ec.message());
                    Rearm();
                }
                return;
            }
            if (!c->queue.empty())
                StartWrite(c);
            else if (c->closing)
                CloseSocket(*c);
        });
    }

    // Closes the socket once; later calls do nothing. Erasing from conns may drop the map's last
    // hold on the connection, so callers keep a shared_ptr of their own across the call. Pending
    // reads and writes then complete and return early on `closed`.
    void CloseSocket(Conn& c) {
        if (c.closed) return;
        c.closed = true;
        asio::error_code ec;
        c.socket.shutdown(tcp::socket::shutdown_both, ec);
        c.socket.close(ec);
        c.grace.cancel();
        conns.erase(c.id);
    }

    // Transport
    void Write(ConnectionId id, std::vector<std::uint8_t> frame) override {
        const auto it = conns.find(id);
        // A frame for an unknown or closing connection is dropped without an error, so nothing
        // follows the last frame queued before Close.
        if (it == conns.end() || it->second->closing) return;
        const std::shared_ptr<Conn> c = it->second;
        c->queued += frame.size();
        c->queue.push_back(std::move(frame));
        // queued includes the new frame and those in flight, which count until their write
        // completes. Exactly 67108864 bytes waiting is still accepted; one more closes the
        // connection.
        if (c->queued > kMaxQueuedBytes) {
            // The host reads nothing: the protocol learns it from a handler
            // of its own, not from inside this call.
            CloseSocket(*c);
            asio::post(io, [this, id] {
                protocol.Closed(Clock::now(), id,
                                "the host takes no data (" + std::to_string(kMaxQueuedBytes) +
                                    " bytes wait for it)");
                Rearm();
            });
            if (log != nullptr) log->Warn("a host takes no data; its connection is closed");
            return;
        }
        // If a write is running, its handler finds the new frame in the queue and sends it.
        if (c->inFlight == 0) StartWrite(c);
    }

    void Close(ConnectionId id) override {
        const auto it = conns.find(id);
        if (it == conns.end()) return;
        const std::shared_ptr<Conn> c = it->second;
        // Set before the queue is looked at: it stops further reads and writes, and tells the
        // write handler to close the socket once the queue has drained. A Separate.req queued just
        // before therefore still goes out.
        c->closing = true;
        if (c->queue.empty()) {
            CloseSocket(*c);
            return;
        }
        c->grace.expires_after(kCloseGrace);
        c->grace.async_wait([this, c](const asio::error_code& ec) {
            // CloseSocket cancels this timer when the queue drains in time, so the wait then ends
            // with an error and does nothing.
            if (!ec) CloseSocket(*c);
        });
    }

    void Connect() override {
        asio::error_code ec;
        const asio::ip::address address = asio::ip::make_address(options.host, ec);
        if (ec) {
            // Connect is called from inside a protocol call, so the failure is posted rather than
            // reported by calling back into the protocol.
            asio::post(io, [this, why = ec.message()] {
                protocol.ConnectFailed(Clock::now(), why);
                Rearm();
            });
            return;
        }
        connecting = std::make_unique<tcp::socket>(io);
        connecting->async_connect(
            tcp::endpoint(address, options.port), [this](const asio::error_code& e) {
                // Stop closes the socket of an attempt under way, which ends here as aborted; the
                // protocol is not told, since it has already been stopped.
                if (e == asio::error::operation_aborted || connecting == nullptr) return;
                if (e) {
                    connecting.reset();
                    protocol.ConnectFailed(Clock::now(), e.message());
                    Rearm();
                    return;
                }
                asio::error_code e2;
                const tcp::endpoint remote = connecting->remote_endpoint(e2);
                connecting->set_option(tcp::no_delay(true), e2);
                // The socket moves into the Conn, and connecting is emptied before the protocol is
                // called, so a new attempt can use it.
                auto c = std::make_shared<Conn>(nextId++, std::move(*connecting));
                connecting.reset();
                conns.emplace(c->id, c);
                protocol.Connected(Clock::now(), c->id, PeerOf(remote));
                if (!c->closing) StartRead(c);
                Rearm();
            });
    }
};

Server::Server(const ServerOptions& options, Endpoint& endpoint, Log* log)
    : impl_(std::make_unique<Impl>(options, endpoint, log)) {}

Server::~Server() {
    Stop();
}

// Opens the listener on the caller's thread, so that an address in use is reported directly, then
// hands everything else to the HSMS thread. A call while already started returns 0 and changes
// nothing.
int Server::Start(std::string* why) {
    Impl& s = *impl_;
    if (s.started) return 0;
    if (s.options.settings.mode == Mode::Passive) {
        asio::error_code ec;
        const asio::ip::address address = asio::ip::make_address(s.options.host, ec);
        const tcp::endpoint at(address, s.options.port);
        // Each step runs only if those before it succeeded, so ec keeps the first failure, a host
        // that is no numeric address included.
        if (!ec) static_cast<void>(s.acceptor.open(at.protocol(), ec));
#ifndef _WIN32
        // A restart binds again at once (the old connections' TIME_WAIT). On
        // Windows the same option would let another program take the port.
        if (!ec) static_cast<void>(s.acceptor.set_option(tcp::acceptor::reuse_address(true), ec));
#endif
        if (!ec) static_cast<void>(s.acceptor.bind(at, ec));
        if (!ec)
            static_cast<void>(s.acceptor.listen(asio::socket_base::max_listen_connections, ec));
        if (ec) {
            if (why != nullptr) *why = ec.message();
            asio::error_code ignored;
            static_cast<void>(s.acceptor.close(ignored));
            return 1;
        }
        // Asked of the socket rather than taken from the options, because port 0 lets the system
        // choose. It is stored before the thread starts.
        s.port = s.acceptor.local_endpoint(ec).port();
        s.StartAccept();
    }
    // Posted so that the protocol's first call also runs on the HSMS thread; the handler waits in
    // the io_context until run() begins.
    asio::post(s.io, [&s] {
        s.protocol.Start(Clock::now());
        s.Rearm();
    });
    s.started = true;
    s.thread = std::thread([&s] {
#ifdef __linux__
        // Named for the tools that show a process's threads (top -H, /proc).
        (void)pthread_setname_np(pthread_self(), "gem-hsms");
#endif
        s.io.run();
    });
    return 0;
}

// Posts the shutdown to the HSMS thread and waits for that thread to end. It must not be called
// from an Endpoint call, as the thread would then be joining itself. A second call, such as the
// destructor's after an explicit Stop, returns at once.
void Server::Stop() {
    Impl& s = *impl_;
    if (!s.started) return;
    s.started = false;
    asio::post(s.io, [&s] {
        s.protocol.Stop(Clock::now());
        asio::error_code ec;
        static_cast<void>(s.acceptor.close(ec));
        if (s.connecting != nullptr) static_cast<void>(s.connecting->close(ec));
        s.armed.reset();
        s.timer.cancel();
        s.acceptRetry.cancel();
        // With the guard gone, run() returns once the remaining handlers are done: connections
        // still sending their last frames finish first, or are cut off by their grace timer.
        s.work.reset();
    });
    if (s.thread.joinable()) s.thread.join();
}

std::uint16_t Server::Port() const {
    return impl_->port;
}

bool Server::IsSelected() const {
    return impl_->protocol.IsSelected();
}

// Returns the system bytes the message goes out with, or 0 when no host is selected. A non-zero
// result means posted, not written: the host may be gone by the time the handler runs.
std::uint32_t Server::Send(Message msg) {
    Impl& s = *impl_;
    if (!s.protocol.IsSelected()) return 0;
    // System bytes already set are kept, as a reply must carry those of its primary; only 0 is
    // replaced by a fresh number.
    if (msg.system == 0) msg.system = s.protocol.NextSystem();
    // Copied out first because msg is moved into the handler below.
    const std::uint32_t system = msg.system;
    // Posting also lets an Endpoint call use Send: the protocol is entered again only after the
    // current handler has returned.
    asio::post(s.io, [&s, m = std::move(msg)]() mutable {
        s.protocol.Send(Clock::now(), std::move(m));
        s.Rearm();
    });
    return system;
}

std::uint16_t Server::DeviceId() const {
    return impl_->options.settings.deviceId;
}

}  // namespace gem::hsms
