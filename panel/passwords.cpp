// The password slots: digests, the settings file of their defaults, and the
// slot state with the change in progress.
#include "panel/passwords.h"

#include <orxfile.h>
#include <orxpwhash.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace orx {

// Keeps one password digest per slot, together with the default each slot can go back to and the
// first entry of a password change. Defaults come from a text settings file that is parsed all or
// nothing, so a missing or refused file leaves every slot empty. All slot state sits in one object
// behind one mutex. Calls that read or replace slots go through LockLoaded, which reads the file
// on first use, while PasswordSettingsLoad reads a given path and installs the result at once.
// Passwords are turned into digests and verified apart from that state.
static_assert(kDigestSize == ORX_PWHASH_STRBYTES);

namespace {

// A NUL first byte is the one mark of an empty slot, so a wiped digest and a zero-initialised one
// count alike.
bool Empty(const Digest& d) noexcept {
    return d[0] == '\0';
}

void Wipe(Digest& d) noexcept {
    OrxSecureWipe(d.data(), d.size());
}

}  // namespace

// ---------------------------------------------------------------------------
// 1. digests
// ---------------------------------------------------------------------------

int PasswordDigest(std::string_view password, Digest& out) noexcept {
    // Wiped before the length test, so a refused password leaves an empty digest and not the
    // caller's earlier one.
    Wipe(out);
    if (password.size() < kPasswordShortest || password.size() > kPasswordLongest)
        return kDigestBadLength;
    if (OrxPwhashMake(out.data(), password.data(), password.size(), kDigestPasses, kDigestMemory) !=
        ORX_PWHASH_DONE) {
        // Drops whatever the failed call may have written, so out holds either a complete digest
        // or none.
        Wipe(out);
        return kDigestFailed;
    }
    return kDigestMade;
}

bool PasswordMatches(const Digest& digest, std::string_view password) noexcept {
    // An empty slot matches no password, not even an empty one.
    if (Empty(digest)) return false;
    // The verifier gets a bare pointer with no length, so a digest that lacks a NUL within its
    // array is refused first.
    if (std::memchr(digest.data(), '\0', digest.size()) == nullptr) return false;
    return OrxPwhashVerify(digest.data(), password.data(), password.size()) == ORX_PWHASH_DONE;
}

namespace {

// Unpadded base64 carries 6 bits a character: 128 bits need 22 characters and 256 bits need 43.
constexpr std::size_t kSaltChars = 22;  // 16 bytes, unpadded base64
constexpr std::size_t kHashChars = 43;  // 32 bytes

// The padding sign is not accepted, and neither is NUL or a blank. An empty string passes, so the
// caller tests the lengths first.
bool Base64(std::string_view s) {
    for (const char c : s) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

bool PasswordDigestUsable(std::string_view digest) noexcept {
    // Exactly the form crypto_pwhash_str writes with this module's cost:
    // "$argon2id$v=19$m=<KiB>,t=<passes>,p=1$<salt>$<hash>".
    char prefix[64];
    const int n = std::snprintf(prefix, sizeof prefix, "$argon2id$v=19$m=%zu,t=%llu,p=1$",
                                kDigestMemory / 1024, kDigestPasses);
    // substr cuts a shorter digest down to what it has, so the comparison just fails; past this
    // line the digest holds at least n characters and the next substr cannot throw.
    if (n <= 0 || digest.substr(0, static_cast<std::size_t>(n)) != prefix) return false;
    const std::string_view rest = digest.substr(static_cast<std::size_t>(n));
    // Exactly 22 + 1 + 43 = 66 characters must follow the prefix. This also bounds the unchecked
    // copy into d below.
    if (rest.size() != kSaltChars + 1 + kHashChars || rest[kSaltChars] != '$') return false;
    if (!Base64(rest.substr(0, kSaltChars)) || !Base64(rest.substr(kSaltChars + 1))) return false;
    // Zero-filled first, so the copied text is NUL-terminated for the library call.
    Digest d{};
    std::copy(digest.begin(), digest.end(), d.begin());
    // The library's own reading of it.
    return OrxPwhashCheckCost(d.data(), kDigestPasses, kDigestMemory) == ORX_PWHASH_DONE;
}

// ---------------------------------------------------------------------------
// 2. settings file
// ---------------------------------------------------------------------------

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view s) {
    const std::size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Splits off the next blank-separated word of `rest`.
std::string_view NextWord(std::string_view& rest) {
    rest = Trim(rest);
    // find_first_of gives npos for the last word; min turns that into the rest's length. From
    // "slot 3 empty" the word is "slot" and " 3 empty" stays; a blank rest gives an empty word.
    const std::size_t end = std::min(rest.find_first_of(kBlanks), rest.size());
    const std::string_view word = rest.substr(0, end);
    rest = rest.substr(end);
    return word;
}

int Refuse(PasswordDefaults& out, SettingsProblem& problem, int line, const char* what) {
    for (Digest& d : out.slots) Wipe(d);
    problem = SettingsProblem{line, what};
    return kSettingsMalformed;
}

}  // namespace

int PasswordSettingsParse(std::string_view text, PasswordDefaults& out,
                          SettingsProblem& problem) noexcept {
    for (Digest& d : out.slots) Wipe(d);
    problem = SettingsProblem{};
    if (text.size() > kPasswordSettingsMaxBytes) return Refuse(out, problem, 0, "file too large");
    std::array<bool, kPasswordSlots> seen{};
    int line = 0;
    while (!text.empty()) {
        ++line;
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view rest = text.substr(0, end);
        // Skips the newline too. On a last line without one, end + 1 would pass the end, and min
        // makes text empty so the loop stops.
        text = text.substr(std::min(end + 1, text.size()));
        // Accepts files with CR LF line ends.
        if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
        // Tested before comments are skipped, so a NUL inside a comment line refuses the file as
        // well.
        if (rest.find('\0') != std::string_view::npos)
            return Refuse(out, problem, line, "NUL character");
        rest = Trim(rest);
        if (rest.empty() || rest.front() == '#') continue;

        if (NextWord(rest) != "slot") return Refuse(out, problem, line, "line is not a slot line");
        const std::string_view number = NextWord(rest);
        // One digit only: "8" and "07" are both refused.
        if (number.size() != 1 || number[0] < '0' || number[0] >= '0' + kPasswordSlots)
            return Refuse(out, problem, line, "slot number is not 0..7");
        const int slot = number[0] - '0';
        if (seen[static_cast<std::size_t>(slot)])
            return Refuse(out, problem, line, "slot given twice");
        seen[static_cast<std::size_t>(slot)] = true;
        const std::string_view value = NextWord(rest);
        // Nothing may follow the value, not even a comment.
        if (!Trim(rest).empty()) return Refuse(out, problem, line, "text after the digest");
        // The slot was wiped at the start, so it only needs to be marked as seen.
        if (value == "empty") continue;
        if (!PasswordDigestUsable(value))
            return Refuse(out, problem, line, "not an Argon2id digest of this module's cost");
        Digest& d = out.slots[static_cast<std::size_t>(slot)];
        std::copy(value.begin(), value.end(), d.begin());
    }
    // Each slot needs its own line, even an empty one, so a forgotten slot is reported and not
    // silently left empty.
    if (std::find(seen.begin(), seen.end(), false) != seen.end())
        return Refuse(out, problem, 0, "a slot of 0..7 is missing");
    return kSettingsParsed;
}

// Writes the form the parser reads, such as "slot 3 empty", without a line end.
std::string PasswordSettingsLine(int slot, const Digest& digest) {
    std::string line = "slot " + std::to_string(slot) + " ";
    line += Empty(digest) ? std::string("empty") : std::string(digest.data());
    return line;
}

std::string PasswordSettingsPath() {
    // A variable that is set but empty counts as not set.
    if (const char* chosen = std::getenv(kPasswordSettingsVariable);
        chosen != nullptr && chosen[0] != '\0')
        return chosen;
    // Its address lies inside the module this code is linked into, which is what the path lookup
    // is given.
    static const char anchor = 0;
    char module[4096];
    if (OrxModulePath(&anchor, module, sizeof module) != 0) return {};
    std::string path(module);
    const std::size_t slash = path.find_last_of("/\\");
    // Keeps the directory with its separator: in "/opt/x/lib.so" the last slash is at 6, so
    // erasing from 7 leaves "/opt/x/". Without a separator everything goes and the bare file name
    // remains.
    path.erase(slash == std::string::npos ? 0 : slash + 1);
    return path + kPasswordSettingsFile;
}

// ---------------------------------------------------------------------------
// 3. slots
// ---------------------------------------------------------------------------

namespace {

// The mutex guards all other members. The defaults are kept apart from the slots so that a changed
// slot can be put back without reading the file again.
struct SlotState {
    std::mutex lock;
    bool loaded = false;  // the settings have been read
    PasswordDefaults defaults;
    std::array<Digest, kPasswordSlots> slots{};
    std::array<bool, kPasswordSlots> changed{};
    Digest first{};
};

SlotState& State() {
    static SlotState s;
    return s;
}

// Under the lock: every slot to its default, no change under way.
void ResetLocked(SlotState& s) {
    s.slots = s.defaults.slots;
    s.changed.fill(false);
    Wipe(s.first);
}

// Reads the settings file; on any failure no default at all.
int ReadSettings(const std::string& path, PasswordDefaults& out) {
    for (Digest& d : out.slots) Wipe(d);
    int error = 0;
    std::FILE* f = path.empty() ? nullptr : OrxFileOpenRead(path.c_str(), &error);
    if (f == nullptr) {
        std::fprintf(stderr,
                     "ORX: no password settings at '%s' (%s): every password slot is empty, no "
                     "password is accepted until one is set\n",
                     path.c_str(), path.empty() ? "no path" : OrxFileErrorText(error));
        return kSettingsMissing;
    }
    // One byte more than allowed, so an oversized file reaches the parser as too large instead of
    // being cut to a length that might parse.
    std::string text(kPasswordSettingsMaxBytes + 1, '\0');
    const std::size_t n = std::fread(text.data(), 1, text.size(), f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        std::fprintf(stderr,
                     "ORX: password settings '%s' could not be read: every password slot is "
                     "empty, no password is accepted until one is set\n",
                     path.c_str());
        return kSettingsMissing;
    }
    text.resize(n);
    SettingsProblem problem;
    if (PasswordSettingsParse(text, out, problem) != kSettingsParsed) {
        std::fprintf(stderr,
                     "ORX: password settings '%s' refused (line %d: %s): every password slot is "
                     "empty, no password is accepted until one is set\n",
                     path.c_str(), problem.line, problem.what);
        return kSettingsRefused;
    }
    return kSettingsLoaded;
}

// The slot lock, with the settings read the first time a slot is used. The
// file is read without the lock, so a slow file never stalls another thread
// that uses the slots; two first uses at once may both read it, and the first
// to finish installs its defaults.
std::unique_lock<std::mutex> LockLoaded(SlotState& s) {
    // The guard is returned still locked, so the caller's access falls under the same lock as the
    // loaded test.
    std::unique_lock guard(s.lock);
    if (s.loaded) return guard;
    guard.unlock();
    PasswordDefaults defaults;
    (void)ReadSettings(PasswordSettingsPath(), defaults);
    guard.lock();
    // Tested again because another thread may have installed defaults, and even set a slot, while
    // the lock was released; installing twice would discard that change.
    if (!s.loaded) {
        s.defaults = defaults;
        // Set after a failed read too, so the file is not tried again at each use.
        s.loaded = true;
        ResetLocked(s);
    }
    return guard;
}

bool ValidSlot(int slot) {
    return slot >= 0 && slot < kPasswordSlots;
}

}  // namespace

// Replaces the defaults even if they were loaded before, and discards slot changes and a first
// entry under way. A failed read therefore empties every slot.
int PasswordSettingsLoad(const std::string& path) noexcept {
    PasswordDefaults defaults;
    const int result = ReadSettings(path, defaults);
    SlotState& s = State();
    std::lock_guard guard(s.lock);
    s.defaults = defaults;
    s.loaded = true;
    ResetLocked(s);
    return result;
}

// Returns a copy made under the lock, so all slots come from the same moment.
std::array<Digest, kPasswordSlots> PasswordSlots() noexcept {
    SlotState& s = State();
    const auto guard = LockLoaded(s);
    return s.slots;
}

void PasswordSlotSet(int slot, const Digest& digest) noexcept {
    if (!ValidSlot(slot)) return;
    SlotState& s = State();
    // Loading first matters here: a later first load would reset the slots and lose this digest.
    const auto guard = LockLoaded(s);
    s.slots[static_cast<std::size_t>(slot)] = digest;
    s.changed[static_cast<std::size_t>(slot)] = true;
}

// Clears the changed mark as well, so an emptied slot does not count as changed.
void PasswordSlotEmpty(int slot) noexcept {
    if (!ValidSlot(slot)) return;
    SlotState& s = State();
    const auto guard = LockLoaded(s);
    Wipe(s.slots[static_cast<std::size_t>(slot)]);
    s.changed[static_cast<std::size_t>(slot)] = false;
}

void PasswordSlotDefault(int slot) noexcept {
    if (!ValidSlot(slot)) return;
    SlotState& s = State();
    const auto guard = LockLoaded(s);
    s.slots[static_cast<std::size_t>(slot)] = s.defaults.slots[static_cast<std::size_t>(slot)];
    s.changed[static_cast<std::size_t>(slot)] = false;
}

bool PasswordSlotChanged(int slot) noexcept {
    if (!ValidSlot(slot)) return false;
    SlotState& s = State();
    // The plain lock is enough, since before loading every mark is false and the answer is the
    // same.
    std::lock_guard guard(s.lock);
    return s.changed[static_cast<std::size_t>(slot)];
}

// Overwrites out even when it returns false; out is then empty.
bool PasswordFirstEntry(Digest& out) noexcept {
    SlotState& s = State();
    std::lock_guard guard(s.lock);
    out = s.first;
    return !Empty(out);
}

void PasswordFirstEntrySet(const Digest& digest) noexcept {
    SlotState& s = State();
    std::lock_guard guard(s.lock);
    s.first = digest;
}

void PasswordFirstEntryClear() noexcept {
    SlotState& s = State();
    std::lock_guard guard(s.lock);
    Wipe(s.first);
}

// Goes back to the defaults in memory; the file is read only if no load has happened yet.
void PasswordsReset() noexcept {
    SlotState& s = State();
    const auto guard = LockLoaded(s);
    ResetLocked(s);
}

}  // namespace orx
