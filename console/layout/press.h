// press.h: what pressing a button of the third sheet does, for both
// consoles: the button's member called through the control's host with the
// arguments its row of the interface table asks for (form_logic.h), and the
// values its edits show or the error the form shows.
#pragma once

#include "console/layout/form_logic.h"
#include "host/control_host.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orxconsole {

struct PressOutcome {
    std::string error;  // what the form shows; empty when the call succeeded
    // The values for the action's `shows` edits, in their order.
    std::array<std::optional<std::int32_t>, 2> shows;
};

inline PressOutcome Press(orxhost::ControlHost& host, const ButtonAction& action,
                          std::string_view argumentText) {
    PressOutcome out;
    const MemberDesc* member = FindMember(action.member);
    if (member == nullptr) return {"no member " + std::to_string(action.member), {}};
    std::array<orxhost::Bstr, kMaxParams> texts;
    std::array<short, kShortArrayRoom> shorts{};
    std::array<std::int32_t, kLongArrayRoom> longs{};
    enum class Array : std::uint8_t { None, Shorts, Longs } array = Array::None;
    std::vector<VARIANTARG> args;
    for (std::size_t i = 0; i < member->paramCount; ++i) {
        const Param& p = member->params[i];
        switch (p.type) {
            case ArgType::BufRef:
            case ArgType::TextRef:
                args.push_back(orxhost::BstrRef(texts[i].Ref()));
                break;
            case ArgType::ShortRef:
                args.push_back(orxhost::I2Ref(shorts.data()));
                array = Array::Shorts;
                break;
            case ArgType::LongRef:
                args.push_back(orxhost::I4Ref(longs.data()));
                array = Array::Longs;
                break;
            case ArgType::Short:
            case ArgType::Long: {
                const bool isShort = p.type == ArgType::Short;
                if (!TakesArgumentEdit(p)) {
                    args.push_back(isShort ? orxhost::I2(0) : orxhost::I4(0));
                    break;
                }
                const Argument argument = ParseArgument(
                    argumentText, isShort ? kShortMin : kLongMin, isShort ? kShortMax : kLongMax);
                if (!argument.value) return {argument.error, {}};
                args.push_back(isShort ? orxhost::I2(static_cast<short>(*argument.value))
                                       : orxhost::I4(static_cast<std::int32_t>(*argument.value)));
                break;
            }
        }
    }
    std::int32_t result = 0;
    const HRESULT hr = host.Call(action.member, args, &result);
    if (FAILED(hr)) return {std::string(member->name) + " failed: " + orxhost::HresultText(hr), {}};
    std::size_t shown = 0;
    if (array != Array::None) out.shows[shown++] = array == Array::Shorts ? shorts[0] : longs[0];
    if (member->result != ResultType::None) out.shows[shown++] = result;
    return out;
}

}  // namespace orxconsole
