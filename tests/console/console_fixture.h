// console_fixture.h: what the console suites that host the control in their
// own process share: the control registered in a temporary class registry for
// the whole program, with Qt's events processed while the host pumps
// (orxhost::PumpUntil) or a member waits.
#pragma once

#include <objbase.h>

#include "console/orx_wrapper.h"
#include "host/control_host.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>

namespace console_test {

// Real-time bound for a process to finish.
inline constexpr int kProcessMs = 60000;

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
        QProcess regsvr;
        regsvr.start(QStringLiteral(ORX_TEST_REGSVR),
                     {QStringLiteral("-s"), QStringLiteral(ORX_TEST_MODULE)});
        ASSERT_TRUE(regsvr.waitForFinished(kProcessMs));
        ASSERT_EQ(regsvr.exitCode(), 0) << regsvr.readAllStandardError().toStdString();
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
