// board_server.cpp: serves this process's board over a Unix or TCP stream
// socket in the format of the socket port backends (portio.h).
//
// Sections
//   1. endpoints: listening and letting go
//   2. decoding a client's requests
//   3. clients and the serving loop
//   4. the threaded and the blocking form
#ifndef _WIN32  // Windows: board_server_win32.cpp serves over Winsock
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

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

// The hello's answer: form version 2 to a client that asks for it (where
// offered), version 1 to any other.
unsigned Hello(BoardSession& session, unsigned asked) {
    session.helloWatch = session.watchOffered && asked == PORT_SOCKET_HELLO_WATCH;
    return session.helloWatch ? PORT_SOCKET_HELLO_WATCH : PORT_SOCKET_HELLO;
}

bool HasWrites(const std::vector<PortOp>& ops) {
    for (const PortOp& op : ops) {
        if (op.code == PORT_OP_WRITE || op.code == PORT_OP_WRITE_PAUSE) return true;
    }
    return false;
}

long ServeRequests(BoardSession& session, const std::uint8_t* input, std::size_t size,
                   std::vector<std::uint8_t>& answers) {
    constexpr std::size_t kRequest = 4;
    std::size_t at = 0;
    while (size - at >= kRequest) {
        const std::uint8_t* request = input + at;
        const auto port = static_cast<unsigned short>(PORT_BASE + request[1]);
        switch (request[0]) {
            case PORT_SOCKET_OP_READ:
                if (session.watching) {
                    return -1;  // its answer would not be framed
                }
                PutWord(answers, session.programs && request[1] == PORT_SOCKET_HELLO_OFFSET
                                     ? Hello(session, Word(request + 2))
                                     : BoardIn(port));
                at += kRequest;
                break;
            case PORT_SOCKET_OP_WRITE:
                BoardOut(port, static_cast<unsigned short>(Word(request + 2)));
                ++session.writesServed;
                at += kRequest;
                break;
            case PORT_SOCKET_OP_WATCH:
                if (!session.helloWatch || session.watching ||
                    request[1] != PORT_SOCKET_WATCH_OFFSET || Word(request + 2) != 0) {
                    return -1;
                }
                session.watching = true;
                session.writesServed = 0;
                session.noted = false;  // the first note goes out at once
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
                if (HasWrites(session.ops)) {
                    ++session.writesServed;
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

}  // namespace

long BoardServeRequests(BoardSession& session, const std::uint8_t* input, std::size_t size,
                        std::vector<std::uint8_t>& answers) {
    const long used = ServeRequests(session, input, size, answers);
    if (used >= 0) {
        BoardNoteFlags(session, answers);
    }
    return used;
}

void BoardNoteFlags(BoardSession& session, std::vector<std::uint8_t>& out) {
    if (!session.watching) {
        return;
    }
    const std::uint16_t flags = BoardFlags();
    if (session.noted && flags == session.notedFlags &&
        session.writesServed == session.notedWrites) {
        return;
    }
    out.push_back(PORT_SOCKET_OP_WATCH);
    out.push_back(static_cast<std::uint8_t>(session.writesServed & 0xFF));
    PutWord(out, flags);
    session.noted = true;
    session.notedFlags = flags;
    session.notedWrites = session.writesServed;
}

#ifndef _WIN32
namespace {

// ---------------------------------------------------------------------------
// 3. clients and the serving loop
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

// Clients are served side by side, each request as it arrives, by the one
// serving thread, so the board's accesses never overlap and a client that
// sends nothing holds nothing up. At most kMaxClients are connected; when
// that many are and another waits, the one idle longest makes room once it
// has sent nothing for PORT_SOCKET_TIMEOUT_MS.
constexpr std::size_t kMaxClients = 8;

struct Client {
    int fd = -1;
    std::vector<std::uint8_t> buffer;  // room for the longest program and then some
    std::size_t have = 0;              // bytes of an unfinished request at its front
    BoardSession session;
    Clock::time_point partialSince{};  // when the unfinished request began
    Clock::time_point lastRequest{};   // when the client last sent anything
};

// Takes what the client sent and answers every whole request; false when
// the client is to be dropped (it left, broke the format or does not take
// its answers).
bool ServeClient(Client& c, std::vector<std::uint8_t>& answers) {
    const ssize_t n = recv(c.fd, c.buffer.data() + c.have, c.buffer.size() - c.have, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return true;
    }
    if (n <= 0) {
        return false;
    }
    c.lastRequest = Clock::now();
    if (c.have == 0) {
        c.partialSince = c.lastRequest;
    }
    c.have += static_cast<std::size_t>(n);
    answers.clear();
    const long used = BoardServeRequests(c.session, c.buffer.data(), c.have, answers);
    if (used < 0 || !SendAll(c.fd, answers.data(), answers.size())) {
        return false;
    }
    std::memmove(c.buffer.data(), c.buffer.data() + used, c.have - static_cast<std::size_t>(used));
    c.have -= static_cast<std::size_t>(used);
    if (used > 0) {
        c.partialSince = Clock::now();
    }
    return true;
}

bool Stalled(const Client& c, Clock::time_point now) {
    return c.have > 0 && now - c.partialSince > std::chrono::milliseconds(PORT_SOCKET_TIMEOUT_MS);
}

bool Idle(const Client& c, Clock::time_point now) {
    return c.have == 0 && now - c.lastRequest > std::chrono::milliseconds(PORT_SOCKET_TIMEOUT_MS);
}

// watch: the flag watch can be offered (the board's changes wake the loop).
void Accept(const Listener& listener, const BoardServerOptions& options, bool watch,
            std::vector<Client>& clients) {
    const int fd = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    if (listener.at.kind == PORT_ENDPOINT_TCP) {
        const int on = 1;
        static_cast<void>(setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on));
    }
    Client& c = clients.emplace_back();
    c.fd = fd;
    c.buffer.resize(4 * (PORT_PROGRAM_MAX_OPS + 2));
    c.session.programs = options.programs;
    c.session.watchOffered = options.watch && watch;
    c.lastRequest = Clock::now();
}

// The board side answers the link thread's exchanges, so it runs at the link
// thread's priority: the link asks for THREAD_PRIORITY_HIGHEST, which this
// platform gives a thread as nice -5 per step. Where that is refused (no
// privilege) the thread stays as it is.
void RunAtLinkPriority() {
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -5 * THREAD_PRIORITY_HIGHEST);
}

// The board's flag watch wakes the serving loop through an eventfd, so that
// the machine side's changes reach the watching clients at once without a
// look every few milliseconds.
void WakeOnFlags(void* context) {
    const std::uint64_t one = 1;
    static_cast<void>(
        write(static_cast<int>(reinterpret_cast<std::intptr_t>(context)), &one, sizeof one));
}

// Sends each watching client the note of a change it has not seen; a client
// that does not take it is dropped.
void NoteFlags(std::vector<Client>& clients, std::vector<std::uint8_t>& notes,
               const std::function<void(std::size_t)>& drop) {
    for (std::size_t i = clients.size(); i-- > 0;) {
        notes.clear();
        BoardNoteFlags(clients[i].session, notes);
        if (!notes.empty() && !SendAll(clients[i].fd, notes.data(), notes.size())) drop(i);
    }
}

void ServeLoop(const Listener& listener, const BoardServerOptions& options,
               const std::atomic<bool>& stop, int wakeFd) {
    RunAtLinkPriority();
    const int flagsFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int flagWatch =
        flagsFd >= 0 ? BoardWatchFlags(WakeOnFlags,
                                       reinterpret_cast<void*>(static_cast<std::intptr_t>(flagsFd)))
                     : 0;
    std::vector<Client> clients;
    std::vector<pollfd> watch;
    std::vector<std::uint8_t> answers;
    bool connected = false;  // what onClient was told last
    auto drop = [&clients](std::size_t i) {
        close(clients[i].fd);
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
    };
    while (!stop.load()) {
        // Full: the client idle longest makes room for one that waits.
        if (clients.size() >= kMaxClients) {
            std::size_t oldest = 0;
            for (std::size_t i = 1; i < clients.size(); ++i) {
                if (clients[i].lastRequest < clients[oldest].lastRequest) oldest = i;
            }
            pollfd waiting{listener.fd, POLLIN, 0};
            if (Idle(clients[oldest], Clock::now()) && poll(&waiting, 1, 0) > 0) drop(oldest);
        }
        watch.clear();
        watch.push_back(
            {listener.fd, static_cast<short>(clients.size() < kMaxClients ? POLLIN : 0), 0});
        watch.push_back({wakeFd, POLLIN, 0});
        watch.push_back({flagsFd, POLLIN, 0});
        for (const Client& c : clients) watch.push_back({c.fd, POLLIN, 0});
        const int ready = poll(watch.data(), watch.size(), kStopCheckMs);
        if (ready < 0 && errno != EINTR) {
            continue;
        }
        const Clock::time_point now = Clock::now();
        for (std::size_t i = clients.size(); i-- > 0;) {
            const short got = watch[3 + i].revents;
            const bool keep = (got & (POLLIN | POLLHUP | POLLERR)) != 0
                                  ? ServeClient(clients[i], answers)
                                  : !Stalled(clients[i], now);  // a request left unfinished
            if (!keep) drop(i);
        }
        // Read first, then looked at: a change after the look wakes the loop again.
        if ((watch[2].revents & POLLIN) != 0) {
            std::uint64_t changes = 0;
            static_cast<void>(read(flagsFd, &changes, sizeof changes));
            NoteFlags(clients, answers, drop);
        }
        if ((watch[0].revents & POLLIN) != 0) {
            Accept(listener, options, flagWatch != 0, clients);
        }
        // Whether any client is connected, as it changes.
        if (options.onClient && clients.empty() != !connected) {
            connected = !clients.empty();
            options.onClient(connected);
        }
    }
    for (const Client& c : clients) close(c.fd);
    if (options.onClient && connected) options.onClient(false);
    BoardUnwatchFlags(flagWatch);
    if (flagsFd >= 0) close(flagsFd);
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
