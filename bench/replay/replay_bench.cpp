// replay_bench.cpp: a recorded trace played back as fast as the host lets it.
//
// DownloadReplay: AllprmtSetCall with a window sends the full parameter set
// (S7F23, about 170 blocks) over the in-process board; the handler simulator
// answers S7F24. The download is recorded once with the control's trace;
// then each iteration runs the download twice, once against the simulator's
// own answers (`download_ms`) and once against the replay of the recorded
// trace in fast mode (`replay_ms`), in real time. Goal: `of_download`
// (replay over download) at most 2. `read_ms` is reading the recorded trace
// (done once before a replay starts, not inside replay_ms).
#include "dialogue/dialogue_private.h"
#include "link/trace.h"
#include "notify/notify.h"
#include "panel/panel.h"
#include "sim/handler/handler_sim.h"
#include "sim/replay/replay.h"

#include <sim_board.h>

#include <benchmark/benchmark.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

// This program's composition root: the simulated board is the link's "sim",
// with no peer (the handler, where one plays, is started here).
inline const int kSimulatedBoardRegistered =
    LinkRegisterBoard("sim", sim::SimBoardBackend(), nullptr, nullptr);

namespace {

constexpr const char* kWindowClass = "ReplayBenchWindow";

std::atomic<sim::replay::Replay*> g_replay{nullptr};

void OnSim(bool fromHost, const sim::HandlerMessage& m) {
    if (!fromHost || !m.checksumOk) return;
    if (sim::replay::Replay* r = g_replay.load()) sim::replay::ReplayArrived(*r, m, GetTickCount());
}

LRESULT CALLBACK BenchWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != kNotifyMessage) return DefWindowProcA(hwnd, msg, wParam, lParam);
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

double Ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

std::int16_t Download(HWND window) {
    const std::int16_t r =
        orx::AllprmtSetCall("BENCHSET", orx::LongArray{nullptr, 0, true}, 0, window);
    Pump();
    return r;
}

void DownloadReplay(benchmark::State& state) {
    orx::PanelReset();
    WNDCLASSA wc{};
    wc.lpfnWndProc = BenchWindowProc;
    wc.lpszClassName = kWindowClass;
    RegisterClassA(&wc);  // fails harmlessly when already registered
    HWND window =
        CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    sim::BoardPowerOn();
    sim::HandlerDefaults();
    if (orx::DialogueInstallHandlers() != 0) state.SkipWithError("handlers not installed");
    sim::HandlerSetTrace(OnSim);
    sim::HandlerStart();
    LinkStart(window);
    for (int i = 0; i < 5000 && linkDown.load() != 0; ++i) {
        Pump();
        Sleep(1);
    }
    if (linkDown.load() != 0) state.SkipWithError("the handler did not announce itself");

    // The recording.
    const std::string path =
        (std::filesystem::temp_directory_path() /
         ("orx-replay-bench-" +
          std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".sml"))
            .string();
    std::remove(path.c_str());
    if (LinkTraceOpen(path.c_str()) != 0) state.SkipWithError("no trace file");
    if (Download(window) != 0) state.SkipWithError("the recorded download failed");
    LinkTraceClose();
    const std::string text = sim::trace::ReadFileText(path, nullptr).value_or("");
    std::remove(path.c_str());

    double download = 0, replayed = 0, reading = 0;
    std::size_t blocks = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (Download(window) != 0) state.SkipWithError("download failed");
        download += Ms(start);

        sim::replay::Replay replay;
        replay.options.fast = true;
        replay.options.waitForReset = false;
        start = std::chrono::steady_clock::now();
        sim::sml::Error error;
        if (sim::replay::ReplayLoad(replay, text, &error) != 0)
            state.SkipWithError(("the trace does not read: " + sim::sml::ErrorText(error)).c_str());
        reading += Ms(start);
        blocks = replay.entries.empty()
                     ? 0
                     : (sim::trace::EntryData(replay.entries[0]).size() + 242) / 243;
        sim::replay::ReplayBegin(replay, GetTickCount());
        g_replay.store(&replay);
        start = std::chrono::steady_clock::now();
        if (Download(window) != 0) state.SkipWithError("replayed download failed");
        replayed += Ms(start);
        g_replay.store(nullptr);
        if (sim::replay::ReplayFinish(replay) != 0) state.SkipWithError("the replay differed");
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["download_ms"] = download / n;
    state.counters["replay_ms"] = replayed / n;
    state.counters["read_ms"] = reading / n;
    state.counters["of_download"] = download > 0 ? replayed / download : 0;
    state.counters["blocks"] = static_cast<double>(blocks);

    LinkShutdown();
    sim::HandlerStop();
    sim::HandlerSetTrace(nullptr);
    Pump();
    DestroyWindow(window);
}

}  // namespace

BENCHMARK(DownloadReplay)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
