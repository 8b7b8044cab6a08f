// handler_parameters.h: the simulator's parameter and page family - single
// parameter changes (S7F65), page changes in both directions (S2F155),
// direct commands (S2F159) and the handler's remote parameter access
// (S7F67) - with plain functions for tests and the simulator's prompt.
//
// Answers to the host:
//   S7F65  S7F66 Boolean[1] = the code HandlerSetAck(kS7F65, code) set
//          (default 0, accepted); an accepted value is kept.
//   S2F155 S2F156 I2[5] = { the code HandlerSetAck(kS2F155, code) set
//          (default 0, confirmed), then the request's page and member words }.
//   S2F159 S2F160 I4[1] = the result word set for the command's point
//          (default 0).
// Faults (withhold, delay, malformed) apply through HandlerSetReplyFault.
#pragma once

#include "sim/handler/handler_sim.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

inline constexpr std::uint16_t kS2F155 = 0x029B;
inline constexpr std::uint16_t kS2F156 = 0x029C;
inline constexpr std::uint16_t kS2F159 = 0x029F;
inline constexpr std::uint16_t kS2F160 = 0x02A0;
inline constexpr std::uint16_t kS7F65 = 0x0741;
inline constexpr std::uint16_t kS7F66 = 0x0742;
inline constexpr std::uint16_t kS7F67 = 0x0743;
inline constexpr std::uint16_t kS7F68 = 0x0744;

// The value the handler keeps for parameter (page, index) from the last
// S7F65 it accepted: its type and its A text (type 2) or I4 value.
struct KeptParameter {
    std::int16_t type;
    std::string text;    // type 2
    std::int32_t value;  // every other type
    bool operator==(const KeptParameter&) const = default;
};
ORXHANDLER_API std::optional<KeptParameter> HandlerKeptParameter(std::int16_t page,
                                                                 std::int16_t index);

// The result word answered to a direct command naming `point` (its four
// characters as sent, such as "A007"). Default 0 for every point.
ORXHANDLER_API void HandlerSetPointResult(std::string_view point, std::uint32_t word);

// Messages the handler sends on command; each returns its transaction word.
// The host's answers (S7F68, S2F156) are in the record of received messages.
// S7F67 L,2 { U2[2] {page, index}, A "S7F67_DUMMY" }: reads a parameter.
ORXHANDLER_API std::uint16_t HandlerRemoteRead(std::int16_t page, std::int16_t index);
// S7F67 L,2 { U2[2] {page, index}, A text }: sets a parameter.
ORXHANDLER_API std::uint16_t HandlerRemoteSet(std::int16_t page, std::int16_t index,
                                              std::string_view text);
// S2F155 I2[1] {page}: the handler changes the page.
ORXHANDLER_API std::uint16_t HandlerChangePage(std::int16_t page);

}  // namespace sim
