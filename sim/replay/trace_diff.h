// trace_diff.h: comparing two traces message by message.
//
// Time stamps, transaction words and the notes of the direction lines do not
// count; direction, code, wait bit, items and leftover bytes do. Messages
// with a code the caller ignores (either way) and damaged messages (a
// spoiled checksum, a block the board did not accept, a message cut without
// its last block) are passed over. After a difference the comparison looks a
// few messages ahead for the two traces to meet again, so a message that one
// trace has and the other has not counts as one difference, not as all that
// follow.
#pragma once

#include "sim/replay/trace_file.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim::trace {

struct Difference {
    enum class Kind : std::uint8_t {
        Changed,  // both have a message here, and they differ
        OnlyA,    // A has this message, B has not (here)
        OnlyB,    // B has this message, A has not (here)
    };
    Kind kind = Kind::Changed;
    std::size_t a = 0;  // index into A's entries (the position where B's
                        // message is missing, for OnlyB); A's size at its end
    std::size_t b = 0;  // the same for B
    std::string where;  // FirstDifference's words, for Changed
};

struct DiffOptions {
    std::vector<std::uint16_t> ignore;  // codes passed over (stream * 256 + function)
    std::size_t maxDifferences = 5;     // stop after this many
    std::size_t lookAhead = 8;          // messages looked at to meet again
};

// The first differences of the two traces (empty: they match).
std::vector<Difference> CompareTraces(std::span<const Entry> a, std::span<const Entry> b,
                                      const DiffOptions& options);

// One difference for a reader: positions (file name and line), then the
// messages in SML.
std::string DifferenceText(const Difference& d, std::span<const Entry> a, std::span<const Entry> b,
                           const std::string& nameA, const std::string& nameB);

}  // namespace sim::trace
