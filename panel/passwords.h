// passwords.h: the eight password slots, their digests and their defaults.
//
// A slot keeps only a salted digest of its password (Argon2id, in the
// string form that carries the salt and the cost; made and verified through
// the platform's orxpwhash.h); an empty slot matches nothing. Comparisons
// verify a text against a digest in constant time. No password text is kept,
// logged or shown anywhere. A build without password hashing (the Windows
// build today) makes no digest and matches none: every login and every
// change is refused.
//
// The slot defaults are settings: a text file, ORX.passwords, read from the
// directory of the module (or from the file named by ORX_PASSWORD_SETTINGS),
// once, the first time a slot is used. Each of its lines gives one slot:
//
//     # comment
//     slot 0 $argon2id$v=19$m=2048,t=3,p=1$<salt>$<hash>
//     slot 2 empty
//
// Every slot 0..7 appears exactly once; a digest must have been made with
// this module's cost (tools/password-digest writes such a line). A file that
// is missing or breaks any of these rules gives no default at all: every
// slot is empty, so no password is accepted until one is set by a change,
// and one line on stderr says why (never a digest or a text).
//
// Sections
//   1. digests
//   2. settings file
//   3. slots and the change in progress
//
// Threads: every function may run on the host or the link thread. The slot
// state is copied in and out under one short lock; digests are made and
// verified outside it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orx {

inline constexpr int kPasswordSlots = 8;
inline constexpr std::size_t kPasswordShortest = 3;  // characters
inline constexpr std::size_t kPasswordLongest = 8;

// ---------------------------------------------------------------------------
// 1. digests
// ---------------------------------------------------------------------------

// Argon2id cost of every digest made here and accepted from the settings:
// 3 passes over 2 MiB. A login that must try all eight slots stays well below
// 100 ms on the target machines (bench/panel: BM_LoginTriesEverySlot).
inline constexpr unsigned long long kDigestPasses = 3;
inline constexpr std::size_t kDigestMemory = std::size_t{2} << 20;  // bytes

// A digest in its string form, NUL-terminated; empty: no password.
inline constexpr std::size_t kDigestSize = 128;  // ORX_PWHASH_STRBYTES
using Digest = std::array<char, kDigestSize>;

inline constexpr int kDigestMade = 0;
inline constexpr int kDigestBadLength = 1;  // not 3..8 characters
inline constexpr int kDigestFailed = 2;     // the library could not make it (memory)

// Makes a new salted digest of `password`. Results as named above; `out` is
// empty unless the result is kDigestMade.
[[nodiscard]] int PasswordDigest(std::string_view password, Digest& out) noexcept;
// True when `digest` is not empty and was made from `password` (constant time).
[[nodiscard]] bool PasswordMatches(const Digest& digest, std::string_view password) noexcept;
// True when `digest` is a well-formed digest made with this module's cost.
[[nodiscard]] bool PasswordDigestUsable(std::string_view digest) noexcept;

// ---------------------------------------------------------------------------
// 2. settings file
// ---------------------------------------------------------------------------

inline constexpr const char* kPasswordSettingsFile = "ORX.passwords";
inline constexpr const char* kPasswordSettingsVariable = "ORX_PASSWORD_SETTINGS";
inline constexpr std::size_t kPasswordSettingsMaxBytes = 64 * 1024;

struct PasswordDefaults {
    std::array<Digest, kPasswordSlots> slots{};  // empty digest: the slot has no default
};

struct SettingsProblem {
    int line = 0;           // 1-based; 0 when the problem is the file as a whole
    const char* what = "";  // a fixed text, never a part of the file
};

inline constexpr int kSettingsParsed = 0;
inline constexpr int kSettingsMalformed = 1;

// Parses the text of a settings file into `out`. kSettingsParsed, or
// kSettingsMalformed with `problem` saying where and why (then `out` holds
// no default at all).
[[nodiscard]] int PasswordSettingsParse(std::string_view text, PasswordDefaults& out,
                                        SettingsProblem& problem) noexcept;
// One line of a settings file: "slot N <digest>", or "slot N empty".
std::string PasswordSettingsLine(int slot, const Digest& digest);

// The file the defaults are read from: $ORX_PASSWORD_SETTINGS when set and
// not empty, otherwise ORX.passwords in the directory of the module that
// holds this code; "" when neither can be named.
std::string PasswordSettingsPath();

inline constexpr int kSettingsLoaded = 0;
inline constexpr int kSettingsMissing = 1;  // no file, or it could not be read
inline constexpr int kSettingsRefused = 2;  // malformed, or too large

// Reads the settings at `path`, makes them the slot defaults and puts every
// slot back to its default (the change in progress is dropped). Missing or
// refused: no slot has a default (every slot empty), and one line on stderr
// names the file and the reason. Results as named above.
int PasswordSettingsLoad(const std::string& path) noexcept;

// ---------------------------------------------------------------------------
// 3. slots and the change in progress
// ---------------------------------------------------------------------------

// The eight slots as they are now (reads the settings the first time).
std::array<Digest, kPasswordSlots> PasswordSlots() noexcept;
// Slot k takes `digest` (made by a change).
void PasswordSlotSet(int slot, const Digest& digest) noexcept;
// Slot k becomes empty / gets its default back.
void PasswordSlotEmpty(int slot) noexcept;
void PasswordSlotDefault(int slot) noexcept;
// True when slot k holds a password set by a change.
bool PasswordSlotChanged(int slot) noexcept;

// The first entry of a change: the digest of the new password given first,
// kept for the confirmation. False when no change is under way.
bool PasswordFirstEntry(Digest& out) noexcept;
void PasswordFirstEntrySet(const Digest& digest) noexcept;
void PasswordFirstEntryClear() noexcept;

// Every slot back to its default, no first entry (the load state).
void PasswordsReset() noexcept;

}  // namespace orx
