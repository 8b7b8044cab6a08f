// board_server.cpp: serves this process's board over a Unix stream socket in
// the format of the "unix" port backend (portio.h).
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <thread>

#include "sim_board.h"

namespace sim {
namespace {

constexpr int kStopCheckMs = 100;  // longest wait between looks at the stop flag
constexpr int kBacklog = 4;

[[maybe_unused]] const char* ErrText(int result, const char* buf) {
    return result == 0 ? buf : "unknown error";
}
[[maybe_unused]] const char* ErrText(const char* text, const char*) {
    return text;
}

void SetWhy(std::string* why, const char* path, const char* what, int err) {
    if (why == nullptr) {
        return;
    }
    *why = std::string("board socket \"") + path + "\": " + what;
    if (err != 0) {
        char buf[128] = "";
        *why += std::string(": ") + ErrText(strerror_r(err, buf, sizeof buf), buf);
    }
}

struct Listener {
    int fd = -1;
    dev_t device = 0;  // identity of the socket file we bound,
    ino_t inode = 0;   // so that only that file is removed at the end
};

// Removes path if it is a socket that nobody serves. 0 when path is free.
int ClearStaleSocket(const char* path, const sockaddr_un& address, std::string* why) {
    struct stat st {};
    if (lstat(path, &st) != 0) {
        if (errno == ENOENT) {
            return 0;
        }
        SetWhy(why, path, "cannot examine", errno);
        return 1;
    }
    if (!S_ISSOCK(st.st_mode)) {
        SetWhy(why, path, "exists and is not a socket; left alone", 0);
        return 1;
    }
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        SetWhy(why, path, "socket", errno);
        return 1;
    }
    const int connected =
        connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int err = errno;
    close(probe);
    if (connected == 0) {
        SetWhy(why, path, "another server is serving it", 0);
        return 1;
    }
    if (err != ECONNREFUSED) {
        SetWhy(why, path, "cannot probe the existing socket", err);
        return 1;
    }
    if (unlink(path) != 0 && errno != ENOENT) {
        SetWhy(why, path, "cannot remove the stale socket", errno);
        return 1;
    }
    return 0;
}

int Listen(const char* path, Listener& out, std::string* why) {
    if (path == nullptr || *path == '\0') {
        SetWhy(why, "", "no socket path given", 0);
        return 1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::strlen(path);
    if (length >= sizeof address.sun_path) {
        SetWhy(why, path, "path too long for a Unix socket", 0);
        return 1;
    }
    std::memcpy(address.sun_path, path, length + 1);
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
    out = Listener{fd, st.st_dev, st.st_ino};
    return 0;
}

void Unlisten(const char* path, const Listener& listener) {
    struct stat st {};
    if (lstat(path, &st) == 0 && st.st_dev == listener.device && st.st_ino == listener.inode) {
        unlink(path);
    }
    close(listener.fd);
}

bool SendAll(int fd, const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Carries out one 4-byte request. false: the client broke the protocol or
// cannot be answered; the connection is then dropped.
bool Serve(int client, const unsigned char* request) {
    const auto port = static_cast<unsigned short>(PORT_BASE + request[1]);
    switch (request[0]) {
        case PORT_UNIX_OP_READ: {
            const unsigned short value = BoardIn(port);
            const unsigned char answer[2] = {static_cast<unsigned char>(value >> 8),
                                             static_cast<unsigned char>(value & 0xFF)};
            return SendAll(client, answer, sizeof answer);
        }
        case PORT_UNIX_OP_WRITE:
            BoardOut(port, static_cast<unsigned short>(request[2] << 8 | request[3]));
            return true;
        default:
            return false;
    }
}

// Serves one client until it leaves, breaks the protocol, or stop is set.
void Session(int client, const std::atomic<bool>& stop, int wakeFd) {
    unsigned char buffer[512];
    std::size_t have = 0;
    while (!stop.load()) {
        pollfd watch[2] = {{client, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = poll(watch, 2, kStopCheckMs);
        if (ready < 0 && errno != EINTR) {
            return;
        }
        if (ready <= 0 || (watch[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        const ssize_t n = recv(client, buffer + have, sizeof buffer - have, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        have += static_cast<std::size_t>(n);
        std::size_t at = 0;
        for (; have - at >= 4; at += 4) {
            if (!Serve(client, buffer + at)) {
                return;
            }
        }
        std::memmove(buffer, buffer + at, have - at);
        have -= at;
    }
}

void ServeLoop(int listenFd, const std::atomic<bool>& stop, int wakeFd) {
    while (!stop.load()) {
        pollfd watch[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = poll(watch, 2, kStopCheckMs);
        if (ready <= 0 || (watch[0].revents & POLLIN) == 0) {
            continue;
        }
        const int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        Session(client, stop, wakeFd);
        close(client);
    }
}

}  // namespace

struct BoardServer {
    std::string path;
    Listener listener;
    int wake[2] = {-1, -1};  // a byte written to wake[1] ends every wait at once
    std::atomic<bool> stop{false};
    std::thread thread;
};

BoardServer* BoardServerStart(const char* path, std::string* why) {
    Listener listener;
    if (Listen(path, listener, why) != 0) {
        return nullptr;
    }
    auto* server = new BoardServer;
    server->path = path;
    server->listener = listener;
    if (pipe2(server->wake, O_CLOEXEC) != 0) {
        SetWhy(why, path, "pipe", errno);
        Unlisten(path, listener);
        delete server;
        return nullptr;
    }
    server->thread =
        std::thread([server] { ServeLoop(server->listener.fd, server->stop, server->wake[0]); });
    return server;
}

void BoardServerStop(BoardServer* server) {
    if (server == nullptr) {
        return;
    }
    server->stop.store(true);
    const unsigned char byte = 1;
    static_cast<void>(write(server->wake[1], &byte, 1));
    server->thread.join();
    Unlisten(server->path.c_str(), server->listener);
    close(server->wake[0]);
    close(server->wake[1]);
    delete server;
}

int ServeBoard(const char* path, const std::atomic<bool>* stop, std::string* why) {
    if (stop == nullptr) {
        SetWhy(why, path != nullptr ? path : "", "no stop flag given", 0);
        return 1;
    }
    Listener listener;
    if (Listen(path, listener, why) != 0) {
        return 1;
    }
    ServeLoop(listener.fd, *stop, -1);
    Unlisten(path, listener);
    return 0;
}

}  // namespace sim
