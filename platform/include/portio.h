/*
 * portio.h: 16-bit port access for the interface board, behind one backend
 * table chosen when the link starts.
 *
 * The board code calls only _inpw/_outpw (the names of the compiler's port
 * intrinsics on the real platform). Here they dispatch to the active backend:
 * the simulated board (sim/), Linux hardware ports, or a board served by
 * another process over a Unix socket.
 */
#ifndef ORX_PLATFORM_PORTIO_H
#define ORX_PLATFORM_PORTIO_H

#include <stddef.h>
#include <stdint.h>

#include "windows.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PORT_BACKEND_VERSION 1

/* One backend: a const table of functions and, once opened, its own data. */
typedef struct PortBackend {
    int version;      /* PORT_BACKEND_VERSION */
    const char* name; /* "sim", "hw", "unix" */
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

/* Backends provided by the platform library. */
ORXPLAT_API const PortBackend* PortHwBackend(void);   /* ioperm + inw/outw at 0x300..0x31F */
ORXPLAT_API const PortBackend* PortUnixBackend(void); /* arg = socket path */

/* The backend named by a board choice other than "sim" (the simulated board,
   which sim/ provides): "hw", or "unix:PATH" with a non-empty PATH. *arg is
   set to what follows the colon ("" for none). NULL for any other name. */
ORXPLAT_API const PortBackend* PortBackendNamed(const char* choice, const char** arg);
/* The choices PortBackendNamed knows, for messages. */
#define PORT_BOARD_CHOICES "hw, unix:PATH"

/* The board's I/O window: ports PORT_BASE .. PORT_BASE + PORT_SPAN - 1. The
   hw and unix backends read a port outside it as 0xFFFF and write nothing. */
#define PORT_BASE 0x300
#define PORT_SPAN 0x20

/* The OS calls of the hw backend, replaceable so that a test can make them
   succeed or fail without hardware. ioperm returns 0 or -1 with errno set, as
   the OS call does. */
typedef struct PortHwSyscalls {
    int (*ioperm)(unsigned long from, unsigned long num, int turnOn);
    unsigned short (*inw)(unsigned short port);
    void (*outw)(unsigned short value, unsigned short port);
} PortHwSyscalls;
/* Makes calls (kept by pointer; all three must be set) the ones the hw
   backend uses; NULL puts back the OS calls. Only while the hw backend is not
   in use. */
ORXPLAT_API void PortHwSetSyscalls(const PortHwSyscalls* calls);

/* The unix backend: one 4-byte request per port access, [op, offset, hi, lo]
   with op 'R' or 'W', offset = port - PORT_BASE, hi/lo the value written (0
   for a read). A read is answered with 2 bytes, high byte first; a write gets
   no answer. A request left unanswered for PORT_UNIX_TIMEOUT_MS, a closed
   connection or any socket error marks the connection dead: from then on
   every read gives 0xFFFF (busy, not ready, no block waiting) and writes go
   nowhere, until the backend is opened again. */
#define PORT_UNIX_OP_READ 0x52  /* 'R' */
#define PORT_UNIX_OP_WRITE 0x57 /* 'W' */
#define PORT_UNIX_TIMEOUT_MS 1000

#ifdef __cplusplus
}
#endif

#endif /* ORX_PLATFORM_PORTIO_H */
