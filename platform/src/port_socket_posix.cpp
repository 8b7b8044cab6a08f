// port_socket_posix.cpp: the socket backends' OS calls on POSIX systems.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "port_socket_os.h"

namespace {

// Carries out the socket table's calls with POSIX ones on non-blocking stream sockets. Connecting
// yields the descriptor that the send, receive, wait and close calls then take. A transfer that
// would block says so at once, and the caller waits through poll before it tries again. The table
// is constant and no state is kept here between calls, so each connection is just its descriptor.
[[maybe_unused]] const char* ErrText(int result, const char* buf) {
    return result == 0 ? buf : "unknown error";
}
[[maybe_unused]] const char* ErrText(const char* text, const char*) {
    return text;
}

const char* PosixErrorText(int err, char* buf, std::size_t size) {
    if (buf == nullptr || size == 0) {
        return "";
    }
    buf[0] = '\0';
    // The return type of strerror_r, int or char*, picks the ErrText overload at compile time, so
    // both library variants build.
    return ErrText(strerror_r(err, buf, size), buf);
}

int PosixWait(PortSocketHandle socket, bool forWrite, int timeoutMs) {
    pollfd p{static_cast<int>(socket), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    for (;;) {
        // A negative timeout would make poll wait forever, so it becomes 0, a single look.
        const int ready = poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;  // the caller's deadline bounds the retries
        }
        return ready < 0 ? -1 : ready > 0 ? 1 : 0;
    }
}

PortSocketHandle PosixConnect(const PortEndpoint& at, int timeoutMs, int* err) {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_UNIX;
    if (at.kind == PORT_ENDPOINT_UNIX) {
        auto* un = reinterpret_cast<sockaddr_un*>(&address);
        un->sun_family = AF_UNIX;
        static_assert(sizeof un->sun_path >= sizeof at.path);
        std::memcpy(un->sun_path, at.path, sizeof at.path);
        length = sizeof(sockaddr_un);
    } else {
        auto* in = reinterpret_cast<sockaddr_in*>(&address);
        in->sin_family = AF_INET;
        in->sin_port = htons(at.port);
        // Copied as it stands, so at.address must already be in network byte order, unlike
        // at.port.
        std::memcpy(&in->sin_addr, at.address, sizeof at.address);
        length = sizeof(sockaddr_in);
        family = AF_INET;
    }
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *err = errno;
        return kNoSocket;
    }
    if (family == AF_INET) {
        const int on = 1;
        // Without this, small requests could be held back until earlier data is acknowledged.
        static_cast<void>(setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on));
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        // In both cases the connect goes on in the background; calling it again would not restart
        // it.
        if (errno != EINPROGRESS && errno != EINTR) {
            *err = errno;
            close(fd);
            return kNoSocket;
        }
        int failure = 0;
        socklen_t size = sizeof failure;
        // A refused connect also ends the wait with 1; only SO_ERROR then tells it from success,
        // giving ECONNREFUSED for *err.
        if (PosixWait(fd, true, timeoutMs) != 1 ||
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0 || failure != 0) {
            *err = failure != 0 ? failure : ETIMEDOUT;
            close(fd);
            return kNoSocket;
        }
    }
    return fd;
}

long PosixSend(PortSocketHandle socket, const unsigned char* bytes, std::size_t size) {
    for (;;) {
        // With MSG_NOSIGNAL a vanished peer gives EPIPE, so -1, where SIGPIPE would by default end
        // the process.
        const ssize_t n = send(static_cast<int>(socket), bytes, size, MSG_NOSIGNAL);
        if (n >= 0) {
            return static_cast<long>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

long PosixReceive(PortSocketHandle socket, unsigned char* bytes, std::size_t size) {
    for (;;) {
        const ssize_t n = recv(static_cast<int>(socket), bytes, size, 0);
        if (n >= 0) {
            return static_cast<long>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        // 0 already means that the peer closed, so "nothing yet" needs its own value, unlike in
        // PosixSend.
        return errno == EAGAIN || errno == EWOULDBLOCK ? kSocketWouldBlock : -1;
    }
}

void PosixClose(PortSocketHandle socket) {
    close(static_cast<int>(socket));
}

constexpr PortSocketCalls kPosix{PosixConnect, PosixSend,  PosixReceive,
                                 PosixWait,    PosixClose, PosixErrorText};

}  // namespace

const PortSocketCalls& PortSocketOs() {
    return kPosix;
}
