// module_registration.cpp: registration of the installed module.
#include "console/module_registration.h"

#include <winreg.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <array>
#include <cstdio>

namespace orxconsole {
namespace {

constexpr const char* kServerKey = "CLSID\\{6BDFA6D3-BEC4-11D1-BB16-0000E206C757}\\InprocServer32";
constexpr int kRegisterMs = 30000;

// The module file the registry names for ORX ("" when none).
QString RegisteredModule() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kServerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    std::array<char, 4096> path{};
    DWORD size = static_cast<DWORD>(path.size());
    DWORD type = 0;
    // The null value name reads the key's default value. A path too long for the 4096-byte buffer
    // makes the read fail, so it counts as no registration.
    const LSTATUS read =
        RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path.data()), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_SZ) return {};
    // Registry strings may be stored without a terminator: shorter data ends at the array's zero
    // fill, and data of exactly 4096 bytes gives up its last byte here.
    path.back() = '\0';
    return QString::fromLocal8Bit(path.data());
}

}  // namespace

// Needs the application object for the program's folder, and has to run before the control is
// created from the registry.
void RegisterInstalledModule() {
#ifdef ORX_CONSOLE_MODULE_PATH
    const QDir programs(QCoreApplication::applicationDirPath());
    const QString module =
        QDir::cleanPath(programs.absoluteFilePath(QStringLiteral(ORX_CONSOLE_MODULE_PATH)));
    if (!QFileInfo(module).isFile()) return;  // not installed (a build tree)
    const QString registered = RegisteredModule();
    // An existing file is kept even when it is not the module beside this program.
    if (!registered.isEmpty() && QFileInfo(registered).isFile()) return;

    QProcess regsvr;
    regsvr.setProcessChannelMode(QProcess::ForwardedChannels);
    regsvr.start(programs.absoluteFilePath(QStringLiteral("orx-regsvr")), {module});
    // Blocks for up to 30 s; waitForFinished also returns false when the program never started.
    if (!regsvr.waitForFinished(kRegisterMs) || regsvr.exitStatus() != QProcess::NormalExit ||
        regsvr.exitCode() != 0) {
        std::fprintf(stderr, "OrxConsole: the installed module %s could not be registered%s\n",
                     qPrintable(module),
                     regsvr.error() == QProcess::FailedToStart ? " (orx-regsvr is missing)" : "");
    }
#endif
}

}  // namespace orxconsole
