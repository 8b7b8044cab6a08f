/*
 * portio.h: 16-bit port access for the interface board, behind one backend
 * table chosen when the link starts.
 *
 * The board code calls only _inpw/_outpw (the names of the compiler's port
 * intrinsics on the real platform) and PortRun. Here they dispatch to the
 * active backend: the simulated board (sim/), Linux hardware ports, or a
 * board served by another process over a Unix or TCP socket. Whole transfers
 * travel as port programs (PortRun), one exchange each where the board is far
 * away. What every build shares is in portio_common.h.
 */
#ifndef ORX_PLATFORM_PORTIO_H
#define ORX_PLATFORM_PORTIO_H

#include "windows.h"

#include "../common/include/portio_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* "hw": ioperm + inw/outw at 0x300..0x31F. */
ORXPLAT_API const PortBackend* PortHwBackend(void);

/* The choices PortBackendNamed knows, for messages. */
#define PORT_BOARD_CHOICES "hw, unix:PATH, tcp:HOST:PORT"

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

#ifdef __cplusplus
}
#endif

#endif /* ORX_PLATFORM_PORTIO_H */
