/*
 * orxpwhash.h: salted password digests (Argon2id in the string form that
 * carries the salt and the cost), through libsodium on both builds.
 */
#ifndef ORX_PLATFORM_ORXPWHASH_H
#define ORX_PLATFORM_ORXPWHASH_H

#include <stddef.h>

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Room of a digest string, its NUL included. */
#define ORX_PWHASH_STRBYTES 128

#define ORX_PWHASH_DONE 0   /* made; matches; made with the cost asked for */
#define ORX_PWHASH_NO 1     /* does not match, or not a digest of the cost asked for */
#define ORX_PWHASH_FAILED 2 /* the library could not make it (memory) */

/* Makes a new salted digest of text[0 .. length - 1] with `passes` passes
   over `memory` bytes into out (NUL-terminated). Results as above; out is
   all zero unless DONE. */
ORXPLAT_API int OrxPwhashMake(char out[ORX_PWHASH_STRBYTES], const char* text, size_t length,
                              unsigned long long passes, size_t memory);
/* DONE when the NUL-terminated digest was made from text (constant time);
   NO when not or when it is no digest. */
ORXPLAT_API int OrxPwhashVerify(const char* digest, const char* text, size_t length);
/* DONE when the NUL-terminated digest is well formed and made with `passes`
   and `memory`; NO otherwise. */
ORXPLAT_API int OrxPwhashCheckCost(const char* digest, unsigned long long passes, size_t memory);
/* Overwrites size bytes at p with zeros in a way the compiler keeps. */
ORXPLAT_API void OrxSecureWipe(void* p, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* ORX_PLATFORM_ORXPWHASH_H */
