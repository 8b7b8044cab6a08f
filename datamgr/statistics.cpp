// statistics.cpp: the statistics store.
#include "datamgr/statistics.h"

#include <array>
#include <atomic>

namespace orx {
namespace {

// Words of each item, by set (index 0 set 1, 1 set 2) and item 1..8.
// clang-format off
constexpr std::array<std::array<std::size_t, kSttdtItems>, 2> kItemWords{{
    {6, 1, 3, 1,                         2 * kCodeEntries5, 2 * kCodeEntries6, 16, 18},
    {6, 1, 3, kSiteRowsMax * kSiteColumns, 2 * kCodeEntries5, 2 * kCodeEntries6, 16, 18},
}};
// clang-format on

constexpr std::size_t SetWords(int s) {
    std::size_t n = 0;
    // These totals size the arrays below: 1395 words for set 1 and 3698 for set 2, the difference
    // being the site table.
    for (const std::size_t w : kItemWords[static_cast<std::size_t>(s)]) n += w;
    return n;
}

// Offset of each item within its set.
constexpr std::array<std::array<std::size_t, kSttdtItems>, 2> kItemOffset = [] {
    std::array<std::array<std::size_t, kSttdtItems>, 2> at{};
    for (std::size_t s = 0; s < 2; ++s)
        for (std::size_t i = 1; i < kSttdtItems; ++i)
            at[s][i] = at[s][i - 1] + kItemWords[s][i - 1];
    return at;
}();

std::array<std::atomic<std::int32_t>, SetWords(0)> set1{};
std::array<std::atomic<std::int32_t>, SetWords(1)> set2{};

// The cell of a word, or nullptr outside the store.
std::atomic<std::int32_t>* Cell(int set, int item, std::size_t word) noexcept {
    if (set < 1 || set > 2 || item < 1 || item > kSttdtItems) return nullptr;
    const auto s = static_cast<std::size_t>(set - 1);
    const auto i = static_cast<std::size_t>(item - 1);
    // The test is against the item's own length, not the set's: word 1 of item 2 would otherwise
    // land on the first word of item 3.
    if (word >= kItemWords[s][i]) return nullptr;
    const std::size_t at = kItemOffset[s][i] + word;
    return set == 1 ? &set1[at] : &set2[at];
}

}  // namespace

std::size_t SttdtItemWords(int set, int item) noexcept {
    // An unknown set or item has no words, so a loop bounded by this result does nothing.
    if (set < 1 || set > 2 || item < 1 || item > kSttdtItems) return 0;
    return kItemWords[static_cast<std::size_t>(set - 1)][static_cast<std::size_t>(item - 1)];
}

std::int32_t SttdtGet(int set, int item, std::size_t word) noexcept {
    const std::atomic<std::int32_t>* cell = Cell(set, item, word);
    // Relaxed order is enough because each word stands alone; no reader may infer from one word
    // that another has been updated.
    return cell != nullptr ? cell->load(std::memory_order_relaxed) : 0;
}

bool SttdtPut(int set, int item, std::size_t word, std::int32_t value) noexcept {
    std::atomic<std::int32_t>* cell = Cell(set, item, word);
    if (cell == nullptr) return false;
    cell->store(value, std::memory_order_relaxed);
    return true;
}

void SttdtStoreReset() noexcept {
    // Words are cleared one by one, so a concurrent reader can see some already 0 and others still
    // old.
    for (auto& w : set1) w.store(0, std::memory_order_relaxed);
    for (auto& w : set2) w.store(0, std::memory_order_relaxed);
}

}  // namespace orx
