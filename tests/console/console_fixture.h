// console_fixture.h: what the console suites that host the control in their
// own process share: the control registered in a temporary class registry for
// the whole program, with Qt's events processed while the host pumps
// (orxhost::PumpUntil) or a member waits.
#pragma once

#include <objbase.h>

#include "console/orx_wrapper.h"
#include "host/control_host.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <vector>

namespace console_test {

// Real-time bound for a process to finish.
inline constexpr int kProcessMs = 60000;

// Runs a program to its end (its output goes to this process's) and returns
// its exit code, -1 when it could not be started or did not exit.
//
// Not QProcess: QProcess starts its child with clone(CLONE_VM | CLONE_VFORK),
// and ThreadSanitizer's clone interceptor runs its child-side fork handling
// in that child, which shares this process's memory: it sets the ignores of
// a multithreaded fork on the starting thread's own state. From then on this
// thread's releases (a mutex unlock) reach no other thread, and TSan reports
// the control's link thread, the GEM server and the simulator writing what
// this thread wrote under a lock as races. posix_spawn's child runs only
// the C library's own code and leaves that state alone.
inline int RunProgram(std::initializer_list<const char*> argv) {
    std::vector<char*> args;
    for (const char* a : argv) args.push_back(const_cast<char*>(a));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The registry the whole program uses, with the control registered in it.
inline QTemporaryDir* gRegistry = nullptr;

// Registers the control in gRegistry and makes it this process's registry;
// with ownBoard the link also runs on this process's simulated board, whatever
// the environment named (ORX_BOARD and ORX_TRACE are cleared).
class RegistryEnvironment : public ::testing::Environment {
  public:
    explicit RegistryEnvironment(bool ownBoard = false) : ownBoard_(ownBoard) {}
    void SetUp() override {
        gRegistry = new QTemporaryDir;
        ASSERT_TRUE(gRegistry->isValid());
        ASSERT_EQ(setenv("ORX_COM_REGISTRY", qPrintable(gRegistry->path()), 1), 0);
        if (ownBoard_) {
            ASSERT_EQ(unsetenv("ORX_BOARD"), 0);
            ASSERT_EQ(unsetenv("ORX_TRACE"), 0);
        }
        ASSERT_EQ(RunProgram({ORX_TEST_REGSVR, "-s", ORX_TEST_MODULE}), 0);
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        Orxlib_tlb::ProcessQtEventsWhenIdle();
    }
    void TearDown() override {
        CoUninitialize();
        delete gRegistry;
        gRegistry = nullptr;
    }

  private:
    bool ownBoard_;
};

}  // namespace console_test
