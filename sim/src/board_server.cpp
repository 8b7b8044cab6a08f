// board_server.cpp: serves this process's board over a Unix or TCP stream
// socket in the format of the socket port backends (portio.h).
//
// Sections
//   1. endpoints: listening and letting go
//   2. decoding a client's requests
//   3. sessions and the serving loop
//   4. the threaded and the blocking form
#ifndef _WIN32  // Windows: board_server_win32.cpp serves over Winsock
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "sim_board.h"

namespace sim {
namespace {

#ifndef _WIN32
constexpr int kStopCheckMs = 100;  // longest wait between looks at the stop flag
constexpr int kBacklog = 4;

// ---------------------------------------------------------------------------
// 1. endpoints: listening and letting go
// ---------------------------------------------------------------------------
[[maybe_unused]] const char* ErrText(int result, const char* buf) {
    return result == 0 ? buf : "unknown error";
}
[[maybe_unused]] const char* ErrText(const char* text, const char*) {
    return text;
}

void SetWhy(std::string* why, const std::string& endpoint, const char* what, int err) {
    if (why == nullptr) {
        return;
    }
    *why = "board socket \"" + endpoint + "\": " + what;
    if (err != 0) {
        char buf[128] = "";
        *why += std::string(": ") + ErrText(strerror_r(err, buf, sizeof buf), buf);
    }
}

struct Listener {
    int fd = -1;
    PortEndpoint at{};
    std::string name;  // the endpoint as a client names it
    dev_t device = 0;  // unix: identity of the socket file we bound,
    ino_t inode = 0;   // so that only that file is removed at the end
};

// Removes path if it is a socket that nobody serves. 0 when path is free.
int ClearStaleSocket(const std::string& name, const sockaddr_un& address, std::string* why) {
    const char* path = address.sun_path;
    struct stat st {};
    if (lstat(path, &st) != 0) {
        if (errno == ENOENT) {
            return 0;
        }
        SetWhy(why, name, "cannot examine", errno);
        return 1;
    }
    if (!S_ISSOCK(st.st_mode)) {
        SetWhy(why, name, "exists and is not a socket; left alone", 0);
        return 1;
    }
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        SetWhy(why, name, "socket", errno);
        return 1;
    }
    const int connected =
        connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int err = errno;
    close(probe);
    if (connected == 0) {
        SetWhy(why, name, "another server is serving it", 0);
        return 1;
    }
    if (err != ECONNREFUSED) {
        SetWhy(why, name, "cannot probe the existing socket", err);
        return 1;
    }
    if (unlink(path) != 0 && errno != ENOENT) {
        SetWhy(why, name, "cannot remove the stale socket", errno);
        return 1;
    }
    return 0;
}

int ListenUnix(Listener& out, std::string* why) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, out.at.path, sizeof out.at.path);
    const char* path = address.sun_path;
    out.name = std::string("unix:") + path;
    if (ClearStaleSocket(path, address, why) != 0) {
        return 1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetWhy(why, path, "socket", errno);
        return 1;
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        SetWhy(why, path, "bind", errno);
        close(fd);
        return 1;
    }
    struct stat st {};
    if (listen(fd, kBacklog) != 0 || stat(path, &st) != 0) {
        SetWhy(why, path, "listen", errno);
        close(fd);
        unlink(path);
        return 1;
    }
    out.fd = fd;
    out.device = st.st_dev;
    out.inode = st.st_ino;
    return 0;
}

int ListenTcp(Listener& out, const std::string& name, const BoardServerOptions& options,
              std::string* why) {
    if (out.at.loopback == 0 && !options.allowRemote) {
        SetWhy(why, name,
               "not a loopback address; refused: the board protocol has no authentication, so "
               "the server serves other machines only when that is explicitly allowed "
               "(orx-board-server --allow-remote)",
               0);
        return 1;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetWhy(why, name, "socket", errno);
        return 1;
    }
    const int on = 1;
    static_cast<void>(setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(out.at.port);
    std::memcpy(&address.sin_addr, out.at.address, sizeof out.at.address);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, kBacklog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        SetWhy(why, name, "bind", errno);
        close(fd);
        return 1;
    }
    char host[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
    out.fd = fd;
    out.at.port = ntohs(address.sin_port);
    out.name = std::string("tcp:") + host + ":" + std::to_string(out.at.port);
    return 0;
}

int Listen(const char* endpoint, const BoardServerOptions& options, Listener& out,
           std::string* why) {
    if (endpoint == nullptr || *endpoint == '\0') {
        SetWhy(why, "", "no socket path given", 0);
        return 1;
    }
    // A bare path is a Unix socket path.
    std::string name = endpoint;
    if (name.rfind("unix:", 0) != 0 && name.rfind("tcp:", 0) != 0) {
        name = "unix:" + name;
    }
    char reason[256] = "";
    if (PortParseEndpoint(name.c_str(), &out.at, reason, sizeof reason) != 0) {
        if (why != nullptr) *why = reason;
        return 1;
    }
    return out.at.kind == PORT_ENDPOINT_UNIX ? ListenUnix(out, why)
                                             : ListenTcp(out, name, options, why);
}

void Unlisten(const Listener& listener) {
    if (listener.at.kind == PORT_ENDPOINT_UNIX) {
        struct stat st {};
        if (lstat(listener.at.path, &st) == 0 && st.st_dev == listener.device &&
            st.st_ino == listener.inode) {
            unlink(listener.at.path);
        }
    }
    close(listener.fd);
}

#endif  // !_WIN32

// ---------------------------------------------------------------------------
// 2. decoding a client's requests
// ---------------------------------------------------------------------------
void PutWord(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

unsigned Word(const std::uint8_t* at) {
    return static_cast<unsigned>(at[0] << 8 | at[1]);
}

}  // namespace

long BoardServeRequests(BoardSession& session, const std::uint8_t* input, std::size_t size,
                        std::vector<std::uint8_t>& answers) {
    constexpr std::size_t kRequest = 4;
    std::size_t at = 0;
    while (size - at >= kRequest) {
        const std::uint8_t* request = input + at;
        const auto port = static_cast<unsigned short>(PORT_BASE + request[1]);
        switch (request[0]) {
            case PORT_SOCKET_OP_READ:
                PutWord(answers, session.programs && request[1] == PORT_SOCKET_HELLO_OFFSET
                                     ? PORT_SOCKET_HELLO
                                     : BoardIn(port));
                at += kRequest;
                break;
            case PORT_SOCKET_OP_WRITE:
                BoardOut(port, static_cast<unsigned short>(Word(request + 2)));
                at += kRequest;
                break;
            case PORT_SOCKET_OP_PROGRAM: {
                const std::size_t count = Word(request + 2);
                if (!session.programs || count > PORT_PROGRAM_MAX_OPS) {
                    return -1;
                }
                if (size - at < kRequest * (1 + count)) {
                    return static_cast<long>(at);  // the rest of it is still on its way
                }
                session.ops.resize(count);
                for (std::size_t i = 0; i < count; ++i) {
                    const std::uint8_t* op = request + kRequest * (1 + i);
                    session.ops[i] = PortOp{op[0], static_cast<unsigned short>(PORT_BASE + op[1]),
                                            static_cast<unsigned short>(Word(op + 2))};
                }
                session.values.resize(PORT_PROGRAM_MAX_VALUES);
                std::size_t got = 0;
                const int result =
                    PortRunEach(SimBoardBackend(), nullptr, session.ops.data(), count,
                                session.values.data(), session.values.size(), &got);
                if (result == PORT_RUN_GONE) {
                    return -1;  // malformed
                }
                answers.push_back(PORT_SOCKET_OP_PROGRAM);
                answers.push_back(static_cast<std::uint8_t>(result));
                PutWord(answers, static_cast<unsigned>(got));
                for (std::size_t i = 0; i < got; ++i) {
                    PutWord(answers, session.values[i]);
                }
                at += kRequest * (1 + count);
                break;
            }
            default:
                return -1;
        }
    }
    return static_cast<long>(at);
}

#ifndef _WIN32
namespace {

// ---------------------------------------------------------------------------
// 3. sessions and the serving loop
// ---------------------------------------------------------------------------
using Clock = std::chrono::steady_clock;

// Sends all of bytes within PORT_SOCKET_TIMEOUT_MS; false when the client
// does not take them (or is gone).
bool SendAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(PORT_SOCKET_TIMEOUT_MS);
    while (size > 0) {
        const ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd, POLLOUT, 0};
        if (left.count() < 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
    }
    return true;
}

// Serves one client until it leaves, breaks the format, stalls, or stop is set.
void Session(int client, const BoardServerOptions& options, const std::atomic<bool>& stop,
             int wakeFd) {
    // Room for the longest program and then some.
    std::vector<std::uint8_t> buffer(4 * (PORT_PROGRAM_MAX_OPS + 2));
    std::vector<std::uint8_t> answers;
    std::size_t have = 0;
    BoardSession session;
    session.programs = options.programs;
    Clock::time_point partialSince{};
    while (!stop.load()) {
        pollfd watch[2] = {{client, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = poll(watch, wakeFd >= 0 ? 2 : 1, kStopCheckMs);
        if (ready < 0 && errno != EINTR) {
            return;
        }
        if (ready <= 0 || (watch[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            if (have > 0 &&
                Clock::now() - partialSince > std::chrono::milliseconds(PORT_SOCKET_TIMEOUT_MS)) {
                return;  // a request left unfinished
            }
            continue;
        }
        const ssize_t n = recv(client, buffer.data() + have, buffer.size() - have, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        if (have == 0) {
            partialSince = Clock::now();
        }
        have += static_cast<std::size_t>(n);
        answers.clear();
        const long used = BoardServeRequests(session, buffer.data(), have, answers);
        if (used < 0 || !SendAll(client, answers.data(), answers.size())) {
            return;
        }
        std::memmove(buffer.data(), buffer.data() + used, have - static_cast<std::size_t>(used));
        have -= static_cast<std::size_t>(used);
        if (used > 0) {
            partialSince = Clock::now();
        }
    }
}

void ServeLoop(const Listener& listener, const BoardServerOptions& options,
               const std::atomic<bool>& stop, int wakeFd) {
    while (!stop.load()) {
        pollfd watch[2] = {{listener.fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = poll(watch, wakeFd >= 0 ? 2 : 1, kStopCheckMs);
        if (ready <= 0 || (watch[0].revents & POLLIN) == 0) {
            continue;
        }
        const int client = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        if (listener.at.kind == PORT_ENDPOINT_TCP) {
            const int on = 1;
            static_cast<void>(setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on));
        }
        Session(client, options, stop, wakeFd);
        close(client);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// 4. the threaded and the blocking form
// ---------------------------------------------------------------------------
struct BoardServer {
    Listener listener;
    BoardServerOptions options;
    int wake[2] = {-1, -1};  // a byte written to wake[1] ends every wait at once
    std::atomic<bool> stop{false};
    std::thread thread;
};

BoardServer* BoardServerStart(const char* endpoint, std::string* why,
                              const BoardServerOptions& options) {
    Listener listener;
    if (Listen(endpoint, options, listener, why) != 0) {
        return nullptr;
    }
    auto* server = new BoardServer;
    server->listener = listener;
    server->options = options;
    if (pipe2(server->wake, O_CLOEXEC) != 0) {
        SetWhy(why, listener.name, "pipe", errno);
        Unlisten(listener);
        delete server;
        return nullptr;
    }
    if (options.onListening) {
        options.onListening(listener.name);
    }
    server->thread = std::thread(
        [server] { ServeLoop(server->listener, server->options, server->stop, server->wake[0]); });
    return server;
}

std::string BoardServerEndpoint(const BoardServer* server) {
    return server != nullptr ? server->listener.name : std::string();
}

void BoardServerStop(BoardServer* server) {
    if (server == nullptr) {
        return;
    }
    server->stop.store(true);
    const unsigned char byte = 1;
    static_cast<void>(write(server->wake[1], &byte, 1));
    server->thread.join();
    Unlisten(server->listener);
    close(server->wake[0]);
    close(server->wake[1]);
    delete server;
}

int ServeBoard(const char* endpoint, const std::atomic<bool>* stop, std::string* why,
               const BoardServerOptions& options) {
    if (stop == nullptr) {
        SetWhy(why, endpoint != nullptr ? endpoint : "", "no stop flag given", 0);
        return 1;
    }
    Listener listener;
    if (Listen(endpoint, options, listener, why) != 0) {
        return 1;
    }
    if (options.onListening) {
        options.onListening(listener.name);
    }
    ServeLoop(listener, options, *stop, -1);
    Unlisten(listener);
    return 0;
}
#endif  // !_WIN32

}  // namespace sim
