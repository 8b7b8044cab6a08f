// The reader of the handler's remote parameter request (S7F67's body) on any
// item stream. What it gives must lie inside the message and keep its own
// promises: a text no longer than a remote text may be and without a NUL,
// none when it was too long, no parameter without a numbers item naming one.
//
// Input: the item stream.
#include "datamgr/remote.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "remote request reader: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> message(data, size);
    const orx::RemoteRequest r = orx::RemoteRequestRead(message);
    if (!r.text.empty()) {
        const auto* begin = reinterpret_cast<const char*>(data);
        if (r.text.data() < begin || r.text.data() + r.text.size() > begin + size)
            Broken("the text lies outside the message");
    }
    if (r.text.size() > orx::kRemoteTextMax) Broken("the text is longer than a remote text");
    if (r.text.find('\0') != std::string_view::npos) Broken("the text holds a NUL");
    if (r.textTooLong && !r.text.empty()) Broken("a text too long is given");
    if (!r.named && (r.page != 0 || r.index != 0)) Broken("a parameter without a name");
    return 0;
}
