// items.cpp: the item reader's general path, and checks of the item format
// table (the writers and the scalar readers are inline, in items_coding.h).
#include "link/link.h"

namespace {

using item_coding::kFormatBytes;
using item_coding::kUnknownElementSize;

static_assert(kFormatBytes[kItemJ].size == 2);
static_assert(kFormatBytes[kItemF8].size == 4 && !kFormatBytes[kItemF8].put);
static_assert(kFormatBytes[kItemU4 | 3].size == 4 && !kFormatBytes[kItemU4 | 1].put);
static_assert(kFormatBytes[kItemList | 2].size == 0 && !kFormatBytes[kItemList].put);
static_assert(kFormatBytes[0x48].size == kUnknownElementSize);
static_assert(ItemHeaderSize(0xFF) == 2 && ItemHeaderSize(0x100) == 3 &&
              ItemHeaderSize(0x10000) == 4);

}  // namespace

ItemView ItemGetAny(const std::uint8_t* at, const std::uint8_t* end) {
    ItemView view{0, 0, at, end, false};
    if (at == nullptr || end == nullptr || at >= end) {
        view.data = end;
        return view;
    }
    view.format = static_cast<std::uint8_t>(at[0] & 0xFC);
    const int lengthBytes = (at[0] & 0x03) == 0 ? 3 : (at[0] & 0x03);
    if (end - at < 1 + lengthBytes) {
        view.data = end;
        return view;
    }
    std::uint32_t count = 0;
    for (int i = 1; i <= lengthBytes; ++i) count = (count << 8) | at[i];
    const std::uint8_t* data = at + 1 + lengthBytes;
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * ItemElementSize(at[0]);
    if (bytes > static_cast<std::uint64_t>(end - data)) {
        view.data = data;
        return view;
    }
    view.count = count;
    view.data = data;
    view.next = data + bytes;  // a list's first element follows its header
    view.valid = true;
    return view;
}
