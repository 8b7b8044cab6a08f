// orx-trace-diff: compares two message traces (the control's ORX_TRACE, the
// handler simulator's trace) message by message.
//
//   orx-trace-diff [--ignore SxFy]... [--max N] A B
//
// Time stamps and transaction words do not count. The first differences are
// printed in SML with their positions (file:line of each message's direction
// line). Exit codes: 0 the traces match, 1 they differ, 2 a trace cannot be
// read (the message names file, line and column) or wrong arguments.
#include "sim/replay/trace_diff.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kExitUsage = 2;

void Usage(std::FILE* to) {
    std::fputs(
        "Usage: orx-trace-diff [--ignore SxFy]... [--max N] A B\n"
        "Compares two message traces A and B (the control's ORX_TRACE, the handler\n"
        "simulator's trace) message by message; time stamps and transaction words do\n"
        "not count. The first differences are printed in SML with the position of each\n"
        "message (file:line of its direction line).\n"
        "\n"
        "Exit codes: 0 the traces match, 1 they differ, 2 a trace cannot be read (the\n"
        "message names file, line and column) or wrong arguments.\n"
        "\n"
        "Options:\n"
        "  --ignore SxFy  leave the message SxFy out of the comparison (again for more)\n"
        "  --max N        print at most N differences (1..1000, default 5)\n"
        "  -h, --help     print this help\n",
        to);
}

// One line on what is wrong with the arguments.
int Wrong(const std::string& what) {
    std::fprintf(stderr, "orx-trace-diff: %s (--help shows the usage)\n", what.c_str());
    return kExitUsage;
}

std::optional<std::vector<sim::trace::Entry>> Load(const std::string& path) {
    std::string why;
    const auto text = sim::trace::ReadFileText(path, &why);
    if (!text) {
        std::fprintf(stderr, "orx-trace-diff: %s\n", why.c_str());
        return std::nullopt;
    }
    sim::sml::Error error;
    auto entries = sim::trace::ReadTrace(*text, &error);
    if (!entries)
        std::fprintf(stderr, "orx-trace-diff: %s: %s\n", path.c_str(),
                     sim::sml::ErrorText(error).c_str());
    return entries;
}

}  // namespace

int main(int argc, char** argv) {
    sim::trace::DiffOptions options;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--ignore") {
            if (!more) return Wrong("--ignore takes a message code SxFy");
            const std::string code = argv[++i];
            std::size_t pos = 0;
            const auto read = sim::sml::ReadCode(code, pos);
            if (!read || pos != code.size())
                return Wrong("\"" + code + "\" is no message code SxFy");
            options.ignore.push_back(*read);
        } else if (arg == "--max") {
            if (!more) return Wrong("--max takes a number N (1..1000)");
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (argv[i][0] == '\0' || *end != '\0' || n < 1 || n > 1000)
                return Wrong(std::string("--max takes N = 1..1000, not \"") + argv[i] + "\"");
            options.maxDifferences = static_cast<std::size_t>(n);
        } else if (!arg.empty() && arg[0] == '-') {
            return Wrong("unknown option " + arg + "; options: --ignore, --max, --help");
        } else if (files.size() < 2) {
            files.push_back(arg);
        } else {
            return Wrong("two traces A B only, not \"" + arg + "\"");
        }
    }
    if (files.size() != 2) return Wrong("two traces A B are needed");
    const auto a = Load(files[0]);
    if (!a) return 2;
    const auto b = Load(files[1]);
    if (!b) return 2;
    const auto found = sim::trace::CompareTraces(*a, *b, options);
    for (const sim::trace::Difference& d : found)
        std::fputs(sim::trace::DifferenceText(d, *a, *b, files[0], files[1]).c_str(), stdout);
    if (found.empty()) {
        std::printf("alike: %zu and %zu messages\n", a->size(), b->size());
        return 0;
    }
    if (found.size() >= options.maxDifferences)
        std::printf("(the first %zu differences; --max N shows more)\n", found.size());
    return 1;
}
