// statistics.h: the statistics store, SttdtStore - the two statistics sets
// the handler's statistics reply fills and the operation data report reads.
//
// Each set holds items 1 to 8, each an array of signed 32-bit words, all 0
// at load:
//
//   item  set 1               set 2               what the report makes of it
//   1     6 words H[0..5]     6 words             counts and totals
//   2     1 word              1 word              time stamp (seconds since 1970, UTC)
//   3     3 words G[0..2]     3 words
//   4     1 word              128 x 18 words      site table (rows of 18 values)
//   5     550 code entries    550 code entries    entry = code word, then its count
//   6     125 code entries    125 code entries
//   7     16 words E[0..15]   16 words
//   8     18 words V[0..17]   18 words
//
// Threads: the statistics reply writes the store on the link thread while the
// report may read it on the host thread. Every word is one atomic cell, so a
// reader sees each word old or new; a report built during a reply may mix the
// two replies' values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orx {

inline constexpr int kSttdtItems = 8;
inline constexpr int kSiteRowsMax = 128;
inline constexpr int kSiteColumns = 18;
inline constexpr int kCodeEntries5 = 550;  // item 5
inline constexpr int kCodeEntries6 = 125;  // item 6

// The set a selector byte names: 1 for 1, 2 for anything else.
constexpr int SttdtSetOf(int selector) noexcept {
    return selector == 1 ? 1 : 2;
}
// The item an item number names: 1..7 as they are, anything else item 8.
constexpr int SttdtItemOf(int item) noexcept {
    return item >= 1 && item <= 7 ? item : 8;
}

// Words of item `item` of set `set` (after SttdtSetOf / SttdtItemOf).
std::size_t SttdtItemWords(int set, int item) noexcept;

// Word `word` of an item; 0 past its end.
std::int32_t SttdtGet(int set, int item, std::size_t word) noexcept;
// Stores `value` as word `word` of an item. Returns false (nothing stored)
// past the item's end.
bool SttdtPut(int set, int item, std::size_t word, std::int32_t value) noexcept;

// Every word back to 0 (tests; the module has no other reset).
void SttdtStoreReset() noexcept;

}  // namespace orx
