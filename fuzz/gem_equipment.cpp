// gem_equipment: the GEM equipment model on any sequence of host messages,
// control events, operator words, reply timeouts and clock steps, with a
// control that accepts everything and a session that keeps only counts.
// Nothing may crash or hang, and what the model keeps stays bounded: a
// reply for every primary with W, at most a few messages for each input.
//
// Input: a sequence of operations, each an op byte and its operands:
//   0..3  message: stream, function, W flag in the op's bit 0, a 16-bit
//         body length (cut to what is left), the body
//   4     control event: dispid (mod 12), then up to six 32-bit values
//   5     the host thread runs; the clock moves on by operand x 100 ms
//   6     operator word: operand mod 5 of offline, online, local, remote, x
//   7     operand mod 4: 0, 2 the last primary sent gets no reply (T3);
//         1 the host goes and comes back; 3 the host goes, or comes back
//         when it was gone (what happens meanwhile is spooled)
#include "gem/equipment.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

class Control final : public gem::ControlPort {
  public:
    gem::CallResult Call(std::int32_t dispid, std::span<gem::Arg> args) override {
        const MemberDesc* d = FindMember(dispid);
        if (d == nullptr || d->paramCount != args.size()) std::abort();  // the model's own fault
        for (std::size_t i = 0; i < args.size(); ++i)
            if (args[i].type != d->params[i].type) std::abort();
        return {gem::CallStatus::Ok, 0, 0};
    }
    std::int32_t Window() const override { return 1; }
};

class Session final : public gem::Session {
  public:
    bool selected = true;
    std::uint32_t Send(gem::Message m) override {
        if (!selected) return 0;
        ++sent;
        if (m.wbit && m.system == 0) {
            m.system = ++next;
            last = m;
            last.body.clear();
        }
        if (m.function % 2 == 0 || m.function == 0) ++replies;
        return m.system != 0 ? m.system : 1;
    }
    std::uint16_t DeviceId() const override { return 0; }
    std::size_t sent = 0, replies = 0;
    std::uint32_t next = 0;
    gem::Message last;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gem::TestClock clock;
    Control control;
    Session session;
    gem::Config config;
    config.maxReports = 16;
    config.maxProcessPrograms = 4;
    config.maxProcessProgramBytes = 4096;
    config.maxSpoolMessages = 64;
    gem::Equipment eq(control, config, gem::Hooks{}, &clock);
    eq.Attach(&session);
    eq.OnSelected();
    eq.OnMessage({1, 13, true, 1, {0x01, 0x00}});
    const std::int32_t up[] = {0, 0, 322, 12345, 0};
    eq.OnControlEvent(kEventDtmgr, up);
    eq.RunPending();

    std::size_t at = 0;
    auto byte = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    std::size_t primaries = 0;
    std::uint32_t system = 100;
    while (at < size) {
        const std::uint8_t op = byte();
        switch (op % 8) {
            case 0:
            case 1:
            case 2:
            case 3: {
                gem::Message m;
                m.stream = byte() & 0x7F;
                m.function = byte();
                m.wbit = (op & 1) != 0;
                std::size_t length = static_cast<std::size_t>(byte()) << 8;
                length |= byte();
                length = std::min(length, size - at);
                m.body.assign(data + at, data + at + length);
                at += length;
                m.system = m.function % 2 == 0 ? session.last.system : ++system;
                if (!session.selected) break;  // a host that is gone sends nothing
                if (m.wbit && m.function % 2 == 1) ++primaries;
                eq.OnMessage(m);
                break;
            }
            case 4: {
                const std::int32_t dispid = byte() % 12;
                std::int32_t v[6] = {};
                for (std::int32_t& x : v) {
                    std::uint32_t u = 0;
                    for (int k = 0; k < 4; ++k) u = u << 8 | byte();
                    x = static_cast<std::int32_t>(u);
                }
                eq.OnControlEvent(dispid, std::span<const std::int32_t>(v, 6));
                break;
            }
            case 5:
                clock.Advance(static_cast<std::int64_t>(byte()) * 100);
                eq.RunPending();
                break;
            case 6: {
                static const char* const kWords[] = {"offline", "online", "local", "remote", "x"};
                static_cast<void>(eq.OperatorSwitch(kWords[byte() % 5]));
                break;
            }
            case 7: {
                const std::uint8_t how = byte() % 4;
                if (how == 1) {
                    eq.OnDeselected();
                    eq.OnSelected();
                } else if (how == 3) {
                    session.selected = !session.selected;
                    if (session.selected) {
                        eq.OnSelected();
                    } else {
                        eq.OnDeselected();
                    }
                } else if (session.last.system != 0) {
                    eq.OnReplyTimeout(session.last);
                }
                break;
            }
        }
        if (session.sent > 64 * (at + 16)) std::abort();  // messages out of proportion to the input
    }
    eq.RunPending();
    // Every primary that asked for a reply got one (a reply, SxF0, or an S9 report
    // in its place): the model answers or refuses, never keeps a host waiting.
    if (session.sent < primaries) std::abort();
    return 0;
}
