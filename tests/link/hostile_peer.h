// hostile_peer.h: a board peer that misbehaves on purpose. It serves this
// process's simulated board over a Unix or TCP socket, in the port form and
// (when scripted so) the program form of the socket backends, with a decoder
// of its own, and follows a script of faults: garbage words, answers one
// byte too long or too short, a wrong value count, delays, silence, a closed
// connection, a board that is always busy.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace linktest {

enum class PeerFault : std::uint8_t {
    None,
    Close,        // closes the connection at the trigger, the access not made
    Silence,      // stops answering (and serving) at the trigger
    ShortAnswer,  // answers one byte at the trigger, then is silent
    ExtraByte,    // the answer at the trigger carries one byte too many
    WrongCount,   // program form: the answer at the trigger claims one value more
    Garbage,      // every value read from the trigger on is random
    Slow,         // every answer from the trigger on is delayMs late
    AlwaysBusy,   // the status register always shows the busy bit 0x0800
    SilentHello,  // never answers the hello (nor anything after it)
};

struct PeerScript {
    PeerFault fault = PeerFault::None;
    bool programs = true;             // answers the hello: the client uses the program form
    unsigned afterDataReads = 0;      // the fault hits the data-port read after this many
    unsigned delayMs = 0;             // Slow
    bool firstConnectionOnly = true;  // later connections are served cleanly
};

class HostilePeer {
  public:
    // tcp false: a Unix socket (on Windows, TCP all the same).
    HostilePeer(const PeerScript& script, bool tcp);
    ~HostilePeer();
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    // The endpoint as ORX_BOARD names it ("unix:PATH" or "tcp:127.0.0.1:PORT").
    const std::string& Endpoint() const { return endpoint_; }
    bool Faulted() const { return faulted_.load(); }
    unsigned Connections() const { return connections_.load(); }
    // Connections the client closed (seen by the peer within about 20 ms).
    unsigned ClientsGone() const { return clientsGone_.load(); }

  private:
    void Serve();
    void Session(std::intptr_t fd, bool hostile);

    PeerScript script_;
    std::intptr_t listen_ = -1;  // the listening socket
    std::string path_;
    std::string endpoint_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> faulted_{false};
    std::atomic<unsigned> connections_{0};
    std::atomic<unsigned> clientsGone_{0};
    std::thread thread_;
};

}  // namespace linktest
