// terminal_win32.cpp: orx-handler-sim's terminal on Windows: the console's
// stop events, and standard input (a console, a pipe or a file) read by a
// thread of its own, since none of them can be waited on for "a line is
// there" (a console's handle is signalled by every key and mouse event).
#include "tools/handler-sim/terminal.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace handler_sim {
namespace {

std::atomic<bool> g_stop{false};
std::atomic<DWORD> g_event{~DWORD{0}};  // the first console stop event

// Signalled on a stop request: ends the wait for input at once.
HANDLE StopEvent() {
    static const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return event;
}

// Runs on a thread the system starts for the event. The main loop sees the
// flag within its wait; should it be held up, the process ends a second later
// (the program's normal end ends this thread with it).
BOOL WINAPI OnConsoleStop(DWORD event) {
    StopRequest();
    DWORD none = ~DWORD{0};
    if (!g_event.compare_exchange_strong(none, event)) return TRUE;
    Sleep(1000);
    ExitProcess(event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130 : 143);
}

// Standard input as the reading thread leaves it for the main thread.
struct Input {
    std::mutex lock;
    std::string bytes;  // read, not yet taken
    bool ended = false;
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // bytes there, or ended
};

DWORD WINAPI ReadInput(void* self) {
    auto& in = *static_cast<Input*>(self);
    const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        char buf[4096];
        DWORD n = 0;
        const bool got = ReadFile(handle, buf, sizeof buf, &n, nullptr) != 0 && n > 0;
        std::lock_guard guard(in.lock);
        if (got) {
            in.bytes.append(buf, n);
        } else {
            in.ended = true;  // the end of a pipe or file; Ctrl+Z on a console
        }
        SetEvent(in.ready);
        if (!got) return 0;
    }
}

// Started on the first look at the input. Never freed: the thread may still
// wait in ReadFile when the process ends.
Input& TheInput() {
    static Input* const input = [] {
        auto* in = new Input;
        const HANDLE thread = CreateThread(nullptr, 0, ReadInput, in, 0, nullptr);
        if (thread == nullptr) {
            in->ended = true;
            SetEvent(in->ready);
        } else {
            CloseHandle(thread);
        }
        return in;
    }();
    return *input;
}

bool g_eraseByEscape = false;  // the console understands "\033[K" on standard error

}  // namespace

void StopPrepare() {
    (void)StopEvent();
    SetConsoleCtrlHandler(OnConsoleStop, TRUE);
    // Consoles that understand escape sequences take the prompt away as a
    // terminal does; others get it written over with blanks.
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    g_eraseByEscape = GetConsoleMode(err, &mode) != 0 &&
                      SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void StopRequest() {
    g_stop.store(true);
    SetEvent(StopEvent());
}

bool StopRequested() {
    return g_stop.load();
}

bool InputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool InputWait(bool reading, int ms) {
    if (!reading) {
        (void)WaitForSingleObject(StopEvent(), static_cast<DWORD>(ms));
        return false;
    }
    const HANDLE events[2] = {TheInput().ready, StopEvent()};
    return WaitForMultipleObjects(2, events, FALSE, static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
}

long InputRead(char* buf, std::size_t size) {
    Input& in = TheInput();
    (void)WaitForSingleObject(in.ready, INFINITE);
    std::lock_guard guard(in.lock);
    const std::size_t n = in.bytes.size() < size ? in.bytes.size() : size;
    std::memcpy(buf, in.bytes.data(), n);
    in.bytes.erase(0, n);
    if (in.bytes.empty() && !in.ended) ResetEvent(in.ready);
    return static_cast<long>(n);
}

const char* TerminalEraseLine() {
    return g_eraseByEscape ? "\r\033[K"
                           : "\r                                                                   "
                             "            \r";
}

}  // namespace handler_sim
