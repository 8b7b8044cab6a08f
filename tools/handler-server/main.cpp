// orx-handler-server: the handler simulator on this process's simulated
// board, the board served over TCP on 127.0.0.1 (the board server of
// sim_board.h: the port form and the program form), until stopped (SIGINT
// or SIGTERM; on Windows Ctrl+C or Ctrl+Break).
//
//   orx-handler-server PORT      (0: any free port)
//
// Prints "orx-handler-server: listening on 127.0.0.1:PORT" once a link can
// connect (ORX_BOARD=tcp:127.0.0.1:PORT). One connection at a time.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/handler/handler_sim.h"
#include "tools/common/stop_request.h"

int main(int argc, char** argv) {
    char* end = nullptr;
    const long port = argc == 2 ? std::strtol(argv[1], &end, 10) : -1;
    if (argc != 2 || *end != '\0' || port < 0 || port > 65535) {
        std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
        return 2;
    }
    tools::StopRequestPrepare();
    sim::BoardPowerOn();
    sim::HandlerStart();
    sim::BoardServerOptions options;
    options.onListening = [](const std::string& endpoint) {
        // "tcp:127.0.0.1:PORT"
        std::printf("orx-handler-server: listening on %s\n", endpoint.substr(4).c_str());
        std::fflush(stdout);
    };
    std::string why;
    const std::string endpoint = "tcp:127.0.0.1:" + std::to_string(port);
    sim::BoardServer* server = sim::BoardServerStart(endpoint.c_str(), &why, options);
    if (server == nullptr) {
        sim::HandlerStop();
        std::fprintf(stderr, "orx-handler-server: %s\n", why.c_str());
        return 1;
    }
    tools::StopRequestWait();
    sim::BoardServerStop(server);
    sim::HandlerStop();
    std::fprintf(stderr, "orx-handler-server: stopped\n");
    return 0;
}
