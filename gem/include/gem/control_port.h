// control_port.h: how the equipment model reaches the control.
//
// The model calls the control's members by dispatch id with typed arguments
// (interface/dispatch_table.h says which member takes what) and receives its
// events as (dispatch id, values in declaration order) through
// Equipment::OnControlEvent. It knows nothing else of the control: the
// program that hosts it (orx-gem through host/, a console, a test) implements
// this port over the control's automation interface.
//
// Threads: the port is called on the host thread only (the control is an
// apartment object). A request may wait for the handler up to 50 s in a
// message loop; events the control fires meanwhile come to
// Equipment::OnControlEvent on the same thread, nested inside the call.
#pragma once

#include "interface/dispatch_table.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace gem {

// One argument of a member call, typed as the dispatch table types it.
//   Short, Long   `value` (a Short is passed as its low 16 bits)
//   BufRef        `text`: a raw work area, in and out. The port passes a
//                 string whose storage holds at least text->size() bytes,
//                 the bytes as they are (the request lays out its message in
//                 it, some members return data in it), and copies the first
//                 text->size() bytes of that storage back into *text.
//   TextRef       `text`: 8-bit text, in and out. The port passes a string
//                 of text->size() characters, each byte widened to one
//                 character (so the member's narrowing gives the bytes back),
//                 and after the call copies the first text->size() bytes of
//                 its storage back into *text. A member that writes a value
//                 text ends it with a NUL; OnlineRequestCall writes several
//                 texts 16 bytes apart. The caller sizes *text for what the
//                 member writes (a read of a parameter: 64 bytes).
//   ShortRef      `shorts`: by reference; the port passes an array with room
//                 for shorts.size() values (a single value: size 1) and
//                 copies every value back.
//   LongRef       `longs`: likewise for longs.
struct Arg {
    ArgType type = ArgType::Long;
    std::int32_t value = 0;
    std::string* text = nullptr;
    std::span<std::int16_t> shorts;
    std::span<std::int32_t> longs;

    static Arg Short(std::int16_t v) { return {ArgType::Short, v, nullptr, {}, {}}; }
    static Arg Long(std::int32_t v) { return {ArgType::Long, v, nullptr, {}, {}}; }
    static Arg Buf(std::string& work) { return {ArgType::BufRef, 0, &work, {}, {}}; }
    static Arg Text(std::string& text) { return {ArgType::TextRef, 0, &text, {}, {}}; }
    static Arg Shorts(std::span<std::int16_t> room) { return {ArgType::ShortRef, 0, nullptr, room, {}}; }
    static Arg Longs(std::span<std::int32_t> room) { return {ArgType::LongRef, 0, nullptr, {}, room}; }
};

// What became of a call.
enum class CallStatus : std::uint8_t {
    Ok = 0,            // the member ran; `value` is its result (0 for none)
    NoControl = 1,     // no control (not created, or already torn down)
    BadArguments = 2,  // the arguments do not match the member's table entry
    Failed = 3,        // the invocation failed (`code` holds the HRESULT)
};

struct CallResult {
    CallStatus status = CallStatus::NoControl;
    std::int32_t value = 0;  // the member's result, widened to 32 bits (Short results sign-extended)
    std::int32_t code = 0;   // CallStatus::Failed: the failure code (HRESULT); else 0

    bool ok() const { return status == CallStatus::Ok; }
};

class ControlPort {
public:
    virtual ~ControlPort() = default;

    // Calls member `dispid` with `args` in the member's declaration order
    // (a property: no arguments, a get). Host thread only; may wait for the
    // handler (events nest meanwhile).
    virtual CallResult Call(std::int32_t dispid, std::span<Arg> args) = 0;

    // The control's window (its `Handle` property), the value a request takes
    // as `hwnd` and `PrmtSetCall` / `AllprmtSetCall` need to reach the
    // handler. 0 while there is no window.
    virtual std::int32_t Window() const = 0;
};

}  // namespace gem
