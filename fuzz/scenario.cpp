// scenario: the handler simulator's statements (scenario files, typed
// lines) read from any text; a text that reads names no place past its end.
#include "sim/script/script.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sim::sml::Error error;
    const auto statements = sim::script::Parse(text, &error);
    if (!statements && error.offset > size) std::abort();
    return 0;
}
