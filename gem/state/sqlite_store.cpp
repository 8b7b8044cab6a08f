// sqlite_store.cpp: the state in an SQLite database file.
//
// One file per interface, in WAL mode with synchronous=FULL: a change is one
// transaction, on disk when its call returns. Every statement is prepared
// once with its values bound (no SQL is ever made from data). The file is
// recognised by its application id and its schema by user_version; what is
// not ours, or newer, is closed again without a byte written.
#include "gem/state/store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace gem::state {

namespace {

// Written in the same transaction as the tables, so a file that has our tables also has this id.
// OpenStore refuses a database that is not empty and carries another one.
constexpr std::int32_t kApplicationId = 0x4F524753;  // "ORGS"

// The schema, one step per version: step i takes a state of version i to
// i + 1. Every step of an upgrade runs in one transaction.
const char* const kSteps[] = {
    // 0 -> 1
    "CREATE TABLE report(rptid INTEGER PRIMARY KEY, vids BLOB NOT NULL);"
    "CREATE TABLE link(ceid INTEGER PRIMARY KEY, rptids BLOB NOT NULL);"
    "CREATE TABLE event_disabled(ceid INTEGER PRIMARY KEY);"
    "CREATE TABLE alarm_disabled(alid INTEGER PRIMARY KEY);"
    "CREATE TABLE own_constant(ecid INTEGER PRIMARY KEY, value INTEGER NOT NULL);"
    "CREATE TABLE setting(name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "CREATE TABLE program(ppid TEXT PRIMARY KEY, body BLOB NOT NULL);"
    "CREATE TABLE spool_function(stream INTEGER NOT NULL, function INTEGER NOT NULL,"
    " PRIMARY KEY(stream, function));"
    "CREATE TABLE spool(seq INTEGER PRIMARY KEY AUTOINCREMENT, stream INTEGER NOT NULL,"
    " function INTEGER NOT NULL, wbit INTEGER NOT NULL, body BLOB NOT NULL);",
    // 1 -> 2: our primaries in flight beside the spooled ones, in one order.
    "ALTER TABLE spool ADD COLUMN in_flight INTEGER NOT NULL DEFAULT 0;"
    "CREATE INDEX spool_queue ON spool(in_flight, seq);",
};
// The upgrade loop in OpenStore indexes kSteps by version, so raising kSchemaVersion without
// adding a step must not compile.
static_assert(sizeof kSteps / sizeof kSteps[0] == kSchemaVersion);

// A row in the setting table that belongs to the store itself. It tells a saved but empty set of
// spool functions from one never saved, which the spool_function table alone cannot show.
constexpr const char* kSpoolSetSaved = "spool_functions_saved";

// Writes each id as 8 bytes, highest byte first, whatever the byte order of the machine: id 258
// becomes 00 00 00 00 00 00 01 02. This is the format on disk, so a change here makes existing
// files unreadable unless a schema step converts them.
std::vector<std::uint8_t> Pack(const std::vector<std::uint64_t>& ids) {
    std::vector<std::uint8_t> out;
    out.reserve(ids.size() * 8);
    for (const std::uint64_t id : ids)
        for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
    return out;
}

// The reverse of Pack. Bytes at the end that do not fill an id are ignored: 20 bytes give two ids.
// With 0 bytes the pointer is never read, so it may be null.
std::vector<std::uint64_t> Unpack(const void* data, int bytes) {
    std::vector<std::uint64_t> ids;
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (int at = 0; at + 8 <= bytes; at += 8) {
        std::uint64_t id = 0;
        for (int i = 0; i < 8; ++i) id = id << 8 | p[at + i];
        ids.push_back(id);
    }
    return ids;
}

// A prepared statement, reset after every use.
class Stmt {
public:
    Stmt() = default;
    // The statement has one owner; a copy would finalize it a second time.
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt() { sqlite3_finalize(s_); }
    // Compiling also checks that the tables and columns named in the SQL exist, which
    // SqliteStore::Prepare relies on. Only the first statement of the text is compiled.
    bool Prepare(sqlite3* db, const char* sql) { return sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) == SQLITE_OK; }
    // Parameters count from 1, while the Col functions count columns from 0. The binders return
    // the statement so that binding and Run can be chained.
    Stmt& Int(int i, std::int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    Stmt& Text(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary may be passed. The
        // length is given, so a zero byte inside the text does not cut it short.
        sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& Blob(int i, const std::vector<std::uint8_t>& v) {
        // An empty vector may have a null data pointer, which SQLite would bind as NULL and the
        // NOT NULL columns would reject. The non-null pointer with length 0 stores an empty blob
        // instead.
        sqlite3_bind_blob(s_, i, v.empty() ? "" : static_cast<const void*>(v.data()), static_cast<int>(v.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    // Runs a statement that returns no rows.
    int Run() {
        // The result is taken from the step, before the reset. The reset makes the statement ready
        // for its next use, and clearing the bindings lets go of the copied values.
        const int rc = sqlite3_step(s_);
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    // Row by row: true while there is one; then Done says whether all were read.
    bool Next() {
        // Kept for Done, since the loop's false alone does not tell the end of the rows from an
        // error.
        last_ = sqlite3_step(s_);
        return last_ == SQLITE_ROW;
    }
    // Has to follow every read: a SELECT that is not reset stays active and keeps its read open.
    // If the caller stopped before the last row, the result is SQLITE_ROW and not SQLITE_OK.
    int Done() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
        return last_ == SQLITE_DONE ? SQLITE_OK : last_;
    }
    std::int64_t ColInt(int i) const { return sqlite3_column_int64(s_, i); }
    std::string ColText(int i) const {
        // The text is fetched before its length, because sqlite3_column_text may convert the value
        // and the byte count must be that of the converted one.
        const auto* t = sqlite3_column_text(s_, i);
        return t != nullptr ? std::string(reinterpret_cast<const char*>(t),
                                          static_cast<std::size_t>(sqlite3_column_bytes(s_, i)))
                            : std::string();
    }
    std::vector<std::uint8_t> ColBlob(int i) const {
        const auto* b = static_cast<const std::uint8_t*>(sqlite3_column_blob(s_, i));
        const int n = sqlite3_column_bytes(s_, i);
        // SQLite returns a null pointer for a blob of length 0, so null here also stands for a
        // body stored empty.
        return b != nullptr ? std::vector<std::uint8_t>(b, b + n) : std::vector<std::uint8_t>();
    }
    std::vector<std::uint64_t> ColIds(int i) const { return Unpack(sqlite3_column_blob(s_, i), sqlite3_column_bytes(s_, i)); }

private:
    sqlite3_stmt* s_ = nullptr;
    int last_ = SQLITE_DONE;
};

// Each value is the index of its SQL in kSql and of its prepared statement in stmt_. The compiler
// does not check that the two lists agree, so a new statement goes to the same place in both.
enum S : int {
    kBegin, kCommit, kRollback,
    kClearReports, kClearLinks, kPutReport, kDelReport, kPutLink, kDelLink,
    kEnableEvent, kDisableEvent, kEnableAlarm, kDisableAlarm,
    kPutConstant, kPutSetting, kPutProgram, kDelProgram, kClearSpoolSet, kPutSpoolFunction,
    kSpoolInsert, kSpoolDropOldest, kSpoolFront, kSpoolErase, kSpoolPurge, kSpoolCount,
    kInFlightCount, kInFlightErase, kInFlightKeep, kInFlightDrop,
    kStatementCount,
};

// BEGIN IMMEDIATE takes the write lock at the start and not at the first write. Spooled messages
// and those in flight share the spool table, so each statement that reads or deletes there must
// filter on in_flight, or one queue would eat into the other.
const char* const kSql[kStatementCount] = {
    "BEGIN IMMEDIATE", "COMMIT", "ROLLBACK",
    "DELETE FROM report", "DELETE FROM link",
    "INSERT OR REPLACE INTO report(rptid, vids) VALUES(?1, ?2)", "DELETE FROM report WHERE rptid = ?1",
    "INSERT OR REPLACE INTO link(ceid, rptids) VALUES(?1, ?2)", "DELETE FROM link WHERE ceid = ?1",
    "DELETE FROM event_disabled WHERE ceid = ?1", "INSERT OR IGNORE INTO event_disabled(ceid) VALUES(?1)",
    "DELETE FROM alarm_disabled WHERE alid = ?1", "INSERT OR IGNORE INTO alarm_disabled(alid) VALUES(?1)",
    "INSERT OR REPLACE INTO own_constant(ecid, value) VALUES(?1, ?2)",
    "INSERT OR REPLACE INTO setting(name, value) VALUES(?1, ?2)",
    "INSERT OR REPLACE INTO program(ppid, body) VALUES(?1, ?2)", "DELETE FROM program WHERE ppid = ?1",
    "DELETE FROM spool_function", "INSERT OR IGNORE INTO spool_function(stream, function) VALUES(?1, ?2)",
    "INSERT INTO spool(stream, function, wbit, body, in_flight) VALUES(?1, ?2, ?3, ?4, ?5)",
    "DELETE FROM spool WHERE seq IN (SELECT seq FROM spool WHERE in_flight = 0 ORDER BY seq LIMIT ?1)",
    "SELECT seq, stream, function, wbit, body FROM spool WHERE in_flight = 0 ORDER BY seq LIMIT ?1",
    "DELETE FROM spool WHERE seq = ?1 AND in_flight = 0", "DELETE FROM spool WHERE in_flight = 0",
    "SELECT COUNT(*) FROM spool WHERE in_flight = 0",
    "SELECT COUNT(*) FROM spool WHERE in_flight = 1",
    "DELETE FROM spool WHERE seq = ?1 AND in_flight = 1",
    "UPDATE spool SET in_flight = 0 WHERE seq IN (SELECT seq FROM spool WHERE in_flight = 1 ORDER BY seq LIMIT ?1)",
    "DELETE FROM spool WHERE in_flight = 1",
};

// Owns the database handle and the statements. Writes go through Transaction, and the two counters
// follow the tables in memory: they are moved only after a commit, so a rolled back change leaves
// them right.
class SqliteStore final : public Store {
public:
    // `readOnly`: said already at the open; a refused change says nothing more.
    SqliteStore(sqlite3* db, std::string path, std::string program, bool readOnly)
        : db_(db), path_(std::move(path)), program_(std::move(program)), failed_(readOnly) {}
    // The statements are finalized after this body: close_v2 waits for them.
    ~SqliteStore() override { sqlite3_close_v2(db_); }

    // Must succeed before any other call, since the methods use stmt_ unchecked. It fails when a
    // table or column is missing, which OpenStore reports as a file that is not a state. The
    // counts are read once here and kept up to date by the queue methods.
    bool Prepare() {
        for (int i = 0; i < kStatementCount; ++i)
            if (!stmt_[i].Prepare(db_, kSql[i])) return false;
        Stmt& c = stmt_[kSpoolCount];
        count_ = c.Next() ? static_cast<std::uint64_t>(c.ColInt(0)) : 0;
        // Resets the SELECT, which was stepped only once. Its result would be SQLITE_ROW here, so
        // it is not looked at.
        c.Done();
        Stmt& f = stmt_[kInFlightCount];
        inFlight_ = f.Next() ? static_cast<std::uint64_t>(f.ColInt(0)) : 0;
        f.Done();
        return true;
    }

    // Reads table by table and stops at the first one that fails; out may then be partly filled
    // and is not to be used.
    Result Load(Saved& out) override {
        out = Saved{};
        // Runs one query with a statement of its own, finalized on return. False means that the
        // SQL did not compile or that the rows ended in an error.
        auto each = [this](const char* sql, auto&& row) {
            Stmt s;
            if (!s.Prepare(db_, sql)) return false;
            while (s.Next()) row(s);
            return s.Done() == SQLITE_OK;
        };
        // The flag and the set come from different tables, so both are held aside until the
        // reading is over.
        bool spoolSetSaved = false;
        std::set<SpoolFunction> spoolSet;
        const bool ok =
            each("SELECT rptid, vids FROM report",
                 [&](Stmt& s) { out.reports[static_cast<std::uint64_t>(s.ColInt(0))] = s.ColIds(1); }) &&
            each("SELECT ceid, rptids FROM link",
                 [&](Stmt& s) { out.links[static_cast<std::uint32_t>(s.ColInt(0))] = s.ColIds(1); }) &&
            each("SELECT ceid FROM event_disabled",
                 [&](Stmt& s) { out.disabledEvents.insert(static_cast<std::uint32_t>(s.ColInt(0))); }) &&
            each("SELECT alid FROM alarm_disabled",
                 [&](Stmt& s) { out.disabledAlarms.insert(static_cast<std::uint64_t>(s.ColInt(0))); }) &&
            each("SELECT ecid, value FROM own_constant",
                 [&](Stmt& s) { out.constants[static_cast<std::uint32_t>(s.ColInt(0))] = s.ColInt(1); }) &&
            each("SELECT name, value FROM setting", [&](Stmt& s) {
                // The store's own marker is kept out of the settings handed to the caller.
                if (s.ColText(0) == kSpoolSetSaved) {
                    spoolSetSaved = s.ColInt(1) != 0;
                } else {
                    out.settings[s.ColText(0)] = s.ColInt(1);
                }
            }) &&
            each("SELECT ppid, body FROM program", [&](Stmt& s) { out.programs[s.ColText(0)] = s.ColBlob(1); }) &&
            each("SELECT stream, function FROM spool_function", [&](Stmt& s) {
                spoolSet.emplace(static_cast<std::uint8_t>(s.ColInt(0)), static_cast<std::uint8_t>(s.ColInt(1)));
            });
        // With the marker set and no rows, the caller gets an empty set; without the marker,
        // spoolFunctions stays unset.
        if (spoolSetSaved) out.spoolFunctions = std::move(spoolSet);
        return ok ? Result::Ok : Fail(sqlite3_errcode(db_));
    }

    // Stores the whole change or none of it. The order of the steps matters where one change names
    // the same thing twice, and it matches MemoryStore::Apply.
    Result Apply(const Change& c) override {
        return Transaction([&]() -> int {
            int rc = SQLITE_OK;
            // The first error sticks and later statements are not run, so the code returned is
            // that of the statement that failed. Their values are still bound, which does no harm:
            // each use binds all its parameters anew.
            auto run = [&rc](Stmt& s) {
                if (rc == SQLITE_OK) rc = s.Run();
            };
            // Comes before the puts; the other way round it would delete the reports and links
            // that this same change brings.
            if (c.clearReports) {
                run(stmt_[kClearReports]);
                run(stmt_[kClearLinks]);
            }
            for (const auto& [rptid, vids] : c.reports) {
                if (vids.empty()) {
                    // SQLite integers are signed 64-bit, so an id above 2^63 - 1 is stored as a
                    // negative number (2^64 - 1 as -1), and the cast in Load turns it back.
                    run(stmt_[kDelReport].Int(1, static_cast<std::int64_t>(rptid)));
                } else {
                    run(stmt_[kPutReport].Int(1, static_cast<std::int64_t>(rptid)).Blob(2, Pack(vids)));
                }
            }
            for (const auto& [ceid, rptids] : c.links) {
                if (rptids.empty()) {
                    run(stmt_[kDelLink].Int(1, ceid));
                } else {
                    run(stmt_[kPutLink].Int(1, ceid).Blob(2, Pack(rptids)));
                }
            }
            // The table lists the disabled events only, so enabling one deletes its row. Doing
            // either twice changes nothing and is no error.
            for (const auto& [ceid, on] : c.events) run(stmt_[on ? kEnableEvent : kDisableEvent].Int(1, ceid));
            for (const auto& [alid, on] : c.alarms)
                run(stmt_[on ? kEnableAlarm : kDisableAlarm].Int(1, static_cast<std::int64_t>(alid)));
            for (const auto& [ecid, v] : c.constants) run(stmt_[kPutConstant].Int(1, ecid).Int(2, v));
            for (const auto& [name, v] : c.settings) run(stmt_[kPutSetting].Text(1, name).Int(2, v));
            for (const auto& [ppid, body] : c.programs) run(stmt_[kPutProgram].Text(1, ppid).Blob(2, body));
            // After the puts, so that a program both stored and deleted in one change is gone.
            for (const std::string& ppid : c.deletedPrograms) run(stmt_[kDelProgram].Text(1, ppid));
            // The set is replaced as a whole: old rows out, new rows in, then the marker. The
            // marker is written for an empty set too, which leaves no other trace.
            if (c.spoolFunctions) {
                run(stmt_[kClearSpoolSet]);
                for (const auto& [s, f] : *c.spoolFunctions) run(stmt_[kPutSpoolFunction].Int(1, s).Int(2, f));
                run(stmt_[kPutSetting].Text(1, kSpoolSetSaved).Int(2, 1));
            }
            return rc;
        });
    }

    // Answers from memory, without a query.
    std::uint64_t SpoolCount() const override { return count_; }

    // The database assigns the seq; the one in the entry is not used. Dropping, inserting and the
    // settings are one transaction, so the oldest message is not lost when the new one cannot be
    // stored.
    Result SpoolPush(const SpoolEntry& e, bool dropOldest,
                     const std::vector<std::pair<std::string, std::int64_t>>& settings) override {
        bool dropped = false;
        const Result r = Transaction([&]() -> int {
            int rc = SQLITE_OK;
            if (dropOldest && count_ > 0) {
                rc = stmt_[kSpoolDropOldest].Int(1, 1).Run();
                // sqlite3_changes tells about the latest statement only, so it is read before the
                // insert.
                dropped = rc == SQLITE_OK && sqlite3_changes(db_) > 0;
            }
            if (rc == SQLITE_OK) rc = Insert(e, false);
            return rc == SQLITE_OK ? PutSettings(settings) : rc;
        });
        // Adds before it subtracts, as the count is unsigned. With 10 spooled, a push that dropped
        // one leaves 10, and a push without a drop gives 11.
        if (r == Result::Ok) count_ = count_ + 1 - (dropped ? 1 : 0);
        return r;
    }

    // Only reads: the messages stay in the spool until SpoolErase or SpoolPurge removes them.
    Result SpoolFront(std::size_t n, std::vector<SpoolEntry>& out) override {
        out.clear();
        Stmt& s = stmt_[kSpoolFront];
        // A limit of 0 gives no rows. An n too large for a signed 64-bit value turns negative,
        // which SQLite takes as no limit.
        s.Int(1, static_cast<std::int64_t>(n));
        while (s.Next()) {
            SpoolEntry e;
            e.seq = s.ColInt(0);
            e.stream = static_cast<std::uint8_t>(s.ColInt(1));
            e.function = static_cast<std::uint8_t>(s.ColInt(2));
            e.wbit = s.ColInt(3) != 0;
            e.body = s.ColBlob(4);
            out.push_back(std::move(e));
        }
        const int rc = s.Done();
        return rc == SQLITE_OK ? Result::Ok : Fail(rc);
    }

    Result SpoolErase(std::int64_t seq, const std::vector<std::pair<std::string, std::int64_t>>& settings) override {
        bool erased = false;
        const Result r = Transaction([&]() -> int {
            int rc = stmt_[kSpoolErase].Int(1, seq).Run();
            // A seq that is not in the spool is no error: the settings are still stored, but the
            // count must not go down.
            erased = rc == SQLITE_OK && sqlite3_changes(db_) > 0;
            return rc == SQLITE_OK ? PutSettings(settings) : rc;
        });
        if (r == Result::Ok && erased && count_ > 0) --count_;
        return r;
    }

    // Empties the spool only; messages in flight stay.
    Result SpoolPurge(const std::vector<std::pair<std::string, std::int64_t>>& settings) override {
        const Result r = Transaction([&]() -> int {
            const int rc = stmt_[kSpoolPurge].Run();
            return rc == SQLITE_OK ? PutSettings(settings) : rc;
        });
        if (r == Result::Ok) count_ = 0;
        return r;
    }

    std::uint64_t InFlightCount() const override { return inFlight_; }

    Result InFlightPush(SpoolEntry& e) override {
        const Result r = Transaction([&]() -> int { return Insert(e, true); });
        if (r == Result::Ok) {
            // The seq column is an INTEGER PRIMARY KEY and so is the rowid itself. The value
            // survives the COMMIT, and the caller needs it for InFlightErase. When the push fails,
            // the entry keeps its old seq.
            e.seq = sqlite3_last_insert_rowid(db_);
            ++inFlight_;
        }
        return r;
    }

    // Matches only rows still in flight, so erasing a message that InFlightToSpool has already
    // moved does not take it out of the spool.
    Result InFlightErase(std::int64_t seq) override {
        bool erased = false;
        const Result r = Transaction([&]() -> int {
            const int rc = stmt_[kInFlightErase].Int(1, seq).Run();
            erased = rc == SQLITE_OK && sqlite3_changes(db_) > 0;
            return rc;
        });
        if (r == Result::Ok && erased && inFlight_ > 0) --inFlight_;
        return r;
    }

    // Moving a message only flips its in_flight flag, so it keeps its seq and takes its old place
    // in order among the spooled ones. The three steps must run as they stand: drop, keep, then
    // delete the rest.
    Result InFlightToSpool(std::uint64_t keep, std::uint64_t dropOldest,
                           const std::vector<std::pair<std::string, std::int64_t>>& settings) override {
        std::uint64_t dropped = 0, kept = 0;
        const Result r = Transaction([&]() -> int {
            int rc = SQLITE_OK;
            // Done before the move, so that only messages that were already spooled are dropped.
            if (dropOldest > 0) {
                rc = stmt_[kSpoolDropOldest].Int(1, static_cast<std::int64_t>(dropOldest)).Run();
                if (rc == SQLITE_OK) dropped = static_cast<std::uint64_t>(sqlite3_changes(db_));
            }
            if (rc == SQLITE_OK && keep > 0) {
                rc = stmt_[kInFlightKeep].Int(1, static_cast<std::int64_t>(keep)).Run();
                if (rc == SQLITE_OK) kept = static_cast<std::uint64_t>(sqlite3_changes(db_));
            }
            // What is still marked in flight now is what lies beyond keep. Run before the update,
            // this would delete the messages to be kept as well.
            if (rc == SQLITE_OK) rc = stmt_[kInFlightDrop].Run();
            return rc == SQLITE_OK ? PutSettings(settings) : rc;
        });
        if (r == Result::Ok) {
            // With 5 spooled, 1 dropped and 2 kept this gives 5 - 1 + 2 = 6. The min keeps the
            // unsigned subtraction from wrapping.
            count_ = count_ - std::min(dropped, count_) + kept;
            inFlight_ = 0;
        }
        return r;
    }

private:
    // Opens no transaction of its own; it must be called from a body passed to Transaction.
    int Insert(const SpoolEntry& e, bool inFlight) {
        return stmt_[kSpoolInsert]
            .Int(1, e.stream)
            .Int(2, e.function)
            .Int(3, e.wbit ? 1 : 0)
            .Blob(4, e.body)
            .Int(5, inFlight ? 1 : 0)
            .Run();
    }

    // Runs inside the caller's transaction and stops at the first error, so the settings are
    // stored with the queue change or not at all.
    int PutSettings(const std::vector<std::pair<std::string, std::int64_t>>& settings) {
        for (const auto& [name, v] : settings) {
            const int rc = stmt_[kPutSetting].Text(1, name).Int(2, v).Run();
            if (rc != SQLITE_OK) return rc;
        }
        return SQLITE_OK;
    }

    // The body returns an SQLite code, and anything but SQLITE_OK undoes all it did. A body must
    // not call a method that uses Transaction itself, because SQLite refuses a BEGIN inside a
    // transaction.
    template <class Body>
    Result Transaction(Body&& body) {
        int rc = stmt_[kBegin].Run();
        if (rc == SQLITE_OK) rc = body();
        if (rc == SQLITE_OK) rc = stmt_[kCommit].Run();
        if (rc != SQLITE_OK) {
            // After some errors, such as a full disk, SQLite may have rolled back by itself, and
            // when BEGIN fails there is nothing to undo. Autocommit being off shows that a
            // transaction is still open.
            if (sqlite3_get_autocommit(db_) == 0) stmt_[kRollback].Run();
            return Fail(rc);
        }
        if (failed_) {
            std::fprintf(stderr, "%s: the state file %s takes changes again\n", program_.c_str(), path_.c_str());
            failed_ = false;
        }
        return Result::Ok;
    }

    // Says why once, until a change is stored again.
    Result Fail(int rc) {
        if (!failed_) {
            std::fprintf(stderr,
                         "%s: the state file %s cannot be written (%s): changes are refused "
                         "until it can\n",
                         program_.c_str(), path_.c_str(), sqlite3_errstr(rc));
            failed_ = true;
        }
        return Result::Failed;
    }

    sqlite3* db_;
    std::string path_;
    std::string program_;  // starts the lines on stderr
    // Indexed by S, and empty until Prepare has run.
    Stmt stmt_[kStatementCount];
    std::uint64_t count_ = 0;     // spooled messages
    std::uint64_t inFlight_ = 0;  // messages in flight
    // True from the first failure to the next commit, and from the start for a read-only file, so
    // that each spell of trouble gives one line on stderr.
    bool failed_ = false;
};

// Refuses what is not a regular file (not following a symbolic link), and
// creates a missing one readable by its owner only. 0: good.
OpenResult CheckFile(const std::string& path, std::string& message) {
    const auto said = [&](const char* why) {
        message = "the state file " + path + " is refused: " + why;
        return OpenResult::NotRegular;
    };
#ifdef _WIN32
    const std::wstring wide = std::filesystem::path(path).wstring();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return said("it is a directory");
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return said("it is a symbolic link, which is not followed");
        // Opened with no access rights, just to ask for its type; the flag opens a reparse point
        // itself and not what it leads to.
        const HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            const DWORD type = GetFileType(h);
            CloseHandle(h);
            if (type != FILE_TYPE_DISK) return said("it is a device, not a regular file");
        }
        return OpenResult::Ok;
    }
    // The file is missing: only its folder is made here, and sqlite3_open_v2 creates the file. An
    // error in making the folder is not reported here; the open then fails.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return OpenResult::Ok;
#else
    struct stat st {};
    // lstat describes a symbolic link itself, where stat would follow it and hide it from the
    // check below.
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return said("it is a symbolic link, which is not followed");
        if (S_ISDIR(st.st_mode)) return said("it is a directory");
        if (S_ISFIFO(st.st_mode)) return said("it is a FIFO (named pipe), not a regular file");
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return said("it is a device, not a regular file");
        if (!S_ISREG(st.st_mode)) return said("it is not a regular file");
        // Tests the rights of group and others and takes them away: a file of mode 0644 has 0644 &
        // 077 = 044, not zero, and is set to 0644 & 0700 = 0600.
        if ((st.st_mode & 077) != 0 && chmod(path.c_str(), st.st_mode & 0700) != 0) {
            message = "the state file " + path + " is refused: others may read it and its rights cannot be "
                      "narrowed to its owner";
            return OpenResult::NotRegular;
        }
        return OpenResult::Ok;
    }
    // Only ENOENT means that the file is missing and may be created; any other error says nothing
    // about what is there.
    if (errno != ENOENT) {
        message = "the state file " + path + " cannot be opened: " + std::strerror(errno);
        return OpenResult::Failed;
    }
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ec;
    // A bare file name has no parent path and needs no folder.
    if (!parent.empty()) {
        std::filesystem::create_directories(parent, ec);
        if (ec) {
            message = "the state file's folder " + parent.string() + " cannot be made: " + ec.message();
            return OpenResult::Failed;
        }
    }
    // O_EXCL makes this fail if something has appeared at the path since lstat. The mode applies
    // from the moment the file exists. SQLite accepts a file of length 0 as an empty database.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        message = "the state file " + path + " cannot be created: " + std::strerror(errno);
        return OpenResult::Failed;
    }
    // Closed before SQLite opens the file: on POSIX, closing any descriptor of a file drops the
    // locks the process holds on it.
    close(fd);
    return OpenResult::Ok;
#endif
}

// Returns the first column of the first row. A query without rows gives 0 with rc SQLITE_OK, so 0
// has a meaning only after rc has been checked.
std::int64_t PragmaInt(sqlite3* db, const char* sql, int& rc) {
    sqlite3_stmt* s = nullptr;
    rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    std::int64_t v = 0;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            v = sqlite3_column_int64(s, 0);
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(s);
    return v;
}

}  // namespace

// Checks come first and writes last: the kind of file, then id, version and contents, then the
// lock, the upgrade and the statements. The store is set only when the result is Ok; otherwise the
// message says why.
OpenResult OpenStore(const std::string& path, const OpenOptions& options, std::unique_ptr<Store>& store,
                     std::string& message) {
    store.reset();
    message.clear();
    if (path.empty()) {
        message = "no state file named";
        return OpenResult::Failed;
    }
    if (const OpenResult r = CheckFile(path, message); r != OpenResult::Ok) return r;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW |
                                                    SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    // Closes the handle even when the open failed, since SQLite usually returns one then too. The
    // reason is a string of its own by now, so closing does not take its text away.
    auto refuse = [&](OpenResult r, const std::string& why) {
        message = "the state file " + path + " " + why;
        sqlite3_close(db);
        return r;
    };
    auto inUse = [&] {
        return refuse(OpenResult::InUse, "is refused: another interface holds it (give each its own --state)");
    };
    if (rc != SQLITE_OK) return refuse(OpenResult::Failed, std::string("cannot be opened: ") + sqlite3_errstr(rc));
    // With extended codes off, the comparisons with SQLITE_BUSY and SQLITE_LOCKED below also catch
    // their more detailed variants.
    sqlite3_extended_result_codes(db, 0);
    // Nothing else may hold the file (see below): a busy file is refused at
    // once, never waited on.
    sqlite3_busy_timeout(db, 0);
    // What is there, read before anything is written.
    const std::int64_t appId = PragmaInt(db, "PRAGMA application_id", rc);
    // SQLite does not read the file at the open but at the first query, so this is where a file of
    // another format shows.
    if (rc == SQLITE_NOTADB) return refuse(OpenResult::NotState, "is refused: it is not an SQLite database");
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return inUse();
    if (rc != SQLITE_OK) return refuse(OpenResult::Failed, std::string("cannot be read: ") + sqlite3_errmsg(db));
    const std::int64_t version = PragmaInt(db, "PRAGMA user_version", rc);
    const std::int64_t objects = PragmaInt(db, "SELECT COUNT(*) FROM sqlite_schema", rc);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return inUse();
    if (rc != SQLITE_OK) return refuse(OpenResult::Failed, std::string("cannot be read: ") + sqlite3_errmsg(db));
    // A file just created has no id, no version and no tables. A database with tables but id 0 is
    // not empty in this sense and is refused below.
    const bool empty = appId == 0 && version == 0 && objects == 0;
    if (!empty && appId != kApplicationId)
        return refuse(OpenResult::NotState, "is refused: it is a database of another program, not an ORX GEM state");
    if (version > kSchemaVersion)
        return refuse(OpenResult::Newer, "is refused: its schema (" + std::to_string(version) +
                                             ") is newer than this program's (" + std::to_string(kSchemaVersion) +
                                             "); it is left as it is");
    // SQLite falls back to reading only when it may not write the file, even though READWRITE was
    // asked for, so the open's result does not tell.
    const bool readOnly = sqlite3_db_readonly(db, "main") == 1;
    if (!readOnly) {
        char* err = nullptr;
        // One file per interface: the file is held exclusively from here until
        // the store closes (the lock goes with the process, a kill included),
        // so a second interface started on it is refused, never let in to
        // spool or set up the same state beside the first.
        rc = sqlite3_exec(db,
                          "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; "
                          "PRAGMA foreign_keys=OFF; BEGIN IMMEDIATE; COMMIT;",
                          nullptr, nullptr, &err);
        sqlite3_free(err);
        // Setting locking_mode takes no lock by itself. The empty transaction at the end of the
        // batch does, so another holder of the file shows here and not at the first change.
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return inUse();
        if (rc != SQLITE_OK) return refuse(OpenResult::Failed, std::string("cannot be set up: ") + sqlite3_errmsg(db));
        if (version < kSchemaVersion) {
            // Every step and the new version in one transaction.
            std::string sql = "BEGIN IMMEDIATE;";
            // A new file at version 0 runs all the steps; one at version 1 runs only kSteps[1].
            for (std::int64_t v = version; v < kSchemaVersion; ++v) sql += kSteps[v];
            // Both values live in the database header and are part of the transaction, so a
            // process killed midway leaves the old version with the old tables, and the next open
            // starts the upgrade again.
            sql += "PRAGMA application_id=" + std::to_string(kApplicationId) + ";PRAGMA user_version=" +
                   std::to_string(kSchemaVersion) + ";COMMIT;";
            rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
            sqlite3_free(err);
            if (rc != SQLITE_OK) {
                // Copied before the ROLLBACK, which would replace the message.
                const std::string why = sqlite3_errmsg(db);
                if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                return refuse(OpenResult::Failed, "cannot be upgraded to schema " + std::to_string(kSchemaVersion) +
                                                      ": " + why);
            }
        }
        // 0 sets no limit. SQLite does not store the limit in the file, so it is set at each open.
        if (options.maxBytes != 0) {
            const std::int64_t pageSize = PragmaInt(db, "PRAGMA page_size", rc);
            // Rounds down to whole pages: 1000000 bytes with pages of 4096 give 244.
            const std::int64_t pages = pageSize > 0 ? static_cast<std::int64_t>(options.maxBytes) / pageSize : 0;
            // At least one page is asked for. SQLite does not set the limit below the present size
            // of the file, so a small value stops growth but cuts nothing off.
            const std::string sql = "PRAGMA max_page_count=" + std::to_string(pages > 1 ? pages : 1);
            PragmaInt(db, sql.c_str(), rc);
        }
    } else if (version < kSchemaVersion) {
        return refuse(OpenResult::Failed, "cannot be written, and its schema needs an upgrade");
    }
    // The store owns the database from here on, so refuse must not be called any more: it would
    // close the handle a second time.
    auto s = std::make_unique<SqliteStore>(db, path, options.program, readOnly);
    if (!s->Prepare()) {
        message = "the state file " + path + " does not hold the tables it should: " + sqlite3_errmsg(db);
        return OpenResult::NotState;  // the store closes the database
    }
    // The result is Ok all the same, so a caller has to look at the message on success too.
    if (readOnly)
        message = "the state file " + path + " cannot be written (read-only): changes are refused until it can";
    store = std::move(s);
    return OpenResult::Ok;
}

// Returns an empty string when the environment names no place; OpenStateFile turns that into an
// error. The folder is not made here but in CheckFile.
std::string DefaultStatePath(std::string_view name) {
#ifdef _WIN32
    const char* local = std::getenv("LOCALAPPDATA");
    if (local == nullptr || *local == '\0') return {};
    return std::string(local) + "\\ORX\\" + std::string(name);
#else
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Only an absolute path counts; a relative one is passed over in favour of HOME. With
    // HOME=/home/me and the name x the result is /home/me/.local/share/orx/x.
    if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/orx/" + std::string(name);
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return {};
    return std::string(home) + "/.local/share/orx/" + std::string(name);
#endif
}

// Sets path in every case, so the caller can tell which file was meant even when the open fails. A
// named file is used as it is, and the default applies only when none is named.
OpenResult OpenStateFile(std::string_view program, const std::string& named, std::string_view defaultName,
                         std::string& path, std::unique_ptr<Store>& store, std::string& message) {
    path = named.empty() ? DefaultStatePath(defaultName) : named;
    if (path.empty()) {
        // OpenStore, which otherwise empties the store, is not reached on this way out.
        store.reset();
#ifdef _WIN32
        message = "no place for the state file (no LOCALAPPDATA): name one with --state";
#else
        message = "no place for the state file (no HOME): name one with --state";
#endif
        return OpenResult::Failed;
    }
    OpenOptions options;
    options.program = program;
    return OpenStore(path, options, store, message);
}

}  // namespace gem::state
