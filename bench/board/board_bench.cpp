// Port access and block transfer costs through the "sim" and "unix" backends,
// and the link's idle poll over the socket with and without the flag watch.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <iterator>
#include <string>

#include "sim_board.h"

namespace {

// Makes the simulated board the active backend for one benchmark run; over
// the socket the server offers the flag watch unless watch is false.
class Board {
  public:
    explicit Board(bool overSocket, bool watch = true) {
        sim::BoardPowerOn();
        const PortBackend* backend = sim::SimBoardBackend();
        if (overSocket) {
            path_ = "/tmp/orx-board-bench-" + std::to_string(getpid()) + ".sock";
            std::string why;
            sim::BoardServerOptions options;
            options.watch = watch;
            server_ = sim::BoardServerStart(path_.c_str(), &why, options);
            backend = PortUnixBackend();
        }
        void* self = nullptr;
        char why[256] = "";
        ok_ = (!overSocket || server_ != nullptr) &&
              backend->open(path_.c_str(), &self, why, sizeof why) == 0;
        if (ok_) {
            PortSetActive(backend, self);
        }
    }
    ~Board() {
        PortSetActive(nullptr, nullptr);
        sim::BoardServerStop(server_);
        sim::BoardPowerOn();
    }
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

// The link's poll of a board at rest: the flag look stops on "no block
// waiting" (the block read after it is not run). Over the socket without the
// watch each poll is a round trip to the server; with it the look is
// answered from the mirror after one receive that finds nothing.
void IdlePoll(benchmark::State& state) {
    const bool watch = state.range(0) != 0;
    Board board(true, watch);
    if (!board.Ok()) {
        state.SkipWithError("board not reachable");
        return;
    }
    constexpr PortOp kPoll[] = {
        {PORT_OP_READ_STOP, sim::kPortFlags, 0x8037},
        {PORT_OP_READ_STOP, sim::kPortStatus, 0xFFFA},
        {PORT_OP_WRITE, sim::kPortControl, sim::kControlBlock},
        {PORT_OP_READ_REPEAT, sim::kPortData, sim::kBlockWords},
        {PORT_OP_READ, sim::kPortStatus, 0},
        {PORT_OP_WRITE, sim::kPortControl, sim::kControlIdleRead},
    };
    std::array<unsigned short, 1 + 1 + sim::kBlockWords + 1> values{};
    for (auto _ : state) {
        std::size_t got = 0;
        const int result = PortRun(kPoll, std::size(kPoll), values.data(), values.size(), &got);
        if (result != PORT_RUN_STOPPED || values[0] != sim::kFlagNoBlock) {
            state.SkipWithError("the board is not at rest");
            break;
        }
    }
}
BENCHMARK(IdlePoll)->ArgName("watch")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
