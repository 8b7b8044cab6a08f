// gem_secs2: the factory side's SECS-II reader on any body. Whatever reads
// writes back in the fewest bytes and reads again as the same items, every
// item view stays inside the body, and the SML printer takes anything.
#include "gem/secs2/secs2.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> body(data, size);
    gem::secs2::Node root;
    if (gem::secs2::ReadTree(body, root) == gem::secs2::ReadResult::Ok) {
        // Written again with the fewest length bytes: never longer, and that
        // writing reads back and writes to the same bytes.
        gem::secs2::Writer w;
        gem::secs2::Write(w, root);
        if (w.failed || w.out.size() > size) std::abort();
        gem::secs2::Node again;
        if (gem::secs2::ReadTree(w.out, again) != gem::secs2::ReadResult::Ok) std::abort();
        gem::secs2::Writer w2;
        gem::secs2::Write(w2, again);
        if (w2.out != w.out) std::abort();
    }
    // Step through the items flat, as a handler does: every view lies
    // inside the body and every step moves on.
    std::size_t offset = 0;
    gem::secs2::ItemView view;
    while (gem::secs2::ReadItem(body, offset, view) == gem::secs2::ReadResult::Ok) {
        if (view.next <= offset || view.next > size) std::abort();
        if (!view.data.empty() &&
            (view.data.data() < data || view.data.data() + view.data.size() > data + size))
            std::abort();
        offset = view.next;
    }
    static_cast<void>(gem::secs2::SmlBody(body));
    return 0;
}
