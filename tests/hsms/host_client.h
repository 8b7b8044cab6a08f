// host_client.h: a host's end of an HSMS connection for the tests: blocking
// operations on loopback, each read bounded by 10 s of real time (a bound
// for a broken test, never a timer under test).
#pragma once

#include "tests/hsms/wire.h"

#include <asio.hpp>

#include <chrono>
#include <cstdint>

namespace hsms_test {

class Host {
  public:
    // The equipment connects to us (active mode): one connection taken
    // from `listener`, blocking.
    bool Accept(asio::ip::tcp::acceptor& listener) {
        asio::error_code ec;
        listener.accept(socket_, ec);
        return !ec;
    }
    bool Connect(std::uint16_t port) {
        asio::error_code ec;
        socket_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
        return !ec;
    }
    void Write(const Bytes& b) { asio::write(socket_, asio::buffer(b)); }
    // One frame; false at the end of the stream or after 10 s.
    bool Read(Wire& w) {
        Bytes frame(4);
        bool ok = false;
        asio::async_read(socket_, asio::buffer(frame), [&](asio::error_code ec, std::size_t) {
            if (ec) return;
            const std::uint32_t length = static_cast<std::uint32_t>(frame[0]) << 24 |
                                         static_cast<std::uint32_t>(frame[1]) << 16 |
                                         static_cast<std::uint32_t>(frame[2]) << 8 | frame[3];
            frame.resize(4 + length);
            asio::async_read(socket_, asio::buffer(frame.data() + 4, length),
                             [&](asio::error_code e, std::size_t) { ok = !e; });
        });
        io_.restart();
        io_.run_for(std::chrono::seconds(10));
        if (!io_.stopped()) {
            socket_.cancel();
            io_.restart();
            io_.run();
            return false;
        }
        return ok && Parse(frame, w);
    }
    // The other end closes the connection (no frame comes before the end).
    bool ReadsEnd() {
        Wire w;
        return !Read(w);
    }

  private:
    asio::io_context io_;
    asio::ip::tcp::socket socket_{io_};
};

}  // namespace hsms_test
