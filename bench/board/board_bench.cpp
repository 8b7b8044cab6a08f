// Port access and block transfer costs through the "sim" and "unix" backends.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "sim_board.h"

namespace {

// Makes the simulated board the active backend for one benchmark run.
class Board {
  public:
    // Backend and path are settled first, then one open call serves both modes. An instance may
    // fail to open, so callers have to test Ok() before they touch a port.
    explicit Board(bool overSocket) {
        sim::BoardPowerOn();
        const PortBackend* backend = sim::SimBoardBackend();
        if (overSocket) {
            // The process id in the name keeps two benchmark processes running at once from
            // sharing one socket file.
            path_ = "/tmp/orx-board-bench-" + std::to_string(getpid()) + ".sock";
            std::string why;
            server_ = sim::BoardServerStart(path_.c_str(), &why);
            backend = PortUnixBackend();
        }
        void* self = nullptr;
        char why[256] = "";
        // A null server counts as a failure only in socket mode, since the in-process mode starts
        // none. The && also keeps open from being tried against a server that did not start.
        ok_ = (!overSocket || server_ != nullptr) &&
              backend->open(path_.c_str(), &self, why, sizeof why) == 0;
        if (ok_) {
            PortSetActive(backend, self);
        }
    }
    ~Board() {
        // The backend is taken out of use before the server that answers it is stopped, so no port
        // call is routed to a dead server.
        PortSetActive(nullptr, nullptr);
        sim::BoardServerStop(server_);
        sim::BoardPowerOn();
    }
    // A copy would hold the same server pointer, and two destructors would stop one server.
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;
    bool Ok() const { return ok_; }

  private:
    std::string path_;
    sim::BoardServer* server_ = nullptr;
    bool ok_ = false;
};

void PortRead(benchmark::State& state) {
    // Argument 0 selects the in-process backend, 1 the socket one, so the two results differ by
    // the transport cost.
    Board board(state.range(0) != 0);
    if (!board.Ok()) {
        state.SkipWithError("board not reachable");
        return;
    }
    for (auto _ : state) {
        // Without DoNotOptimize the value read would count as unused.
        benchmark::DoNotOptimize(_inpw(sim::kPortFlags));
    }
}
BENCHMARK(PortRead)->ArgName("socket")->Arg(0)->Arg(1);

// One block written by the host and taken by the machine, then one block
// queued by the machine and read by the host.
void BlockRoundTrip(benchmark::State& state) {
    Board board(state.range(0) != 0);
    if (!board.Ok()) {
        state.SkipWithError("board not reachable");
        return;
    }
    sim::BoardBlock block{};
    // Byte 0 is the block's length: ten header bytes and no data. The other bytes stay zero.
    block[0] = 10;
    for (auto _ : state) {
        static_cast<void>(_inpw(sim::kPortStatus));
        _outpw(sim::kPortControl, sim::kControlSetup);
        _outpw(sim::kPortData, sim::kSetupWord1);
        _outpw(sim::kPortData, sim::kSetupWord2);
        _outpw(sim::kPortControl, sim::kControlBlock);
        for (std::size_t i = 0; i < sim::kBlockWords; ++i) {
            // Two bytes go into one word, high byte first. The first word is 10 << 8 | 0 = 0x0A00.
            _outpw(sim::kPortData,
                   static_cast<std::uint16_t>(block[2 * i] << 8 | block[2 * i + 1]));
        }
        // The accepted bit is sampled before the control port is set to idle, while the status
        // still belongs to this write.
        const bool written = (_inpw(sim::kPortStatus) & sim::kStatusWriteAccepted) != 0;
        _outpw(sim::kPortControl, sim::kControlIdleWrite);
        const std::optional<sim::BoardBlock> taken = sim::MachineTakeBlock(1000);
        // An empty optional means no block reached the machine side. The loop is left at once,
        // because SkipWithError does not end the current pass and *taken may not be read when
        // empty.
        if (!written || !taken) {
            state.SkipWithError("block write failed");
            break;
        }
        // The block just taken is sent back, so each pass leaves neither side with a leftover
        // block.
        sim::MachineQueueBlock(*taken);
        static_cast<void>(_inpw(sim::kPortStatus));
        _outpw(sim::kPortControl, sim::kControlBlock);
        for (std::size_t i = 0; i < sim::kBlockWords; ++i) {
            benchmark::DoNotOptimize(_inpw(sim::kPortData));
        }
        // Only the done bit decides success; the words read back are not compared with those
        // written.
        const bool read = (_inpw(sim::kPortStatus) & sim::kStatusReadDone) != 0;
        _outpw(sim::kPortControl, sim::kControlIdleRead);
        if (!read) {
            state.SkipWithError("block read failed");
            break;
        }
    }
}
BENCHMARK(BlockRoundTrip)->ArgName("socket")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
