// family_transfer.cpp: statistics and the full parameter transfer, on the
// machine side (see handler_transfer.h).
//
// Answers: S6F101 (clears, acknowledges), S6F103 with the statistics,
// S7F23 (keeps the set, acknowledges); takes the host's S7F26 (no answer).
// Sends on command S6F105 and S7F25.
#include "sim/handler/handler_family.h"
#include "sim/handler/handler_transfer.h"

#include <algorithm>
#include <mutex>

namespace sim {
namespace {

using namespace secs;

constexpr int kItems = 8;
// Words per item, one row for each set. The sets differ only in item 4, which has 1 word in set 1
// and 128 * 18 = 2304 in set 2.
constexpr std::array<std::array<std::size_t, kItems>, 2> kItemWords{{
    {6, 1, 3, 1, 1100, 250, 16, 18},
    {6, 1, 3, 128 * 18, 1100, 250, 16, 18},
}};

struct Statistics {
    std::array<std::array<std::vector<std::int32_t>, kItems>, 2> sets;
    std::string lot = "LOT-A";
    // Gives each item its full length, filled with zeros. Later code only overwrites words in
    // place, so the lengths in the S6F104 answer stay those of kItemWords.
    Statistics() {
        for (std::size_t s = 0; s < 2; ++s)
            for (std::size_t i = 0; i < kItems; ++i) sets[s][i].assign(kItemWords[s][i], 0);
    }
};

// A fresh State is the default: zero statistics, the default lot and no parameter set in either
// direction.
struct State {
    Statistics statistics;
    std::optional<HandlerParameterSet> downloaded;
    std::optional<HandlerParameterSet> uploaded;
};

std::mutex g_lock;  // guards g_state
State g_state;

// Only 1 selects set 1; any other number, including the 0 of a missing element, selects set 2.
int SetOf(std::int64_t selector) {
    return selector == 1 ? 1 : 2;
}
// Anything outside 1..7 means item 8. That includes 9, which the callers use for all items, so
// they must test for 9 before relying on this result.
int ItemOf(std::int64_t item) {
    return item >= 1 && item <= 7 ? static_cast<int>(item) : 8;
}

// The numbers of the request's list elements 0 and 1 (its set and item
// bytes), 0 where missing.
std::array<std::int64_t, 2> SetAndItem(const HandlerMessage& request) {
    // The zeros left by a missing or undecodable element select set 2 and item 8 through SetOf and
    // ItemOf.
    std::array<std::int64_t, 2> pair{};
    auto items = RequestItems(request);
    if (!items || items->empty() || items->front().format != static_cast<std::uint8_t>(Format::L))
        return pair;
    const std::vector<Item>& list = items->front().items;
    for (std::size_t i = 0; i < 2 && i < list.size(); ++i)
        if (!list[i].values.empty()) pair[i] = list[i].values.front();
    return pair;
}

// Clears whatever acknowledge code is set, unlike S7F65, which keeps a value only with code 0. A
// request of {1, 9} zeroes all eight items of set 1; {1, 3} zeroes only the three words of item 3.
std::optional<std::vector<std::uint8_t>> ClearStatistics(const AnswerContext& c) {
    const auto [set, item] = SetAndItem(c.request);
    {
        std::lock_guard guard(g_lock);
        auto& s = g_state.statistics.sets[static_cast<std::size_t>(SetOf(set) - 1)];
        for (int i = 1; i <= kItems; ++i)
            if (item == 9 || ItemOf(item) == i)
                std::fill(s[static_cast<std::size_t>(i - 1)].begin(),
                          s[static_cast<std::size_t>(i - 1)].end(), 0);
    }
    return ByteAnswer(c.ack);
}

std::optional<std::vector<std::uint8_t>> SendStatistics(const AnswerContext& c) {
    const auto [set, item] = SetAndItem(c.request);
    std::lock_guard guard(g_lock);
    const auto& s = g_state.statistics.sets[static_cast<std::size_t>(SetOf(set) - 1)];
    // Echoes the host's own numbers, not the set and item they resolve to: {0, 12} comes back as 0
    // and 12 with the words of set 2, item 8.
    std::vector<Item> list{B({set & 0xFF}), B({item & 0xFF}), A(g_state.statistics.lot)};
    for (int i = 1; i <= kItems; ++i) {
        // One item makes a list of four elements, three of them the head; item 9 makes eleven.
        if (item != 9 && ItemOf(item) != i) continue;
        const auto& words = s[static_cast<std::size_t>(i - 1)];
        list.push_back(Numbers(Format::U4, std::vector<std::int64_t>(words.begin(), words.end())));
    }
    return Encode(L(std::move(list)));
}

// The set of an S7F23 / S7F26, or nullopt when it does not have that layout.
std::optional<HandlerParameterSet> ParameterSet(const HandlerMessage& m) {
    // The layout is one list of twelve: eight texts, then types, pages and indexes as U2 and the
    // values as I4. Position i in these last four describes one parameter, so their lengths must
    // agree.
    auto items = RequestItems(m);
    if (!items || items->size() != 1) return std::nullopt;
    const Item& top = items->front();
    if (top.format != static_cast<std::uint8_t>(Format::L) || top.items.size() != 12)
        return std::nullopt;
    const std::vector<Item>& e = top.items;
    for (std::size_t i = 0; i < 8; ++i)
        if (e[i].format != static_cast<std::uint8_t>(Format::A)) return std::nullopt;
    // Read before the format of element 8 is known; the loop below starts at 8 and so checks that
    // element too.
    const std::size_t n = e[8].values.size();
    for (std::size_t i = 8; i < 11; ++i)
        if (e[i].format != static_cast<std::uint8_t>(Format::U2) || e[i].values.size() != n)
            return std::nullopt;
    if (e[11].format != static_cast<std::uint8_t>(Format::I4) || e[11].values.size() != n)
        return std::nullopt;
    HandlerParameterSet set;
    set.first = e[0].text;
    // Shifted by one because element 0 went to `first`: texts[0] is element 1 and texts[6] is
    // element 7.
    for (std::size_t i = 0; i < 7; ++i) set.texts[i] = e[1 + i].text;
    auto u16 = [](const Item& item) {
        std::vector<std::uint16_t> v;
        v.reserve(item.values.size());
        for (const std::int64_t x : item.values) v.push_back(static_cast<std::uint16_t>(x));
        return v;
    };
    set.types = u16(e[8]);
    set.pages = u16(e[9]);
    set.indexes = u16(e[10]);
    set.values.reserve(n);
    for (const std::int64_t x : e[11].values) set.values.push_back(static_cast<std::int32_t>(x));
    return set;
}

// Stores the outcome whatever the acknowledge code. A request of another layout replaces an
// earlier set with nullopt, and the host still gets the code.
std::optional<std::vector<std::uint8_t>> KeepDownload(const AnswerContext& c) {
    auto set = ParameterSet(c.request);
    {
        std::lock_guard guard(g_lock);
        g_state.downloaded = std::move(set);
    }
    return ByteAnswer(c.ack);
}

// Recognised by message code alone; the transaction word is not compared with that of the S7F25
// sent.
std::optional<std::vector<std::uint8_t>> KeepUpload(const AnswerContext& c) {
    auto set = ParameterSet(c.request);
    std::lock_guard guard(g_lock);
    g_state.uploaded = std::move(set);
    return std::nullopt;
}

// The answer code 0 of S7F26 makes HandlerSetReplyFault refuse it unless a fixed answer is set for
// that code.
constexpr AnswerRow kAnswers[] = {
    {kS6F101, kS6F102, ClearStatistics, true},
    {kS6F103, kS6F104, SendStatistics},
    {kS7F23, kS7F24, KeepDownload, true},
    {kS7F26, 0, KeepUpload},
    {0, 0, nullptr},
};

void Defaults() {
    std::lock_guard guard(g_lock);
    g_state = State{};
}

std::vector<std::uint8_t> ParameterRequest(std::string_view name) {
    return Encode(A(name));
}

}  // namespace

const HandlerFamily kTransferFamily{"statistics and full parameter transfer", kAnswers, Defaults};

// Set and item count from 1 and are checked strictly here, while numbers from the host fall back
// to set 2 or item 8.
bool HandlerSetStatistics(int set, int item, std::span<const std::int32_t> values) {
    if (set < 1 || set > 2 || item < 1 || item > kItems) return false;
    std::lock_guard guard(g_lock);
    auto& words = g_state.statistics
                      .sets[static_cast<std::size_t>(set - 1)][static_cast<std::size_t>(item - 1)];
    // Extra values are ignored and a short list leaves the remaining words as they were: two
    // values for item 3 change its first two words and keep the third.
    std::copy_n(values.begin(), std::min(values.size(), words.size()), words.begin());
    return true;
}

// An empty result means set or item is out of range, since every item has at least one word.
std::vector<std::int32_t> HandlerStatistics(int set, int item) {
    if (set < 1 || set > 2 || item < 1 || item > kItems) return {};
    std::lock_guard guard(g_lock);
    return g_state.statistics
        .sets[static_cast<std::size_t>(set - 1)][static_cast<std::size_t>(item - 1)];
}

void HandlerSetStatisticsLot(std::string_view lot) {
    std::lock_guard guard(g_lock);
    g_state.statistics.lot = std::string(lot);
}

std::uint16_t HandlerReportSttdt(std::int16_t kind, std::int16_t num, std::int32_t d0,
                                 std::int32_t d1) {
    const std::vector<std::uint8_t> data = Encode(L({I2({kind, num}), I4({d0, d1})}));
    return HandlerSendMessage(HandlerSend{kS6F105, false, true}, data);
}

// Holds nullopt both before the first S7F23 and after one whose layout did not fit.
std::optional<HandlerParameterSet> HandlerDownloadedSet() {
    std::lock_guard guard(g_lock);
    return g_state.downloaded;
}

std::optional<HandlerParameterSet> HandlerUploadedSet() {
    std::lock_guard guard(g_lock);
    return g_state.uploaded;
}

// Returns before the host has answered. Until KeepUpload has run for the S7F26, HandlerUploadedSet
// still gives the earlier set.
std::uint16_t HandlerRequestParameterSet(std::string_view name) {
    return HandlerSendMessage(HandlerSend{kS7F25, true}, ParameterRequest(name));
}

// Works once: the request goes out when the first block of the next S7F23 arrives, before that
// message is complete and answered. A second call before then replaces the first. The transaction
// word is drawn only at that moment, so none is returned.
void HandlerRequestParameterSetDuringDownload(std::string_view name) {
    HandlerSendOnFirstBlock(kS7F23, HandlerSend{kS7F25, true}, ParameterRequest(name));
}

}  // namespace sim
