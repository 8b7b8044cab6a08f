// Cost of the password page: a login that must try all eight slots (no slot
// matches), and the confirmation of a change, which checks all eight slots
// for reuse and then the first entry. Argon2id dominates both.
#include "panel/access.h"
#include "panel/families.h"
#include "panel/panel.h"
#include "panel/passwords.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Every slot holds a password (the worst case: nothing is skipped).
void FillEverySlot() {
    orx::PanelPlugFamilies();
    orx::PanelReset();
    for (int slot = 0; slot < orx::kPasswordSlots; ++slot) {
        orx::Digest d{};
        (void)orx::PasswordDigest("SLOT" + std::to_string(slot) + "PW", d);
        orx::PasswordSlotSet(slot, d);
    }
}

void BM_LoginTriesEverySlot(benchmark::State& state) {
    FillEverySlot();
    for (auto _ : state) {
        if (orx::PanelStorePrmt(500, 1, 2, "NOSUCH", true) != orx::kNoUsableSlot)
            state.SkipWithError("login did not fail");
    }
    orx::PanelReset();
}
BENCHMARK(BM_LoginTriesEverySlot)->Unit(benchmark::kMillisecond);

void BM_ChangeConfirmationChecksEverySlot(benchmark::State& state) {
    FillEverySlot();
    orx::PasswordSlotEmpty(2);  // the slot the change sets
    for (auto _ : state) {
        state.PauseTiming();
        orx::PasswordSlotEmpty(2);
        (void)orx::PanelPageFunction(500, 0);
        (void)orx::PanelStorePrmt(500, 1, 2, "NEWPW2", true);
        state.ResumeTiming();
        if (orx::PanelStorePrmt(500, 1, 2, "NEWPW2", true) != orx::kLevel2Changed)
            state.SkipWithError("change did not go through");
    }
    orx::PanelReset();
}
BENCHMARK(BM_ChangeConfirmationChecksEverySlot)->Unit(benchmark::kMillisecond);

void BM_PasswordDigest(benchmark::State& state) {
    orx::Digest d{};
    for (auto _ : state) benchmark::DoNotOptimize(orx::PasswordDigest("NEWPW2", d));
}
BENCHMARK(BM_PasswordDigest)->Unit(benchmark::kMillisecond);

}  // namespace
