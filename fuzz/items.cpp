// The item readers walking a message as the handlers walk it: ItemGet over
// the stream and into lists (through FirstItem and ForEachElement, and by
// hand to any depth), the elements read with ItemGetText / ItemGetU16 /
// ItemGetU32 into storage that ends exactly where the count says, and by
// ItemByte / ItemWord / ItemLong. What the readers give must lie inside the
// message, and an element read back must encode (ItemPut) to the bytes it
// was read from.
//
// The harness itself allocates nothing from a count it reads: the storage
// of every element is the end of one buffer per use, kept from input to
// input and sized from the input's length (a list walked item by item gives
// up to kMaxVisits elements an input; storage of their own, freed into the
// sanitizer's quarantine, made the fuzzer's memory climb to hundreds of MB).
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

// Storage whose last byte is the last byte of its allocation, so that the
// sanitizer catches any access past what was put at its end. Kept between
// inputs; it grows only for a longer input.
class EndAligned {
  public:
    // Room for `bytes` at the end (sizes rounded to 4, so that storage for
    // whole 2- and 4-byte elements is aligned for them).
    void Reserve(std::size_t bytes) {
        const std::size_t rounded = (bytes + 3) & ~std::size_t{3};
        if (rounded <= capacity_) return;
        data_ = std::make_unique<std::uint8_t[]>(rounded);
        capacity_ = rounded;
    }
    // The last `bytes` of the storage (bytes <= what was reserved).
    std::uint8_t* Last(std::size_t bytes) {
        if (bytes > capacity_) Broken("storage asked past the input's length");
        return data_.get() + capacity_ - bytes;
    }

  private:
    [[noreturn]] static void Broken(const char* what) {
        std::fprintf(stderr, "item harness: %s\n", what);
        std::abort();
    }
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t capacity_ = 0;
};
EndAligned messageStore;  // the message
EndAligned hostStore;     // an element's values as the host keeps them
EndAligned encodedStore;  // an element encoded again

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

    std::uint8_t* host = nullptr;
    std::uint32_t got = 0;
    if (size == 1) {
        host = hostStore.Last(bytes + 1);
        got = ItemGetText(v.count, v.data, reinterpret_cast<char*>(host));
        if (host[bytes] != 0) Broken("text not terminated");
    } else if (size == 2) {
        host = hostStore.Last(bytes);
        got = ItemGetU16(v.count, v.data, reinterpret_cast<std::uint16_t*>(host));
    } else {
        host = hostStore.Last(bytes);
        got = ItemGetU32(v.count, v.data, reinterpret_cast<std::uint32_t*>(host));
    }
    if (got != v.count) Broken("a reader gave another count");

    // Formats the writer knows encode back to the same data bytes.
    const int header = ItemHeaderSize(v.count);
    std::uint8_t* encoded = encodedStore.Last(static_cast<std::size_t>(header) + bytes);
    int written = 0;
    std::uint8_t* end = ItemPut(host, ItemFormatCount(v.format, v.count), encoded, written);
    if (end == encoded) return;  // not a format ItemPut writes
    if (written != header + static_cast<int>(bytes) || end != encoded + written)
        Broken("ItemPut's size differs from what it wrote");
    if (std::memcmp(encoded + header, v.data, bytes) != 0)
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
    // The message at the end of its storage, so a read past it is caught;
    // an element's storage is never longer than the message (plus a text's
    // terminator, plus an encoded item's header).
    messageStore.Reserve(size);
    hostStore.Reserve(size + 1);
    encodedStore.Reserve(size + 4);
    std::uint8_t* copy = messageStore.Last(size);
    if (size != 0) std::memcpy(copy, data, size);
    const std::span<const std::uint8_t> message(copy, size);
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
