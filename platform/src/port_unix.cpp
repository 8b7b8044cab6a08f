// port_unix.cpp: the "unix:PATH" port backend, a board served by another
// process over a Unix stream socket (see portio.h for the wire format).
//
// Two threads do port I/O, so one mutex keeps each request and its answer
// together on the socket. A connection that fails once is dead for good: a
// late answer would otherwise be taken for the answer of a later read.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <chrono>
#include <mutex>
#include <new>

#include "portio.h"

namespace {

struct UnixPort {
    int fd;           // connected stream socket; -1 once closed
    bool dead;        // a request failed: reads give 0xFFFF, writes go nowhere
    std::mutex lock;  // one request (and its answer) at a time
};

[[maybe_unused]] const char* ErrText(int result, const char* buf) {
    return result == 0 ? buf : "unknown error";
}
[[maybe_unused]] const char* ErrText(const char* text, const char*) {
    return text;
}

void SetWhy(char* why, size_t whyLen, const char* path, const char* what, int err) {
    if (why == nullptr || whyLen == 0) {
        return;
    }
    char buf[128] = "";
    const char* text = err != 0 ? ErrText(strerror_r(err, buf, sizeof buf), buf) : "";
    std::snprintf(why, whyLen, "board socket \"%s\": %s%s%s", path, what, err != 0 ? ": " : "",
                  text);
}

// Sends all of bytes; false on error (the peer gone included, no SIGPIPE).
bool SendAll(int fd, const unsigned char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Receives exactly size bytes within PORT_UNIX_TIMEOUT_MS (real time) in
// all; false on timeout, end of stream or error.
bool ReceiveAll(int fd, unsigned char* bytes, size_t size) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(PORT_UNIX_TIMEOUT_MS);
    while (size > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        const ssize_t n = recv(fd, bytes, size, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int UnixOpen(const char* arg, void** self, char* why, size_t whyLen) {
    if (self == nullptr) {
        return 1;
    }
    *self = nullptr;
    const char* path = arg != nullptr ? arg : "";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t length = std::strlen(path);
    if (length == 0) {
        SetWhy(why, whyLen, path, "no socket path given (ORX_BOARD=unix:PATH)", 0);
        return 1;
    }
    if (length >= sizeof address.sun_path) {
        SetWhy(why, whyLen, path, "path too long for a Unix socket", 0);
        return 1;
    }
    std::memcpy(address.sun_path, path, length + 1);

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetWhy(why, whyLen, path, "socket", errno);
        return 1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        SetWhy(why, whyLen, path, "connect", errno);
        close(fd);
        return 1;
    }
    // A write can block only if the server stops reading; bound it as well.
    timeval limit{PORT_UNIX_TIMEOUT_MS / 1000, (PORT_UNIX_TIMEOUT_MS % 1000) * 1000};
    static_cast<void>(setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit));

    auto* port = new (std::nothrow) UnixPort{fd, false, {}};
    if (port == nullptr) {
        SetWhy(why, whyLen, path, "out of memory", 0);
        close(fd);
        return 1;
    }
    *self = port;
    return 0;
}

bool Request(UnixPort& port, unsigned char op, unsigned short portNumber, unsigned short value,
             unsigned short* answer) {
    if (port.dead) {
        return false;
    }
    const unsigned char request[4] = {op, static_cast<unsigned char>(portNumber - PORT_BASE),
                                      static_cast<unsigned char>(value >> 8),
                                      static_cast<unsigned char>(value & 0xFF)};
    bool ok = SendAll(port.fd, request, sizeof request);
    if (ok && answer != nullptr) {
        unsigned char reply[2] = {0, 0};
        ok = ReceiveAll(port.fd, reply, sizeof reply);
        *answer = static_cast<unsigned short>(reply[0] << 8 | reply[1]);
    }
    if (!ok) {
        port.dead = true;
    }
    return ok;
}

bool InWindow(unsigned short port) {
    return port >= PORT_BASE && port < PORT_BASE + PORT_SPAN;
}

unsigned short UnixIn16(void* self, unsigned short portNumber) {
    auto* port = static_cast<UnixPort*>(self);
    if (port == nullptr || !InWindow(portNumber)) {
        return 0xFFFF;
    }
    std::lock_guard<std::mutex> hold(port->lock);
    unsigned short value = 0xFFFF;
    return Request(*port, PORT_UNIX_OP_READ, portNumber, 0, &value) ? value : 0xFFFF;
}

void UnixOut16(void* self, unsigned short portNumber, unsigned short value) {
    auto* port = static_cast<UnixPort*>(self);
    if (port == nullptr || !InWindow(portNumber)) {
        return;
    }
    std::lock_guard<std::mutex> hold(port->lock);
    static_cast<void>(Request(*port, PORT_UNIX_OP_WRITE, portNumber, value, nullptr));
}

void UnixClose(void* self) {
    auto* port = static_cast<UnixPort*>(self);
    if (port == nullptr) {
        return;
    }
    close(port->fd);
    delete port;
}

constexpr PortBackend kUnixBackend{
    PORT_BACKEND_VERSION, "unix", UnixOpen, UnixIn16, UnixOut16, UnixClose};

}  // namespace

extern "C" const PortBackend* PortUnixBackend(void) {
    return &kUnixBackend;
}
