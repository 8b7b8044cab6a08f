// port_hw.cpp: the "hw" port backend, the board's real I/O ports.
//
// Opening asks the kernel for the port window (ioperm, which needs
// CAP_SYS_RAWIO); then every access is one 16-bit in/out instruction. The
// three OS calls sit in one replaceable table so that tests can run the
// backend without hardware.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <atomic>

#include "portio.h"

#if __has_include(<sys/io.h>) && (defined(__x86_64__) || defined(__i386__))
#include <sys/io.h>
#define ORX_HAVE_PORT_IO 1
#else
#define ORX_HAVE_PORT_IO 0
#endif

namespace {

#if ORX_HAVE_PORT_IO
int OsIoperm(unsigned long from, unsigned long num, int turnOn) {
    return ioperm(from, num, turnOn);
}
unsigned short OsInw(unsigned short port) {
    return inw(port);
}
void OsOutw(unsigned short value, unsigned short port) {
    outw(value, port);
}
#else
int OsIoperm(unsigned long, unsigned long, int) {
    errno = ENOSYS;
    return -1;
}
unsigned short OsInw(unsigned short) {
    return 0xFFFF;
}
void OsOutw(unsigned short, unsigned short) {}
#endif

constexpr PortHwSyscalls kOsCalls{OsIoperm, OsInw, OsOutw};

std::atomic<const PortHwSyscalls*> g_calls{&kOsCalls};

const PortHwSyscalls& Calls() {
    return *g_calls.load(std::memory_order_acquire);
}

// The hw backend has no data of its own; self points here so that it is
// never NULL once opened.
int g_opened = 0;

bool InWindow(unsigned short port) {
    return port >= PORT_BASE && port < PORT_BASE + PORT_SPAN;
}

// strerror_r comes in two shapes (GNU returns the text, XSI fills buf).
[[maybe_unused]] const char* ErrText(int result, const char* buf) {
    return result == 0 ? buf : "unknown error";
}
[[maybe_unused]] const char* ErrText(const char* text, const char*) {
    return text;
}

int HwOpen(const char*, void** self, char* why, size_t whyLen) {
    if (self == nullptr) {
        return 1;
    }
    *self = nullptr;
    if (Calls().ioperm(PORT_BASE, PORT_SPAN, 1) != 0) {
        const int err = errno;
        if (why != nullptr && whyLen > 0) {
            char buf[128] = "";
            const char* text = ErrText(strerror_r(err, buf, sizeof buf), buf);
            std::snprintf(why, whyLen, "no access to I/O ports 0x%X..0x%X (ioperm): %s", PORT_BASE,
                          PORT_BASE + PORT_SPAN - 1, text);
        }
        return 1;
    }
    *self = &g_opened;
    return 0;
}

unsigned short HwIn16(void*, unsigned short port) {
    return InWindow(port) ? Calls().inw(port) : 0xFFFF;
}

void HwOut16(void*, unsigned short port, unsigned short value) {
    if (InWindow(port)) {
        Calls().outw(value, port);
    }
}

void HwClose(void*) {
    static_cast<void>(Calls().ioperm(PORT_BASE, PORT_SPAN, 0));
}

constexpr PortBackend kHwBackend{PORT_BACKEND_VERSION, "hw", HwOpen, HwIn16, HwOut16, HwClose};

}  // namespace

extern "C" {

const PortBackend* PortHwBackend(void) {
    return &kHwBackend;
}

void PortHwSetSyscalls(const PortHwSyscalls* calls) {
    g_calls.store(calls != nullptr ? calls : &kOsCalls, std::memory_order_release);
}

}  // extern "C"
