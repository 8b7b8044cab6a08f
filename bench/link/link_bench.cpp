// link_bench: the link's speed figures.
//
//   RoundTrip/sim, /unix, /tcp,    request -> reply with the real link thread
//   /unix_port_form                 and a machine thread answering each
//                                   request; median and p99 in ms. The socket
//                                   boards are served in this process by the
//                                   board server (port_form: a server that
//                                   offers the 4-byte port form only)
//   IdleLink/sim, IdleLink/unix    CPU of a running, idle link over 10 s, in
//                                   percent of one core
//   ReplyWait                       CPU of a 10 s reply wait that gets no reply
//   BlockCodec                      block encode + checksum + decode
//   ReceiveBlock/trace_off, /trace_on
//                                   one received block checked and routed
//                                   (a message that takes no action), with
//                                   the message trace off, and on (written
//                                   to /dev/null)
#include "link/link.h"
#include "link/trace.h"

#include <sim_board.h>

#include <portio.h>
#include <sim_board.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

// This program's composition root: the simulated board is the link's "sim",
// with no peer (the handler, where one plays, is started here).
inline const int kSimulatedBoardRegistered =
    LinkRegisterBoard("sim", sim::SimBoardBackend(), nullptr, nullptr);

namespace {

constexpr std::uint16_t kRequest = MessageCode(2, 101);
// The reply function is the request's plus one, the usual SECS pairing.
constexpr std::uint16_t kReply = MessageCode(2, 102);

// One helper serves both the wall clock and the CPU clock of the calling thread, depending on the
// id passed. 2 s and 500000000 ns give 2.5.
double Seconds(clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
// User and system time of all threads in the process, so the link thread counts, and so does a
// board server running here.
double ProcessCpuSeconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Called for the reply installed in LinkSession. It completes the exchange that RoundTrip began by
// claiming the host request flag.
std::uint16_t ReplyHandler(Block&, MessageDesc& desc, std::uint16_t, HWND window) {
    // Cleared before the message is posted, so that a waiter woken by it can claim the flag for
    // its next request.
    BoardClearFlag(kFlagHostRequest);
    // The wait bit is masked off so that the code posted is the plain message code, as the waiter
    // names it.
    PostMessageA(window, kMsgLinkStatus, desc.code & ~kWaitBit, 0);
    return 0;
}

// The window is only a target for posted messages, so default handling is enough.
LRESULT CALLBACK QuietProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND BenchWindow() {
    // The static initialiser registers the class once per process; later sessions reuse it, where
    // a second registration under the same name would fail. A failed registration is remembered
    // too, and every call then returns null.
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = QuietProc;
        wc.lpszClassName = "OrxLinkBench";
        return RegisterClassA(&wc) != 0;
    }();
    if (!registered) return nullptr;
    return CreateWindowExA(0, "OrxLinkBench", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           nullptr);
}

// Builds a complete one-block reply by hand: length in byte 0, header in 1 to 10, data in 11 to
// 13, checksum in 14 and 15. Header bytes not assigned here stay zero.
Block ReplyBlock(std::uint16_t transaction) {
    Block b{};
    const std::uint8_t data[] = {0x21, 0x01, 0x00};
    // The length counts header and data, 10 + 3 = 13, but neither itself nor the checksum.
    b[0] = 13;
    b[3] = kReply >> 8;
    b[4] = kReply & 0xFF;
    // Bytes 5 and 6 form the block number with the end bit on top: 0x8001 is block 1 and also the
    // last.
    b[5] = 0x80;
    b[6] = 0x01;
    // High byte first, in the same two places where the machine thread reads the request's
    // transaction: 0x1234 becomes 0x12, 0x34.
    b[9] = static_cast<std::uint8_t>(transaction >> 8);
    b[10] = static_cast<std::uint8_t>(transaction);
    std::copy(std::begin(data), std::end(data), b.begin() + 11);
    // Covers bytes 1 to 13, leaving out the length byte, so it has to be computed after header and
    // data are filled in.
    const std::uint16_t sum = BlockChecksum(std::span(b).subspan(1, 13));
    b[14] = static_cast<std::uint8_t>(sum >> 8);
    b[15] = static_cast<std::uint8_t>(sum);
    return b;
}

enum class Board : std::uint8_t { Sim, Unix, UnixPortForm, Tcp };

// A running link on the chosen board, the calling thread owning its window.
class LinkSession {
  public:
    // The order matters: the board is powered on and named in the environment, and handler and
    // window exist, before LinkStart sets the link running. The calling thread creates the window,
    // so the same thread has to do the waiting for replies.
    explicit LinkSession(Board board) {
        sim::BoardPowerOn();
        if (board == Board::Sim) {
            setenv("ORX_BOARD", "sim", 1);
        } else {
            // Port 0 lets the system pick a free TCP port. The Unix path carries the process id to
            // keep concurrent runs apart.
            const std::string endpoint =
                board == Board::Tcp
                    ? std::string("tcp:127.0.0.1:0")
                    : "unix:/tmp/orx-link-bench-" + std::to_string(getpid()) + ".sock";
            sim::BoardServerOptions options;
            options.programs = board != Board::UnixPortForm;
            std::string why;
            server_ = sim::BoardServerStart(endpoint.c_str(), &why, options);
            // The server is asked for its endpoint instead of reusing the string above, since the
            // TCP port is known only once it listens.
            setenv("ORX_BOARD", sim::BoardServerEndpoint(server_).c_str(), 1);
        }
        (void)LinkInstallHandler(kReply, ReplyHandler);
        window_ = BenchWindow();
        LinkStart(window_);
    }
    // The link stops first, while its board and window still exist. The handler table is reset
    // after that, when no link thread should be using it, and the variable is removed so that it
    // does not reach code run later.
    ~LinkSession() {
        LinkShutdown();
        sim::BoardServerStop(server_);
        DestroyWindow(window_);
        LinkResetHandlers();
        unsetenv("ORX_BOARD");
    }
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;
    HWND window() const { return window_; }
    // Needs both a window and an active port backend; callers test it before sending or waiting.
    bool ok() const { return window_ != nullptr && PortActive() != nullptr; }

  private:
    // Stays null for the in-process board.
    sim::BoardServer* server_ = nullptr;
    HWND window_ = nullptr;
};

void RoundTrip(benchmark::State& state, Board board) {
    LinkSession session(board);
    if (!session.ok()) {
        state.SkipWithError("the link did not start");
        return;
    }
    std::atomic<bool> stop{false};
    // Plays the machine: takes each request and queues a reply with the same transaction number.
    // It runs apart from the calling thread, which is blocked in LinkWaitReply meanwhile.
    std::thread machine([&stop] {
        while (!stop.load()) {
            // The wait is bounded and comes back empty without a request, so the loop gets to look
            // at the stop flag again.
            const auto request = sim::MachineTakeBlock(50);
            if (!request) continue;
            const auto transaction =
                static_cast<std::uint16_t>(((*request)[9] << 8) | (*request)[10]);
            sim::MachineQueueBlock(ReplyBlock(transaction));
        }
    });
    const int requests = static_cast<int>(state.range(0));
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(requests) * 2);
    const std::uint8_t items[] = {0xA9, 0x01, 0x00, 0x65};
    int failures = 0;
    // Requests come at random moments of the 3 ms poll cycle, as an
    // operator's do; back to back they would lock onto its phase.
    std::mt19937 random(12345);
    // The range spans one whole poll period in microseconds. The fixed seed repeats the same
    // sequence of pauses in every run.
    std::uniform_int_distribution<int> phaseUs(0, 3000);
    for (auto _ : state) {
        for (int i = 0; i < requests; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(phaseUs(random)));
            // Started after the random pause, so the pause is not part of the latency.
            const auto start = std::chrono::steady_clock::now();
            // Claim, send and wait run in this order, and the first nonzero result skips the rest.
            // Time spent in all three counts towards the round trip.
            if (BoardClaimFlag(kFlagHostRequest, 0x0108) != 0 ||
                LinkSendMessage(items, MessageDesc{0, kRequest, 0}, sizeof items) != 0 ||
                LinkWaitReply(session.window(), kReply, kReplyTimeoutMs) != 0) {
                // A failed exchange is counted but adds no time to the list, so the percentiles
                // describe answered requests only.
                ++failures;
                continue;
            }
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            ms.push_back(took.count());
        }
    }
    // The flag has to be set before join, or the machine thread would never end. The session is
    // still alive here, so the link outlasts that thread.
    stop = true;
    machine.join();
    // Also protects the index below, where size() - 1 would wrap round on an empty list.
    if (ms.empty()) {
        state.SkipWithError("no request was answered");
        return;
    }
    std::sort(ms.begin(), ms.end());
    // Picks from the sorted list, rounding the position down. With 600 samples the median is index
    // 299 (0.5 * 599 = 299.5) and p99 is index 593 (593.01).
    const auto at = [&ms](double q) {
        return ms[static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1))];
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = ms.back();
    state.counters["requests"] = static_cast<double>(ms.size());
    state.counters["failures"] = failures;
}

// The calling thread only sleeps, so the CPU time used meanwhile is essentially that of the link
// and, for a socket board, of the server in this process.
void IdleLink(benchmark::State& state, Board board) {
    LinkSession session(board);
    if (!session.ok()) {
        state.SkipWithError("the link did not start");
        return;
    }
    const double seconds = static_cast<double>(state.range(0));
    for (auto _ : state) {
        const double cpu0 = ProcessCpuSeconds();
        const double wall0 = Seconds(CLOCK_MONOTONIC);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double cpu = ProcessCpuSeconds() - cpu0;
        // Elapsed time is measured because a sleep can last longer than asked.
        const double wall = Seconds(CLOCK_MONOTONIC) - wall0;
        // 0.05 s of CPU over 10 s would show as 0.5 percent.
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
    }
}

// No machine thread is started and no request is sent, so nothing answers and the wait runs to its
// timeout.
void ReplyWait(benchmark::State& state) {
    LinkSession session(Board::Sim);
    if (!session.ok()) {
        state.SkipWithError("the link did not start");
        return;
    }
    // The argument is in seconds, the wait takes milliseconds: 10 becomes 10000.
    const auto timeout = static_cast<DWORD>(state.range(0) * 1000);
    for (auto _ : state) {
        (void)BoardClaimFlag(kFlagHostRequest, 0x0108);
        // The thread clock isolates the cost of the waiting thread, while the process figure also
        // includes the link thread polling beside it.
        const double thread0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
        const double cpu0 = ProcessCpuSeconds();
        const double wall0 = Seconds(CLOCK_MONOTONIC);
        const std::uint16_t result = LinkWaitReply(session.window(), kReply, timeout);
        const double wall = Seconds(CLOCK_MONOTONIC) - wall0;
        state.counters["wait_thread_cpu_percent"] =
            100.0 * (Seconds(CLOCK_THREAD_CPUTIME_ID) - thread0) / wall;
        state.counters["process_cpu_percent"] = 100.0 * (ProcessCpuSeconds() - cpu0) / wall;
        // Zero would mean that a reply came, so a nonzero value is the expected outcome here.
        state.counters["timed_out"] = result;
    }
}

void BlockCodec(benchmark::State& state) {
    // Data of the largest size a block can carry, so each pass codes a full block.
    std::array<std::uint8_t, kBlockDataMax> data;
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    Block block;
    const MessageDesc desc{0x1234, MessageCode(7, 23), 0};
    std::uint64_t sink = 0;
    for (auto _ : state) {
        (void)LinkBuildBlock(block, data.data(), desc, 0x0001, kBlockLengthMax);
        const bool ok = BlockCheckOk(block);
        const BlockHeader header = BlockReadHeader(block);
        // Both the check result and a decoded field go into the sum, which is consumed after the
        // loop; otherwise the decoding could be optimised away.
        sink += header.transaction + (ok ? 1 : 0);
        benchmark::DoNotOptimize(block);
    }
    benchmark::DoNotOptimize(sink);
    // Throughput counts the whole block, with length, header and checksum, not just the data.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kBlockSize));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void ReceiveBlock(benchmark::State& state, bool trace) {
    // S2F106, which the host takes no action on: what is measured is the
    // check, the trace's test (and its writing when on) and the routing.
    Block ready{};
    const std::uint8_t data[] = {0x21, 0x01, 0x01};
    const MessageDesc desc{0x0042, MessageCode(2, 106), 0};
    // The trace takes a regular file only; this one is unlinked at once, so
    // what is written goes nowhere once the trace is closed.
    const std::string path = std::filesystem::temp_directory_path().string() +
                             "/orx-link-bench-trace-" + std::to_string(getpid()) + ".sml";
    // A single final block with 3 data bytes. The trace is opened only if the block was built and
    // the variant asks for it.
    if (LinkBuildBlock(ready, data, desc, kEndBit | 1, kBlockHeaderLength + 3) != 0 ||
        (trace && LinkTraceOpen(path.c_str()) != 0)) {
        state.SkipWithError("no block or no trace");
        return;
    }
    if (trace) std::remove(path.c_str());
    Block block;
    for (auto _ : state) {
        // A fresh copy each pass, so every call receives the same bytes whatever the previous one
        // did to its block. The copy is part of the time measured.
        block = ready;
        benchmark::DoNotOptimize(LinkReceiveBlock(block, nullptr));
    }
    // Ends the trace so that the benchmarks run after this one are not slowed by it.
    LinkTraceClose();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

}  // namespace

BENCHMARK_CAPTURE(ReceiveBlock, trace_off, false);
BENCHMARK_CAPTURE(ReceiveBlock, trace_on, true);
// The argument is the number of requests. One iteration keeps the library from repeating the whole
// series, so the counters describe a single run of 600.
BENCHMARK_CAPTURE(RoundTrip, sim, Board::Sim)
    ->Arg(600)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RoundTrip, unix, Board::Unix)
    ->Arg(600)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RoundTrip, tcp, Board::Tcp)
    ->Arg(600)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RoundTrip, unix_port_form, Board::UnixPortForm)
    ->Arg(600)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// The argument is the idle time in seconds; a single iteration limits the run to one such period.
BENCHMARK_CAPTURE(IdleLink, sim, Board::Sim)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(IdleLink, unix, Board::Unix)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ReplyWait)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BlockCodec);

BENCHMARK_MAIN();
