// port_socket_win32.cpp: the socket backends' OS calls on Windows (Winsock).
//
// Winsock is started once, on the first connect, and left running for the
// rest of the process. Only TCP is offered: a Unix socket endpoint fails to
// connect with "address family not supported".
#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "port_socket_os.h"

namespace {

// 0 when Winsock 2.2 is running in this process, else the error of
// WSAStartup (tried once).
int StartWinsock() {
    // The initialiser runs once even if two threads connect at the same time; the second waits for
    // the result. A failure is kept too, so later connects report the same error.
    static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    return started;
}

SOCKET Socket(PortSocketHandle socket) {
    return static_cast<SOCKET>(socket);
}

const char* WinErrorText(int err, char* buf, std::size_t size) {
    if (buf == nullptr || size == 0) {
        return "";
    }
    buf[0] = '\0';
    // The length is capped at 0xFFFF before the call. The result counts characters without the
    // terminator and is 0 when the system has no text for the code.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(err), 0, buf,
                                   static_cast<DWORD>(size > 0xFFFF ? 0xFFFF : size), nullptr);
    std::size_t length = n;
    // System messages usually end in a full stop and CR LF; cutting them lets the caller put the
    // text inside a longer sentence.
    while (length > 0 && (buf[length - 1] == '\r' || buf[length - 1] == '\n' ||
                          buf[length - 1] == ' ' || buf[length - 1] == '.')) {
        buf[--length] = '\0';
    }
    if (length == 0) {
        std::snprintf(buf, size, "Winsock error %d", err);
    }
    return buf;
}

// A failed connect shows in the exception set on Windows, not as writable;
// both count as ready.
int WinWait(PortSocketHandle socket, bool forWrite, int timeoutMs) {
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(Socket(socket), &ready);
    FD_SET(Socket(socket), &failed);
    // A negative timeout becomes a plain poll. 1500 ms is split into 1 s and 500000 microseconds.
    const int ms = timeoutMs < 0 ? 0 : timeoutMs;
    timeval limit{ms / 1000, (ms % 1000) * 1000};
    const int n =
        select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed, &limit);
    // One socket may be counted in both sets, so any positive count is folded to 1; 0 means the
    // time ran out.
    return n == SOCKET_ERROR ? -1 : n > 0 ? 1 : 0;
}

PortSocketHandle WinConnect(const PortEndpoint& at, int timeoutMs, int* err) {
    if (at.kind != PORT_ENDPOINT_TCP) {
        *err = WSAEAFNOSUPPORT;
        return kNoSocket;
    }
    if (const int started = StartWinsock(); started != 0) {
        *err = started;
        return kNoSocket;
    }
    const SOCKET s =
        WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        *err = WSAGetLastError();
        return kNoSocket;
    }
    // Set before connect, so that connect returns at once and WinWait bounds the time. The socket
    // stays non-blocking, which WinSend and WinReceive rely on.
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        *err = WSAGetLastError();
        closesocket(s);
        return kNoSocket;
    }
    const BOOL noDelay = TRUE;
    static_cast<void>(setsockopt(s, IPPROTO_TCP, TCP_NODELAY,
                                 reinterpret_cast<const char*>(&noDelay), sizeof noDelay));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is swapped to network order here; the address bytes are copied as they stand.
    address.sin_port = htons(at.port);
    std::memcpy(&address.sin_addr, at.address, sizeof at.address);
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int started = WSAGetLastError();
        if (started != WSAEWOULDBLOCK) {
            *err = started;
            closesocket(s);
            return kNoSocket;
        }
        int failure = 0;
        int size = sizeof failure;
        const int ready = WinWait(static_cast<PortSocketHandle>(s), true, timeoutMs);
        // Ready may also mean failed, so SO_ERROR decides. The error is picked before closesocket,
        // which could change the last error: the socket's own failure first, then a timeout, then
        // the failed call's code.
        if (ready != 1 ||
            getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &size) != 0 ||
            failure != 0) {
            *err = failure != 0 ? failure : ready == 0 ? WSAETIMEDOUT : WSAGetLastError();
            closesocket(s);
            return kNoSocket;
        }
    }
    return static_cast<PortSocketHandle>(s);
}

int Chunk(std::size_t size) {
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

// May send only part of the bytes: the caller goes on from the returned count. 0 means the send
// buffer is full, -1 a failure.
long WinSend(PortSocketHandle socket, const unsigned char* bytes, std::size_t size) {
    const int n = send(Socket(socket), reinterpret_cast<const char*>(bytes), Chunk(size), 0);
    if (n != SOCKET_ERROR) {
        return n;
    }
    return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

// Here 0 means the peer has closed its side, so an empty buffer needs its own value,
// kSocketWouldBlock.
long WinReceive(PortSocketHandle socket, unsigned char* bytes, std::size_t size) {
    const int n = recv(Socket(socket), reinterpret_cast<char*>(bytes), Chunk(size), 0);
    if (n != SOCKET_ERROR) {
        return n;
    }
    return WSAGetLastError() == WSAEWOULDBLOCK ? kSocketWouldBlock : -1;
}

void WinClose(PortSocketHandle socket) {
    closesocket(Socket(socket));
}

constexpr PortSocketCalls kWinsock{WinConnect, WinSend,  WinReceive,
                                   WinWait,    WinClose, WinErrorText};

}  // namespace

const PortSocketCalls& PortSocketOs() {
    return kWinsock;
}
