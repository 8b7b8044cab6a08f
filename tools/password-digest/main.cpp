// orx-password-digest: the settings lines of the password slot defaults.
//
//   orx-password-digest SLOT       reads a password (3..8 characters) from
//                                  standard input, one line, and prints the
//                                  line "slot SLOT <digest>" for ORX.passwords
//   orx-password-digest --check FILE
//                                  says whether FILE is a settings file the
//                                  module accepts (and if not, where and why)
//   orx-password-digest --help     prints the usage
//
// Exit codes: 0 done, 1 no digest made or the file refused, 2 wrong arguments
// (one line says what is wrong and what is allowed).
//
// On a terminal the password is read without echo. The password itself is
// never printed; the digest is salted, so every run prints another line.
#include "panel/passwords.h"

#include <orxfile.h>
#include <orxpwhash.h>

#include <sys/stat.h>

#include <array>
#include <cerrno>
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

constexpr int kExitUsage = 2;

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "Usage: orx-password-digest SLOT\n"
                 "  or:  orx-password-digest --check FILE\n"
                 "With SLOT (0..7, the access level): reads a password (3..8 characters) from\n"
                 "standard input and prints its settings line \"slot SLOT <digest>\". On a\n"
                 "terminal the password is read without echo.\n"
                 "\n"
                 "Exit codes: 0 done, 1 no digest made or the file is refused, 2 wrong\n"
                 "arguments.\n"
                 "\n"
                 "Options:\n"
                 "  --check FILE  check a password settings file (ORX.passwords)\n"
                 "  -h, --help    print this help\n");
}

// One line on what is wrong with the arguments.
int Wrong(const char* what) {
    std::fprintf(stderr, "orx-password-digest: %s (--help shows the usage)\n", what);
    return kExitUsage;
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
        return Wrong("slot must be 0..7");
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
    static_assert(orx::kPasswordSlots == 8, "the usage and messages say 0..7");
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--check") == 0) {
        if (argc != 3) return Wrong("--check takes one settings file");
        return Check(argv[2]);
    }
    if (argc == 1) return Wrong("a SLOT (0..7) or --check FILE is needed");
    if (argc > 2) return Wrong("one SLOT (0..7) or --check FILE, nothing more");
    if (argv[1][0] == '-' && std::strlen(argv[1]) > 1 &&
        !(argv[1][1] >= '0' && argv[1][1] <= '9')) {
        std::string what = std::string("unknown option ") + argv[1] + "; options: --check, --help";
        return Wrong(what.c_str());
    }
    return Digest(argv[1]);
}
