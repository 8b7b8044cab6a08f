// orx-password-digest: the settings lines of the password slot defaults.
//
//   orx-password-digest SLOT       reads a password (3..8 characters) from
//                                  standard input, one line, and prints the
//                                  line "slot SLOT <digest>" for ORX.passwords
//   orx-password-digest --check FILE
//                                  says whether FILE is a settings file the
//                                  module accepts (and if not, where and why)
//
// On a terminal the password is read without echo. The password itself is
// never printed; the digest is salted, so every run prints another line.
#include "panel/passwords.h"

#include <orxfile.h>
#include <orxpwhash.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#if __has_include(<termios.h>) && __has_include(<unistd.h>)
#include <termios.h>
#include <unistd.h>
#define ORX_HAVE_TERMIOS 1
#endif

namespace {

int Usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s SLOT          (password on standard input; prints its settings line)\n"
                 "       %s --check FILE  (checks a password settings file)\n",
                 self, self);
    return 2;
}

// Turns terminal echo off while it lives (nothing when stdin is no terminal).
class QuietInput {
  public:
    QuietInput() {
#ifdef ORX_HAVE_TERMIOS
        if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios quiet = saved_;
            quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
            active_ = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
            std::fprintf(stderr, "password: ");
        }
#endif
    }
    ~QuietInput() {
#ifdef ORX_HAVE_TERMIOS
        if (active_) {
            tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
            std::fprintf(stderr, "\n");
        }
#endif
    }
    QuietInput(const QuietInput&) = delete;
    QuietInput& operator=(const QuietInput&) = delete;

  private:
#ifdef ORX_HAVE_TERMIOS
    termios saved_{};
    bool active_ = false;
#endif
};

int Check(const char* path) {
    int error = 0;
    std::FILE* f = OrxFileOpenRead(path, &error);
    if (f == nullptr) {
        std::fprintf(stderr, "%s: not read: %s\n", path, OrxFileErrorText(error));
        return 1;
    }
    std::string text(orx::kPasswordSettingsMaxBytes + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    orx::PasswordDefaults defaults;
    orx::SettingsProblem problem;
    if (orx::PasswordSettingsParse(text, defaults, problem) != orx::kSettingsParsed) {
        std::fprintf(stderr, "%s: line %d: %s\n", path, problem.line, problem.what);
        return 1;
    }
    int set = 0;
    for (const orx::Digest& d : defaults.slots) set += d[0] != '\0' ? 1 : 0;
    std::printf("%s: accepted, %d of %d slots have a default\n", path, set, orx::kPasswordSlots);
    return 0;
}

int Digest(const char* slotText) {
    if (std::strlen(slotText) != 1 || slotText[0] < '0' || slotText[0] >= '0' + orx::kPasswordSlots)
        return Usage("orx-password-digest");
    std::array<char, 64> line{};
    bool read = false;
    {
        QuietInput quiet;
        read = std::fgets(line.data(), static_cast<int>(line.size()), stdin) != nullptr;
    }
    std::size_t n = read ? std::strlen(line.data()) : 0;
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
    orx::Digest digest{};
    const int made = orx::PasswordDigest(std::string_view(line.data(), n), digest);
    OrxSecureWipe(line.data(), line.size());
    if (made == orx::kDigestBadLength) {
        std::fprintf(stderr, "a password has 3 to 8 characters\n");
        return 1;
    }
    if (made != orx::kDigestMade) {
        std::fprintf(stderr, "the digest could not be made\n");
        return 1;
    }
    std::printf("%s\n", orx::PasswordSettingsLine(slotText[0] - '0', digest).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) return Check(argv[2]);
    if (argc == 2 && argv[1][0] != '-') return Digest(argv[1]);
    return Usage(argv[0]);
}
