// Password digests through libsodium.
#include "orxpwhash.h"

#include <sodium.h>

#include <cstring>

// Makes and checks digest strings that carry their own salt and cost; the digest calls pass
// through Ready first, so libsodium is initialised before it hashes.
static_assert(ORX_PWHASH_STRBYTES == crypto_pwhash_STRBYTES);

namespace {

// sodium_init returns 1 when it has already run, so only a negative result is a failure; the
// static keeps the first answer.
bool Ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

extern "C" {

int OrxPwhashMake(char out[ORX_PWHASH_STRBYTES], const char* text, size_t length,
                  unsigned long long passes, size_t memory) {
    sodium_memzero(out, ORX_PWHASH_STRBYTES);
    if (!Ready() || crypto_pwhash_str(out, text, length, passes, memory) != 0) {
        sodium_memzero(out, ORX_PWHASH_STRBYTES);
        return ORX_PWHASH_FAILED;
    }
    return ORX_PWHASH_DONE;
}

int OrxPwhashVerify(const char* digest, const char* text, size_t length) {
    if (!Ready()) return ORX_PWHASH_FAILED;
    return crypto_pwhash_str_verify(digest, text, length) == 0 ? ORX_PWHASH_DONE : ORX_PWHASH_NO;
}

int OrxPwhashCheckCost(const char* digest, unsigned long long passes, size_t memory) {
    if (!Ready()) return ORX_PWHASH_FAILED;
    // Nonzero covers both a different cost and a digest that cannot be parsed, so ORX_PWHASH_NO
    // means either.
    return crypto_pwhash_str_needs_rehash(digest, passes, memory) == 0 ? ORX_PWHASH_DONE
                                                                       : ORX_PWHASH_NO;
}

void OrxSecureWipe(void* p, size_t size) {
    sodium_memzero(p, size);
}

}  // extern "C"
