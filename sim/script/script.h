// script.h: the handler simulator's command language: what is typed at the
// prompt of orx-handler-sim and what a scenario file holds.
//
// A statement is one line (an SML message in it may run on over the next
// lines, up to its closing '>' or '.'):
//
//   [on SxFy] [after TIME] [every TIME [times N]] COMMAND
//
// TIME is a number with s or ms ("2 s", "0.5 s", "200 ms"). Without "on",
// times count from when the statement is read (a scenario's start, or the
// moment it is typed); with "on", from each arrival of that message from the
// host. "after" alone runs the command once; "every" runs it again and
// again (first after "after", or after one period), "times N" times in all.
// A statement with none of these runs at once. A new arrival restarts an
// "on ... every" series. Comments (# and //, /* */) and blank lines are
// skipped. Numbers are written as in SML (12, 0x0C, 014, 0b1100).
//
// Commands (kCommands below is the list the help text is made from):
//   send MESSAGE          any message, in SML: send S2F105 W <B 1>.  A
//                         message without W and with an odd function (a
//                         report that expects no reply) raises the handler
//                         exchange flag 0x0008 first, as the handler does.
//   reply MESSAGE         with "on SxFy" only: answers every later SxFy with
//                         MESSAGE instead of the simulator's own answer
//   announce              S1F65 with the identification texts
//   ident T1 T2 T3 T4     the identification texts (quoted)
//   status B0 .. B7       the eight status bytes S1F102 answers
//   temperatures V ..     the I2 values S2F132 answers
//   ack SxFy N            the acknowledge code answered to request SxFy
//   withhold SxFy         keep the answers to SxFy until "release SxFy"
//   release SxFy          send the withheld answers to SxFy
//   delay SxFy TIME       answer SxFy that much later (handler clock)
//   malformed SxFy        answer SxFy with an A item where its item belongs
//   answer SxFy           answer SxFy at once with the simulator's own answer
//                         again (undoes withhold, delay, malformed and reply)
//   corrupt N             the next N blocks go out with a wrong checksum
//   flags BITS            raise these flag bits
//   link N                raise link status N (1, 2, 4 or 5)
//   drop                  drop the board connection (the host may reconnect)
//   echo TEXT             print TEXT (quoted, or the rest of the line)
//   defaults              the simulator's settings back to their defaults
//   cancel                forget every timed and "on" statement
//   load FILE             run a scenario file (a relative path in a file is
//                         taken from that file's folder)
//   quit                  end the program
//   help                  list the commands
//
// Sections
//   1. statements and their parsing
//   2. the runner
#pragma once

#include "sim/handler/sml.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim::script {

// ---------------------------------------------------------------------------
// 1. statements and their parsing
// ---------------------------------------------------------------------------
enum class Verb : std::uint8_t {
    Send,
    Reply,
    Announce,
    Ident,
    Status,
    Temperatures,
    Ack,
    Withhold,
    Release,
    Delay,
    Malformed,
    Answer,
    Corrupt,
    Flags,
    Link,
    Drop,
    Echo,
    Defaults,
    Cancel,
    Load,
    Quit,
    Help,
};

struct CommandDesc {
    const char* word;
    Verb verb;
    const char* arguments;  // for the help text
    const char* help;
};
extern const std::span<const CommandDesc> kCommands;

struct Action {
    Verb verb = Verb::Help;
    sml::Message message;               // send, reply
    std::uint16_t code = 0;             // ack, withhold, release, delay, malformed, answer
    std::vector<std::int64_t> numbers;  // status, temperatures, ack, delay (ms), corrupt,
                                        // flags, link
    std::vector<std::string> texts;     // ident, echo, load
};

struct Statement {
    std::optional<std::uint16_t> on;  // run on each arrival of this message from the host
    std::optional<std::uint32_t> afterMs;
    std::uint32_t everyMs = 0;  // 0: once
    std::uint32_t times = 0;    // with every: runs in all, 0 without end
    Action action;
    std::size_t line = 0;  // 1-based, in the text it was read from
    unsigned depth = 0;    // files deep the text it was read from lies (0 typed);
                           // a load it runs later counts on from here
};

// Every statement of the text, or std::nullopt with *error (line, column
// and reason) at the first one that does not read.
std::optional<std::vector<Statement>> Parse(std::string_view text, sml::Error* error);

// ---------------------------------------------------------------------------
// 2. the runner
// ---------------------------------------------------------------------------
// What the runner needs from the program around it. Any may be null.
struct Hooks {
    void (*note)(void* self, const std::string& text) = nullptr;  // a line for the operator
    void (*drop)(void* self) = nullptr;                           // drop the connection
    void (*quit)(void* self) = nullptr;                           // end the program
    void* self = nullptr;
    // Whether a host is connected; "send" without one sends nothing and
    // says so. Null: always sent.
    bool (*connected)(void* self) = nullptr;
};

// A statement waiting for its time.
struct Pending {
    std::size_t statement;  // index into Runner::statements
    std::uint32_t due;      // tick count
    std::uint32_t left;     // runs left with every; 0 without end
};

// Runs statements against the handler simulator (which must be running).
// Times are tick counts (GetTickCount) that the caller passes in. Every
// function runs on one thread, except RunnerArrived.
struct Runner {
    Hooks hooks;
    std::vector<Statement> statements;  // those waiting for a time or an arrival
    std::vector<Pending> pending;
    unsigned loadDepth = 0;   // files loading files
    std::string folder;       // of the file being read; "" for typed text
    unsigned generation = 0;  // moves on every cancel

    std::mutex arrivedLock;              // guards `arrived`
    std::vector<std::uint16_t> arrived;  // message codes from the host, not yet seen
};

// Reads the text (lines typed, or a scenario) and adds its statements;
// statements due at once run before it returns. 0 added, 1 the text does
// not read (nothing of it is added; hooks.note says where, naming `origin`).
int RunnerRunText(Runner& runner, std::string_view text, std::uint32_t now,
                  const std::string& origin);
// Scenario files are regular files of at most this size; a file loads other
// files at most this deep (a timed or "on" load counts from the depth of the
// file it was written in); and at most this many statements wait for a time
// or an arrival (a text that would add more adds nothing).
inline constexpr std::size_t kScenarioMaxBytes = 1024 * 1024;
inline constexpr unsigned kLoadDepthMax = 8;
inline constexpr std::size_t kWaitingMax = 1000;

// RunnerRunText with the contents of a file. 1 also when it cannot be read
// (missing, not a regular file, larger than kScenarioMaxBytes; the note says
// which). Opening never blocks (a FIFO is refused, not waited on).
int RunnerRunFile(Runner& runner, const std::string& path, std::uint32_t now);
// A message arrived from the host (any thread; taken at the next tick).
void RunnerArrived(Runner& runner, std::uint16_t code);
// Runs what is due at `now`, arrivals first.
void RunnerTick(Runner& runner, std::uint32_t now);
// Forgets every statement waiting for a time or an arrival.
void RunnerCancel(Runner& runner);
// Tick count of the next pending run, or std::nullopt.
std::optional<std::uint32_t> RunnerNextDue(const Runner& runner);

}  // namespace sim::script
