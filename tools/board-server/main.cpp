// orx-board-server: serves a simulated interface board on a Unix or TCP
// socket until SIGINT or SIGTERM.
//
//   orx-board-server [--allow-remote] [--port-form-only] ENDPOINT
//
// ENDPOINT is unix:PATH (or just PATH) or tcp:HOST:PORT. A link started with
// ORX_BOARD set to the same endpoint then talks to this board. The machine
// side of the board is idle here: nothing answers the host's blocks.
#include <csignal>
#include <cstdio>
#include <cstring>

#include <string>

#include "sim_board.h"
#include "tools/common/stop_request.h"

namespace {

int Usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s [--allow-remote] [--port-form-only] ENDPOINT\n"
                 "  serves the simulated board until SIGINT/SIGTERM on ENDPOINT:\n"
                 "    unix:PATH (or PATH)  a Unix socket\n"
                 "    tcp:HOST:PORT        a TCP port (HOST numeric IPv4 or localhost; PORT 0\n"
                 "                         picks a free one, printed at the start)\n"
                 "  --allow-remote    serve TCP on an address other than loopback (the board\n"
                 "                    protocol has no authentication: anyone who reaches the\n"
                 "                    port drives the board)\n"
                 "  --port-form-only  answer only the 4-byte port form, as older servers\n",
                 self);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    sim::BoardServerOptions options;
    const char* endpoint = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--allow-remote") == 0) {
            options.allowRemote = true;
        } else if (std::strcmp(argv[i], "--port-form-only") == 0) {
            options.programs = false;
        } else if (argv[i][0] == '-' || endpoint != nullptr) {
            return Usage(argv[0]);
        } else {
            endpoint = argv[i];
        }
    }
    if (endpoint == nullptr) {
        return Usage(argv[0]);
    }
    // Before the serving thread starts (it inherits the blocked signals).
    tools::StopRequestPrepare();

    sim::BoardPowerOn();
    std::string why;
    sim::BoardServer* server = sim::BoardServerStart(endpoint, &why, options);
    if (server == nullptr) {
        std::fprintf(stderr, "orx-board-server: %s\n", why.c_str());
        return 1;
    }
    std::fprintf(stderr, "orx-board-server: simulated board on %s (SIGINT or SIGTERM stops it)\n",
                 sim::BoardServerEndpoint(server).c_str());
    tools::StopRequestWait();
    sim::BoardServerStop(server);
    std::fprintf(stderr, "orx-board-server: stopped\n");
    return 0;
}
