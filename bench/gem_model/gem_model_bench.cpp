// gem_model_bench: the equipment model's answers on the HSMS thread, from
// the message in to the reply handed to the session (no socket).
//
//   S1F3AllStatusVariables    S1F3 L,0: every status variable
//   S2F13Constants/1000       S2F13 of 1000 panel constants
//   S6F11FromHandlerReport    a control event (Lotend) to its S6F11 with a linked report
#include "gem/equipment.h"
#include "gem/model/catalogue.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Answers each call at once with Ok and zeros, so the timings hold no machine work.
class Control final : public gem::ControlPort {
  public:
    gem::CallResult Call(std::int32_t, std::span<gem::Arg>) override {
        return {gem::CallStatus::Ok, 0, 0};
    }
    std::int32_t Window() const override { return 1; }
};

class Session final : public gem::Session {
  public:
    // A message that already carries a system number keeps it. One with 0 gets the next number,
    // the first being 1 because next is raised before it is returned.
    std::uint32_t Send(gem::Message m) override {
        bytes += m.body.size();
        return m.system != 0 ? m.system : ++next;
    }
    std::uint16_t DeviceId() const override { return 0; }
    std::size_t bytes = 0;
    std::uint32_t next = 0;
};

// Member order matters: eq is built from control and clock, so they are declared before it and,
// like session, outlive it on destruction.
struct Bench {
    gem::TestClock clock;
    Control control;
    Session session;
    gem::Equipment eq{control, gem::Config{}, gem::Hooks{}, &clock};
    Bench() {
        eq.Attach(&session);
        eq.OnSelected();
        // An S1F13 with an empty list, sent once here so that the handshake stays outside the
        // timed loops.
        eq.OnMessage({1, 13, true, 1, {0x01, 0x00}});
    }
};

// The low two bits of the format byte give the number of length bytes, so format must arrive with
// them clear. A list of 1000 becomes 02 03 E8, high byte first; n must stay below 65536, as higher
// bits are dropped.
void Header(std::vector<std::uint8_t>& b, std::uint8_t format, std::size_t n) {
    if (n < 0x100) {
        b.insert(b.end(), {static_cast<std::uint8_t>(format | 1), static_cast<std::uint8_t>(n)});
    } else {
        b.insert(b.end(), {static_cast<std::uint8_t>(format | 2), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(n)});
    }
}

// High byte first: 500 is written as B1 04 00 00 01 F4.
void U4(std::vector<std::uint8_t>& b, std::uint32_t v) {
    Header(b, 0xB0, 4);
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

void S1F3AllStatusVariables(benchmark::State& state) {
    Bench b;
    const gem::Message q{1, 3, true, 7, {0x01, 0x00}};
    for (auto _ : state) b.eq.OnMessage(q);
    state.SetItemsProcessed(state.iterations());
    state.counters["reply_bytes"] =
        static_cast<double>(b.session.bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(S1F3AllStatusVariables);

void S2F13Constants(benchmark::State& state) {
    Bench b;
    const auto n = static_cast<std::size_t>(state.range(0));
    gem::Message q{2, 13, true, 7, {}};
    Header(q.body, 0x00, n);
    std::size_t k = 0;
    // The header above already promises n items, so the table must supply that many. Runs include
    // both first and last, and k stops both loops at n, even in the middle of a run.
    for (const gem::model::PanelRun* r = gem::model::kPanelConstants; r->text != nullptr && k < n;
         ++r)
        for (int i = r->first; i <= r->last && k < n; ++i, ++k)
            U4(q.body, gem::model::PanelEcid(r->page, i));
    for (auto _ : state) b.eq.OnMessage(q);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(S2F13Constants)->Arg(1000);

void S6F11FromHandlerReport(benchmark::State& state) {
    Bench b;
    // Report 1 of the lot end's three values, linked to LotEnd.
    std::vector<std::uint8_t> define{0x01, 0x02};
    U4(define, 1);
    // A list of one report, which is itself a pair: the report's id, then the list of its value
    // ids.
    define.insert(define.end(), {0x01, 0x01, 0x01, 0x02});
    U4(define, 1);
    define.insert(define.end(), {0x01, 0x03});
    U4(define, gem::model::kDvLotEndDt);
    U4(define, gem::model::kDvLotEndCount);
    U4(define, gem::model::kDvLotEndMax);
    b.eq.OnMessage({2, 33, true, 2, define});
    std::vector<std::uint8_t> link{0x01, 0x02};
    U4(link, 1);
    link.insert(link.end(), {0x01, 0x01, 0x01, 0x02});
    U4(link, gem::model::kCeLotEnd);
    link.insert(link.end(), {0x01, 0x01});
    U4(link, 1);
    // Sent after the definition, because the link names report 1.
    b.eq.OnMessage({2, 35, true, 3, link});
    const std::int32_t lotend[] = {1, 322, 500};
    for (auto _ : state) b.eq.OnControlEvent(kEventLotend, lotend);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(S6F11FromHandlerReport);

}  // namespace

BENCHMARK_MAIN();
