// The reader of the password settings file (ORX.passwords) on any text.
//
// Checks: a text it takes gives each slot either no default or a usable
// digest, and written out again line by line (as the digest tool writes
// them) reads back to the same defaults; a text it refuses leaves no default
// at all and names a line of the text (or none) and a reason.
//
// Input: the file's text.
#include "panel/passwords.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "password settings: %s\n", what);
    std::abort();
}

bool Empty(const orx::Digest& d) {
    return d[0] == '\0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    orx::PasswordDefaults defaults;
    orx::SettingsProblem problem;
    const int result = orx::PasswordSettingsParse(text, defaults, problem);
    if (result != orx::kSettingsParsed) {
        if (result != orx::kSettingsMalformed) Broken("a result of no meaning");
        if (!std::all_of(defaults.slots.begin(), defaults.slots.end(), Empty))
            Broken("a refused file left a default");
        const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
        if (problem.line < 0 || problem.line > lines || problem.what == nullptr ||
            problem.what[0] == '\0')
            Broken("a refusal without its line or reason");
        return 0;
    }
    std::string again;
    for (int slot = 0; slot < orx::kPasswordSlots; ++slot) {
        const orx::Digest& d = defaults.slots[static_cast<std::size_t>(slot)];
        if (std::memchr(d.data(), '\0', d.size()) == nullptr) Broken("a digest without its end");
        if (!Empty(d) && !orx::PasswordDigestUsable(d.data())) Broken("an unusable digest taken");
        again += orx::PasswordSettingsLine(slot, d) + "\n";
    }
    orx::PasswordDefaults reread;
    if (orx::PasswordSettingsParse(again, reread, problem) != orx::kSettingsParsed ||
        reread.slots != defaults.slots)
        Broken("the defaults written out read back otherwise");
    return 0;
}
