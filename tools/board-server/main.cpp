// orx-board-server: serves a simulated interface board on a Unix socket
// until SIGINT or SIGTERM.
//
//   orx-board-server PATH
//
// A link started with ORX_BOARD=unix:PATH then talks to this board. The
// machine side of the board is idle here: nothing answers the host's blocks.
#include <csignal>
#include <cstdio>
#include <cstring>

#include <atomic>
#include <string>

#include "sim_board.h"

namespace {

std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnSignal(int) {
    g_stop.store(true);
}

int Usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s PATH\n  serves the simulated board on the Unix socket PATH until "
                 "SIGINT/SIGTERM\n",
                 self);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        return Usage(argv[0]);
    }
    // No SA_RESTART: a signal ends the server's wait at once.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    sim::BoardPowerOn();
    std::fprintf(stderr, "orx-board-server: simulated board on %s (SIGINT or SIGTERM stops it)\n",
                 argv[1]);
    std::string why;
    if (sim::ServeBoard(argv[1], &g_stop, &why) != 0) {
        std::fprintf(stderr, "orx-board-server: %s\n", why.c_str());
        return 1;
    }
    std::fprintf(stderr, "orx-board-server: stopped\n");
    return 0;
}
