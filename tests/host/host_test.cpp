// The one host of the control against the real control, the same cases on
// Linux (our stand-ins) and under Wine (ORX.ocx through real COM): headless,
// placed with a site, events in the order the handler sends their reports,
// the idle hook during a reply the handler withholds, and teardown with the
// link running. The handler is the handler simulator program on a loopback
// board socket, typed at through its prompt (a pipe).
#include "host/control_host.h"

#include <orxcom.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

using orxhost::ControlHost;

constexpr CLSID kOrxCtrl = OrxGuid("{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}");
// Real-time bounds against a hang (never a protocol time waited out).
constexpr std::uint32_t kEventMs = 10000;
constexpr int kLineMs = 20000;

// ---------------------------------------------------------------------------
// The handler simulator program, its prompt on a pipe, its notes read from
// another.
// ---------------------------------------------------------------------------
class HandlerProgram {
  public:
    HandlerProgram() = default;
    HandlerProgram(const HandlerProgram&) = delete;
    HandlerProgram& operator=(const HandlerProgram&) = delete;
    ~HandlerProgram() { Stop(); }

    // Starts it on a free loopback TCP port; the board's endpoint once it
    // serves, "" when it did not start.
    std::string Start();
    // Types one statement (a line) at its prompt.
    void Type(const std::string& line);
    // Reads its notes until one holds `text`; false after kLineMs.
    bool WaitFor(const std::string& text);
    void Stop();
    // What it has noted on stderr so far (for a failure's message).
    const std::string& Notes() {
        while (ReadSome(0)) {
        }
        return notes_;
    }

  private:
    bool ReadSome(int timeoutMs);
    std::string notes_;
#if defined(_WIN32)
    HANDLE process_ = nullptr;
    HANDLE input_ = nullptr;       // our end of its stdin
    HANDLE notes_pipe_ = nullptr;  // our end of its stderr
#else
    pid_t pid_ = -1;
    int input_ = -1;
    int notes_pipe_ = -1;
#endif
};

std::string ProgramPath() {
#if defined(_WIN32)
    // Beside this program (a Windows program takes no Unix path).
    std::array<char, MAX_PATH> self{};
    GetModuleFileNameA(nullptr, self.data(), static_cast<DWORD>(self.size()));
    std::string dir(self.data());
    dir.erase(dir.find_last_of("\\/") + 1);
    return dir + ORX_TEST_HANDLER_SIM;
#else
    return ORX_TEST_HANDLER_SIM;
#endif
}

std::string HandlerProgram::Start() {
    const std::string program = ProgramPath();
#if defined(_WIN32)
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr, childErr = nullptr;
    if (!CreatePipe(&childIn, &input_, &inherit, 0) ||
        !CreatePipe(&notes_pipe_, &childErr, &inherit, 0))
        return {};
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(notes_pipe_, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul =
        CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = childIn;
    start.hStdOutput = nul;
    start.hStdError = childErr;
    std::string command = "\"" + program + "\" --quiet tcp:127.0.0.1:0";
    PROCESS_INFORMATION info{};
    const BOOL made = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                     nullptr, &start, &info);
    CloseHandle(childIn);
    CloseHandle(childErr);
    CloseHandle(nul);
    if (!made) return {};
    CloseHandle(info.hThread);
    process_ = info.hProcess;
#else
    int in[2], err[2];
    if (pipe(in) != 0 || pipe(err) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<std::string> args{program, "--quiet", "tcp:127.0.0.1:0"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(err[1]);
    input_ = in[1];
    notes_pipe_ = err[0];
    if (rc != 0) {
        pid_ = -1;
        return {};
    }
#endif
    if (!WaitFor("ORX_BOARD=")) return {};
    const std::size_t at = notes_.find("ORX_BOARD=") + std::strlen("ORX_BOARD=");
    std::size_t end = at;
    while (end < notes_.size() && notes_[end] != ';' && notes_[end] != ' ' && notes_[end] != '\n' &&
           notes_[end] != '\r')
        ++end;
    return notes_.substr(at, end - at);
}

void HandlerProgram::Type(const std::string& line) {
    const std::string text = line + "\n";
#if defined(_WIN32)
    DWORD written = 0;
    WriteFile(input_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
#else
    const ssize_t n = write(input_, text.data(), text.size());
    static_cast<void>(n);
#endif
}

bool HandlerProgram::ReadSome(int timeoutMs) {
    std::array<char, 512> buf{};
#if defined(_WIN32)
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(notes_pipe_, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available > 0) break;
        if (GetTickCount64() >= until) return false;
        Sleep(5);  // a real-time poll of a pipe, not a protocol time
    }
    DWORD got = 0;
    if (!ReadFile(notes_pipe_, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr) ||
        got == 0)
        return false;
    notes_.append(buf.data(), got);
#else
    pollfd p{notes_pipe_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    const ssize_t got = read(notes_pipe_, buf.data(), buf.size());
    if (got <= 0) return false;
    notes_.append(buf.data(), static_cast<std::size_t>(got));
#endif
    return true;
}

bool HandlerProgram::WaitFor(const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLineMs);
    while (notes_.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= until) return false;
        static_cast<void>(ReadSome(100));
    }
    return true;
}

void HandlerProgram::Stop() {
#if defined(_WIN32)
    if (process_ == nullptr) return;
    Type("quit");
    if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) TerminateProcess(process_, 1);
    CloseHandle(process_);
    CloseHandle(input_);
    CloseHandle(notes_pipe_);
    process_ = nullptr;
#else
    if (pid_ < 0) return;
    Type("quit");
    close(input_);
    int status = 0;
    for (int i = 0; i < 1000 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(10000);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    close(notes_pipe_);
    pid_ = -1;
#endif
}

void SetBoard(const std::string& endpoint) {
#if defined(_WIN32)
    _putenv_s("ORX_BOARD", endpoint.c_str());
#else
    setenv("ORX_BOARD", endpoint.c_str(), 1);
#endif
}

// ---------------------------------------------------------------------------
// Fixtures
// ---------------------------------------------------------------------------
// The control registered for this program (Linux: a class registry of its
// own; Windows: the tests' registration by regsvr32) and COM initialised.
class ComEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
#if !defined(_WIN32)
        std::array<char, 64> dir{};
        std::snprintf(dir.data(), dir.size(), "/tmp/orx-host-test-XXXXXX");
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        registry_ = dir.data();
        ASSERT_EQ(setenv("ORX_COM_REGISTRY", registry_.c_str(), 1), 0);
        const std::string command =
            std::string(ORX_TEST_REGSVR) + " -s \"" + ORX_TEST_MODULE + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
#endif
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    void TearDown() override {
        CoUninitialize();
#if !defined(_WIN32)
        const std::string command = "rm -rf \"" + registry_ + "\"";
        static_cast<void>(std::system(command.c_str()));
#endif
    }

  private:
    std::string registry_;
};

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND MakeForm() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = FormProc;
    wc.lpszClassName = "OrxHostTestForm";
    static_cast<void>(RegisterClassA(&wc));
    return CreateWindowExA(0, "OrxHostTestForm", "host test", WS_VISIBLE, 0, 0, 300, 200, nullptr,
                           nullptr, nullptr, nullptr);
}

struct Seen {
    DISPID id;
    std::vector<std::int32_t> values;
    std::vector<VARTYPE> types;
};

// A headless host whose events are recorded, with the handler simulator
// program serving the board the link starts on.
class LinkedHost : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string endpoint = handler_.Start();
        ASSERT_FALSE(endpoint.empty()) << "the handler simulator did not serve";
        SetBoard(endpoint);
        Open(host_);
    }
    void TearDown() override {
        orxhost::SetIdleHook(nullptr);
        static_cast<void>(host_.Destroy());
        handler_.Stop();
    }

    void Open(ControlHost& host) {
        host.OnEvent([this](const orxhost::Event& e) {
            seen_.push_back(
                {e.id, {e.values.begin(), e.values.end()}, {e.types.begin(), e.types.end()}});
        });
        ASSERT_EQ(host.Create(kOrxCtrl), S_OK);
        ASSERT_EQ(host.StartLink(), S_OK);
        ASSERT_TRUE(orxhost::PumpUntil([&] { return Announced(); }, kEventMs)) << "no announcement";
        seen_.clear();
    }
    bool Announced() const {
        for (const Seen& s : seen_)
            if (s.id == kEventDtmgr && s.values.size() == 5 && s.values[2] == 322) return true;
        return false;
    }

    HandlerProgram handler_;
    ControlHost host_;
    std::vector<Seen> seen_;
};

// ---------------------------------------------------------------------------
// Cases
// ---------------------------------------------------------------------------
TEST(Host, HeadlessTheControlHasAHiddenWindowAndNoSite) {
    ControlHost host;
    ASSERT_EQ(host.Create(orxhost::kOrxProgId), S_OK) << orxhost::HresultText(host.CreateResult());
    ASSERT_NE(host.Window(), nullptr);
    EXPECT_FALSE(IsWindowVisible(host.Window()));
    EXPECT_FALSE(host.SiteActive());
    std::int32_t message = 0;
    EXPECT_EQ(host.Call("Message", {}, &message), S_OK);
    EXPECT_EQ(message, 1124);
    std::int32_t handle = 0;
    EXPECT_EQ(host.Call("handle", {}, &handle), S_OK);  // names in any case, as automation's
    EXPECT_NE(handle, 0);
    EXPECT_EQ(host.Call("NoSuchMember", {}), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(host.Create(kOrxCtrl), E_UNEXPECTED) << "one control a host";
    EXPECT_EQ(host.Destroy(), S_OK);
    EXPECT_FALSE(host.Created());
    EXPECT_EQ(host.Call("Message", {}), OLE_E_NOTRUNNING);
}

// Placed on a form that runs, the control is invisible (its window a hidden
// child that still names Handle); on a form being designed it shows.
TEST(Host, PlacedTheControlIsActiveInItsSiteAsAChildOfTheForm) {
    const HWND form = MakeForm();
    ASSERT_NE(form, nullptr);
    for (const bool userMode : {true, false}) {
        SCOPED_TRACE(userMode ? "the form runs" : "the form is designed");
        ControlHost host;
        orxhost::Placement at;
        at.parent = form;
        at.place = RECT{224, 0, 249, 25};
        at.userMode = userMode;
        ASSERT_EQ(host.Create(kOrxCtrl, at), S_OK);
        EXPECT_TRUE(host.SiteActive());
        EXPECT_TRUE(host.SiteShown());
        ASSERT_NE(host.Window(), nullptr);
        EXPECT_EQ(GetParent(host.Window()), form);
        EXPECT_EQ(IsWindowVisible(host.Window()) != FALSE, !userMode);
        const HWND window = host.Window();
        EXPECT_EQ(host.Destroy(), S_OK);
        EXPECT_FALSE(IsWindow(window)) << "closed: the control's window is gone";
    }
    DestroyWindow(form);
}

TEST(Host, AnUnregisteredProgIdFailsAndLeavesNothing) {
    ControlHost host;
    EXPECT_TRUE(FAILED(host.Create(OLESTR("ORX.NoSuchControl.1"))));
    EXPECT_FALSE(host.Created());
    EXPECT_TRUE(FAILED(host.CreateResult()));
}

// The handler's reports, typed in one go, arrive as events in the order
// sent, each with its arguments in declaration order and as declared.
TEST_F(LinkedHost, EventsArriveInTheOrderTheHandlerSendsThem) {
    handler_.Type("send S2F105 W <B 1>.");
    handler_.Type("send S2F151 <L <I2 2 0 4 1> <I4 120 0>>.");
    handler_.Type("send S2F117 W <L[3] <B 1> <U2 322> <U2 500>>.");
    handler_.Type("send S2F107 W <B 2>.");
    ASSERT_TRUE(orxhost::PumpUntil([&] { return seen_.size() >= 4; }, kEventMs))
        << seen_.size() << " events; the handler noted:\n"
        << handler_.Notes();
    ASSERT_EQ(seen_.size(), 4u);
    const struct {
        DISPID id;
        std::vector<std::int32_t> values;
    } kExpected[] = {
        {kEventStart, {1}},
        {kEventDisplay, {2, 0, 4, 1, 120, 0}},
        {kEventLotend, {1, 322, 500}},
        {kEventStop, {2}},
    };
    for (std::size_t i = 0; i < seen_.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen_[i].id, kExpected[i].id);
        EXPECT_EQ(seen_[i].values, kExpected[i].values);
        const EventDesc* desc = FindEvent(seen_[i].id);
        ASSERT_NE(desc, nullptr);
        ASSERT_EQ(seen_[i].types.size(), desc->paramCount);
        for (std::size_t k = 0; k < desc->paramCount; ++k)
            EXPECT_EQ(seen_[i].types[k], desc->params[k].type == ArgType::Short ? VT_I2 : VT_I4);
    }
}

// While a request waits for the reply the handler withholds, the idle hook
// runs; released from the hook, the reply ends the wait with 0 (a hook that
// never ran would leave the request to its timeout).
TEST_F(LinkedHost, TheIdleHookRunsWhileTheHandlerWithholdsTheReply) {
    handler_.Type("withhold S2F141");
    handler_.Type("echo held");
    ASSERT_TRUE(handler_.WaitFor("held"));
    int rounds = 0;
    int depth = -1;
    orxhost::SetIdleHook([&] {
        if (host_.CallDepth() == 0) return;
        depth = host_.CallDepth();
        if (++rounds == 3) handler_.Type("release S2F141");
    });
    orxhost::Bstr buf;
    std::int32_t result = -1;
    std::int32_t handle = 0;
    ASSERT_EQ(host_.Call("Handle", {}, &handle), S_OK);
    ASSERT_EQ(host_.Call("RetestRequestCall", {orxhost::BstrRef(buf.Ref()), orxhost::I4(handle)},
                         &result),
              S_OK);
    orxhost::SetIdleHook(nullptr);
    EXPECT_GE(rounds, 3);
    EXPECT_EQ(depth, 1) << "the hook ran inside the member's call";
    EXPECT_EQ(result, 0) << "the request waited out its timeout";
}

// Destroy with the link running stops it first: a second host then starts
// the link anew and meets the handler's announcement again.
TEST_F(LinkedHost, TeardownWithTheLinkRunningStopsItAndAnotherHostStartsItAgain) {
    ASSERT_TRUE(host_.Linked());
    EXPECT_EQ(host_.Destroy(), S_OK);
    EXPECT_FALSE(host_.Linked());
    EXPECT_FALSE(host_.Created());
    ControlHost again;
    ASSERT_NO_FATAL_FAILURE(Open(again));
    EXPECT_TRUE(again.Linked());
    EXPECT_EQ(again.Destroy(), S_OK);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ComEnvironment);
    return RUN_ALL_TESTS();
}
