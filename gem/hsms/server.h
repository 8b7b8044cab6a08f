// server.h: the HSMS side on sockets: the protocol (protocol.h) on a thread
// of its own, over standalone Asio.
//
// Passive (default): listens on HOST:PORT (port 0 picks a free one, Port()
// names it) and serves the connections the protocol keeps. Active: connects
// to HOST:PORT, again T5 after every failure or loss.
//
// `Send` may be called from any thread: it takes fresh system bytes where
// the message needs them and posts the message to the HSMS thread, where the
// protocol writes it (or drops it, when the host has gone meanwhile). Every
// Endpoint call is made on the HSMS thread, one at a time.
//
// A connection whose host takes no data while more than kMaxQueuedBytes wait
// to be written to it is closed (a warning); a connection the protocol
// closes is closed once what is queued on it is written, or after 1 s.
#pragma once

#include "gem/hsms/protocol.h"
#include "gem/session.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace gem::hsms {

inline constexpr std::size_t kMaxQueuedBytes = 64u << 20;

struct ServerOptions {
    Settings settings;
    std::string host = "127.0.0.1";  // numeric IPv4 or IPv6 address
    std::uint16_t port = 5000;
};

// "tcp:HOST:PORT": HOST a numeric IPv4 address, "localhost" (127.0.0.1) or
// an IPv6 address in brackets ("tcp:[::1]:5000"), PORT 0..65535. No name is
// looked up. 0 read, 1 not (*why says what is wrong).
[[nodiscard]] int ParseTcpEndpoint(std::string_view text, std::string& host, std::uint16_t& port,
                                   std::string* why);
// An address as --allow names it, in Peer::address's form; false when the
// text is no numeric IPv4 or IPv6 address.
bool CanonicalAddress(std::string_view text, std::string& out);

class Server final : public Session {
  public:
    // `log` may be null; it and `endpoint` outlive the server.
    Server(const ServerOptions& options, Endpoint& endpoint, Log* log);
    ~Server() override;  // Stop()

    // Opens the listener (passive) and starts the HSMS thread. 0 started,
    // 1 not (*why: the address could not be listened on).
    [[nodiscard]] int Start(std::string* why);
    // Separates from the selected host, closes everything and ends the
    // thread (at most about 1 s for connections that take no data).
    void Stop();
    // The port listened on (passive, after Start).
    std::uint16_t Port() const;
    bool IsSelected() const;

    std::uint32_t Send(Message msg) override;
    std::uint16_t DeviceId() const override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace gem::hsms
