// The board choice and the socket board's endpoint texts ("hw",
// "unix:PATH", "tcp:HOST:PORT", as ORX_BOARD and the board server take
// them) on any text, with a reason buffer of any size.
//
// Checks: the reason stays inside its buffer and is terminated; a Unix path
// is the text's own, terminated inside its room; a TCP endpoint written back
// as "tcp:a.b.c.d:port" reads back the same, loopback exactly for 127.x;
// a choice's argument is the rest of the text.
//
// Input: the reason buffer's size (one byte), then the text (up to its
// first NUL).
#include <portio.h>

#include "fuzz/support/fuzz_input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "endpoint: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::size_t whyLen = in.U8() % 160;
    const auto rest = in.Rest();
    std::string text(rest.begin(), rest.end());
    text.resize(std::strlen(text.c_str()));  // up to the first NUL

    // The reason buffer exactly as large as its size, one guard byte after.
    auto why = std::make_unique<char[]>(whyLen + 1);
    std::memset(why.get(), 'x', whyLen + 1);
    PortEndpoint e{};
    const int result =
        PortParseEndpoint(text.c_str(), &e, whyLen == 0 ? nullptr : why.get(), whyLen);
    if (why[whyLen] != 'x') Broken("the reason ran past its buffer");
    if (result != 0) {
        if (whyLen > 0 && std::memchr(why.get(), '\0', whyLen) == nullptr)
            Broken("a reason without its end");
    } else if (e.kind == PORT_ENDPOINT_UNIX) {
        if (std::memchr(e.path, '\0', sizeof e.path) == nullptr ||
            text.compare(0, 5, "unix:") != 0 || text.substr(5) != e.path)
            Broken("a Unix path that is not the text's");
    } else if (e.kind == PORT_ENDPOINT_TCP) {
        if (e.loopback != (e.address[0] == 127 ? 1 : 0)) Broken("loopback for another address");
        char again[64];
        std::snprintf(again, sizeof again, "tcp:%u.%u.%u.%u:%u", e.address[0], e.address[1],
                      e.address[2], e.address[3], e.port);
        PortEndpoint back{};
        if (PortParseEndpoint(again, &back, nullptr, 0) != 0 ||
            std::memcmp(&back, &e, sizeof e) != 0)
            Broken("a TCP endpoint written back reads otherwise");
    } else {
        Broken("an endpoint of no kind");
    }

    const char* arg = nullptr;
    if (PortBackendNamed(text.c_str(), &arg) != nullptr) {
        if (arg == nullptr ||
            (*arg != '\0' && (arg < text.c_str() || arg > text.c_str() + text.size())))
            Broken("a choice's argument outside its text");
    }
    return 0;
}
