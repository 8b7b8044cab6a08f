// The import of parameter records from a host's long array (the local
// parameter block of the full parameter transfer): any count, pages, indexes,
// types, lengths, values and texts, in an array exactly as large as the host
// made it (a SAFEARRAY's bound), or in storage of unknown size that holds
// what its count asks for (a long passed by reference).
//
// Checks: the records processed are no more than the count; the change
// marker's flag is set when asked; and afterwards, when the input asks, a page
// group, once its export is imported, exports, imports and exports again to
// the same words (what the model holds reads back as it was written out).
//
// Input: a mode byte (bit 0: storage of unknown size; bit 1: set the change
// marker's flag; bit 2: check the round trip of group 11, 12, 13 or 17 by
// bits 3-4), then the array's words, four bytes each.
#include "dialogue/dialogue_private.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_link.h"
#include "panel/panel.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kMaxRecordWords = 6;  // a text record
constexpr std::int32_t kMaxUnbounded = 4096;

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "import records: %s\n", what);
    std::abort();
}

std::vector<std::int32_t> Export(std::int16_t group) {
    std::int32_t bytes = 0;
    (void)orx::ParameterBlockSize(orx::LongArray{&bytes, 1, true});
    std::vector<std::int32_t> out(static_cast<std::size_t>(bytes) / 4 + 1);
    const std::int16_t records =
        orx::ParameterBlockExport(orx::LongArray{out.data(), out.size(), true}, group);
    if (records != out[0]) Broken("the export's count differs from its word 0");
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)fuzz::LinkSetUp();
    fuzz::ResetModule();
    fuzz::MarkPanelTouched();
    fuzz::Input in(data, size);
    const std::uint8_t mode = in.U8();
    const bool unbounded = (mode & 1) != 0;
    const bool markChanged = (mode & 2) != 0;

    std::vector<std::int32_t> words;
    while (in.Left() >= 4) words.push_back(static_cast<std::int32_t>(in.U32()));
    const std::int32_t count = words.empty() ? 0 : words[0];
    // Storage of unknown size holds every record its count asks for, each
    // as long as a record may be.
    if (unbounded && (words.empty() || count < 0 || count > kMaxUnbounded)) return 0;
    const std::size_t elements =
        unbounded ? std::max(words.size(), 1 + kMaxRecordWords * static_cast<std::size_t>(count))
                  : words.size();
    auto storage = std::make_unique<std::int32_t[]>(elements);
    std::copy(words.begin(), words.end(), storage.get());

    if (orx::Word* changed = orx::PanelPrmtWord(70, 0)) changed->store(0);
    const std::int16_t processed = orx::ParameterBlockImport(
        orx::LongArray{elements == 0 ? nullptr : storage.get(), elements, !unbounded}, markChanged);
    if (processed < 0 || processed > std::max(count, 0)) Broken("more records than the count");
    if (markChanged) {
        const orx::Word* changed = orx::PanelPrmtWord(70, 0);
        if (changed == nullptr || changed->load() != 1)
            Broken("the change marker's flag is not set");
    }

    // Importing a group's export settles the values other parameters derive
    // from it (page 107's enables follow its rules); from then on a group
    // exports, imports and exports again to the same words.
    if ((mode & 4) != 0) {
        constexpr std::int16_t kGroups[] = {11, 12, 13, 17};
        const std::int16_t group = kGroups[(mode >> 3) % 4];
        std::vector<std::int32_t> settled = Export(group);
        (void)orx::ParameterBlockImport(orx::LongArray{settled.data(), settled.size(), true},
                                        false);
        std::vector<std::int32_t> first = Export(group);
        (void)orx::ParameterBlockImport(orx::LongArray{first.data(), first.size(), true}, false);
        const std::vector<std::int32_t> second = Export(group);
        for (std::size_t i = 0; i < first.size(); ++i) {
            if (first[i] == second[i]) continue;
            std::fprintf(stderr, "group %d word %zu: %08x, imported and exported %08x\n", group, i,
                         static_cast<unsigned>(first[i]), static_cast<unsigned>(second[i]));
            Broken("an exported group imports to other values");
        }
    }
    return 0;
}
