// Cost of the transfer preparation, which a full transfer runs five times
// (once per column of its parameter list): on the load state, and with the
// operator lock and the options set so that every rule reads its words.
#include "datamgr/datamgr.h"
#include "datamgr/prepare.h"
#include "panel/families.h"
#include "panel/panel.h"

#include <benchmark/benchmark.h>

namespace {

void Prepare(benchmark::State& state, bool configured) {
    orx::PanelReset();
    orx::PanelPlugFamilies();
    orx::DatamgrInstall();
    if (configured) {
        for (int word : {2, 11, 18, 22, 25, 26, 27}) orx::MachineConfig[word] = 1;
    }
    for (auto _ : state) orx::TransferPrepare();
    orx::PanelReset();
}

void BM_TransferPrepareLoadState(benchmark::State& state) {
    Prepare(state, false);
}
BENCHMARK(BM_TransferPrepareLoadState);

void BM_TransferPrepareEveryOption(benchmark::State& state) {
    Prepare(state, true);
}
BENCHMARK(BM_TransferPrepareEveryOption);

}  // namespace
