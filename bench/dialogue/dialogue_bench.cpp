// dialogue_bench.cpp: handler reports through the real link thread.
//
// DisplayBurst: the handler simulator sends N display reports back to back;
// the host thread pumps its messages until every `Display` event has fired.
// Each report carries its sequence number, so a lost or reordered report
// fails the run. The link reads at most one block per 3 ms poll, so the
// ceiling is about 333 reports a second; `of_link_limit` is the measured rate
// over that ceiling.
#include "notify/notify.h"
#include "dialogue/dialogue.h"
#include "sim/handler/handler_sim.h"

#include <benchmark/benchmark.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace {

constexpr const char* kWindowClass = "DialogueBenchWindow";

struct Burst {
    std::int32_t expected = 0;  // sequence number of the next Display event
    std::int32_t fired = 0;
    bool disorder = false;
};
Burst burst;

LRESULT CALLBACK BenchWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != kNotifyMessage) return DefWindowProcA(hwnd, msg, wParam, lParam);
    if (wParam == kNotifyDisplay && lParam != 0) {
        const auto* cells = reinterpret_cast<const std::int32_t*>(lParam);
        if (cells[4] != burst.expected) burst.disorder = true;
        ++burst.expected;
        ++burst.fired;
    }
    NotifyDiscard(wParam, lParam);
    return 0;
}

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Dispatches until pred() holds or `realMs` pass; false on timeout.
template <class Pred>
bool PumpUntil(Pred pred, int realMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (std::chrono::steady_clock::now() < deadline) {
        Pump();
        if (pred()) return true;
        OrxWaitMessage(5);
    }
    return false;
}

void DisplayBurst(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    WNDCLASSA wc{};
    wc.lpfnWndProc = BenchWindowProc;
    wc.lpszClassName = kWindowClass;
    RegisterClassA(&wc);
    HWND window =
        CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    sim::BoardPowerOn();
    sim::HandlerDefaults();
    if (orx::DialogueInstallHandlers() != 0) state.SkipWithError("handlers not installed");
    sim::HandlerStart();
    LinkStart(window);
    if (!PumpUntil([] { return linkDown.load() == 0; }, 5000))
        state.SkipWithError("the handler did not announce itself");

    double seconds = 0;
    std::int64_t reports = 0;
    for (auto _ : state) {
        burst = Burst{};
        const auto start = std::chrono::steady_clock::now();
        for (std::int32_t i = 0; i < n; ++i)
            (void)sim::HandlerReportDisplay(1, 100, static_cast<std::int16_t>(i & 0x7FFF), 0, i, 0);
        const bool all = PumpUntil([n] { return burst.fired >= n; }, 10 * n + 5000);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        reports += burst.fired;
        if (!all) state.SkipWithError(("lost reports: " + std::to_string(n - burst.fired)).c_str());
        if (burst.disorder) state.SkipWithError("reports fired out of order");
    }
    const double rate = seconds > 0 ? static_cast<double>(reports) / seconds : 0;
    state.counters["reports_per_s"] = rate;
    state.counters["of_link_limit"] = rate * kPollIntervalMs / 1000.0;
    state.counters["lost"] = static_cast<double>(n * state.iterations() - reports);

    LinkShutdown();
    sim::HandlerStop();
    Pump();
    DestroyWindow(window);
}

}  // namespace

BENCHMARK(DisplayBurst)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
