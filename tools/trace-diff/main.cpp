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

int Usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s [--ignore SxFy]... [--max N] A B\n"
                 "  compares two traces message by message, time stamps and transaction\n"
                 "  words aside; exit 0 alike, 1 different, 2 unreadable\n",
                 self);
    return 2;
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
        if (arg == "--ignore" && more) {
            const std::string code = argv[++i];
            std::size_t pos = 0;
            const auto read = sim::sml::ReadCode(code, pos);
            if (!read || pos != code.size()) {
                std::fprintf(stderr, "orx-trace-diff: \"%s\" is no message code SxFy\n",
                             code.c_str());
                return 2;
            }
            options.ignore.push_back(*read);
        } else if (arg == "--max" && more) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (end == nullptr || *end != '\0' || n < 1 || n > 1000) return Usage(argv[0]);
            options.maxDifferences = static_cast<std::size_t>(n);
        } else if (!arg.empty() && arg[0] != '-' && files.size() < 2) {
            files.push_back(arg);
        } else {
            return Usage(argv[0]);
        }
    }
    if (files.size() != 2) return Usage(argv[0]);
    const auto a = Load(files[0]);
    const auto b = Load(files[1]);
    if (!a || !b) return 2;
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
