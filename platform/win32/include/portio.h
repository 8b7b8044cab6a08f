/*
 * portio.h (Windows build): 16-bit port access for the interface board,
 * behind one backend table chosen when the link starts.
 *
 * The board code calls only _inpw/_outpw and PortRun. Here they dispatch to
 * the active backend: the simulated board (sim/), a port-access driver DLL
 * that the user installs ("hw"), or a board served by another process over
 * TCP ("tcp"). What every build shares is in portio_common.h.
 */
#ifndef ORX_PLATFORM_WIN32_PORTIO_H
#define ORX_PLATFORM_WIN32_PORTIO_H

#include <windows.h>

#include "../../common/include/portio_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* "hw": the board's ports through a port-access driver DLL installed by the
   user and named by the environment variable ORX_PORT_DRIVER (a path or a
   DLL name). The DLL is loaded when the backend opens and must export
       short __stdcall Inp32(short port);
       void  __stdcall Out32(short port, short value);
   which read and write the 16-bit word at the port. Without the setting, or
   when the DLL or an entry is missing, opening fails with the reason.
   Programs run access by access; a board that reads all ones is gone, as
   the link judges for every backend. */
ORXPLAT_API const PortBackend* PortHwBackend(void);
#define PORT_DRIVER_SETTING "ORX_PORT_DRIVER"

/* The choices PortBackendNamed knows, for messages. The socket backend
   "unix" is not offered here (it fails to open: no Unix sockets). */
#define PORT_BOARD_CHOICES "hw (with ORX_PORT_DRIVER), tcp:HOST:PORT"

#ifdef __cplusplus
}
#endif

#endif /* ORX_PLATFORM_WIN32_PORTIO_H */
