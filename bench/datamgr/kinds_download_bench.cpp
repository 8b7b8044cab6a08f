// A full kind registration (select, load, register) on the panel model, and
// a 1 MB file download over the in-process simulated board: the long
// transfer (2044 bytes a call) against the same bytes as 256-byte blocks of
// 243 data bytes, which the link delivers at most one per 3 ms poll.
#include "datamgr/datamgr.h"
#include "datamgr/download.h"
#include "link/link.h"
#include "panel/panel.h"

#include <benchmark/benchmark.h>
#include <sim_board.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void BM_KindRegistration(benchmark::State& state) {
    orx::DatamgrInstall();
    orx::PanelReset();
    orx::PanelAccessLevel(2, true);
    for (int v = 0; v < orx::kKindValues; ++v) orx::KindValues[5][v] = v;
    for (auto _ : state) {
        benchmark::DoNotOptimize(orx::PanelPageFunction(130, 5));             // select kind 5
        benchmark::DoNotOptimize(orx::PanelStorePrmt(131, 0, 4, "5", true));  // load it
        benchmark::DoNotOptimize(orx::PanelStorePrmt(131, 2, 6, "1.5", true));
        benchmark::DoNotOptimize(orx::PanelPageFunction(131, 1));  // register
    }
    orx::PanelReset();
}
BENCHMARK(BM_KindRegistration);

constexpr std::size_t kFileBytes = 1 << 20;

// The simulated board as the active backend, and a 1 MB file to send.
class Setup {
  public:
    Setup() : path_("/tmp/orx-download-bench-" + std::to_string(getpid())) {
        sim::BoardPowerOn();
        const PortBackend* backend = sim::SimBoardBackend();
        void* self = nullptr;
        char why[256] = "";
        if (backend->open("", &self, why, sizeof why) != 0) return;
        PortSetActive(backend, self);
        std::vector<char> bytes(kFileBytes);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
        if (std::FILE* f = std::fopen(path_.c_str(), "wb"); f != nullptr) {
            ok_ = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
            ok_ = std::fclose(f) == 0 && ok_;
        }
    }
    ~Setup() {
        std::remove(path_.c_str());
        PortSetActive(nullptr, nullptr);
    }
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;
    bool Ok() const { return ok_; }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    bool ok_ = false;
};

void BM_FileDownload1MB(benchmark::State& state) {
    Setup setup;
    if (!setup.Ok()) {
        state.SkipWithError("no file");
        return;
    }
    std::size_t calls = 0;
    for (auto _ : state) {
        std::int32_t r = orx::DtmgrFileCall(setup.Path());
        ++calls;
        while (r > 0) {
            r = orx::DtmgrFileCall("");
            ++calls;
        }
        if (r != 0) state.SkipWithError("download failed");
        state.PauseTiming();
        while (sim::MachineTakeLongWrite()) {
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
    state.counters["calls"] =
        benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FileDownload1MB)->Unit(benchmark::kMillisecond);

// The same megabyte written as blocks (length byte, header, 243 data bytes,
// checksum), as a multi-block message goes out.
void BM_BlockWrites1MB(benchmark::State& state) {
    Setup setup;
    std::vector<std::uint8_t> data(kFileBytes, 0x5A);
    std::size_t blocks = 0;
    for (auto _ : state) {
        for (std::size_t at = 0; at < data.size(); at += kBlockDataMax) {
            const int n = static_cast<int>(std::min<std::size_t>(kBlockDataMax, data.size() - at));
            Block b{};
            const MessageDesc desc{1, MessageCode(6, 11), 0};
            (void)LinkBuildBlock(b, data.data() + at, desc, static_cast<std::uint16_t>(blocks + 1),
                                 kBlockHeaderLength + n);
            if (BoardWriteBlock(b) != 0) state.SkipWithError("block not taken");
            ++blocks;
        }
        state.PauseTiming();
        while (sim::MachineTakeBlock(0)) {
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
    state.counters["blocks"] =
        benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BlockWrites1MB)->Unit(benchmark::kMillisecond);

}  // namespace
