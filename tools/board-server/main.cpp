// orx-board-server: serves a simulated interface board on a Unix or TCP
// socket until SIGINT or SIGTERM.
//
//   orx-board-server [--allow-remote] [--port-form-only] ENDPOINT
//
// ENDPOINT is unix:PATH or tcp:HOST:PORT. A link started with
// ORX_BOARD set to the same endpoint then talks to this board. The machine
// side of the board is idle here: nothing answers the host's blocks.
//
// Exit codes: 0 stopped by a signal, 1 the endpoint could not be served,
// 2 wrong arguments (one line says what is wrong and what is allowed).
#include <csignal>
#include <cstdio>
#include <cstring>

#include <string>

#include "sim_board.h"
#include "tools/common/stop_request.h"

namespace {

constexpr int kExitUsage = 2;

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "Usage: orx-board-server [--allow-remote] [--port-form-only] ENDPOINT\n"
                 "Serves the simulated board on ENDPOINT until SIGINT or SIGTERM:\n"
                 "  unix:PATH      a Unix socket\n"
                 "  tcp:HOST:PORT  a TCP port (HOST numeric IPv4 or localhost; PORT 0 picks\n"
                 "                 a free one, printed at the start)\n"
                 "\n"
                 "Exit codes: 0 stopped by a signal, 1 the endpoint could not be served,\n"
                 "2 wrong arguments.\n"
                 "\n"
                 "Options:\n"
                 "  --allow-remote    serve TCP on an address other than loopback (the board\n"
                 "                    protocol has no authentication: anyone who reaches the\n"
                 "                    port drives the board)\n"
                 "  --port-form-only  answer only the 4-byte port form, as older servers\n"
                 "  -h, --help        print this help\n");
}

// One line on what is wrong with the arguments.
int Wrong(const std::string& what) {
    std::fprintf(stderr, "orx-board-server: %s (--help shows the usage)\n", what.c_str());
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    sim::BoardServerOptions options;
    const char* endpoint = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Usage(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--allow-remote") == 0) {
            options.allowRemote = true;
        } else if (std::strcmp(argv[i], "--port-form-only") == 0) {
            options.programs = false;
        } else if (argv[i][0] == '-') {
            return Wrong(std::string("unknown option ") + argv[i] +
                         "; options: --allow-remote, --port-form-only, --help");
        } else if (endpoint != nullptr) {
            return Wrong(std::string("one ENDPOINT only, not also \"") + argv[i] + "\"");
        } else {
            endpoint = argv[i];
        }
    }
    if (endpoint == nullptr) return Wrong("an ENDPOINT is needed: unix:PATH or tcp:HOST:PORT");
    if (std::strncmp(endpoint, "unix:", 5) != 0 && std::strncmp(endpoint, "tcp:", 4) != 0)
        return Wrong(std::string("\"") + endpoint +
                     "\" is no endpoint: unix:PATH or tcp:HOST:PORT");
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
