// orx-gem as a program: --help, wrong arguments, a control that cannot be
// created, and the operator's words on its standard input with the control
// playing the handler itself.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    // Stays -1 when the run did not exit by itself, for instance when a signal ended it.
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, so a missing output shows up in the
// caller's text checks.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets its own directory, which holds the program's input, its outputs and its registry,
// so no test sees the files of another.
class GemProgram : public testing::Test {
  protected:
    void SetUp() override {
        char dir[] = "/tmp/orx-gem-program.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Runs orx-gem with `args` (shell words), `input` on its standard input,
    // the environment's registry `registry`; bounded by 60 s.
    Outcome Gem(const std::string& args, const std::string& input = "",
                const std::string& registry = "") {
        // The temporary stream is closed at the end of this statement, so the input is complete on
        // disk before the shell opens it.
        std::ofstream(dir_ / "in") << input;
        // Paths are quoted but `args` is not, so the shell splits it into words and a caller must
        // quote its own paths. XDG_DATA_HOME keeps the user's real data directory out of the run.
        // When the time runs out, timeout itself exits with 124, a status no test here expects.
        const std::string command = "env -u ORX_BOARD -u ORX_TRACE XDG_DATA_HOME='" + dir_.string() + "' ORX_COM_REGISTRY='" +
                                    (registry.empty() ? (dir_ / "empty").string() : registry) +
                                    "' timeout 60 " + ORX_TEST_GEM + " " + args + " <'" +
                                    (dir_ / "in").string() + "' >'" + (dir_ / "out").string() +
                                    "' 2>'" + (dir_ / "err").string() + "'";
        // Without a registry argument the program gets this empty one, in which no control is
        // registered; NoControlToCreateGivesThree depends on that.
        fs::create_directories(dir_ / "empty");
        Outcome r;
        const int raw = std::system(command.c_str());
        // system returns a wait status, not the exit code, so it has to be unpacked first.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadFile(dir_ / "out");
        r.err = ReadFile(dir_ / "err");
        return r;
    }
    // Registers the control in a directory of this test and returns its path, to be passed as
    // Gem's third argument. The variable is set for that one command only, not for the test
    // process.
    std::string Registered() {
        const fs::path registry = dir_ / "registry";
        fs::create_directories(registry);
        const std::string command = "ORX_COM_REGISTRY='" + registry.string() + "' " +
                                    ORX_TEST_REGSVR + " -s " + ORX_TEST_MODULE + " >/dev/null";
        // EXPECT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(std::system(command.c_str()), 0);
        return registry.string();
    }

    fs::path dir_;
};

TEST_F(GemProgram, HelpListsEveryOption) {
    const Outcome r = Gem("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* option :
         {"--listen", "--active", "--device-id", "--t3", "--t5", "--t6", "--t7", "--t8",
          "--linktest", "--allow", "--max-message", "--trace", "--control", "--access-level",
          "--state"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    // Help that was asked for is normal output, so standard error stays empty.
    EXPECT_TRUE(r.err.empty());
}

TEST_F(GemProgram, WrongArgumentsGiveOneLineAndTwo) {
    for (const char* args : {"--bogus", "--device-id 99999", "--listen tcp:nowhere:1"}) {
        SCOPED_TRACE(args);
        const Outcome r = Gem(args);
        // The registry is empty here too, so 2 rather than 3 shows that the arguments are judged
        // before any control is created.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind("orx-gem: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST_F(GemProgram, AStateFileThatIsRefusedGivesFourAndStaysAsItWas) {
    const fs::path fifo = dir_ / "fifo";
    // Opening a FIFO for reading blocks until a writer appears, so a program that did so would run
    // into the time limit instead of giving 4.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path text = dir_ / "notes.txt";
    const std::string notes(600, 'n');
    std::ofstream(text) << notes;
    // Three kinds of path that exist but are no state file: a FIFO, a plain text file and a
    // directory.
    for (const fs::path& p : {fifo, text, dir_}) {
        SCOPED_TRACE(p.string());
        const Outcome r = Gem("--state '" + p.string() + "'");
        EXPECT_EQ(r.status, 4);
        EXPECT_NE(r.err.find("is refused: it is "), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // A refusal must not truncate or overwrite: the 600 characters are all still there, and the
    // FIFO was not replaced by a file.
    EXPECT_EQ(ReadFile(text), notes);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(GemProgram, NoControlToCreateGivesThree) {
    const Outcome r = Gem("--listen tcp:127.0.0.1:0");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("the control could not be created"), std::string::npos) << r.err;
}

TEST_F(GemProgram, OperatorWordsSwitchTheControlState) {
    const std::string trace = (dir_ / "gem.sml").string();
    // The blanks around "remote" must be ignored, and "sideways" must not end the reading, because
    // the words after it are checked as well. "quit" ends the run with 0.
    const Outcome r = Gem("--listen tcp:127.0.0.1:0 --trace '" + trace + "'",
                          "local\n  remote \nsideways\nterminal hello\nquit\n", Registered());
    EXPECT_EQ(r.status, 0) << r.err;
    // The match stops before the port, which the system picks because 0 was asked for.
    EXPECT_NE(r.err.find("serving GEM over HSMS, passive tcp:127.0.0.1:"), std::string::npos)
        << r.err;
    const std::size_t local = r.out.find("control state: online local\n");
    const std::size_t remote = r.out.find("control state: online remote\n");
    // Both are checked before they are compared: npos is the largest value, so a missing "remote"
    // line would pass the comparison.
    EXPECT_NE(local, std::string::npos) << r.out;
    EXPECT_NE(remote, std::string::npos) << r.out;
    EXPECT_LT(local, remote);
    EXPECT_NE(r.out.find("unknown word \"sideways\""), std::string::npos) << r.out;
    // No host connects in this test, so there is nobody to send the text to.
    EXPECT_NE(r.out.find("terminal: not sent"), std::string::npos) << r.out;
    // Read after the program has exited, when its trace is complete.
    const std::string text = ReadFile(trace);
    EXPECT_NE(text.find("trace: orx-gem, ORX "), std::string::npos);
    EXPECT_NE(text.find("operator: local"), std::string::npos);
}

}  // namespace
