// trace_text: any bytes as a message's item stream. The link's trace
// text and the handler simulator's text of them are the same, and reading
// that text gives the items the simulator decodes from the bytes; as a
// remote parameter request both mask the same password items alike.
#include "link/trace.h"
#include "sim/handler/secs.h"
#include "sim/handler/sml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::string text = SmlMessageText(0x8101, bytes);
    if (text != sim::sml::PrintWire(0x0101, true, bytes)) std::abort();
    std::vector<sim::secs::Item> decoded;
    std::size_t pos = 0;
    while (auto item = sim::secs::Decode(bytes, pos)) decoded.push_back(std::move(*item));
    const auto read = sim::sml::ParseMessage(text, nullptr);
    if (!read || read->items != decoded) std::abort();
    // As a parameter message, both traces mask the same items the same way.
    if (SmlTraceText(0x8743, bytes) != sim::sml::PrintTraced(0x0743, true, bytes)) std::abort();
    return 0;
}
