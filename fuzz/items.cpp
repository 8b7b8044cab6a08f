// The item readers walking a message as the handlers walk it: ItemGet over
// the stream and into lists (through FirstItem and ForEachElement, and by
// hand to any depth), the elements read with ItemGetText / ItemGetU16 /
// ItemGetU32 into storage exactly as large as the count asks, and by
// ItemByte / ItemWord / ItemLong. What the readers give must lie inside the
// message, and an element read back must encode (ItemPut) to the bytes it
// was read from.
//
// Input: the message bytes.
#include "dialogue/dialogue_private.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int kMaxDepth = 32;
constexpr std::uint32_t kMaxCopy = 1 << 16;  // elements copied out of one item
// A list's elements follow its header, so walking a list and then each list
// inside it visits the inner elements again: the visits of one input are
// bounded.
constexpr int kMaxVisits = 2000;
int visits = 0;

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "item reader: %s\n", what);
    std::abort();
}

void CheckInside(const ItemView& v, const std::uint8_t* begin, const std::uint8_t* end) {
    if (!v.valid) {
        if (v.count != 0) Broken("an invalid item has a count");
        return;
    }
    if (v.data < begin || v.data > end || v.next < v.data || v.next > end)
        Broken("an item reaches outside its message");
    const std::uint64_t bytes = std::uint64_t{v.count} * ItemElementSize(v.format);
    if (static_cast<std::uint64_t>(v.next - v.data) != bytes) Broken("next is not past the data");
}

// Reads the elements out as the handlers do and checks that they encode to
// the bytes they came from.
void ReadElements(const ItemView& v) {
    const int size = ItemElementSize(v.format);
    if (v.count == 0 || v.count > kMaxCopy || (size != 1 && size != 2 && size != 4)) return;
    const std::size_t bytes = std::size_t{v.count} * static_cast<std::size_t>(size);
    std::uint32_t check = 0;
    for (std::uint32_t i = 0; i < v.count; ++i) {
        check += size == 1   ? orx::ItemByte(v, i)
                 : size == 2 ? orx::ItemWord(v, i)
                             : orx::ItemLong(v, i);
    }
    (void)check;

    std::unique_ptr<std::uint8_t[]> host;
    std::uint32_t got = 0;
    if (size == 1) {
        host = std::make_unique<std::uint8_t[]>(bytes + 1);
        got = ItemGetText(v.count, v.data, reinterpret_cast<char*>(host.get()));
        if (host[bytes] != 0) Broken("text not terminated");
    } else if (size == 2) {
        host = std::make_unique<std::uint8_t[]>(bytes);
        got = ItemGetU16(v.count, v.data, reinterpret_cast<std::uint16_t*>(host.get()));
    } else {
        host = std::make_unique<std::uint8_t[]>(bytes);
        got = ItemGetU32(v.count, v.data, reinterpret_cast<std::uint32_t*>(host.get()));
    }
    if (got != v.count) Broken("a reader gave another count");

    // Formats the writer knows encode back to the same data bytes.
    auto encoded = std::make_unique<std::uint8_t[]>(bytes + 4);
    int written = 0;
    std::uint8_t* end =
        ItemPut(host.get(), ItemFormatCount(v.format, v.count), encoded.get(), written);
    if (end == encoded.get()) return;  // not a format ItemPut writes
    const int header = ItemHeaderSize(v.count);
    if (written != header + static_cast<int>(bytes) || end != encoded.get() + written)
        Broken("ItemPut's size differs from what it wrote");
    if (std::memcmp(encoded.get() + header, v.data, bytes) != 0)
        Broken("an element does not encode to the bytes it was read from");
}

void Walk(const ItemView& list, std::span<const std::uint8_t> message, int depth) {
    const std::uint8_t* begin = message.data();
    const std::uint8_t* end = begin + message.size();
    orx::ForEachElement(list, message, [&](std::uint32_t, const ItemView& e) {
        if (++visits > kMaxVisits) return;
        CheckInside(e, begin, end);
        if (e.format == kItemList) {
            if (depth < kMaxDepth) Walk(e, message, depth + 1);
        } else {
            ReadElements(e);
        }
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The message in storage of its own size, so a read past it is caught.
    auto copy = std::make_unique<std::uint8_t[]>(size);
    if (size != 0) std::memcpy(copy.get(), data, size);
    const std::span<const std::uint8_t> message(copy.get(), size);
    const std::uint8_t* begin = message.data();
    const std::uint8_t* end = begin + size;
    visits = 0;

    // The stream item after item, as a parser that reads several top-level items.
    const std::uint8_t* at = begin;
    for (int n = 0; n < 64 && at < end; ++n) {
        const ItemView v = ItemGet(at, end);
        CheckInside(v, begin, end);
        if (!v.valid) break;
        if (v.format == kItemList) {
            Walk(v, std::span<const std::uint8_t>(at, end), 0);
        } else {
            ReadElements(v);
        }
        at = v.next;
    }
    (void)ItemGet(nullptr, end);
    (void)ItemGet(end, end);

    const ItemView first = orx::FirstItem(message);
    CheckInside(first, begin, end);
    return 0;
}
