// The HSMS side over a hostile host's byte stream: the frame reader on its
// own, and the whole protocol (states, timers, answers) behind it.
//
// Checks: the reader stores a data message's text only within the maximum
// and exactly as long as its length says, reports a longer one from its
// header with nothing stored, and takes every byte it is fed until the
// stream breaks; every frame the protocol writes is one well-formed frame;
// the protocol keeps no more connections than allowed and no awaited reply
// without a selected host.
//
// Input: the maximum (one byte, 10..265 + 0 or a large value), then
// operations, each an opcode byte: feed the next N bytes (N one byte) to
// connection K, advance the clock, accept a connection, close one, send an
// equipment primary.
#include "gem/hsms/frame.h"
#include "gem/hsms/protocol.h"

#include "fuzz/support/fuzz_input.h"

#include <cstdio>
#include <cstdlib>

namespace {

using namespace gem::hsms;

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "hsms_frames: %s\n", what);
    std::abort();
}

struct CheckingTransport : Transport {
    void Write(ConnectionId, std::vector<std::uint8_t> frame) override {
        FrameReader reader(0xFFFFFFFF);
        const ReadResult r = reader.Feed(frame);
        if (r.event != ReadEvent::Frame || r.taken != frame.size() || reader.InsideFrame())
            Broken("the protocol wrote something that is not one frame");
    }
    void Close(ConnectionId) override {}
    void Connect() override {}
};

struct NullEndpoint : gem::Endpoint {
    void OnSelected() override {}
    void OnDeselected() override {}
    void OnMessage(const gem::Message&) override {}
    void OnReplyTimeout(const gem::Message&) override {}
};

void CheckReader(FrameReader& reader, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ReadResult r = reader.Feed(bytes);
        if (r.taken > bytes.size()) Broken("took more than it was fed");
        bytes = bytes.subspan(r.taken);
        switch (r.event) {
            case ReadEvent::None:
                if (!bytes.empty()) Broken("left bytes without an event");
                return;
            case ReadEvent::Frame:
                if (reader.FrameHeader().IsData()) {
                    if (reader.Length() > reader.MaxMessage()) Broken("stored a text too long");
                    if (reader.Text().size() != reader.Length() - kHeaderBytes)
                        Broken("a text of another length than its frame's");
                } else if (!reader.Text().empty()) {
                    Broken("stored a control message's bytes");
                }
                break;
            case ReadEvent::TooLong:
                if (reader.Length() <= reader.MaxMessage()) Broken("too long within the maximum");
                if (reader.TakeText().capacity() > reader.MaxMessage())
                    Broken("room beyond the maximum");
                break;
            case ReadEvent::Broken:
                if (reader.Length() >= kHeaderBytes) Broken("broken with a whole length");
                return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t m = in.U8();
    Settings settings;
    settings.maxMessage = m == 0xFF ? kDefaultMaxMessage : 10u + m;
    settings.maxConnections = 3;
    settings.timers.linktest = Millis(in.U8() % 4 * 1000);
    CheckingTransport transport;
    NullEndpoint endpoint;
    Protocol protocol(settings, transport, endpoint, nullptr);
    Time now{};
    protocol.Start(now);
    FrameReader readers[4] = {FrameReader(settings.maxMessage), FrameReader(settings.maxMessage),
                              FrameReader(settings.maxMessage), FrameReader(settings.maxMessage)};
    const Peer peer{"127.0.0.1", 1, true};
    protocol.Accepted(now, 1, peer);

    while (!in.Empty()) {
        const std::uint8_t op = in.U8();
        const ConnectionId id = 1 + (op >> 4) % 4;
        switch (op & 0x0F) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4:
            case 5: {
                const std::span<const std::uint8_t> bytes = in.Take(in.U8() + 1u);
                CheckReader(readers[id - 1], bytes);
                protocol.Received(now, id, bytes);
                break;
            }
            case 6:
                now += Millis(in.U16() * 10);
                protocol.Tick(now);
                break;
            case 7:
                protocol.Accepted(now, id, peer);
                readers[id - 1] = FrameReader(settings.maxMessage);
                break;
            case 8:
                protocol.Closed(now, id, "fuzz");
                break;
            case 9:
                protocol.Send(now, gem::Message{static_cast<std::uint8_t>(in.U8() & 0x7F),
                                                static_cast<std::uint8_t>(in.U8() | 1),
                                                true,
                                                0,
                                                {0x01, 0x00}});
                break;
            default: {
                // A whole frame at once: length from the input, header, text.
                const std::span<const std::uint8_t> bytes = in.Take(14 + in.U8());
                CheckReader(readers[id - 1], bytes);
                protocol.Received(now, id, bytes);
                break;
            }
        }
        if (protocol.ConnectionCount() > settings.maxConnections) Broken("too many connections");
        if (!protocol.IsSelected() && protocol.RepliesAwaited() != 0)
            Broken("replies awaited with no host selected");
    }
    protocol.Stop(now);
    return 0;
}
