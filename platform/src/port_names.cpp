// The board choices of this platform and their backends.
#include "portio.h"

#include <cstring>

// Matches the choice against "hw", "unix:" and "tcp:" and leaves in *arg a pointer into choice
// itself, so "unix:/a" gives "/a"; a prefix with nothing after it gives nullptr.
extern "C" const PortBackend* PortBackendNamed(const char* choice, const char** arg) {
    if (choice == nullptr || arg == nullptr) return nullptr;
    *arg = "";
    if (std::strcmp(choice, "hw") == 0) return PortHwBackend();
    if (std::strncmp(choice, "unix:", 5) == 0 && choice[5] != '\0') {
        *arg = choice + 5;
        return PortUnixBackend();
    }
    if (std::strncmp(choice, "tcp:", 4) == 0 && choice[4] != '\0') {
        *arg = choice + 4;
        return PortTcpBackend();
    }
    return nullptr;
}
