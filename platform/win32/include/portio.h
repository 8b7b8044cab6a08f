/*
 * portio.h (Windows build): 16-bit port access for the interface board,
 * behind one backend table chosen when the link starts.
 *
 * The board code calls only _inpw/_outpw. Here they dispatch to the active
 * backend: the simulated board (sim/), a port-access driver DLL that the user
 * installs ("hw"), or a board served by another process over TCP ("tcp").
 */
#ifndef ORX_PLATFORM_WIN32_PORTIO_H
#define ORX_PLATFORM_WIN32_PORTIO_H

#include <stddef.h>
#include <stdint.h>

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PORT_BACKEND_VERSION 1

/* One backend: a const table of functions and, once opened, its own data. */
typedef struct PortBackend {
    int version;      /* PORT_BACKEND_VERSION */
    const char* name; /* "sim", "hw", "tcp" */
    /* Opens the backend. arg is what follows "name:" in ORX_BOARD (may be "").
       Returns 0 and sets *self, or nonzero with a reason in why. */
    int (*open)(const char* arg, void** self, char* why, size_t whyLen);
    unsigned short (*in16)(void* self, unsigned short port);
    void (*out16)(void* self, unsigned short port, unsigned short value);
    void (*close)(void* self); /* may be NULL */
} PortBackend;

/* Makes backend (opened, with its self) the one _inpw/_outpw use; the one it
   replaces is closed. NULL detaches: _inpw then reads 0xFFFF (busy, not ready,
   no block waiting) and _outpw does nothing. */
ORXPLAT_API void PortSetActive(const PortBackend* backend, void* self);
ORXPLAT_API const PortBackend* PortActive(void);

ORXPLAT_API unsigned short _inpw(unsigned short port);
ORXPLAT_API unsigned short _outpw(unsigned short port, unsigned short value);

/* The backend named by a board choice other than "sim" (the simulated board,
   which sim/ provides): "hw", or "tcp:HOST:PORT". *arg is set to what
   follows the first colon ("" for none). NULL for any other name. */
ORXPLAT_API const PortBackend* PortBackendNamed(const char* choice, const char** arg);
/* The choices PortBackendNamed knows, for messages. */
#define PORT_BOARD_CHOICES "hw (with ORX_PORT_DRIVER), tcp:HOST:PORT"

/* The board's I/O window: ports PORT_BASE .. PORT_BASE + PORT_SPAN - 1. The
   hw and tcp backends read a port outside it as 0xFFFF and write nothing. */
#define PORT_BASE 0x300
#define PORT_SPAN 0x20

/* "hw": the board's ports through a port-access driver DLL installed by the
   user and named by the environment variable ORX_PORT_DRIVER (a path or a
   DLL name). The DLL is loaded when the backend opens and must export
       short __stdcall Inp32(short port);
       void  __stdcall Out32(short port, short value);
   which read and write the 16-bit word at the port. Without the setting, or
   when the DLL or an entry is missing, opening fails with the reason. */
ORXPLAT_API const PortBackend* PortHwBackend(void);
#define PORT_DRIVER_SETTING "ORX_PORT_DRIVER"

/* "tcp:HOST:PORT": a board served by another process over TCP (the board
   server of the Linux build, beside Wine or on another machine reached by a
   tunnel). HOST is a numeric IPv4 address. One 4-byte request per port
   access, [op, offset, hi, lo] with op 'R' or 'W', offset = port -
   PORT_BASE, hi/lo the value written (0 for a read); a read is answered with
   2 bytes, high byte first; a write gets no answer. A request left
   unanswered for PORT_TCP_TIMEOUT_MS, a closed connection or any socket
   error marks the connection dead: from then on every read gives 0xFFFF and
   writes go nowhere, until the backend is opened again. */
ORXPLAT_API const PortBackend* PortTcpBackend(void);
#define PORT_TCP_OP_READ 0x52  /* 'R' */
#define PORT_TCP_OP_WRITE 0x57 /* 'W' */
#define PORT_TCP_TIMEOUT_MS 1000

#ifdef __cplusplus
}
#endif

#endif /* ORX_PLATFORM_WIN32_PORTIO_H */
