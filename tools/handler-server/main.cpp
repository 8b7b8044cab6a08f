// orx-handler-server: the handler simulator on this process's simulated
// board, the board served over TCP on 127.0.0.1, until SIGINT or SIGTERM.
//
//   orx-handler-server PORT      (0: any free port)
//   orx-handler-server --help
//
// Prints "orx-handler-server: listening on 127.0.0.1:PORT" once a link can
// connect. One connection at a time; each 4-byte request [op, offset, hi, lo]
// is one port access of the board ('R' answered with 2 bytes, high byte
// first; 'W' not answered), the format of the "tcp" port backend.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <atomic>

#include "sim/handler/handler_sim.h"

namespace {

std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnSignal(int) {
    g_stop.store(true);
}

constexpr int kStopCheckMs = 100;

// Waits until fd is readable; false when stopping or on error.
bool WaitReadable(int fd) {
    while (!g_stop.load()) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, kStopCheckMs);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
    return false;
}

bool ReadAll(int fd, unsigned char* bytes, size_t size) {
    while (size > 0) {
        if (!WaitReadable(fd)) return false;
        const ssize_t n = recv(fd, bytes, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Serves one connection until it closes or the server stops.
void Serve(int fd) {
    unsigned char request[4];
    while (ReadAll(fd, request, sizeof request)) {
        const auto port = static_cast<unsigned short>(PORT_BASE + request[1]);
        if (request[0] == 'R') {
            const unsigned short value = sim::BoardIn(port);
            const unsigned char reply[2] = {static_cast<unsigned char>(value >> 8),
                                            static_cast<unsigned char>(value & 0xFF)};
            if (send(fd, reply, sizeof reply, MSG_NOSIGNAL) != sizeof reply) return;
        } else if (request[0] == 'W') {
            sim::BoardOut(port, static_cast<unsigned short>(request[2] << 8 | request[3]));
        } else {
            return;  // not the protocol: drop the connection
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf(
            "usage: orx-handler-server PORT\n"
            "  plays the handler on a simulated board served over TCP on 127.0.0.1:PORT\n"
            "  (0 picks a free port, printed at the start) until SIGINT/SIGTERM; start the\n"
            "  link with ORX_BOARD=tcp:127.0.0.1:PORT.\n"
            "  --help  print this help\n"
            "  Exit codes: 0 stopped by a signal, 1 the port could not be served, 2 wrong\n"
            "  arguments.\n");
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "orx-handler-server: %s (--help shows the usage)\n",
                     argc == 1 ? "a PORT (0..65535) is needed" : "one PORT (0..65535) only");
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    const long port = std::strtol(argv[1], &end, 10);
    if (argv[1][0] == '\0' || *end != '\0' || errno != 0 || port < 0 || port > 65535) {
        std::fprintf(stderr,
                     "orx-handler-server: \"%s\" is no port: PORT must be 0..65535 "
                     "(--help shows the usage)\n",
                     argv[1]);
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never beyond this machine
    socklen_t length = sizeof address;
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("orx-handler-server");
        return 1;
    }
    sim::BoardPowerOn();
    sim::HandlerStart();
    std::printf("orx-handler-server: listening on 127.0.0.1:%u\n", ntohs(address.sin_port));
    std::fflush(stdout);
    while (WaitReadable(listener)) {
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        Serve(client);
        close(client);
    }
    sim::HandlerStop();
    close(listener);
    std::fprintf(stderr, "orx-handler-server: stopped\n");
    return 0;
}
