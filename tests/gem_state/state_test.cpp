// The state file: what it keeps across a reopen, the files it refuses (and
// leaves as they were), the schemas it upgrades, the messages in flight
// beside the spool, and a full disk.
#include "gem/state/store.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
namespace st = gem::state;

class GemState : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("orx-gem-state-" + std::to_string(std::random_device{}()));
        ASSERT_TRUE(fs::create_directory(dir));
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const char* name = "state.db") const { return (dir / name).string(); }

    std::unique_ptr<st::Store> Open(const std::string& path, st::OpenResult want = st::OpenResult::Ok,
                                    st::OpenOptions options = {}) {
        std::unique_ptr<st::Store> s;
        std::string message;
        EXPECT_EQ(st::OpenStore(path, options, s, message), want) << message;
        if (want != st::OpenResult::Ok) {
            EXPECT_FALSE(message.empty());
        }
        return s;
    }
    static std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Runs SQL on a database file of its own (another program's, an old one).
    static void Sql(const std::string& path, const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
};

TEST_F(GemState, EverythingKeptIsThereAfterAReopen) {
    const std::string path = Path("sub/folder/state.db");  // the folder is made
    {
        auto s = Open(path);
        ASSERT_TRUE(s);
        st::Change c;
        c.reports = {{1, {2, 3}}, {0xFFFF'FFFF'FFFF'FFFFull, {7}}};
        c.links = {{3001, {1}}};
        c.events = {{3002, false}};
        c.alarms = {{0x1'0000'0005ull, false}};
        c.constants = {{2, 0}};
        c.settings = {{"operator_remote", 0}};
        c.programs = {{"P1", {1, 2, 3}}, {"P2", {}}};
        c.spoolFunctions = std::set<st::SpoolFunction>{{5, 1}};
        ASSERT_EQ(s->Apply(c), st::Result::Ok);
        st::Change d;
        d.reports = {{1, {}}};
        d.deletedPrograms = {"P2"};
        ASSERT_EQ(s->Apply(d), st::Result::Ok);
        for (std::uint8_t i = 0; i < 3; ++i)
            ASSERT_EQ(s->SpoolPush({0, 6, 11, true, {i}}, false, {{"spool_total", i + 1}}), st::Result::Ok);
        std::vector<st::SpoolEntry> front;
        ASSERT_EQ(s->SpoolFront(1, front), st::Result::Ok);
        ASSERT_EQ(s->SpoolErase(front.at(0).seq, {}), st::Result::Ok);
    }
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
    auto s = Open(path);
    ASSERT_TRUE(s);
    st::Saved saved;
    ASSERT_EQ(s->Load(saved), st::Result::Ok);
    EXPECT_EQ(saved.reports, (std::map<std::uint64_t, std::vector<std::uint64_t>>{{0xFFFF'FFFF'FFFF'FFFFull, {7}}}));
    EXPECT_EQ(saved.links.at(3001), std::vector<std::uint64_t>{1});
    EXPECT_EQ(saved.disabledEvents, std::set<std::uint32_t>{3002});
    EXPECT_EQ(saved.disabledAlarms, std::set<std::uint64_t>{0x1'0000'0005ull});
    EXPECT_EQ(saved.constants.at(2), 0);
    EXPECT_EQ(saved.settings.at("operator_remote"), 0);
    EXPECT_EQ(saved.settings.at("spool_total"), 3);
    EXPECT_EQ(saved.programs, (std::map<std::string, std::vector<std::uint8_t>>{{"P1", {1, 2, 3}}}));
    ASSERT_TRUE(saved.spoolFunctions.has_value());
    EXPECT_EQ(*saved.spoolFunctions, (std::set<st::SpoolFunction>{{5, 1}}));
    EXPECT_EQ(s->SpoolCount(), 2u);
    std::vector<st::SpoolEntry> rest;
    ASSERT_EQ(s->SpoolFront(10, rest), st::Result::Ok);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].body, std::vector<std::uint8_t>{1});
    EXPECT_EQ(rest[1].body, std::vector<std::uint8_t>{2});
    EXPECT_LT(rest[0].seq, rest[1].seq);
#ifndef _WIN32
    // A file others could read is narrowed to its owner.
    s.reset();
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_TRUE(Open(path));
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
}

TEST_F(GemState, WhatIsNoStateOfOursIsRefusedAndLeftAsItWas) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        st::OpenResult want;
    };
    const Case cases[] = {
        {"text", [](const std::string& p) { std::ofstream(p) << "not a database at all, but long enough to look at it "
                                                                  "as one would look at a database header....."; },
         st::OpenResult::NotState},
        {"other", [](const std::string& p) { Sql(p, "CREATE TABLE t(x); INSERT INTO t VALUES(1);"); },
         st::OpenResult::NotState},
        {"newer", [](const std::string& p) {
             Sql(p, "PRAGMA application_id=1330792275; PRAGMA user_version=99; CREATE TABLE later(x);");
         }, st::OpenResult::Newer},
        {"dir", [](const std::string& p) { fs::create_directory(p); }, st::OpenResult::NotRegular},
#ifndef _WIN32
        {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, st::OpenResult::NotRegular},
        {"link", [this](const std::string& p) {
             std::ofstream(Path("target")) << "x";
             fs::create_symlink(Path("target"), p);
         }, st::OpenResult::NotRegular},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        c.make(path);
        const bool regular = fs::is_regular_file(fs::symlink_status(path));
        const std::string before = regular ? Bytes(path) : std::string();
        EXPECT_FALSE(Open(path, c.want));
        if (regular) {
            EXPECT_EQ(Bytes(path), before);
        }
        EXPECT_FALSE(fs::exists(path + "-wal"));
    }
#ifndef _WIN32
    EXPECT_FALSE(Open("/dev/null", st::OpenResult::NotRegular));
#endif
}

// One file per interface: while one store holds it a second is refused, and
// the file is free again once the first is gone.
TEST_F(GemState, AFileHeldByOneInterfaceIsRefusedToASecond) {
    auto first = Open(Path());
    ASSERT_TRUE(first);
    EXPECT_FALSE(Open(Path(), st::OpenResult::InUse));
    first.reset();
    EXPECT_TRUE(Open(Path()));
}

TEST_F(GemState, AnOlderSchemaIsUpgradedInOneStepAndKeepsWhatItHeld) {
    struct Case {
        const char* name;
        const char* sql;        // makes the older file
        std::uint64_t spooled;  // what its spool holds
    };
    const Case cases[] = {
        // Version 0 of ours: the id, no tables yet.
        {"0", "PRAGMA application_id=1330792275;", 0},
        // Version 1: the tables, the spool without messages in flight.
        {"1",
         "PRAGMA application_id=1330792275; PRAGMA user_version=1;"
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
         " function INTEGER NOT NULL, wbit INTEGER NOT NULL, body BLOB NOT NULL);"
         "INSERT INTO setting VALUES('spool_total', 2);"
         "INSERT INTO spool(stream, function, wbit, body) VALUES(6, 11, 1, x'01'), (5, 1, 1, "
         "x'02');",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        Sql(path, c.sql);
        auto s = Open(path);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->SpoolCount(), c.spooled);
        EXPECT_EQ(s->InFlightCount(), 0u);
        st::SpoolEntry sent{0, 6, 11, true, {9}};
        EXPECT_EQ(s->InFlightPush(sent), st::Result::Ok);
        st::Change change;
        change.settings = {{"x", 1}};
        EXPECT_EQ(s->Apply(change), st::Result::Ok);
        s.reset();
        s = Open(path);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->InFlightCount(), 1u);
        std::vector<st::SpoolEntry> front;
        ASSERT_EQ(s->SpoolFront(10, front), st::Result::Ok);
        ASSERT_EQ(front.size(), c.spooled);
        if (c.spooled == 2) {
            EXPECT_EQ(front[0].body, std::vector<std::uint8_t>{1});
            EXPECT_EQ(front[1].stream, 5);
        }
        st::Saved saved;
        ASSERT_EQ(s->Load(saved), st::Result::Ok);
        EXPECT_EQ(saved.settings.at("x"), 1);
        s.reset();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* q = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &q, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(q, 0), st::kSchemaVersion);
        sqlite3_finalize(q);
        sqlite3_close(db);
    }
}

// Our primaries in flight are kept beside the spool, never sent from it,
// until communication fails: then they join it in the order they were sent.
TEST_F(GemState, MessagesInFlightStayApartUntilTheyJoinTheSpoolInOrder) {
    for (const bool file : {false, true}) {
        SCOPED_TRACE(file ? "file" : "memory");
        st::MemoryStore memory;
        std::unique_ptr<st::Store> opened;
        const std::string path = Path("inflight.db");
        if (file) opened = Open(path);
        st::Store* s = file ? opened.get() : &memory;
        ASSERT_NE(s, nullptr);
        const auto bodies = [&s] {
            std::vector<st::SpoolEntry> front;
            EXPECT_EQ(s->SpoolFront(10, front), st::Result::Ok);
            std::vector<int> v;
            for (const st::SpoolEntry& e : front) v.push_back(e.body.at(0));
            return v;
        };
        ASSERT_EQ(s->SpoolPush({0, 6, 11, true, {1}}, false, {}), st::Result::Ok);
        std::vector<st::SpoolEntry> sent;
        for (std::uint8_t b : {2, 3, 4}) {
            sent.push_back({0, 6, 11, true, {b}});
            ASSERT_EQ(s->InFlightPush(sent.back()), st::Result::Ok);
        }
        EXPECT_LT(sent[0].seq, sent[1].seq);
        EXPECT_EQ(s->SpoolCount(), 1u);
        EXPECT_EQ(s->InFlightCount(), 3u);
        EXPECT_EQ(bodies(), std::vector<int>{1});
        // An answered one goes; neither the spool's erase nor its purge touch them.
        ASSERT_EQ(s->InFlightErase(sent[1].seq), st::Result::Ok);
        ASSERT_EQ(s->SpoolErase(sent[0].seq, {}), st::Result::Ok);
        EXPECT_EQ(s->InFlightCount(), 2u);
        if (file) {
            opened.reset();
            opened = Open(path);
            s = opened.get();
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->InFlightCount(), 2u);
        }
        // Communication fails: one of the two has room, then a newer one is spooled.
        ASSERT_EQ(s->InFlightToSpool(1, 0, {{"spool_total", 2}}), st::Result::Ok);
        ASSERT_EQ(s->SpoolPush({0, 6, 11, true, {5}}, false, {}), st::Result::Ok);
        EXPECT_EQ(s->InFlightCount(), 0u);
        EXPECT_EQ(s->SpoolCount(), 3u);
        EXPECT_EQ(bodies(), (std::vector<int>{1, 2, 5}));
        // Again, the oldest dropped for it.
        st::SpoolEntry more{0, 6, 11, true, {6}};
        ASSERT_EQ(s->InFlightPush(more), st::Result::Ok);
        ASSERT_EQ(s->SpoolPurge({}), st::Result::Ok);
        EXPECT_EQ(s->InFlightCount(), 1u);
        ASSERT_EQ(s->SpoolPush({0, 6, 11, true, {7}}, false, {}), st::Result::Ok);
        ASSERT_EQ(s->InFlightToSpool(1, 1, {}), st::Result::Ok);
        EXPECT_EQ(bodies(), std::vector<int>{6});
        EXPECT_EQ(s->SpoolCount(), 1u);
    }
}

TEST_F(GemState, AFullDiskRefusesTheChangeWholeAndTheStoreGoesOn) {
    st::OpenOptions small;
    small.maxBytes = 64 * 1024;
    auto s = Open(Path(), st::OpenResult::Ok, small);
    ASSERT_TRUE(s);
    std::uint64_t stored = 0;
    st::Result r = st::Result::Ok;
    while (r == st::Result::Ok && stored < 10'000) {
        r = s->SpoolPush({0, 6, 11, true, std::vector<std::uint8_t>(1000, 0x5A)}, false,
                         {{"spool_total", static_cast<std::int64_t>(stored + 1)}});
        if (r == st::Result::Ok) ++stored;
    }
    ASSERT_EQ(r, st::Result::Failed);
    EXPECT_EQ(s->SpoolCount(), stored);
    // A change too big fails whole: nothing of it is there.
    st::Change big;
    big.reports = {{1, {1}}};
    big.programs = {{"BIG", std::vector<std::uint8_t>(200'000, 1)}};
    EXPECT_EQ(s->Apply(big), st::Result::Failed);
    st::Saved saved;
    ASSERT_EQ(s->Load(saved), st::Result::Ok);
    EXPECT_TRUE(saved.reports.empty());
    EXPECT_EQ(saved.settings.at("spool_total"), static_cast<std::int64_t>(stored));
    // Room again: changes are stored.
    ASSERT_EQ(s->SpoolPurge({}), st::Result::Ok);
    EXPECT_EQ(s->SpoolPush({0, 6, 11, true, {1}}, false, {}), st::Result::Ok);
}

#ifndef _WIN32
TEST_F(GemState, AReadOnlyFileIsReadAndRefusesEveryChange) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes a read-only file";
    const std::string path = Path();
    {
        auto s = Open(path);
        ASSERT_TRUE(s);
        st::Change c;
        c.settings = {{"kept", 5}};
        ASSERT_EQ(s->Apply(c), st::Result::Ok);
    }
    ASSERT_EQ(chmod(path.c_str(), 0400), 0);
    auto s = Open(path);
    ASSERT_TRUE(s);
    st::Saved saved;
    ASSERT_EQ(s->Load(saved), st::Result::Ok);
    EXPECT_EQ(saved.settings.at("kept"), 5);
    st::Change c;
    c.settings = {{"kept", 6}};
    EXPECT_EQ(s->Apply(c), st::Result::Failed);
}

#endif

#ifndef _WIN32
TEST(GemStatePath, TheDefaultIsInTheUsersDataFolder) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string keep = saved != nullptr ? saved : "";
    setenv("XDG_DATA_HOME", "/data/here", 1);
    EXPECT_EQ(gem::state::DefaultStatePath(), "/data/here/orx/gem-state.db");
    // The consoles' own, so that a console and orx-gem run side by side.
    EXPECT_EQ(gem::state::DefaultStatePath(gem::state::kConsoleStateFile), "/data/here/orx/gem-console-state.db");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(gem::state::DefaultStatePath(), std::string(std::getenv("HOME")) + "/.local/share/orx/gem-state.db");
    if (saved != nullptr) setenv("XDG_DATA_HOME", keep.c_str(), 1);
}
#else
TEST(GemStatePath, TheDefaultIsInTheUsersDataFolder) {
    const char* local = std::getenv("LOCALAPPDATA");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(gem::state::DefaultStatePath(), std::string(local) + "\\ORX\\gem-state.db");
    EXPECT_EQ(gem::state::DefaultStatePath(gem::state::kConsoleStateFile),
              std::string(local) + "\\ORX\\gem-console-state.db");
}
#endif

}  // namespace
