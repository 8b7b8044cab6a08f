// In-place narrowing of text arguments.
#include "control/narrow.h"

#include <array>
#include <cstring>

std::int32_t NarrowInPlace(void* text, std::size_t capacity) {
    if (text == nullptr || capacity == 0) return 0;
    auto* bytes = static_cast<std::uint8_t*>(text);

    std::array<std::uint8_t, kNarrowMax + 1> out{};
    std::size_t kept = 0;
    for (std::size_t i = 0; i < capacity && kept < kNarrowMax; ++i) {
        const std::uint8_t next = i + 1 < capacity ? bytes[i + 1] : 0;
        // Bytes 41 00 42 00 00 00 keep 41, skip 00, keep 42 and stop at the fourth byte, giving
        // length 2.
        if (bytes[i] == 0 && next == 0) break;
        if (bytes[i] != 0) out[kept++] = bytes[i];
    }
    // Reached only when no byte was zero: four such bytes at capacity 4 keep 3. Capacity is at
    // least 1 here, so the subtraction cannot wrap.
    if (kept + 1 > capacity) kept = capacity - 1;  // the terminator must fit too
    out[kept] = 0;
    std::memcpy(bytes, out.data(), kept + 1);
    return static_cast<std::int32_t>(kept);
}
