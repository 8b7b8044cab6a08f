// orx-handler-server: the handler simulator on this process's simulated
// board, the board served over TCP on 127.0.0.1 (the board server of
// sim_board.h: the port form and the program form), until stopped (SIGINT
// or SIGTERM; on Windows Ctrl+C or Ctrl+Break).
//
//   orx-handler-server PORT      (0: any free port)
//   orx-handler-server --help
//
// Prints "orx-handler-server: listening on 127.0.0.1:PORT" once a link can
// connect (ORX_BOARD=tcp:127.0.0.1:PORT).
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/handler/handler_sim.h"
#include "tools/common/stop_request.h"

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf(
            "Usage: orx-handler-server PORT\n"
            "Plays the handler on a simulated board served over TCP on 127.0.0.1:PORT\n"
            "(0 picks a free port, printed at the start) until SIGINT or SIGTERM; start the\n"
            "link with ORX_BOARD=tcp:127.0.0.1:PORT.\n"
            "\n"
            "Exit codes: 0 stopped by a signal, 1 the port could not be served, 2 wrong\n"
            "arguments.\n"
            "\n"
            "Options:\n"
            "  -h, --help  print this help\n");
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "orx-handler-server: %s (--help shows the usage)\n",
                     argc == 1 ? "a PORT (0..65535) is needed" : "one PORT (0..65535) only");
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    const long port = std::strtol(argv[1], &end, 10);
    if (argv[1][0] == '\0' || *end != '\0' || errno != 0 || port < 0 || port > 65535) {
        std::fprintf(stderr,
                     "orx-handler-server: \"%s\" is no port: PORT must be 0..65535 "
                     "(--help shows the usage)\n",
                     argv[1]);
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
