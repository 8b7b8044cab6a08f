// options.h: orx-gem's command line.
//
//   orx-gem [--listen tcp:HOST:PORT | --active tcp:HOST:PORT] [--device-id N]
//           [--t3 S] [--t5 S] [--t6 S] [--t7 S] [--t8 S] [--linktest S]
//           [--allow ADDR[,ADDR...]] [--max-message BYTES] [--trace FILE]
//           [--control offline|host-offline|local|remote] [--access-level N|panel]
//           [--state FILE]
//
// Each option once at most; a value is the next argument. Parsing is a pure
// function of the arguments (tested without starting anything).
#pragma once

#include "gem/equipment.h"
#include "gem/hsms/server.h"

#include <string>

namespace orxgem {

struct Options {
    gem::hsms::ServerOptions server;  // mode, endpoint, device id, timers, maximum, allow list
    gem::Config config;               // the initial control state, the access level
    std::string trace;                // --trace FILE, empty for none
};

enum class ParseResult : int {
    Run = 0,
    Help = 1,   // --help: print Usage(), exit 0
    Wrong = 2,  // *error says what is wrong; exit 2
};

// The usage text, every option with its default.
const char* Usage();

// Reads argv[1..argc-1] into *options (which starts from the defaults).
[[nodiscard]] ParseResult ParseOptions(int argc, const char* const* argv, Options* options,
                                       std::string* error);

// "passive tcp:127.0.0.1:5000, device 0" as the trace's session line and the
// start line name the session.
std::string SessionText(const Options& options, std::uint16_t port);

}  // namespace orxgem
