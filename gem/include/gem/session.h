// session.h: where the HSMS side and the equipment model meet.
//
// The HSMS side (gem/hsms/) owns the socket, the connection's states
// (not connected, connected, selected), the control messages (select,
// deselect, linktest, separate, reject) and the T3..T8 timers. It hands every
// data message of the selected host to an `Endpoint` (the equipment model,
// gem/model/) and sends what the model gives it through `Session`.
//
// Threads: every `Endpoint` call is made on the HSMS thread, one at a time.
// `Session::Send` may be called from any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace gem {

// One SECS-II data message (HSMS session type 0). The body is SECS-II text as
// the standard codes it: each item's length bytes count bytes of data.
struct Message {
    std::uint8_t stream = 0;    // 0..127
    std::uint8_t function = 0;  // odd: primary, even: reply, 0: abort
    bool wbit = false;          // a reply is expected (primaries only)
    std::uint32_t system = 0;   // system bytes; a reply carries its primary's
    std::vector<std::uint8_t> body;
};

// Implemented by the HSMS side.
class Session {
public:
    virtual ~Session() = default;

    // Queues a data message for the selected host. A primary with `wbit` and
    // `system` 0 is given fresh system bytes, which are returned; its reply
    // comes to Endpoint::OnMessage, or Endpoint::OnReplyTimeout after T3.
    // Returns 0 when nothing is selected (the message is not sent).
    virtual std::uint32_t Send(Message msg) = 0;

    // The session's device id (HSMS header bytes 0..1), for S9Fx headers.
    virtual std::uint16_t DeviceId() const = 0;
};

// Implemented by the equipment model.
class Endpoint {
public:
    virtual ~Endpoint() = default;

    // A host was selected / the selected host is gone (deselect, separate,
    // a timeout, the connection closed).
    virtual void OnSelected() = 0;
    virtual void OnDeselected() = 0;

    // A data message from the selected host whose device id matched (the
    // HSMS side answers a wrong device id with S9F1 itself, and a message
    // longer than its maximum with S9F11).
    virtual void OnMessage(const Message& msg) = 0;

    // No reply to a primary within T3. `primary` carries that primary's
    // stream, function, wbit and system bytes (its body may be left empty);
    // the model answers with S9F9 as GEM asks.
    virtual void OnReplyTimeout(const Message& primary) = 0;
};

}  // namespace gem
