// Cost of the model's linear lookups: the last page of the directory, the
// largest table (page 131), a value store with its limits, a key walk.
#include "panel/members.h"
#include "panel/panel.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

void BM_ReadLastParameterOfLargestTable(benchmark::State& state) {
    std::array<char, 16> text{};
    for (auto _ : state)
        benchmark::DoNotOptimize(orx::PrmtGetCall(131, 1702, text.data(), text.size(), 1));
}
BENCHMARK(BM_ReadLastParameterOfLargestTable);

void BM_ReadFieldOfLastDirectoryPage(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(orx::PfldGetCall(43, 0, nullptr, 0, 1));
}
BENCHMARK(BM_ReadFieldOfLastDirectoryPage);

void BM_StoreFixedPoint(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(orx::PanelStorePrmt(712, 3, 4, "100", false));
}
BENCHMARK(BM_StoreFixedPoint);

void BM_FunctionKeyWalk(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(orx::PageFncCall(810, 2));
}
BENCHMARK(BM_FunctionKeyWalk);

}  // namespace
