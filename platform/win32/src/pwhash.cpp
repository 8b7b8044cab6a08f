// Password digests: this build has no password hashing library, so every
// digest is refused and none is made. Nothing is ever accepted as a
// password; the first call says so on stderr.
#include "orxpwhash.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

int Unavailable() {
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) {
        std::fprintf(stderr,
                     "ORX: no password hashing in this build: every login and password change "
                     "is refused\n");
    }
    return ORX_PWHASH_UNAVAILABLE;
}

}  // namespace

extern "C" {

int OrxPwhashMake(char out[ORX_PWHASH_STRBYTES], const char*, size_t, unsigned long long, size_t) {
    OrxSecureWipe(out, ORX_PWHASH_STRBYTES);
    return Unavailable();
}

int OrxPwhashVerify(const char*, const char*, size_t) {
    return Unavailable();
}

int OrxPwhashCheckCost(const char*, unsigned long long, size_t) {
    return Unavailable();
}

void OrxSecureWipe(void* p, size_t size) {
    if (p != nullptr) SecureZeroMemory(p, size);
}

}  // extern "C"
