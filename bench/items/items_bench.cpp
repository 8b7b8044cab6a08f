// items_bench: SECS-II item coding with the link's writers and readers.
//
//   ItemEncodeListU4/64     L,64 of U4 (one value each): list header and 64 items
//   ItemDecodeListU4/64     the same list walked back: each item read and its value taken
//   ItemEncodeListU2/1000   L,1000 of U2 (one value each)
//   ItemDecodeListU2/1000   the same list walked back
#include "link/link.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// An item of one value is its two header bytes and the value.
template <class T>
constexpr std::size_t ListBytes(std::size_t n) {
    return static_cast<std::size_t>(ItemHeaderSize(static_cast<std::uint32_t>(n))) +
           n * (2 + sizeof(T));
}

template <class T>
std::vector<T> Values(std::size_t n) {
    std::vector<T> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<T>(0x01020304u * (i + 1));
    return v;
}

template <class T>
int EncodeList(const std::vector<T>& values, std::uint8_t format, std::uint8_t* out) {
    int size = 0;
    out = ItemPutHeader(out, kItemList, static_cast<std::uint32_t>(values.size()), size);
    for (const T& v : values) out = ItemPut(&v, ItemFormatCount(format, 1), out, size);
    return size;
}

template <class T>
void EncodeListBench(benchmark::State& state, std::uint8_t format) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<T> values = Values<T>(n);
    std::vector<std::uint8_t> out(ListBytes<T>(n));
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncodeList(values, format, out.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (n + 1)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

// Reads one value of each element, as a message parser does.
template <class T>
std::uint64_t DecodeList(const std::uint8_t* begin, const std::uint8_t* end, T* out) {
    const ItemView list = ItemGet(begin, end);
    const std::uint8_t* at = list.next;
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < list.count; ++i) {
        const ItemView e = ItemGet(at, end);
        if (!e.valid) break;
        if constexpr (sizeof(T) == 2) {
            sum += ItemGetU16(e.count, e.data, out + i);
        } else {
            sum += ItemGetU32(e.count, e.data, out + i);
        }
        at = e.next;
    }
    return sum;
}

template <class T>
void DecodeListBench(benchmark::State& state, std::uint8_t format) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> bytes(ListBytes<T>(n));
    const int size = EncodeList(Values<T>(n), format, bytes.data());
    std::vector<T> out(n);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeList(bytes.data(), bytes.data() + size, out.data()));
        benchmark::ClobberMemory();
    }
    if (out != Values<T>(n)) state.SkipWithError("decoded values differ from the encoded ones");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (n + 1)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

void ItemEncodeListU4(benchmark::State& state) {
    EncodeListBench<std::uint32_t>(state, kItemU4);
}
void ItemDecodeListU4(benchmark::State& state) {
    DecodeListBench<std::uint32_t>(state, kItemU4);
}
void ItemEncodeListU2(benchmark::State& state) {
    EncodeListBench<std::uint16_t>(state, kItemU2);
}
void ItemDecodeListU2(benchmark::State& state) {
    DecodeListBench<std::uint16_t>(state, kItemU2);
}

}  // namespace

BENCHMARK(ItemEncodeListU4)->Arg(64);
BENCHMARK(ItemDecodeListU4)->Arg(64);
BENCHMARK(ItemEncodeListU2)->Arg(1000);
BENCHMARK(ItemDecodeListU2)->Arg(1000);

BENCHMARK_MAIN();
