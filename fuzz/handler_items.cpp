// The handler simulator's own item decoder: Decode item by item and
// DecodeAll over the whole stream. Checks: what decodes encodes again and
// decodes to the same items; Decode moves past exactly the bytes it read.
//
// Input: the item stream.
#include "sim/handler/secs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "handler item coding: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace secs = sim::secs;
    // The stream in storage of its own size, so a read past it is caught.
    auto copy = std::make_unique<std::uint8_t[]>(size);
    if (size != 0) std::memcpy(copy.get(), data, size);
    const std::span<const std::uint8_t> stream(copy.get(), size);

    std::size_t pos = 0;
    std::vector<secs::Item> oneByOne;
    while (pos < size) {
        const std::size_t before = pos;
        auto item = secs::Decode(stream, pos);
        if (!item) {
            if (pos != before) Broken("a failed decode moved on");
            break;
        }
        if (pos <= before || pos > size) Broken("a decode did not move forward inside the stream");
        oneByOne.push_back(std::move(*item));
    }

    const auto all = secs::DecodeAll(stream);
    if (all.has_value() != (pos == size)) Broken("DecodeAll and Decode disagree on the stream");
    if (!all) return 0;
    if (*all != oneByOne) Broken("DecodeAll and Decode give other items");

    const std::vector<std::uint8_t> encoded = secs::EncodeAll(*all);
    const auto again = secs::DecodeAll(encoded);
    if (!again || *again != *all) Broken("the items do not survive encoding");
    if (encoded.size() > size) Broken("encoding with the fewest length bytes grew the stream");
    return 0;
}
