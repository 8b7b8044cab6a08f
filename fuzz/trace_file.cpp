// trace_file: any bytes as a recorded trace (the reader behind
// orx-trace-diff and orx-handler-sim --replay). A trace that reads is
// written back as the simulator writes one, and that text reads again to the
// same messages, printed alike; it compares equal to itself, and a
// replay takes it (pairing replies with requests) without playing it.
#include "sim/replay/replay.h"
#include "sim/replay/trace_diff.h"
#include "sim/replay/trace_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kLeftoverShown = 64;  // bytes the writers name in full

// Whether the writer prints every byte of the entry's data.
bool PrintedWhole(const std::vector<std::uint8_t>& data) {
    std::size_t pos = 0;
    while (pos < data.size() && sim::secs::Decode(data, pos)) {
    }
    return data.size() - pos <= kLeftoverShown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sim::sml::Error error;
    const auto entries = sim::trace::ReadTrace(text, &error);
    if (!entries) {
        if (error.line == 0 || error.column == 0 || error.what.empty()) std::abort();
        return 0;
    }
    std::string again;
    for (const sim::trace::Entry& e : *entries) {
        char head[64];
        std::snprintf(head, sizeof head, "// 00:00:00.000 %s  tx 0x%04X\n",
                      sim::trace::DirectionText(e.fromHost), e.transaction);
        again += head + sim::trace::Text(e);
    }
    const auto read = sim::trace::ReadTrace(again, nullptr);
    if (!read || read->size() != entries->size()) std::abort();
    for (std::size_t i = 0; i < read->size(); ++i) {
        const std::vector<std::uint8_t> bytes = sim::trace::EntryData((*entries)[i]);
        if ((*read)[i].fromHost != (*entries)[i].fromHost) std::abort();
        // Items decoded from bytes written with more length bytes than they
        // need come back in the shortest form: the text is what stays.
        if (PrintedWhole(bytes) && sim::trace::Text((*read)[i]) != sim::trace::Text((*entries)[i]))
            std::abort();
    }
    if (!sim::trace::CompareTraces(*entries, *entries, {}).empty()) std::abort();
    sim::replay::Replay replay;
    if (sim::replay::ReplayLoad(replay, text, nullptr) != 0) std::abort();
    return 0;
}
