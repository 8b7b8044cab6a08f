// port_tcp.cpp: the "tcp:HOST:PORT" port backend, a board served by another
// process over TCP (see portio.h for the wire format).
//
// Two threads do port I/O, so one mutex keeps each request and its answer
// together on the socket. A connection that fails once is dead for good: a
// late answer would otherwise be taken for the answer of a later read.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "portio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <mutex>
#include <new>
#include <string>

namespace {

struct TcpPort {
    SOCKET socket;
    bool dead;        // a request failed: reads give 0xFFFF, writes go nowhere
    std::mutex lock;  // one request (and its answer) at a time
};

void SetWhy(char* why, size_t whyLen, const char* target, const char* what, int err) {
    if (why == nullptr || whyLen == 0) return;
    if (err != 0)
        std::snprintf(why, whyLen, "board at tcp:%s: %s (Winsock error %d)", target, what, err);
    else
        std::snprintf(why, whyLen, "board at tcp:%s: %s", target, what);
}

// "HOST:PORT" with a numeric IPv4 host and a port 1..65535.
bool ParseTarget(const char* text, sockaddr_in& address) {
    const char* colon = std::strrchr(text, ':');
    if (colon == nullptr || colon == text || colon[1] == '\0') return false;
    const std::string host(text, static_cast<size_t>(colon - text));
    char* end = nullptr;
    const long port = std::strtol(colon + 1, &end, 10);
    if (*end != '\0' || port < 1 || port > 65535) return false;
    address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    return inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1;
}

bool SendAll(SOCKET s, const char* bytes, int size) {
    while (size > 0) {
        const int n = send(s, bytes, size, 0);
        if (n <= 0) return false;
        bytes += n;
        size -= n;
    }
    return true;
}

// Receives exactly size bytes within PORT_TCP_TIMEOUT_MS in all.
bool ReceiveAll(SOCKET s, char* bytes, int size) {
    const ULONGLONG deadline = GetTickCount64() + PORT_TCP_TIMEOUT_MS;
    while (size > 0) {
        const ULONGLONG now = GetTickCount64();
        if (now > deadline) return false;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        const ULONGLONG left = deadline - now;
        timeval limit{static_cast<long>(left / 1000), static_cast<long>((left % 1000) * 1000)};
        if (select(0, &readable, nullptr, nullptr, &limit) <= 0) return false;
        const int n = recv(s, bytes, size, 0);
        if (n <= 0) return false;
        bytes += n;
        size -= n;
    }
    return true;
}

int TcpOpen(const char* arg, void** self, char* why, size_t whyLen) {
    if (self == nullptr) return 1;
    *self = nullptr;
    const char* target = arg != nullptr ? arg : "";
    sockaddr_in address{};
    if (!ParseTarget(target, address)) {
        SetWhy(why, whyLen, target, "expected ORX_BOARD=tcp:HOST:PORT with a numeric IPv4 HOST", 0);
        return 1;
    }
    WSADATA data;
    if (const int err = WSAStartup(MAKEWORD(2, 2), &data); err != 0) {
        SetWhy(why, whyLen, target, "WSAStartup", err);
        return 1;
    }
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        SetWhy(why, whyLen, target, "socket", WSAGetLastError());
        WSACleanup();
        return 1;
    }
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        SetWhy(why, whyLen, target, "connect", WSAGetLastError());
        closesocket(s);
        WSACleanup();
        return 1;
    }
    // Every request is 4 bytes and most wait for their answer: send at once.
    const BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
               sizeof noDelay);
    // A write can block only if the server stops reading; bound it as well.
    const DWORD limit = PORT_TCP_TIMEOUT_MS;
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    auto* port = new (std::nothrow) TcpPort{s, false, {}};
    if (port == nullptr) {
        SetWhy(why, whyLen, target, "out of memory", 0);
        closesocket(s);
        WSACleanup();
        return 1;
    }
    *self = port;
    return 0;
}

bool InWindow(unsigned short port) {
    return port >= PORT_BASE && port < PORT_BASE + PORT_SPAN;
}

bool Request(TcpPort& port, unsigned char op, unsigned short portNumber, unsigned short value,
             unsigned short* answer) {
    if (port.dead) return false;
    const char request[4] = {static_cast<char>(op), static_cast<char>(portNumber - PORT_BASE),
                             static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
    bool ok = SendAll(port.socket, request, sizeof request);
    if (ok && answer != nullptr) {
        unsigned char reply[2] = {0, 0};
        ok = ReceiveAll(port.socket, reinterpret_cast<char*>(reply), sizeof reply);
        *answer = static_cast<unsigned short>(reply[0] << 8 | reply[1]);
    }
    if (!ok) port.dead = true;
    return ok;
}

unsigned short TcpIn16(void* self, unsigned short portNumber) {
    auto* port = static_cast<TcpPort*>(self);
    if (port == nullptr || !InWindow(portNumber)) return 0xFFFF;
    std::lock_guard<std::mutex> hold(port->lock);
    unsigned short value = 0xFFFF;
    return Request(*port, PORT_TCP_OP_READ, portNumber, 0, &value) ? value : 0xFFFF;
}

void TcpOut16(void* self, unsigned short portNumber, unsigned short value) {
    auto* port = static_cast<TcpPort*>(self);
    if (port == nullptr || !InWindow(portNumber)) return;
    std::lock_guard<std::mutex> hold(port->lock);
    static_cast<void>(Request(*port, PORT_TCP_OP_WRITE, portNumber, value, nullptr));
}

void TcpClose(void* self) {
    auto* port = static_cast<TcpPort*>(self);
    if (port == nullptr) return;
    closesocket(port->socket);
    delete port;
    WSACleanup();
}

constexpr PortBackend kTcpBackend{
    PORT_BACKEND_VERSION, "tcp", TcpOpen, TcpIn16, TcpOut16, TcpClose};

}  // namespace

extern "C" const PortBackend* PortTcpBackend(void) {
    return &kTcpBackend;
}
