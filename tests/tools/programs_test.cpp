// programs_test.cpp: the arguments of every program. --help prints the usage
// naming every option on stdout and exits 0; wrong arguments exit 2 with one
// line on stderr saying what is wrong and what is allowed; a file that is
// missing or a folder is named as such. OrxConsole answers without a display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

// Starts the programs as child processes and compares their exit code, stdout and stderr with what
// a user should see. RunProgram does the spawning and capturing and hands back an Outcome. The
// help test walks the Programs table, while the tests for wrong arguments pass lists of Wrong
// cases to Check, which runs them one by one. Children receive this process's environment, so the
// display variables cleared by the fixture before its first test are absent in them too. Expected
// texts are matched as substrings, so rewording a message in a program can break a case here.
extern char** environ;

namespace {

// What one run left behind. An exitCode of -1 means that no child was started, a value that
// neither a normal exit (0..255) nor a death by signal (above 128) can give.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program with its stdin empty; a program that does not end within
// the bound is killed and reported.
Outcome RunProgram(const std::vector<std::string>& args) {
    Outcome run;
    int out[2], err[2];
    // O_CLOEXEC keeps the original pipe descriptors out of the executed program. The copies made
    // by dup2 on 1 and 2 do not carry the flag, so those two stay open in the child.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which outlive the spawn call. The cast is there
    // because posix_spawn takes char* const[]; the array must end with a null pointer.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn, unlike posix_spawnp, does not search PATH, so argv[0] has to be a usable path.
    // It returns an error number rather than setting errno, hence the test against 0 below.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends before reading: while it held one, read would never
    // report end of file and the loop would last until the deadline.
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(out[0]);
        close(err[0]);
        return run;
    }
    // steady_clock, so that a change of the system time cannot shorten or stretch the 30 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&run.out, &run.err};
    int open = 2;
    // Both pipes are drained in one loop because a child that fills one pipe blocks until it is
    // read; reading stdout to its end first could hang on a long stderr. The loop ends when both
    // streams have closed or the time is up.
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        // The 100 ms timeout lets the deadline be tested again even when the child is silent. A
        // timeout (0) and an interrupted call (-1) both just go round again.
        if (poll(fds, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // Testing revents for any bit, not only POLLIN, also catches POLLHUP, which is how a
            // closed pipe without remaining data shows up; read then returns 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so -1 retires this stream while the other is
                // still read. It also tells the cleanup loop below that the descriptor is already
                // closed.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    // A stream still open here means the deadline passed. The kill comes before waitpid, which
    // would otherwise wait for a child that may never exit.
    if (open > 0) {
        ADD_FAILURE() << args[0] << " did not end";
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Follows the shell convention for signals: a child ended by SIGKILL (9) gives 137, so a crash
    // cannot be mistaken for the expected 0, 1 or 2.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// One row of the help test. The options are plain substrings of the help text, so operand forms
// such as "unix:" or "0..7" can stand beside real options.
struct Program {
    const char* path;
    std::vector<const char*> options;  // each named by the help
};

// The table is built on the first call and shared afterwards. Rows inside #ifdef exist only when
// the build defines that program's path, so a program left out of the build is not tested.
const std::vector<Program>& Programs() {
    static const std::vector<Program> programs = {
        {ORX_TEST_BOARD_SERVER, {"--allow-remote", "--port-form-only", "--help", "unix:", "tcp:"}},
        {ORX_TEST_HANDLER_SERVER, {"PORT", "--help"}},
        {ORX_TEST_HANDLER_SIM,
         {"--scenario", "--trace", "--quiet", "--no-prompt", "--help", "unix:PATH",
          "tcp:HOST:PORT"}},
        {ORX_TEST_PASSWORD_DIGEST, {"SLOT", "--check", "--help", "0..7"}},
        {ORX_TEST_LINK_DEMO, {"--help"}},
        {ORX_TEST_REGSVR, {"-u", "-s", "--help", "MODULE"}},
#ifdef ORX_TEST_TRACE_DIFF
        {ORX_TEST_TRACE_DIFF, {"--ignore", "--max", "--help", "A B"}},
#endif
#ifdef ORX_TEST_CONSOLE
        {ORX_TEST_CONSOLE,
         {"--link", "--reports", "--gem", "--state", "--trace", "--log", "--tour", "--until",
          "--tour-gem-wait", "--help"}},
#endif
    };
    return programs;
}

// The fixture has no per-test state; tests must use it through TEST_F so that the environment is
// prepared before a child starts.
class ProgramsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // No display: OrxConsole must answer --help and mistakes without one.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
    }
};

TEST_F(ProgramsTest, HelpNamesEveryOptionAndExits0) {
    for (const Program& p : Programs()) {
        for (const char* help : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(p.path) + " " + help);
            const Outcome run = RunProgram({p.path, help});
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.err, "");
            // "Usage: " and "Options:" as help2man reads them for the manual page.
            EXPECT_EQ(run.out.find("Usage: "), 0U) << run.out;
            // The newlines on both sides require the heading to stand alone on its line, and not
            // to be the first line.
            EXPECT_NE(run.out.find("\nOptions:\n"), std::string::npos) << run.out;
            for (const char* option : p.options)
                EXPECT_NE(run.out.find(option), std::string::npos) << option << " in\n" << run.out;
        }
    }
}

// One faulty call and its expected result. By the cases below, 2 stands for rejected arguments and
// 1 for well-formed arguments whose file or endpoint cannot be used, with trace-diff giving 2 for
// missing files as well.
struct Wrong {
    std::vector<std::string> args;  // after the program's path
    int exitCode;
    const char* says;  // on stderr
};

// Runs the cases in order, without stopping at a failed one. The full command line goes into the
// trace, so a failure shows which case it belongs to.
void Check(const char* program, const std::vector<Wrong>& cases) {
    for (const Wrong& w : cases) {
        std::vector<std::string> args{program};
        args.insert(args.end(), w.args.begin(), w.args.end());
        std::string shown;
        for (const std::string& a : args) shown += a + ' ';
        SCOPED_TRACE(shown);
        const Outcome run = RunProgram(args);
        EXPECT_EQ(run.exitCode, w.exitCode) << run.err;
        EXPECT_NE(run.err.find(w.says), std::string::npos) << w.says << " in\n" << run.err;
        // The stricter format applies to exit code 2 alone; with 1, the program may print several
        // lines.
        if (w.exitCode == 2) {
            // One line, nothing on stdout.
            EXPECT_EQ(run.out, "");
            // The first newline must also be the last character: "abc\n" has it at 3 with size 4.
            // An empty stderr would pass this comparison, since npos equals 0 - 1 in size_t, but
            // it fails the search for the expected text above.
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        }
    }
}

// "-1" must be answered as a slot out of range, not as an unknown option, although it starts with
// a dash. TempDir supplies a folder that exists, for the directory case.
TEST_F(ProgramsTest, PasswordDigest) {
    const std::string folder = ::testing::TempDir();
    Check(ORX_TEST_PASSWORD_DIGEST,
          {
              {{"8"}, 2, "slot must be 0..7"},
              {{"12"}, 2, "slot must be 0..7"},
              {{"-1"}, 2, "slot must be 0..7"},
              {{}, 2, "a SLOT (0..7) or --check FILE is needed"},
              {{"1", "2"}, 2, "one SLOT (0..7) or --check FILE, nothing more"},
              {{"--bogus"}, 2, "unknown option --bogus; options: --check, --help"},
              {{"--check"}, 2, "--check takes one settings file"},
              {{"--check", "/nonexistent/ORX.passwords"}, 1, "it does not exist"},
              {{"--check", folder}, 1, "it is a directory"},
          });
}

// The usage cases are refused before any socket is opened, so the /tmp paths are never served. The
// last case is a valid endpoint in a missing folder; only the program's prefix is checked, as the
// rest is the reason for the failure.
TEST_F(ProgramsTest, BoardServer) {
    Check(ORX_TEST_BOARD_SERVER,
          {
              {{"foo:bar"}, 2, "\"foo:bar\" is no endpoint: unix:PATH or tcp:HOST:PORT"},
              {{"/tmp/board.sock"}, 2, "is no endpoint: unix:PATH or tcp:HOST:PORT"},
              {{}, 2, "an ENDPOINT is needed: unix:PATH or tcp:HOST:PORT"},
              {{"--bogus", "unix:/tmp/x"}, 2, "unknown option --bogus; options: --allow-remote"},
              {{"unix:/tmp/x", "unix:/tmp/y"}, 2, "one ENDPOINT only"},
              {{"unix:/nonexistent/folder/board.sock"}, 1, "orx-board-server: "},
          });
}

// The empty string is a case of its own because strtol consumes nothing and leaves its end pointer
// on the terminator, just as after a complete number.
TEST_F(ProgramsTest, HandlerServer) {
    Check(ORX_TEST_HANDLER_SERVER, {
                                       {{}, 2, "a PORT (0..65535) is needed"},
                                       {{"abc"}, 2, "\"abc\" is no port: PORT must be 0..65535"},
                                       {{"70000"}, 2, "PORT must be 0..65535"},
                                       {{""}, 2, "PORT must be 0..65535"},
                                       {{"1", "2"}, 2, "one PORT (0..65535) only"},
                                   });
}

// The trailing x in "5000x" checks that a port is read to its end, not just up to the first
// non-digit.
TEST_F(ProgramsTest, HandlerSim) {
    Check(ORX_TEST_HANDLER_SIM,
          {
              {{}, 2, "an endpoint unix:PATH or tcp:HOST:PORT is needed"},
              {{"tcp:127.0.0.1:5000x"},
               2,
               "names no endpoint served here: unix:PATH or tcp:HOST:PORT"},
              {{"tcp:"}, 2, "names no endpoint served here: unix:PATH or tcp:HOST:PORT"},
              {{"udp:127.0.0.1:5000"}, 2, "names no endpoint served here: unix:PATH"},
              {{"unix:"}, 2, "names no endpoint served here: unix:PATH"},
              {{"--bogus", "unix:/tmp/x"}, 2, "unknown option --bogus; options: --scenario"},
              {{"unix:/tmp/x", "--scenario"}, 2, "--scenario takes a FILE"},
              {{"unix:/tmp/x", "unix:/tmp/y"}, 2, "one endpoint only"},
          });
}

TEST_F(ProgramsTest, LinkDemoAndRegsvr) {
    Check(ORX_TEST_LINK_DEMO, {{{"now"}, 2, "unexpected argument \"now\"; it takes none"}});
    Check(ORX_TEST_REGSVR, {
                               {{}, 2, "a MODULE (the path of a module such as ORX.so) is needed"},
                               {{"-x", "m.so"}, 2, "unknown option; options: -u, -s, --help: -x"},
                               {{"/nonexistent/ORX.so"}, 1, "No such file or directory"},
                               {{::testing::TempDir()}, 1, "is a folder, not a module"},
                           });
}

#ifdef ORX_TEST_TRACE_DIFF
// Missing input files give 2 here, unlike the other programs' 1, so that case must also keep to
// one line on stderr and an empty stdout.
TEST_F(ProgramsTest, TraceDiff) {
    Check(ORX_TEST_TRACE_DIFF,
          {
              {{}, 2, "two traces A B are needed"},
              {{"a.sml"}, 2, "two traces A B are needed"},
              {{"a.sml", "b.sml", "c.sml"}, 2, "two traces A B only, not \"c.sml\""},
              {{"--ignore"}, 2, "--ignore takes a message code SxFy"},
              {{"--ignore", "S9", "a", "b"}, 2, "\"S9\" is no message code SxFy"},
              {{"--max", "0", "a", "b"}, 2, "--max takes N = 1..1000, not \"0\""},
              {{"--max", "", "a", "b"}, 2, "--max takes N = 1..1000"},
              {{"--bogus", "a", "b"}, 2, "unknown option --bogus; options: --ignore"},
              {{"/nonexistent/a.sml", "/nonexistent/b.sml"}, 2, "orx-trace-diff: "},
          });
}
#endif

#ifdef ORX_TEST_CONSOLE
// Covers options that depend on each other: the wait is tried with --tour alone, with --gem alone,
// and with both but a bad value, where 301 is just past the limit of 300.
TEST_F(ProgramsTest, ConsoleWithoutADisplay) {
    Check(ORX_TEST_CONSOLE,
          {
              {{"--bogus"}, 2, "Unknown option 'bogus'"},
              {{"--until", "Stop=1"}, 2, "--until goes with --tour"},
              {{"--tour", "/tmp/t", "--until", "Stop"}, 2, "--until takes EDIT=TEXT"},
              {{"extra"}, 2, "unexpected argument \"extra\""},
              {{"--gem", "127.0.0.1:5000"}, 2, "--gem: "},
              {{"--gem", "tcp:127.0.0.1:99999"}, 2, "--gem: "},
              {{"--tour", "/tmp/t", "--tour-gem-wait", "5"}, 2,
               "--tour-gem-wait goes with --tour and --gem"},
              {{"--gem", "tcp:127.0.0.1:0", "--tour-gem-wait", "5"}, 2,
               "--tour-gem-wait goes with --tour and --gem"},
              {{"--gem", "tcp:127.0.0.1:0", "--tour", "/tmp/t", "--tour-gem-wait", "301"}, 2,
               "--tour-gem-wait takes SECONDS = 0..300, not \"301\""},
              {{"--gem", "tcp:127.0.0.1:0", "--tour", "/tmp/t", "--tour-gem-wait", "five"}, 2,
               "--tour-gem-wait takes SECONDS = 0..300, not \"five\""},
              {{"--state", "/tmp/orx-state.db"}, 2, "--state goes with --gem"},
              {{"--gem", "tcp:127.0.0.1:0", "--state", ""}, 2, "--state needs a file name"},
          });
}
#endif

}  // namespace
