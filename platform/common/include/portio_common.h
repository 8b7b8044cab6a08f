/*
 * portio_common.h: the part of portio.h that is the same on every build:
 * port programs, the backend table, the active backend's dispatch, the
 * socket backends and their wire format. Included by each build's portio.h
 * after its windows.h (which defines ORXPLAT_API); that header adds the
 * build's own backends and PORT_BOARD_CHOICES.
 */
#ifndef ORX_PLATFORM_PORTIO_COMMON_H
#define ORX_PLATFORM_PORTIO_COMMON_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PORT_BACKEND_VERSION 2

/* A port program: port accesses that make one whole transfer, run in order.
   A backend that can run it in one exchange does so; otherwise it is run
   access by access. Only the stop check makes the rest depend on a value
   read, so the accesses can be sent together where the board is far away. */
typedef struct PortOp {
    unsigned char code;  /* PORT_OP_... */
    unsigned short port; /* PORT_BASE .. PORT_BASE + PORT_SPAN - 1 */
    unsigned short arg;  /* value written, stop mask, or read count */
} PortOp;
#define PORT_OP_READ 0x52        /* 'R': read the port once */
#define PORT_OP_WRITE 0x57       /* 'W': write arg */
#define PORT_OP_WRITE_PAUSE 0x50 /* 'P': write arg, then pause briefly */
#define PORT_OP_READ_STOP 0x53   /* 'S': read; stop the program when (value & arg) != 0 */
#define PORT_OP_READ_REPEAT 0x4E /* 'N': read the port arg times */

/* Results of running a program:
   DONE     every access was made;
   STOPPED  a stop check found a bit of its mask: the accesses after it were
            not made;
   GONE     the board did not answer in time or the connection broke (or no
            board is attached, or the program is malformed): treat the board
            as gone. */
#define PORT_RUN_DONE 0
#define PORT_RUN_STOPPED 1
#define PORT_RUN_GONE 2

/* Longest program and most values one program may read (a long write is
   1028 accesses; a byte-wide block read 1025 values). */
#define PORT_PROGRAM_MAX_OPS 2048
#define PORT_PROGRAM_MAX_VALUES 4096

/* One backend: a const table of functions and, once opened, its own data. */
typedef struct PortBackend {
    int version;      /* PORT_BACKEND_VERSION (1: the members up to close only) */
    const char* name; /* "sim", "hw", "unix", "tcp" */
    /* Opens the backend. arg is what follows "name:" in ORX_BOARD (may be "").
       Returns 0 and sets *self, or nonzero with a reason in why. */
    int (*open)(const char* arg, void** self, char* why, size_t whyLen);
    unsigned short (*in16)(void* self, unsigned short port);
    void (*out16)(void* self, unsigned short port, unsigned short value);
    void (*close)(void* self); /* may be NULL */
    /* Version 2. Runs a program as one whole transfer (PORT_RUN_...); the
       values read go to values[0 .. *got - 1], at most capacity of them.
       NULL: the program is run access by access through in16/out16. */
    int (*run)(void* self, const PortOp* ops, size_t count, unsigned short* values, size_t capacity,
               size_t* got);
    /* Version 2. Tries to reach a board that was gone again; 0 when it
       answers. May do nothing more often than a few times a second. NULL:
       the board cannot be brought back by the backend (0 is assumed). */
    int (*revive)(void* self);
} PortBackend;

/* Makes backend (opened, with its self) the one _inpw/_outpw use; the one it
   replaces is closed. NULL detaches: _inpw then reads 0xFFFF (busy, not ready,
   no block waiting) and _outpw does nothing. */
ORXPLAT_API void PortSetActive(const PortBackend* backend, void* self);
ORXPLAT_API const PortBackend* PortActive(void);

ORXPLAT_API unsigned short _inpw(unsigned short port);
ORXPLAT_API unsigned short _outpw(unsigned short port, unsigned short value);

/* Runs a program on the active backend (see PortBackend.run). Detached:
   PORT_RUN_GONE. */
ORXPLAT_API int PortRun(const PortOp* ops, size_t count, unsigned short* values, size_t capacity,
                        size_t* got);
/* Runs a program access by access through the given backend's in16/out16
   (what PortRun does for a backend without run; a board server runs the
   programs it receives this way). A program longer than PORT_PROGRAM_MAX_OPS,
   reading more values than capacity, or with an unknown code is not run at
   all: PORT_RUN_GONE with *got 0. */
ORXPLAT_API int PortRunEach(const PortBackend* backend, void* self, const PortOp* ops, size_t count,
                            unsigned short* values, size_t capacity, size_t* got);
/* The number of values the program reads when it runs to its end; -1 when it
   is malformed (too long, unknown code, more than PORT_PROGRAM_MAX_VALUES). */
ORXPLAT_API long PortProgramValues(const PortOp* ops, size_t count);
/* Asks the active backend to reach its board again (see PortBackend.revive).
   0 when it may answer; 1 when not (or detached). */
ORXPLAT_API int PortRevive(void);

/* The board's I/O window: ports PORT_BASE .. PORT_BASE + PORT_SPAN - 1. The
   hw and socket backends read a port outside it as 0xFFFF and write nothing. */
#define PORT_BASE 0x300
#define PORT_SPAN 0x20

/* The socket backends, a board served by another process (port_socket.cpp
   over the build's sockets): "unix:PATH" (where the build has Unix sockets)
   and "tcp:HOST:PORT" (HOST numeric or localhost). arg is what follows the
   name and its colon. */
ORXPLAT_API const PortBackend* PortUnixBackend(void);
ORXPLAT_API const PortBackend* PortTcpBackend(void);

/* Opens backend as its open does, without waiting on the board: a socket
   backend only checks its endpoint (a bad one fails here, with the reason in
   why) and makes no connection; its board is gone until the first revive,
   which connects at once (then at most every PORT_SOCKET_RETRY_MS). Any other
   backend is opened by its open. */
ORXPLAT_API int PortOpenDeferred(const PortBackend* backend, const char* arg, void** self,
                                 char* why, size_t whyLen);

/* The backend named by a board choice other than "sim" (the simulated board,
   which sim/ provides): one of the build's PORT_BOARD_CHOICES ("hw", or a
   socket backend's name, a colon and a non-empty rest). *arg is set to what
   follows the colon ("" for none). NULL for any other name. */
ORXPLAT_API const PortBackend* PortBackendNamed(const char* choice, const char** arg);

/* Where a socket board is served: "unix:PATH" or "tcp:HOST:PORT" (HOST a
   numeric IPv4 address or localhost, PORT 0..65535; no name is looked up). */
#define PORT_ENDPOINT_UNIX 1
#define PORT_ENDPOINT_TCP 2
#define PORT_ENDPOINT_PATH_MAX 108 /* a Unix socket path's room, its NUL included */
typedef struct PortEndpoint {
    int kind;                          /* PORT_ENDPOINT_UNIX or _TCP */
    char path[PORT_ENDPOINT_PATH_MAX]; /* unix: the socket path */
    unsigned char address[4];          /* tcp: the IPv4 address, network order */
    unsigned short port;               /* tcp: the port */
    int loopback;                      /* tcp: 1 for 127.0.0.0/8 */
} PortEndpoint;
/* Parses "unix:PATH" or "tcp:HOST:PORT". 0 parsed; 1 not (reason in why). */
ORXPLAT_API int PortParseEndpoint(const char* text, PortEndpoint* out, char* why, size_t whyLen);

/* The socket backends' wire format.

   Port form (every board server speaks it): one 4-byte request per port
   access, [op, offset, hi, lo] with op 'R' or 'W', offset = port - PORT_BASE,
   hi/lo the value written (0 for a read). A read is answered with 2 bytes,
   high byte first; a write gets no answer. Requests sent together are served
   in order.

   Hello: the client sends the read [PORT_SOCKET_OP_READ,
   PORT_SOCKET_HELLO_OFFSET, hi, lo] of the highest form it speaks
   (PORT_SOCKET_HELLO_WATCH; older clients PORT_SOCKET_HELLO). A server of
   the port form only answers 0xFFFF (no register there); a server of form
   version 1 answers PORT_SOCKET_HELLO whatever was asked; a server of form
   version 2 answers PORT_SOCKET_HELLO_WATCH to a client that asked for it
   and PORT_SOCKET_HELLO to any other. Each side then speaks the form both
   know.

   Program form (version 1 and up): a program travels as one message,
   [PORT_SOCKET_OP_PROGRAM, 0, nHi, nLo] and n 4-byte operations [code,
   offset, argHi, argLo] (codes PORT_OP_...), and is answered with
   [PORT_SOCKET_OP_PROGRAM, result, cHi, cLo] (result PORT_RUN_DONE or
   PORT_RUN_STOPPED) and the c values read, 2 bytes each. Port form requests
   stay valid between programs.

   Flag watch (version 2): the client sends [PORT_SOCKET_OP_WATCH,
   PORT_SOCKET_WATCH_OFFSET, 0, 0]. From then on the server sends a note
   [PORT_SOCKET_OP_WATCH, served, hi, lo] of the flag register (hi/lo, as a
   read of PORT_BASE + PORT_SOCKET_WATCH_OFFSET gives it) at once, and again
   whenever the register or `served` changes: `served` counts, mod 256, the
   client's messages carrying writes that the server has served since the
   watch began (a port form write, or a program with at least one write
   operation, run or not). A note goes out after the requests that arrived
   together are served, or when the machine side changes the register;
   notes may come before or after any answer, never inside one. With the
   watch on every message of the server is framed: the client sends no port
   form read (a read travels as a program of one operation; a port form read
   breaks the format), and bytes that are neither a note nor the answer
   awaited put the stream out of step. The client keeps a mirror of the
   register; the mirror is current when the last note's `served` equals the
   writes the client has sent (until then a write may not be served yet). A
   program whose first operation is the stop check of the flag register is
   answered from a current mirror when the mirror stops it (PORT_RUN_STOPPED,
   the mirror its one value), after the notes already there are taken in
   without waiting; otherwise it goes to the server. A client never has more
   than PORT_SOCKET_WATCH_WRITES_MAX writes unnoted (before another it waits
   for notes), so `served` is never ambiguous; a note whose `served` counts
   more writes than were sent is garbage. While the mirror answers, one
   program still goes to the server every PORT_SOCKET_WATCH_CHECK_MS, so a
   server that stops answering is found as before.

   A request left unanswered for PORT_SOCKET_TIMEOUT_MS (a whole program
   included), a closed connection, bytes nobody asked for (notes with the
   watch on excepted) or any socket error marks the connection dead: from
   then on every read gives 0xFFFF (busy, not ready, no block waiting),
   writes go nowhere and programs end PORT_RUN_GONE, until revive connects
   again (at most every PORT_SOCKET_RETRY_MS). A server drops a client that
   breaks the format or leaves a request unfinished for
   PORT_SOCKET_TIMEOUT_MS. */
#define PORT_SOCKET_OP_READ 0x52    /* 'R' */
#define PORT_SOCKET_OP_WRITE 0x57   /* 'W' */
#define PORT_SOCKET_OP_PROGRAM 0x58 /* 'X' */
#define PORT_SOCKET_OP_WATCH 0x46   /* 'F': the watch request; the server's note */
#define PORT_SOCKET_HELLO_OFFSET 0xFF
#define PORT_SOCKET_HELLO 0x5801       /* 'X', form version 1: programs */
#define PORT_SOCKET_HELLO_WATCH 0x5802 /* 'X', form version 2: programs and the flag watch */
#define PORT_SOCKET_WATCH_OFFSET 0x12  /* the flag register, the poll's first look */
#define PORT_SOCKET_WATCH_WRITES_MAX 255
#define PORT_SOCKET_WATCH_CHECK_MS 500
#define PORT_SOCKET_TIMEOUT_MS 1000
#define PORT_SOCKET_RETRY_MS 200

#ifdef __cplusplus
}
#endif

#endif /* ORX_PLATFORM_PORTIO_COMMON_H */
