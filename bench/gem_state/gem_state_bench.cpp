// gem_state_bench: the state file on the disk it lives on (the folder of
// ORX_BENCH_DIR, else /tmp), side by side:
//
//   ReopenWithSpool/10000   opening a state holding 10,000 spooled S6F11
//                           and building the model on it (goal <= 200 ms)
//   SpoolEvent              one event while the host is away: its S6F11 made
//                           and committed to the spool (synchronous=FULL);
//                           1000 a second sustained needs <= 1 ms each
//   SendEvent               one event with the host there: its S6F11 stored
//                           in flight, sent, and removed when its reply came
//                           (two commits)
#include "gem/equipment.h"
#include "gem/model/catalogue.h"
#include "gem/state/store.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class Control final : public gem::ControlPort {
  public:
    gem::CallResult Call(std::int32_t, std::span<gem::Arg>) override {
        return {gem::CallStatus::Ok, 0, 0};
    }
    std::int32_t Window() const override { return 1; }
};

class Session final : public gem::Session {
  public:
    bool selected = true;
    std::uint32_t Send(gem::Message m) override {
        if (!selected) return 0;
        return m.system != 0 ? m.system : ++next;
    }
    std::uint16_t DeviceId() const override { return 0; }
    std::uint32_t next = 0;
};

std::string Folder() {
    const char* dir = std::getenv("ORX_BENCH_DIR");
    std::string base = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    base += "/orx-gem-state-bench-" + std::to_string(getpid());
    fs::create_directories(base);
    return base;
}

std::unique_ptr<gem::state::Store> Open(const std::string& path) {
    std::unique_ptr<gem::state::Store> store;
    std::string why;
    if (gem::state::OpenStore(path, {}, store, why) != gem::state::OpenResult::Ok) std::abort();
    return store;
}

// A model whose host is there (communicating), or has been there and gone:
// its events spool.
struct Model {
    gem::TestClock clock;
    Control control;
    Session session;
    std::unique_ptr<gem::state::Store> store;
    std::unique_ptr<gem::Equipment> eq;
    Model(const std::string& path, bool away) : store(Open(path)) {
        eq = std::make_unique<gem::Equipment>(control, gem::Config{}, gem::Hooks{}, &clock,
                                              store.get());
        eq->Attach(&session);
        eq->Start();
        eq->OnSelected();
        eq->OnMessage({1, 13, true, 1, {0x01, 0x00}});  // the host's S1F13: communicating
        if (!away) return;
        session.selected = false;
        eq->OnDeselected();
    }
};

void ReopenWithSpool(benchmark::State& state) {
    const std::string dir = Folder();
    const std::string path = dir + "/state.db";
    const auto n = static_cast<std::uint64_t>(state.range(0));
    {
        auto store = Open(path);
        gem::state::SpoolEntry e{0, 6, 11, true, std::vector<std::uint8_t>(120, 0x41)};
        while (store->SpoolCount() < n) store->SpoolPush(e, false, {});
    }
    Control control;
    for (auto _ : state) {
        auto store = Open(path);
        gem::Equipment eq(control, gem::Config{}, gem::Hooks{}, nullptr, store.get());
        benchmark::DoNotOptimize(store->SpoolCount());
    }
    state.counters["spooled"] = static_cast<double>(n);
    fs::remove_all(dir);
}
BENCHMARK(ReopenWithSpool)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void SpoolEvent(benchmark::State& state) {
    const std::string dir = Folder();
    {
        Model away(dir + "/state.db", true);
        for (auto _ : state) away.eq->OnOperatorCommand("lot 4711 moved to the next step");
        state.counters["spooled"] = static_cast<double>(away.store->SpoolCount());
        state.counters["events/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    }
    fs::remove_all(dir);
}
BENCHMARK(SpoolEvent)->Unit(benchmark::kMicrosecond)->UseRealTime();

void SendEvent(benchmark::State& state) {
    const std::string dir = Folder();
    {
        Model there(dir + "/state.db", false);
        const std::vector<std::uint8_t> ack{0x21, 0x01, 0x00};  // ACKC6 0
        for (auto _ : state) {
            there.eq->OnOperatorCommand("lot 4711 moved to the next step");
            there.eq->OnMessage({6, 12, false, there.session.next, ack});
        }
        state.counters["spooled"] = static_cast<double>(there.store->SpoolCount());
        state.counters["events/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    }
    fs::remove_all(dir);
}
BENCHMARK(SendEvent)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
