/*
 * Serves port reads from one file-level stream: PortAttach registers the callbacks with the port
 * library, PortFeed points the stream at new bytes and rewinds it, and each read moves it on.
 */
#include "fuzz/support/fuzz_port.h"

#include <portio.h>

namespace fuzz {
namespace {

constexpr unsigned short kPortFlags = 0x312;
constexpr unsigned short kQuietFlags = 0x8000;

struct Stream {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};
Stream stream;

int Open(const char*, void** self, char*, std::size_t) {
    *self = &stream;
    return 0;
}

unsigned short In16(void*, unsigned short port) {
    if (stream.at >= stream.bytes.size()) return port == kPortFlags ? kQuietFlags : 0;
    // Bytes 12 34 AB (hex) read as 0x1234, then 0xAB00; the port number plays no part until the
    // stream is used up.
    const unsigned high = stream.bytes[stream.at++];
    const unsigned low = stream.at < stream.bytes.size() ? stream.bytes[stream.at++] : 0;
    return static_cast<unsigned short>(high << 8 | low);
}

void Out16(void*, unsigned short, unsigned short) {}

constexpr PortBackend kFuzzBackend{PORT_BACKEND_VERSION, "fuzz", Open, In16, Out16, nullptr};

}  // namespace

void PortAttach() {
    static const bool attached = [] {
        void* self = nullptr;
        (void)kFuzzBackend.open("", &self, nullptr, 0);
        PortSetActive(&kFuzzBackend, self);
        return true;
    }();
    (void)attached;
    // Stands outside the once-only block, so a repeated call still empties the stream.
    PortFeed({});
}

void PortFeed(std::span<const std::uint8_t> bytes) {
    stream.bytes = bytes;
    stream.at = 0;
}

bool PortFedLeft() {
    return stream.at < stream.bytes.size();
}

}  // namespace fuzz
