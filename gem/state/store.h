// store.h: the GEM interface's state that survives a restart: the report
// definitions, links and enables, the alarm enables, GEM's own constants,
// the operator's control-state setting, the process programs and the spool.
//
// The equipment model (gem/model/) keeps its working copy in memory and
// calls a Store for every change: a change is stored in one transaction, and
// only what was stored is acknowledged to the host. Two stores:
//   OpenStore    an SQLite database file (WAL, synchronous=FULL: a committed
//                change is on disk before the call returns), one per
//                interface;
//   MemoryStore  nothing survives (tests, or no state file).
//
// Threads: a Store is called under the model's lock only, one call at a
// time; it is not thread-safe on its own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gem::state {

// What a change did.
enum class Result : int {
    Ok = 0,
    Failed = 1,  // nothing of it was stored (the disk is full, the file read-only, an I/O error)
};

// A streams-and-functions pair the host asked to spool (S2F43); function 0:
// every function of the stream.
using SpoolFunction = std::pair<std::uint8_t, std::uint8_t>;

// Everything a store holds but the spool's messages.
struct Saved {
    std::map<std::uint64_t, std::vector<std::uint64_t>> reports;  // RPTID -> VIDs
    std::map<std::uint32_t, std::vector<std::uint64_t>> links;    // CEID -> RPTIDs
    std::set<std::uint32_t> disabledEvents;
    std::set<std::uint64_t> disabledAlarms;
    std::map<std::uint32_t, std::int64_t> constants;  // the interface's own, by ECID
    std::map<std::string, std::int64_t> settings;     // named numbers (control setting, spool counters)
    std::map<std::string, std::vector<std::uint8_t>> programs;  // PPID -> body
    std::optional<std::set<SpoolFunction>> spoolFunctions;      // none stored: the default
};

// One change: all of it is stored, or none.
struct Change {
    bool clearReports = false;  // every report and link is deleted first
    std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> reports;  // no VIDs: deleted
    std::vector<std::pair<std::uint32_t, std::vector<std::uint64_t>>> links;    // no RPTIDs: deleted
    std::vector<std::pair<std::uint32_t, bool>> events;  // CEID, enabled
    std::vector<std::pair<std::uint64_t, bool>> alarms;  // ALID, enabled
    std::vector<std::pair<std::uint32_t, std::int64_t>> constants;
    std::vector<std::pair<std::string, std::int64_t>> settings;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> programs;  // created or changed
    std::vector<std::string> deletedPrograms;
    std::optional<std::set<SpoolFunction>> spoolFunctions;  // replaces the stored set
};

// One spooled message (a primary of ours, kept while the host is away).
struct SpoolEntry {
    std::int64_t seq = 0;  // the store's order (given by SpoolPush)
    std::uint8_t stream = 0;
    std::uint8_t function = 0;
    bool wbit = false;
    std::vector<std::uint8_t> body;
};

class Store {
public:
    virtual ~Store() = default;
    // Everything stored (the spool's messages stay in the store).
    virtual Result Load(Saved& out) = 0;
    virtual Result Apply(const Change& change) = 0;

    // The spool, in the order its messages came. Each call is one
    // transaction together with `settings` (the spool's counters).
    virtual std::uint64_t SpoolCount() const = 0;
    // Appends `entry`; with `dropOldest` the oldest message goes first.
    virtual Result SpoolPush(const SpoolEntry& entry, bool dropOldest,
                             const std::vector<std::pair<std::string, std::int64_t>>& settings) = 0;
    // Up to `n` of the oldest messages.
    virtual Result SpoolFront(std::size_t n, std::vector<SpoolEntry>& out) = 0;
    // Removes message `seq` (sent, and acknowledged when a reply was expected).
    virtual Result SpoolErase(std::int64_t seq,
                              const std::vector<std::pair<std::string, std::int64_t>>& settings) = 0;
    // Removes every message.
    virtual Result SpoolPurge(const std::vector<std::pair<std::string, std::int64_t>>& settings) = 0;

    // Our primaries in flight: a spoolable primary is kept here before it is
    // sent and removed when its reply came, so one that was sent and never
    // answered (no reply within T3, the host gone, the process killed) is
    // still there to be spooled. SpoolCount, SpoolFront, SpoolErase and
    // SpoolPurge never see them.
    virtual std::uint64_t InFlightCount() const = 0;
    // Keeps `entry` as in flight and gives it its seq (after every message
    // stored before it, spooled or in flight).
    virtual Result InFlightPush(SpoolEntry& entry) = 0;
    // Removes in-flight message `seq` (its reply came).
    virtual Result InFlightErase(std::int64_t seq) = 0;
    // Communication failed: the `dropOldest` oldest spooled messages go, then
    // the first `keep` of the messages in flight (by seq, the order they were
    // sent) join the spool where their seq puts them and the rest of them are
    // removed.
    virtual Result InFlightToSpool(
        std::uint64_t keep, std::uint64_t dropOldest,
        const std::vector<std::pair<std::string, std::int64_t>>& settings) = 0;
};

// A store in memory. `failing` (tests): every change fails as a full disk's
// would, until set false again.
class MemoryStore final : public Store {
public:
    bool failing = false;

    Result Load(Saved& out) override;
    Result Apply(const Change& change) override;
    std::uint64_t SpoolCount() const override { return spool_.size(); }
    Result SpoolPush(const SpoolEntry& entry, bool dropOldest,
                     const std::vector<std::pair<std::string, std::int64_t>>& settings) override;
    Result SpoolFront(std::size_t n, std::vector<SpoolEntry>& out) override;
    Result SpoolErase(std::int64_t seq, const std::vector<std::pair<std::string, std::int64_t>>& settings) override;
    Result SpoolPurge(const std::vector<std::pair<std::string, std::int64_t>>& settings) override;
    std::uint64_t InFlightCount() const override { return inFlight_.size(); }
    Result InFlightPush(SpoolEntry& entry) override;
    Result InFlightErase(std::int64_t seq) override;
    Result InFlightToSpool(
        std::uint64_t keep, std::uint64_t dropOldest,
        const std::vector<std::pair<std::string, std::int64_t>>& settings) override;

private:
    Saved saved_;
    std::vector<SpoolEntry> spool_;     // by seq
    std::vector<SpoolEntry> inFlight_;  // by seq
    std::int64_t next_ = 1;
};

// Opening a state file.
enum class OpenResult : int {
    Ok = 0,
    NotRegular = 1,  // a FIFO, a device, a directory, a socket, a symbolic link
    NotState = 2,    // a file that is not an ORX GEM state database
    Newer = 3,       // a state of a newer schema than this program knows
    Failed = 4,      // it cannot be created, opened, read or upgraded
    InUse = 5,       // another interface holds it (one file per interface)
};

struct OpenOptions {
    std::uint64_t maxBytes = 0;  // the largest the file may grow (0: no bound); beyond it a change fails
    // Starts the store's own lines on stderr (a change that cannot be
    // stored, and when changes are stored again).
    std::string program = "orx-gem";
};

// The schema this program writes (PRAGMA user_version).
inline constexpr int kSchemaVersion = 2;

// Opens (or creates, readable by its owner only, with its folder) the state
// at `path`. A file that is no such state, or of a newer schema, is refused
// and left as it is; an older schema is upgraded in one transaction. A file
// that cannot be written (read-only) is opened for reading: every change
// then fails, and `message` (with Ok) says so in one line. `message` says
// why in one line when the result is not Ok; with Ok it is empty otherwise.
OpenResult OpenStore(const std::string& path, const OpenOptions& options, std::unique_ptr<Store>& store,
                     std::string& message);

// The default names of the state file, one per kind of program: a file is
// held by one interface, and orx-gem and a console may run on one PC.
inline constexpr char kGemStateFile[] = "gem-state.db";              // orx-gem
inline constexpr char kConsoleStateFile[] = "gem-console-state.db";  // OrxConsole --gem

// The state file's default place: $XDG_DATA_HOME/orx/NAME, else
// ~/.local/share/orx/NAME; on Windows %LOCALAPPDATA%\ORX\NAME. Empty when
// none of these is known.
std::string DefaultStatePath(std::string_view name = kGemStateFile);

// The exit code of a program whose state file is refused or cannot be
// opened (orx-gem, the consoles).
inline constexpr int kExitStateRefused = 4;

// A program's --state FILE, opened as every program (`program`: "orx-gem",
// "OrxConsole") opens it: `named`, or when it is empty the default place of
// `defaultName`. Ok: `store` holds
// the state, `path` names its file, and `message` is empty or one line for
// the operator (the file cannot be written). Else `message` is the one line
// that says why (the program prints it as "PROGRAM: MESSAGE" and exits
// kExitStateRefused); the file is left as it was.
OpenResult OpenStateFile(std::string_view program, const std::string& named, std::string_view defaultName,
                         std::string& path, std::unique_ptr<Store>& store, std::string& message);

}  // namespace gem::state
