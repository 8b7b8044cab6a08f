// port_socket_os.h: the OS calls of the socket port backends in one small
// table, so that another platform's sockets can stand in for these without
// touching the backends' protocol code. Sockets are non-blocking; every wait
// is explicit (wait) and bounded by the caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "portio.h"

using PortSocketHandle = std::intptr_t;
inline constexpr PortSocketHandle kNoSocket = -1;

inline constexpr long kSocketWouldBlock = -2;  // receive: nothing there yet

struct PortSocketCalls {
    // Connects to the endpoint within timeoutMs. The socket comes back
    // non-blocking, not inherited by child processes and (TCP) without send
    // delay. kNoSocket on failure, with the OS error number in *err.
    PortSocketHandle (*connect)(const PortEndpoint& at, int timeoutMs, int* err);
    // Sends what it can without blocking: the bytes sent (0 when it would
    // block), -1 on an error (the peer gone included; never a signal).
    long (*send)(PortSocketHandle socket, const unsigned char* bytes, std::size_t size);
    // Receives what is there without blocking: the bytes received (> 0), 0
    // when the peer closed, kSocketWouldBlock when nothing is there, -1 on
    // an error.
    long (*receive)(PortSocketHandle socket, unsigned char* bytes, std::size_t size);
    // Waits until the socket can be read (or written) or timeoutMs pass:
    // 1 ready (closed and failed count as ready), 0 timed out, -1 error.
    int (*wait)(PortSocketHandle socket, bool forWrite, int timeoutMs);
    void (*close)(PortSocketHandle socket);
    // The OS's text for an error number, in buf or static storage.
    const char* (*errorText)(int err, char* buf, std::size_t size);
};

// The table of this platform.
const PortSocketCalls& PortSocketOs();
