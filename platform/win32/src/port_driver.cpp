// port_driver.cpp: the "hw" port backend of Windows. A user program cannot
// reach I/O ports itself; a port-access driver installed by the user does,
// and its DLL (named by ORX_PORT_DRIVER) is loaded when the backend opens.
#include "portio.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

using Inp32Fn = short(__stdcall*)(short port);
using Out32Fn = void(__stdcall*)(short port, short value);

struct Driver {
    HMODULE module;
    Inp32Fn in;
    Out32Fn out;
};

bool InWindow(unsigned short port) {
    return port >= PORT_BASE && port < PORT_BASE + PORT_SPAN;
}

int DriverOpen(const char*, void** self, char* why, size_t whyLen) {
    if (self == nullptr) return 1;
    *self = nullptr;
    const char* name = std::getenv(PORT_DRIVER_SETTING);
    if (name == nullptr || name[0] == '\0') {
        std::snprintf(why, whyLen,
                      "no port-access driver named: set %s to the driver DLL that exports "
                      "Inp32 and Out32",
                      PORT_DRIVER_SETTING);
        return 1;
    }
    const HMODULE module = LoadLibraryA(name);
    if (module == nullptr) {
        std::snprintf(why, whyLen, "the port-access driver \"%.150s\" did not load (error %lu)",
                      name, GetLastError());
        return 1;
    }
    const auto in =
        reinterpret_cast<Inp32Fn>(reinterpret_cast<void*>(GetProcAddress(module, "Inp32")));
    const auto out =
        reinterpret_cast<Out32Fn>(reinterpret_cast<void*>(GetProcAddress(module, "Out32")));
    if (in == nullptr || out == nullptr) {
        std::snprintf(why, whyLen, "the port-access driver \"%.150s\" exports no %s", name,
                      in == nullptr ? "Inp32" : "Out32");
        FreeLibrary(module);
        return 1;
    }
    auto* driver = new (std::nothrow) Driver{module, in, out};
    if (driver == nullptr) {
        std::snprintf(why, whyLen, "out of memory");
        FreeLibrary(module);
        return 1;
    }
    *self = driver;
    return 0;
}

unsigned short DriverIn16(void* self, unsigned short port) {
    auto* driver = static_cast<Driver*>(self);
    if (driver == nullptr || !InWindow(port)) return 0xFFFF;
    return static_cast<unsigned short>(driver->in(static_cast<short>(port)));
}

void DriverOut16(void* self, unsigned short port, unsigned short value) {
    auto* driver = static_cast<Driver*>(self);
    if (driver == nullptr || !InWindow(port)) return;
    driver->out(static_cast<short>(port), static_cast<short>(value));
}

void DriverClose(void* self) {
    auto* driver = static_cast<Driver*>(self);
    if (driver == nullptr) return;
    FreeLibrary(driver->module);
    delete driver;
}

// No run: programs go access by access through the driver. No revive: the
// link judges a board whose ports read all ones gone, and takes it back once
// they read otherwise.
constexpr PortBackend kHwBackend{PORT_BACKEND_VERSION, "hw",        DriverOpen, DriverIn16,
                                 DriverOut16,          DriverClose, nullptr,    nullptr};

}  // namespace

extern "C" const PortBackend* PortHwBackend(void) {
    return &kHwBackend;
}
