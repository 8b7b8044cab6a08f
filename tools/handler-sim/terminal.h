// terminal.h: what orx-handler-sim needs of the system around it, one file
// per build (terminal_posix.cpp, terminal_win32.cpp): the request to stop,
// waiting for typed input and reading it.
//
// Stopping: "quit", the end of the input, and from outside SIGINT or SIGTERM
// (Linux) or Ctrl+C, Ctrl+Break or the console closing (Windows). A request
// from outside ends the wait for input at once; should the program not have
// ended a second later (a long tick, a slow stop), the process ends with
// 128 + the signal's number (Windows: 130 for Ctrl+C and Ctrl+Break, 143 for
// the console closing).
#pragma once

#include <cstddef>

namespace handler_sim {

// Installs the handlers for the requests from outside; first thing in main.
void StopPrepare();
// Asks the main loop to end (any thread).
void StopRequest();
bool StopRequested();

// True when standard input is a terminal (a console on Windows).
bool InputIsTerminal();
// Waits up to ms milliseconds for standard input to be readable (or ended);
// with reading false only waits. Returns early on a stop request. True when
// standard input can be read without waiting.
bool InputWait(bool reading, int ms);
// Reads what standard input holds, up to size bytes; 0 at its end.
long InputRead(char* buf, std::size_t size);
// Takes the line the cursor is on away on the terminal (standard error) and
// puts the cursor at its start.
const char* TerminalEraseLine();

}  // namespace handler_sim
