// orx-pacer-probe: measures the link thread's poll period as the platform
// delivers it (the pacer of orxclock.h at 3 ms), on a thread of the link's
// priority. A measurement, not a test: it prints and always succeeds.
//
//   orx-pacer-probe [CYCLES]     (default 1000)
#include <orxclock.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    const int cycles = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    constexpr unsigned kPeriodMs = 3;
    std::vector<double> periods;
    periods.reserve(static_cast<std::size_t>(cycles));
    std::thread poller([&] {
        OrxPacer* pacer = OrxPacerOpen(kPeriodMs);
        if (pacer == nullptr) return;
        using Clock = std::chrono::steady_clock;
        OrxPacerWait(pacer);
        auto last = Clock::now();
        for (int i = 0; i < cycles; ++i) {
            OrxPacerWait(pacer);
            const auto now = Clock::now();
            periods.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        }
        OrxPacerClose(pacer);
    });
    poller.join();
    if (periods.empty()) {
        std::printf("pacer: none could be made\n");
        return 0;
    }
    std::vector<double> sorted = periods;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double p : periods) sum += p;
    auto at = [&](double q) { return sorted[static_cast<std::size_t>(q * (sorted.size() - 1))]; };
    std::printf(
        "pacer: %d cycles of %u ms: mean %.3f ms, min %.3f, median %.3f, p99 %.3f, max %.3f\n",
        cycles, kPeriodMs, sum / static_cast<double>(periods.size()), sorted.front(), at(0.5),
        at(0.99), sorted.back());
    return 0;
}
