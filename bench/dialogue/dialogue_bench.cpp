// dialogue_bench.cpp: the dialogue's speed.
//
// DisplayBurst: the handler simulator sends N display reports back to back;
// the host thread pumps its messages until every `Display` event has fired.
// Each report carries its sequence number, so a lost or reordered report
// fails the run. The link reads at most one block per 3 ms poll, so the
// ceiling is about 333 reports a second; `of_link_limit` is the measured rate
// over that ceiling.
//
// ParameterSetBuild: the full parameter set as S7F23 carries it - the five
// runs of the transfer preparation, the four lists and the layout - in CPU
// time (goal: 200 us).
//
// Download: AllprmtSetCall sending the whole set over the in-process board
// and taking the handler's S7F24, in real time. `poll_limit_ms` is what the
// message's blocks take at the link's own pace of one block per 3 ms poll;
// `of_poll_limit` is the measured time over that.
//
// OperationReport128: the widest report (29) with 128 site rows.
#include "datamgr/datamgr.h"
#include "datamgr/report.h"
#include "datamgr/statistics.h"
#include "dialogue/dialogue_private.h"
#include "host/control_host.h"
#include "notify/notify.h"
#include "panel/families.h"
#include "panel/panel.h"
#include "sim/handler/handler_sim.h"
#include "sim/handler/handler_transfer.h"

#include <sim_board.h>

#include <benchmark/benchmark.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// This program's composition root: the simulated board is the link's "sim",
// with no peer (the handler, where one plays, is started here).
inline const int kSimulatedBoardRegistered =
    LinkRegisterBoard("sim", sim::SimBoardBackend(), nullptr, nullptr);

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

// The real link thread on the simulated board with the handler simulator,
// and a window on this thread for the link's messages.
struct Linked {
    HWND window = nullptr;
    explicit Linked(benchmark::State& state) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = BenchWindowProc;
        wc.lpszClassName = kWindowClass;
        RegisterClassA(&wc);  // fails harmlessly when already registered
        window =
            CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        sim::BoardPowerOn();
        sim::HandlerDefaults();
        if (orx::DialogueInstallHandlers() != 0) state.SkipWithError("handlers not installed");
        sim::HandlerStart();
        LinkStart(window);
        if (!orxhost::PumpUntil([] { return linkDown.load() == 0; }, 5000, 5))
            state.SkipWithError("the handler did not announce itself");
    }
    ~Linked() {
        LinkShutdown();
        sim::HandlerStop();
        Pump();
        DestroyWindow(window);
    }
    Linked(const Linked&) = delete;
    Linked& operator=(const Linked&) = delete;
};

void DisplayBurst(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    Linked linked(state);

    double seconds = 0;
    std::int64_t reports = 0;
    for (auto _ : state) {
        burst = Burst{};
        const auto start = std::chrono::steady_clock::now();
        for (std::int32_t i = 0; i < n; ++i)
            (void)sim::HandlerReportDisplay(1, 100, static_cast<std::int16_t>(i & 0x7FFF), 0, i, 0);
        const bool all = orxhost::PumpUntil([n] { return burst.fired >= n; },
                                            static_cast<std::uint32_t>(10 * n + 5000), 5);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        reports += burst.fired;
        if (!all) state.SkipWithError(("lost reports: " + std::to_string(n - burst.fired)).c_str());
        if (burst.disorder) state.SkipWithError("reports fired out of order");
    }
    const double rate = seconds > 0 ? static_cast<double>(reports) / seconds : 0;
    state.counters["reports_per_s"] = rate;
    state.counters["of_link_limit"] = rate * kPollIntervalMs / 1000.0;
    state.counters["lost"] = static_cast<double>(n * state.iterations() - reports);
}

void ParameterSetBuild(benchmark::State& state) {
    orx::PanelReset();
    // Every routine the preparation may run is plugged in, as in the module.
    if (orx::PanelPlugFamilies() != 0 || orx::DatamgrInstall() != 0)
        state.SkipWithError("page routines not plugged in");
    std::vector<std::uint8_t> out(orx::kWorkBufferSize);
    std::size_t size = 0;
    for (auto _ : state) {
        std::lock_guard guard(orx::TransferLock());
        const orx::TransferMessage message("BENCHSET");
        size = message.Size();
        benchmark::DoNotOptimize(message.Write(out.data()));
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(size);
}

void Download(benchmark::State& state) {
    orx::PanelReset();
    Linked linked(state);
    const std::size_t size = orx::TransferMessage("BENCHSET").Size();
    const auto blocks = static_cast<double>((size + kBlockDataMax - 1) / kBlockDataMax);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::int16_t r =
            orx::AllprmtSetCall("BENCHSET", orx::LongArray{nullptr, 0, true}, 0, linked.window);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (r != 0) state.SkipWithError(("download result " + std::to_string(r)).c_str());
    }
    const double ms = 1000.0 * seconds / static_cast<double>(state.iterations());
    state.counters["blocks"] = blocks;
    state.counters["poll_limit_ms"] = blocks * kPollIntervalMs;
    state.counters["of_poll_limit"] = ms / (blocks * kPollIntervalMs);
    if (!sim::HandlerDownloadedSet()) state.SkipWithError("the handler could not read the set");
}

void OperationReport128(benchmark::State& state) {
    orx::PanelReset();
    orx::PanelPrmtWord(102, 2)->store(6);  // 128 site rows
    for (int set = 1; set <= 2; ++set)
        for (int item = 1; item <= 8; ++item)
            for (std::size_t w = 0; w < orx::SttdtItemWords(set, item); ++w)
                (void)orx::SttdtPut(set, item, w, -2000000000 + static_cast<std::int32_t>(w));
    std::vector<char> out(orx::kReportSizeMax);
    std::size_t length = 0;
    for (auto _ : state) {
        length = orx::OperationReport(29, 1700000000, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["chars"] = static_cast<double>(length);
    orx::PanelReset();
    orx::SttdtStoreReset();
}

}  // namespace

BENCHMARK(DisplayBurst)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ParameterSetBuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(Download)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OperationReport128)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
