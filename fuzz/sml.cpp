// sml: the SML reader on any text. Whatever it reads prints and reads
// back as the same messages.
#include "sim/handler/sml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sim::sml::Error error;
    const auto messages = sim::sml::ParseMessages(text, &error);
    if (!messages) return 0;
    for (const sim::sml::Message& m : *messages) {
        const auto again = sim::sml::ParseMessage(sim::sml::PrintMessage(m), nullptr);
        if (!again || !(*again == m)) std::abort();
    }
    return 0;
}
