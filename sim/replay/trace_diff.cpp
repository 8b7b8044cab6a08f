// trace_diff.cpp: comparing two traces message by message.
#include "sim/replay/trace_diff.h"

#include <algorithm>

namespace sim::trace {
namespace {

// Walks two traces side by side over the entries that take part and records where they part.
// CompareTraces first reduces each trace to a list of indices, then moves one cursor through each
// list: a match moves both, and a mismatch becomes a message only one side has or a changed pair.
// The results hold indices into the unfiltered entries, so DifferenceText must get the same two
// spans that were compared. It works out the differing parts again instead of keeping them in the
// result.
constexpr std::size_t kLinesShown = 30;  // of one message in a difference

// Indices of the entries that take part.
std::vector<std::size_t> Kept(std::span<const Entry> entries, const DiffOptions& options) {
    // Indices are kept rather than copies, so a difference can still name the entry's place and
    // line in the whole trace.
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (e.damaged) continue;
        if (std::find(options.ignore.begin(), options.ignore.end(), e.message.Code()) !=
            options.ignore.end())
            continue;
        kept.push_back(i);
    }
    return kept;
}

// The entry in SML with its direction, indented, at most kLinesShown lines.
std::string Shown(const Entry& e) {
    // The direction line counts as one of the kLinesShown lines, which leaves 29 for the SML. With
    // 40 lines of SML the text has 41, so 30 are shown and the last line says "11 more lines".
    const std::string text = std::string("// ") + DirectionText(e.fromHost) + '\n' + Text(e);
    std::string out;
    std::size_t lines = 0, start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (lines == kLinesShown) {
            std::size_t more = 0;
            for (std::size_t p = start; p < text.size(); ++p) more += text[p] == '\n' ? 1 : 0;
            out += "    ... (" + std::to_string(more) + " more lines)\n";
            break;
        }
        out += "    " + text.substr(start, end - start) + '\n';
        ++lines;
        start = end + 1;
    }
    return out;
}

std::string Position(std::span<const Entry> entries, std::size_t index, const std::string& name) {
    // An index equal to the size is how CompareTraces says that this trace had nothing left, so
    // there is no line to name.
    if (index >= entries.size()) return name + " at its end";
    return name + ':' + std::to_string(entries[index].line);
}

}  // namespace

std::vector<Difference> CompareTraces(std::span<const Entry> a, std::span<const Entry> b,
                                      const DiffOptions& options) {
    const std::vector<std::size_t> ka = Kept(a, options), kb = Kept(b, options);
    std::vector<Difference> found;
    // Takes positions in the kept lists, not in the traces. A position past either end is simply
    // no match, which lets the look-ahead below probe without checking bounds itself.
    const auto same = [&](std::size_t i, std::size_t j) {
        return i < ka.size() && j < kb.size() && SameMessage(a[ka[i]], b[kb[j]]);
    };
    const auto at = [](const std::vector<std::size_t>& k, std::size_t i, std::size_t size) {
        return i < k.size() ? k[i] : size;
    };
    std::size_t i = 0, j = 0;
    // Runs until both lists are used up, so the tail of the longer trace is reported too. A
    // maxDifferences of 0 gives an empty result without comparing anything.
    while ((i < ka.size() || j < kb.size()) && found.size() < options.maxDifferences) {
        if (same(i, j)) {
            ++i, ++j;
            continue;
        }
        const std::size_t posA = at(ka, i, a.size()), posB = at(kb, j, b.size());
        if (j >= kb.size()) {
            found.push_back({Difference::Kind::OnlyA, posA, posB, ""});
            ++i;
            continue;
        }
        if (i >= ka.size()) {
            found.push_back({Difference::Kind::OnlyB, posA, posB, ""});
            ++j;
            continue;
        }
        // A message only one of them has: the two meet again after it.
        std::size_t skipA = 0, skipB = 0;
        // Tries the nearest meeting point first, and at equal distance a skip in A before one in
        // B. With X Y M in A and M in B, k = 2 finds M. With a lookAhead of 0 every mismatch
        // between two present messages becomes Changed.
        for (std::size_t k = 1; k <= options.lookAhead && skipA == 0 && skipB == 0; ++k) {
            if (same(i + k, j))
                skipA = k;
            else if (same(i, j + k))
                skipB = k;
        }
        // Only one message is passed per round, however large the skip. In the example X is
        // reported now, and the next round finds M at k = 1 and reports Y, so each extra message
        // gets its own difference.
        if (skipA != 0) {
            found.push_back({Difference::Kind::OnlyA, posA, posB, ""});
            ++i;
        } else if (skipB != 0) {
            found.push_back({Difference::Kind::OnlyB, posA, posB, ""});
            ++j;
        } else {
            // No meeting point within reach: the two messages are taken as a pair and both cursors
            // move on. Both positions are real entries here, since the ends were handled above.
            found.push_back({Difference::Kind::Changed, posA, posB,
                             FirstDifference(a[posA], b[posB], nullptr, nullptr)});
            ++i, ++j;
        }
    }
    return found;
}

std::string DifferenceText(const Difference& d, std::span<const Entry> a, std::span<const Entry> b,
                           const std::string& nameA, const std::string& nameB) {
    const std::string posA = Position(a, d.a, nameA), posB = Position(b, d.b, nameB);
    switch (d.kind) {
        case Difference::Kind::Changed: {
            std::string left, right;
            // Run again for the two parts, which CompareTraces did not ask for. Both indices must
            // be inside their spans for this kind.
            const std::string where = FirstDifference(a[d.a], b[d.b], &left, &right);
            return posA + " and " + posB + " differ at " + where + ": " + left + " against " +
                   right + '\n' + "  " + posA + '\n' + Shown(a[d.a]) + "  " + posB + '\n' +
                   Shown(b[d.b]);
        }
        case Difference::Kind::OnlyA:
            return posA + " is not in " + nameB + " (there: " + posB + ")\n" + Shown(a[d.a]);
        case Difference::Kind::OnlyB:
        default:
            return posB + " is not in " + nameA + " (there: " + posA + ")\n" + Shown(b[d.b]);
    }
}

}  // namespace sim::trace
