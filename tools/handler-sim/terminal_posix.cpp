// terminal_posix.cpp: orx-handler-sim's terminal on Linux: signals, poll and
// read on standard input.
#include "tools/handler-sim/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace handler_sim {
namespace {

std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

std::atomic<int> g_signal{0};  // the first SIGINT or SIGTERM
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// The main loop sees the flag within its poll period; should it be held up,
// the alarm armed here ends the process.
extern "C" void OnSignal(int number) {
    g_stop.store(true);
    int none = 0;
    if (g_signal.compare_exchange_strong(none, number)) alarm(1);
}

extern "C" void OnAlarm(int) {
    _exit(128 + g_signal.load());
}

}  // namespace

void StopPrepare() {
    // No SA_RESTART: a signal ends the wait for input at once.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction alarmAction {};
    alarmAction.sa_handler = OnAlarm;
    sigemptyset(&alarmAction.sa_mask);
    sigaction(SIGALRM, &alarmAction, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

void StopRequest() {
    g_stop.store(true);
}

bool StopRequested() {
    return g_stop.load();
}

bool InputIsTerminal() {
    return isatty(STDIN_FILENO) != 0;
}

bool InputWait(bool reading, int ms) {
    if (!reading) {
        poll(nullptr, 0, ms);
        return false;
    }
    pollfd in{STDIN_FILENO, POLLIN, 0};
    return poll(&in, 1, ms) > 0;
}

long InputRead(char* buf, std::size_t size) {
    const ssize_t n = read(STDIN_FILENO, buf, size);
    return n < 0 ? 0 : static_cast<long>(n);
}

const char* TerminalEraseLine() {
    return "\r\033[K";
}

}  // namespace handler_sim
