// hostile_peer.cpp: the misbehaving board peer of the hostile-peer tests.
#include "hostile_peer.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <portio.h>
#include <sim_board.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace linktest {
namespace {

// The few socket calls the peer makes, on both kinds of system.
#ifdef _WIN32
using Fd = SOCKET;
// Windows raises no signal when a send hits a closed connection, so no flag is needed there.
constexpr int kNoSignal = 0;
using Length = int;
// Positive when the descriptor has something to read, 0 at the timeout, negative on error; the
// callers treat the last two alike and poll again.
int Poll(Fd fd, int ms) {
    WSAPOLLFD p{fd, POLLRDNORM, 0};
    return WSAPoll(&p, 1, ms);
}
Fd Accept(Fd listener) {
    return accept(listener, nullptr, nullptr);
}
void Close(Fd fd) {
    closesocket(fd);
}
#else
using Fd = int;
// Without this flag a send to a client that has already closed would raise SIGPIPE and end the
// whole test process; with it, send just fails.
constexpr int kNoSignal = MSG_NOSIGNAL;
using Length = socklen_t;
int Poll(Fd fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms);
}
// An accepted socket does not take over the listener's close-on-exec flag, so it is set again
// here.
Fd Accept(Fd listener) {
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}
void Close(Fd fd) {
    close(fd);
}
#endif
// On Windows the cast turns -1 into the largest SOCKET value, which is INVALID_SOCKET, so one
// comparison serves both systems.
constexpr Fd kNoFd = static_cast<Fd>(-1);

constexpr unsigned short kData = 0x300;
constexpr unsigned short kStatus = 0x310;
constexpr unsigned short kBusyBit = 0x0800;

// Appends the low 16 bits, high byte first: 0x1234 becomes 0x12, 0x34.
void Put(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// send may take only part of the bytes, hence the loop. False means the connection failed, perhaps
// after some bytes had gone out.
bool SendAll(Fd fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto n = send(fd, reinterpret_cast<const char*>(bytes.data()) + at,
                            static_cast<int>(bytes.size() - at), kNoSignal);
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

// One connection's state while serving it.
struct Served {
    const PeerScript& script;
    // Whether this connection follows the script's fault at all; later ones may be served without
    // it.
    bool hostile;
    bool on;  // the fault has hit
    // Counts data-port reads until the fault hits; the hello and reads of other ports do not
    // count.
    unsigned dataReads = 0;
    // The fixed seed gives each session the same sequence of garbage words.
    std::mt19937 random{7};
};

// Makes one read; nullopt when the fault cuts the transfer here (the access
// is not made).
std::optional<unsigned short> Read(Served& s, unsigned short port, std::atomic<bool>& faulted) {
    // The increment stands last so that it runs only for data reads that can still trigger the
    // fault. With afterDataReads 434, reads 1 to 434 pass and read 435 turns the fault on.
    if (port == kData && s.hostile && !s.on && ++s.dataReads > s.script.afterDataReads) {
        s.on = true;
        faulted = true;
    }
    const PeerFault f = s.script.fault;
    // This comes before the board is touched: the word that was asked for is not taken from the
    // board, so a later connection can still read it.
    if (s.on && (f == PeerFault::Close || f == PeerFault::Silence || f == PeerFault::ShortAnswer)) {
        return std::nullopt;
    }
    unsigned short value = sim::BoardIn(port);
    // The real read has already been made, so the board moves on as usual and only the reported
    // value is replaced.
    if (s.on && f == PeerFault::Garbage) value = static_cast<unsigned short>(s.random());
    // Depends on hostile, not on the trigger, so the busy bit shows from the first status read.
    if (s.hostile && f == PeerFault::AlwaysBusy && port == kStatus) value |= kBusyBit;
    return value;
}

}  // namespace

HostilePeer::HostilePeer(const PeerScript& script, bool tcp) : script_(script) {
#ifdef _WIN32
    WSADATA data;
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    tcp = true;  // no Unix sockets here
#endif
    // Together with the process id this gives each Unix-socket peer of a run its own path.
    static std::atomic<unsigned> serial{0};
    if (tcp) {
#ifdef _WIN32
        const Fd fd =
            WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
#else
        const Fd fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
        listen_ = static_cast<std::intptr_t>(fd);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Length length = sizeof address;
        EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        // The port was left at 0 for bind, so the system picked a free one; it has to be read back
        // before the endpoint can be named.
        EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        endpoint_ = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    } else {
#ifndef _WIN32
        path_ = testing::TempDir() + "orx-hostile-" + std::to_string(getpid()) + "-" +
                std::to_string(serial++) + ".sock";
        listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying one byte less than the zeroed field holds keeps the path terminated.
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(listen_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        endpoint_ = "unix:" + path_;
#endif
    }
    // Listening starts before the constructor returns, so a client may connect at once; it waits
    // in the backlog until the thread accepts it.
    EXPECT_EQ(listen(static_cast<Fd>(listen_), 4), 0);
    thread_ = std::thread([this] { Serve(); });
}

HostilePeer::~HostilePeer() {
    // The order matters: the thread polls listen_ until it sees stop_, so the socket may be closed
    // only after the join.
    stop_ = true;
    thread_.join();
    Close(static_cast<Fd>(listen_));
#ifdef _WIN32
    WSACleanup();
#else
    // Closing a Unix socket leaves its file behind. path_ is empty for a TCP peer.
    if (!path_.empty()) unlink(path_.c_str());
#endif
}

// Serves one connection at a time; a second client stays in the backlog until the current session
// ends.
void HostilePeer::Serve() {
    while (!stop_.load()) {
        // The short timeout bounds how long a stop goes unnoticed while no client comes.
        if (Poll(static_cast<Fd>(listen_), 20) <= 0) continue;
        const Fd fd = Accept(static_cast<Fd>(listen_));
        if (fd == kNoFd) continue;
        const int on = 1;
        // Sends small answers without delay on TCP. The call fails on a Unix socket, where it is
        // not needed, so the result is dropped.
        static_cast<void>(setsockopt(fd, IPPROTO_TCP, TCP_NODELAY,
                                     reinterpret_cast<const char*>(&on), sizeof on));
        // The increment stands first so that every accepted connection is counted, whatever
        // firstConnectionOnly says.
        const bool hostile = ++connections_ == 1 || !script_.firstConnectionOnly;
        Session(static_cast<std::intptr_t>(fd), hostile);
        Close(fd);
    }
}

void HostilePeer::Session(std::intptr_t socket, bool hostile) {
    const Fd fd = static_cast<Fd>(socket);
    // With afterDataReads 0 the fault is on from the start. AlwaysBusy is left out because Read
    // applies it without the trigger.
    Served s{script_, hostile,
             hostile && script_.afterDataReads == 0 && script_.fault != PeerFault::AlwaysBusy};
    if (s.on) faulted_ = true;
    std::vector<std::uint8_t> in;
    bool silent = false;
    auto slow = [&] {
        // The delay applies once per answer: to each word in the port form, to a whole program's
        // values in the program form. The session sees neither stop_ nor a closed connection while
        // it sleeps.
        if (s.on && s.script.fault == PeerFault::Slow)
            std::this_thread::sleep_for(std::chrono::milliseconds(s.script.delayMs));
    };
    // Answers as scripted; false ends the session.
    auto answer = [&](std::vector<std::uint8_t> bytes, bool hit) {
        // Only the answer during which the fault hit gets the stray byte; everything sent after it
        // is shifted by one.
        if (hit && s.script.fault == PeerFault::ExtraByte) bytes.push_back(0x5A);
        slow();
        return SendAll(fd, bytes);
    };
    // The fault cut the transfer: close, or fall silent (after one byte).
    auto cut = [&] {
        if (s.script.fault == PeerFault::Close) return false;
        if (s.script.fault == PeerFault::ShortAnswer) SendAll(fd, {0x80});
        silent = true;
        return true;
    };
    while (!stop_.load()) {
        if (Poll(fd, 20) <= 0) continue;
        std::uint8_t chunk[4096];
        const auto n = recv(fd, reinterpret_cast<char*>(chunk), sizeof chunk, 0);
        // Only endings seen here are counted; a session the peer itself ends leaves clientsGone_
        // alone.
        if (n <= 0) {  // the client went away
            ++clientsGone_;
            return;
        }
        // Input is still read and dropped while silent, so that the client's closing is noticed.
        if (silent) continue;
        in.insert(in.end(), chunk, chunk + n);
        std::size_t at = 0;
        // A request is four bytes: a letter, a port offset and a 16-bit argument, high byte first.
        // silent is tested again because the fault can hit with further requests already buffered.
        while (in.size() - at >= 4 && !silent) {
            const std::uint8_t* r = in.data() + at;
            const auto port = static_cast<unsigned short>(PORT_BASE + r[1]);
            const unsigned arg = static_cast<unsigned>(r[2] << 8 | r[3]);
            if (r[0] == 'R') {
                at += 4;
                std::vector<std::uint8_t> bytes;
                if (r[1] == PORT_SOCKET_HELLO_OFFSET) {
                    if (s.hostile && script_.fault == PeerFault::SilentHello) {
                        silent = true;
                        continue;
                    }
                    // The hello is answered without touching the board and bypasses answer(), so
                    // neither a delay nor a stray byte affects it.
                    Put(bytes, script_.programs ? PORT_SOCKET_HELLO : 0xFFFF);
                    if (!SendAll(fd, bytes)) return;
                    continue;
                }
                // Comparing the flag before and after tells whether the fault hit during this very
                // request.
                const bool was = s.on;
                const std::optional<unsigned short> value = Read(s, port, faulted_);
                if (!value) {
                    if (!cut()) return;
                    continue;
                }
                Put(bytes, *value);
                if (!answer(bytes, s.on && !was)) return;
            } else if (r[0] == 'W') {
                at += 4;
                // Writes get no answer in the port form.
                sim::BoardOut(port, static_cast<unsigned short>(arg));
            } else if (r[0] == 'X' && script_.programs) {
                // The program has not fully arrived: with arg 2 it takes 12 bytes. at still points
                // to its header, so the bytes are kept and parsed again after the next recv.
                if (in.size() - at < 4 * (1 + arg)) break;
                const bool was = s.on;
                std::vector<unsigned short> values;
                bool stopped = false;
                bool wasCut = false;
                for (unsigned i = 0; i < arg && !stopped && !wasCut; ++i) {
                    const std::uint8_t* op = r + 4 * (1 + i);
                    const auto opPort = static_cast<unsigned short>(PORT_BASE + op[1]);
                    const auto opArg = static_cast<unsigned short>(op[2] << 8 | op[3]);
                    // N reads its port opArg times, W and P only write, and any other letter reads
                    // once.
                    const unsigned reads = op[0] == 'N'                   ? opArg
                                           : op[0] == 'W' || op[0] == 'P' ? 0
                                                                          : 1;
                    if (op[0] == 'W' || op[0] == 'P') sim::BoardOut(opPort, opArg);
                    for (unsigned k = 0; k < reads && !wasCut; ++k) {
                        const std::optional<unsigned short> value = Read(s, opPort, faulted_);
                        wasCut = !value;
                        if (value) values.push_back(*value);
                    }
                    // S ends the program when its value has a bit of the mask set. It has made
                    // exactly one read, so values.back() exists, and that value stays in the
                    // answer.
                    stopped = !wasCut && op[0] == 'S' && (values.back() & opArg) != 0;
                }
                // Skips the whole program, including steps not run after a stop or a cut;
                // otherwise they would be taken for new requests.
                at += 4 * (1 + arg);
                if (wasCut) {
                    if (!cut()) return;
                    continue;
                }
                const bool hit = s.on && !was;
                // The answer is 'X', the stop flag, a 16-bit count, then the values: one value
                // 0x1234 without a stop gives 'X', 0, 0, 1, 0x12, 0x34.
                std::vector<std::uint8_t> bytes{'X', static_cast<std::uint8_t>(stopped ? 1 : 0)};
                const bool wrong = hit && script_.fault == PeerFault::WrongCount;
                // Only the count is wrong: 128 values are announced as 129, but 128 are sent.
                Put(bytes, static_cast<unsigned>(values.size() + (wrong ? 1 : 0)));
                for (const unsigned short v : values) Put(bytes, v);
                if (!answer(bytes, hit)) return;
            } else {
                // An unknown letter, or a program when the script offers none, ends the session.
                return;
            }
        }
        // r points into this buffer, so it is trimmed only after the parsing loop; an incomplete
        // request stays at the front.
        in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

}  // namespace linktest
