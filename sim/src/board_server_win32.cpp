// board_server_win32.cpp: serves this process's board over a TCP socket
// (Winsock), the Windows side of board_server.cpp: the same endpoints (tcp:
// only; Windows programs have no Unix sockets here), the same sessions and
// decoding (BoardServeRequests), the same deadlines. Without a wake pipe a
// stop is seen within kStopCheckMs. A session waits on its socket's event and
// on an event the board's flag watch sets, so the machine side's flag changes
// reach a watching client at once.
//
// Sections
//   1. endpoints: listening and letting go
//   2. sessions and the serving loop
//   3. the threaded and the blocking form
#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>
#include <chrono>
#include <cstring>
#include <thread>

#include "sim_board.h"

namespace sim {
namespace {

// An idle wait in ServeLoop or Session ends after this long, so the loop gets back to its stop
// check even when no client connects or sends.
constexpr int kStopCheckMs = 100;  // longest wait between looks at the stop flag
constexpr int kBacklog = 4;

// ---------------------------------------------------------------------------
// 1. endpoints: listening and letting go
// ---------------------------------------------------------------------------
bool WinsockReady() {
    // The static is initialised once, even when several threads arrive together, and keeps the
    // first result: a failed start is not tried again.
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

void SetWhy(std::string* why, const std::string& endpoint, const char* what, int err) {
    if (why == nullptr) return;
    *why = "board socket \"" + endpoint + "\": " + what;
    // An err of 0 marks a refusal by this code rather than by the system, so no system text is
    // appended.
    if (err != 0) {
        char buf[256] = "";
        // No arguments are passed for placeholders in the system's message, hence IGNORE_INSERTS.
        // A code without a message falls back to its number.
        if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(err), 0, buf, sizeof buf, nullptr) == 0)
            std::snprintf(buf, sizeof buf, "error %d", err);
        std::string text = buf;
        // System messages end in a line break, which would split the reason over two lines.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        *why += ": " + text;
    }
}

struct Listener {
    SOCKET socket = INVALID_SOCKET;
    PortEndpoint at{};
    std::string name;  // the endpoint as a client names it
};

// Returns 0 with out filled, or 1 with the reason in why. The checks that need no socket come
// first, so a refused endpoint never opens a port. PortParseEndpoint writes out.at early, so after
// a failure only out.socket (still INVALID_SOCKET) tells that nothing is held.
int Listen(const char* endpoint, const BoardServerOptions& options, Listener& out,
           std::string* why) {
    if (endpoint == nullptr || *endpoint == '\0') {
        SetWhy(why, "", "no endpoint given", 0);
        return 1;
    }
    const std::string name = endpoint;
    char reason[256] = "";
    if (PortParseEndpoint(name.c_str(), &out.at, reason, sizeof reason) != 0) {
        if (why != nullptr) *why = reason;
        return 1;
    }
    if (out.at.kind != PORT_ENDPOINT_TCP) {
        SetWhy(why, name, "only tcp:HOST:PORT is served on Windows", 0);
        return 1;
    }
    if (out.at.loopback == 0 && !options.allowRemote) {
        SetWhy(why, name,
               "not a loopback address; refused: the board protocol has no authentication, so "
               "the server serves other machines only when that is explicitly allowed "
               "(orx-board-server --allow-remote)",
               0);
        return 1;
    }
    if (!WinsockReady()) {
        SetWhy(why, name, "Winsock could not be started", WSAGetLastError());
        return 1;
    }
    // A child process must not inherit the handle: its copy would keep the port in use after this
    // process has closed its own.
    const SOCKET s =
        WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        SetWhy(why, name, "socket", WSAGetLastError());
        return 1;
    }
    // Another process may not take the same port while this one serves it.
    const BOOL on = TRUE;
    static_cast<void>(setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                                 reinterpret_cast<const char*>(&on), sizeof on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is kept in host order and converted here and back below; the address bytes are
    // copied unchanged, so they must already be in network order.
    address.sin_port = htons(out.at.port);
    std::memcpy(&address.sin_addr, out.at.address, sizeof out.at.address);
    int length = sizeof address;
    if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(s, kBacklog) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The error code is read before closesocket, which could replace it.
        SetWhy(why, name, "bind", WSAGetLastError());
        closesocket(s);
        return 1;
    }
    char host[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
    out.socket = s;
    out.at.port = ntohs(address.sin_port);
    out.name = std::string("tcp:") + host + ":" + std::to_string(out.at.port);
    return 0;
}

void Unlisten(const Listener& listener) {
    closesocket(listener.socket);
}

// ---------------------------------------------------------------------------
// 2. sessions and the serving loop
// ---------------------------------------------------------------------------
using Clock = std::chrono::steady_clock;

// 1 ready, 0 timed out, -1 error.
int Wait(SOCKET s, short events, int timeoutMs) {
    WSAPOLLFD p{s, events, 0};
    const int ready = WSAPoll(&p, 1, timeoutMs);
    if (ready < 0) return -1;
    // WSAPoll also counts a socket that has only hung up or failed, so 1 can mean the peer is
    // gone; the recv, send or accept that follows finds out.
    return ready > 0 ? 1 : 0;
}

// Sends all of bytes within PORT_SOCKET_TIMEOUT_MS; false when the client
// does not take them (or is gone).
bool SendAll(SOCKET s, const std::uint8_t* bytes, std::size_t size) {
    // One deadline covers the whole buffer, so partial sends do not extend it. With size 0 the
    // loop is skipped and the result is true.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(PORT_SOCKET_TIMEOUT_MS);
    while (size > 0) {
        const int n = send(s, reinterpret_cast<const char*>(bytes), static_cast<int>(size), 0);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The negative case must be caught before Wait, because WSAPoll takes a negative timeout
        // as waiting without limit. With exactly 0 left it looks once and gives up.
        if (left.count() < 0 || Wait(s, POLLWRNORM, static_cast<int>(left.count())) <= 0)
            return false;
    }
    return true;
}

void WakeOnFlags(void* context) {
    SetEvent(static_cast<HANDLE>(context));
}

// What a session waits on: its socket's reads and close, and the board's
// flag changes.
class SessionEvents {
  public:
    explicit SessionEvents(SOCKET client)
        : socket_(WSACreateEvent()), flags_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
        ok_ = socket_ != WSA_INVALID_EVENT && flags_ != nullptr &&
              WSAEventSelect(client, socket_, FD_READ | FD_CLOSE) == 0;
        if (ok_) watch_ = BoardWatchFlags(WakeOnFlags, flags_);
        ok_ = ok_ && watch_ != 0;
    }
    ~SessionEvents() {
        BoardUnwatchFlags(watch_);
        if (flags_ != nullptr) CloseHandle(flags_);
        if (socket_ != WSA_INVALID_EVENT) WSACloseEvent(socket_);
    }
    SessionEvents(const SessionEvents&) = delete;
    SessionEvents& operator=(const SessionEvents&) = delete;
    bool ok() const { return ok_; }
    // 1 the socket may be read, 2 the flags changed, 0 timed out, -1 error.
    int Wait(SOCKET client, int timeoutMs) {
        const HANDLE events[] = {socket_, flags_};
        const DWORD got = WaitForMultipleObjects(2, events, FALSE, static_cast<DWORD>(timeoutMs));
        if (got == WAIT_OBJECT_0 + 1) return 2;
        if (got == WAIT_TIMEOUT) return 0;
        if (got != WAIT_OBJECT_0) return -1;
        WSANETWORKEVENTS seen{};
        return WSAEnumNetworkEvents(client, socket_, &seen) == 0 ? 1 : -1;  // resets the event
    }

  private:
    WSAEVENT socket_;
    HANDLE flags_;
    int watch_ = 0;
    bool ok_ = false;
};

// Serves one client until it leaves, breaks the format, stalls, or stop is set.
void Session(SOCKET client, const BoardServerOptions& options, const std::atomic<bool>& stop) {
    std::vector<std::uint8_t> buffer(4 * (PORT_PROGRAM_MAX_OPS + 2));
    std::vector<std::uint8_t> answers;
    std::size_t have = 0;
    BoardSession session;
    session.programs = options.programs;
    session.watchOffered = options.watch;
    Clock::time_point partialSince{};
    // Without its events the session offers no flag watch and waits on the
    // socket alone.
    SessionEvents events(client);
    session.watchOffered = options.watch && events.ok();
    while (!stop.load()) {
        const int ready = events.ok() ? events.Wait(client, kStopCheckMs)
                                      : Wait(client, POLLRDNORM, kStopCheckMs);
        if (ready < 0) return;
        if (ready == 2) {
            answers.clear();
            BoardNoteFlags(session, answers);
            if (!SendAll(client, answers.data(), answers.size())) return;
            continue;
        }
        if (ready == 0) {
            if (have > 0 &&
                Clock::now() - partialSince > std::chrono::milliseconds(PORT_SOCKET_TIMEOUT_MS))
                return;  // a request left unfinished
            continue;
        }
        const int n = recv(client, reinterpret_cast<char*>(buffer.data() + have),
                           static_cast<int>(buffer.size() - have), 0);
        if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) continue;
        if (n <= 0) return;
        if (have == 0) partialSince = Clock::now();
        have += static_cast<std::size_t>(n);
        answers.clear();
        const long used = BoardServeRequests(session, buffer.data(), have, answers);
        if (used < 0 || !SendAll(client, answers.data(), answers.size())) return;
        std::memmove(buffer.data(), buffer.data() + used, have - static_cast<std::size_t>(used));
        have -= static_cast<std::size_t>(used);
        if (used > 0) partialSince = Clock::now();
    }
}

// One client is served at a time (the next waits in the backlog), so a host
// is connected exactly while its session runs: onClient is told as it
// begins and as it ends.
void ServeLoop(const Listener& listener, const BoardServerOptions& options,
               const std::atomic<bool>& stop) {
    while (!stop.load()) {
        if (Wait(listener.socket, POLLRDNORM, kStopCheckMs) <= 0) continue;
        const SOCKET client = accept(listener.socket, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        u_long nonBlocking = 1;
        static_cast<void>(ioctlsocket(client, FIONBIO, &nonBlocking));
        const BOOL on = TRUE;
        static_cast<void>(setsockopt(client, IPPROTO_TCP, TCP_NODELAY,
                                     reinterpret_cast<const char*>(&on), sizeof on));
        if (options.onClient) options.onClient(true);
        Session(client, options, stop);
        closesocket(client);
        if (options.onClient) options.onClient(false);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// 3. the threaded and the blocking form
// ---------------------------------------------------------------------------
struct BoardServer {
    // The serving thread uses listener, options and stop by reference, so this object must stay at
    // its address until the thread is joined.
    Listener listener;
    BoardServerOptions options;
    std::atomic<bool> stop{false};
    std::thread thread;
};

BoardServer* BoardServerStart(const char* endpoint, std::string* why,
                              const BoardServerOptions& options) {
    Listener listener;
    if (Listen(endpoint, options, listener, why) != 0) return nullptr;
    auto* server = new BoardServer;
    server->listener = listener;
    server->options = options;
    // Called on the caller's thread before serving begins. The socket already listens, so a client
    // that connects from here on is queued, not refused.
    if (options.onListening) options.onListening(listener.name);
    server->thread =
        std::thread([server] { ServeLoop(server->listener, server->options, server->stop); });
    return server;
}

std::string BoardServerEndpoint(const BoardServer* server) {
    return server != nullptr ? server->listener.name : std::string();
}

void BoardServerStop(BoardServer* server) {
    if (server == nullptr) return;
    // The order matters: the thread must have ended before its socket is closed and the object it
    // refers to is deleted. Calling this from the serving thread itself, for instance in a
    // callback, would make it join itself.
    server->stop.store(true);
    server->thread.join();
    Unlisten(server->listener);
    delete server;
}

int ServeBoard(const char* endpoint, const std::atomic<bool>* stop, std::string* why,
               const BoardServerOptions& options) {
    if (stop == nullptr) {
        SetWhy(why, endpoint != nullptr ? endpoint : "", "no stop flag given", 0);
        return 1;
    }
    Listener listener;
    if (Listen(endpoint, options, listener, why) != 0) return 1;
    if (options.onListening) options.onListening(listener.name);
    // Runs on the caller's thread and returns only after another thread or a handler sets *stop,
    // which must outlive this call.
    ServeLoop(listener, options, *stop);
    Unlisten(listener);
    return 0;
}

}  // namespace sim
