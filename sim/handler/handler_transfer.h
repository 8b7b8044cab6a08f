// handler_transfer.h: the handler simulator's statistics and full parameter
// transfer - its own statistics store answering S6F101 / S6F103, the
// statistics notice S6F105 sent on command, the parameter set it keeps from
// the host's S7F23 (answered S7F24), and the set it asks for with S7F25 and
// keeps from the host's S7F26 answer. Plain functions, callable from tests
// and from a prompt alike; all thread-safe.
#pragma once

#include "sim/handler/handler_sim.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

inline constexpr std::uint16_t kS6F101 = 0x0665;
inline constexpr std::uint16_t kS6F102 = 0x0666;
inline constexpr std::uint16_t kS6F103 = 0x0667;
inline constexpr std::uint16_t kS6F104 = 0x0668;
inline constexpr std::uint16_t kS6F105 = 0x0669;
inline constexpr std::uint16_t kS7F23 = 0x0717;
inline constexpr std::uint16_t kS7F24 = 0x0718;
inline constexpr std::uint16_t kS7F25 = 0x0719;
inline constexpr std::uint16_t kS7F26 = 0x071A;

// ---------------------------------------------------------------------------
// statistics
// ---------------------------------------------------------------------------
// The machine's statistics store: set 1 and set 2, items 1..8 of 32-bit
// words, sized as the host's store (set 1: 6, 1, 3, 1, 1100, 250, 16, 18
// words; set 2 the same but 2304 words in item 4). All 0 by default.
//
// S6F101 L,2 { U1 set, U1 item } clears the item (9: every item) of the set
// (1, or 2 for any other byte) and is answered with S6F102 B[1] = the code of
// HandlerSetAck(kS6F101, ...). S6F103 L,3 { U1 set, U1 item, A lot } is
// answered with S6F104 L,(3 + m) { B[1] set, B[1] item, A lot name, U4 item
// ... }: the two bytes echoed, one U4 item (item 1..7, any other number item
// 8) or all eight in order (item 9).

// Sets the words of an item from word 0 on; words past the item's size are
// dropped. False for a set other than 1, 2 or an item outside 1..8.
ORXHANDLER_API bool HandlerSetStatistics(int set, int item, std::span<const std::int32_t> values);
// The item's words (empty for a set or item outside the store).
ORXHANDLER_API std::vector<std::int32_t> HandlerStatistics(int set, int item);
// The lot name of the S6F104 answer (default "LOT-A").
ORXHANDLER_API void HandlerSetStatisticsLot(std::string_view lot);
// S6F105 L,2 { I2[2] {kind, num}, I4[2] {d0, d1} }, with flag 0x0008 raised.
ORXHANDLER_API std::uint16_t HandlerReportSttdt(std::int16_t kind, std::int16_t num,
                                                std::int32_t d0, std::int32_t d1);

// ---------------------------------------------------------------------------
// full parameter transfer
// ---------------------------------------------------------------------------
// A parameter set as S7F23 and S7F26 carry it: L,12 { A first, seven A texts
// (slots 1, 2, 3, 4, 6, 7, 8), U2[n] types, U2[n] pages, U2[n] indexes,
// I4[n] values }.
struct HandlerParameterSet {
    std::string first;                 // S7F23: the set's name; S7F26: slot 0
    std::array<std::string, 7> texts;  // slots 1, 2, 3, 4, 6, 7, 8
    std::vector<std::uint16_t> types;
    std::vector<std::uint16_t> pages;
    std::vector<std::uint16_t> indexes;
    std::vector<std::int32_t> values;
    bool operator==(const HandlerParameterSet&) const = default;
};

// The set of the last S7F23 (answered S7F24 B[1] = the code of
// HandlerSetAck(kS7F23, ...)) / of the last S7F26. std::nullopt when none
// came since the defaults, or when the last one did not have that layout.
ORXHANDLER_API std::optional<HandlerParameterSet> HandlerDownloadedSet();
ORXHANDLER_API std::optional<HandlerParameterSet> HandlerUploadedSet();

// Asks the host for its parameter set: S7F25 with A `name` (the host does
// not use it). Returns the transaction word.
ORXHANDLER_API std::uint16_t HandlerRequestParameterSet(std::string_view name);
// The same request, sent as soon as the first block of the host's next
// S7F23 has arrived, so that it meets a download in progress.
ORXHANDLER_API void HandlerRequestParameterSetDuringDownload(std::string_view name);

}  // namespace sim
