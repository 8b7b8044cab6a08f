// console_bench: the console's windows against the real control (registered
// into a temporary class registry), offscreen.
//
//   PageBrowserShow/131        entering the largest page (131: 1703
//                              parameters, 2 fields): every row read through
//                              PrmtGetCall / PfldGetCall (goal < 5 ms)
//   PageBrowserWindowShow/131  the same, with the window's tables filled
//   StatisticsPlotsRedraw/N    the plots of a session of N samples updated
//                              and drawn (goal < 16 ms for 10 000)
#include "console/form_main.h"
#include "console/page_browser_model.h"
#include "console/page_browser_window.h"
#include "console/statistics_window.h"

#include <objbase.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChartView>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Not an owner: it points at the form in main and is set only while the benchmarks run. The
// functions below dereference it without a test, so they must not be called outside that span.
orxconsole::TfrmOCXMain* gForm = nullptr;

void PageBrowserShow(benchmark::State& state) {
    // The model is built once, outside the timed loop, so only Show and the access to its result
    // are measured.
    orxconsole::PageBrowserModel model(*gForm->Orx);
    const auto page = static_cast<std::int16_t>(state.range(0));
    for (auto _ : state) {
        if (!model.Show(page)) state.SkipWithError("no such page");
        benchmark::DoNotOptimize(model.Parameters().data());
    }
    // Taken after the loop, from the last page shown. For page 131 this gives 1703 + 2 = 1705
    // rows.
    state.counters["rows"] = static_cast<double>(model.Parameters().size() + model.Fields().size());
}
BENCHMARK(PageBrowserShow)->Arg(131)->Arg(1)->Unit(benchmark::kMillisecond);

void PageBrowserWindowShow(benchmark::State& state) {
    orxconsole::PageBrowserWindow window(*gForm->Orx);
    window.show();
    // Handling the pending events here keeps the cost of first showing the window out of the timed
    // loop.
    QCoreApplication::processEvents();
    const auto page = static_cast<std::int16_t>(state.range(0));
    // No events are processed inside the loop, so work that Qt queues for later is not part of the
    // figure.
    for (auto _ : state) window.ShowPage(page);
}
BENCHMARK(PageBrowserWindowShow)->Arg(131)->Unit(benchmark::kMillisecond);

void StatisticsPlotsRedraw(benchmark::State& state) {
    orxconsole::StatisticsWindow window(*gForm->Orx);
    // A fixed size keeps the drawing cost comparable between runs and sample counts.
    window.resize(1000, 600);
    window.show();
    QCoreApplication::processEvents();
    const int samples = static_cast<int>(state.range(0));
    for (int i = 0; i < samples; ++i) {
        orxconsole::StatSample s;
        // Samples lie one second apart.
        s.msecs = 1000LL * i;
        // The vector gets its full length first, because the loop below assigns by index.
        s.values.assign(orxconsole::kCounterCount, 0);
        for (int c = 0; c < orxconsole::kCounterCount; ++c)
            s.values[static_cast<std::size_t>(c)] = (i * (c + 1)) % 1000;
        window.Model().AddSample(std::move(s));
    }
    // The picks are made once, before timing, so every pass redraws the same selection.
    window.Pick(3, true);
    window.Pick(6, true);
    window.Pick(7, true);
    // Allocated once at the window's size, so the allocation is not timed.
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Updating the plots and drawing them are timed together. The painter lives for one pass
        // only, which ends its use of the image before the next pass opens another on it.
        window.Update();
        // Draws the window as the screen would, charts included.
        QPainter painter(&image);
        window.render(&painter);
    }
}
BENCHMARK(StatisticsPlotsRedraw)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which chooses its platform plugin while being constructed. A
    // value set by the caller is kept, so the run can also be made on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir registry;
    // Set before the registration process starts, so that the child inherits it and writes to the
    // same temporary registry this process uses. The directory is removed when main returns.
    if (!registry.isValid() || setenv("ORX_COM_REGISTRY", qPrintable(registry.path()), 1) != 0)
        return 1;
    QProcess regsvr;
    regsvr.start(QStringLiteral(ORX_TEST_REGSVR),
                 {QStringLiteral("-s"), QStringLiteral(ORX_TEST_MODULE)});
    // waitForFinished is false on a timeout of 60 seconds and also when the program could not be
    // started; the exit code is looked at only after it succeeded.
    if (!regsvr.waitForFinished(60000) || regsvr.exitCode() != 0) {
        std::fprintf(stderr, "console_bench: the control could not be registered\n");
        return 1;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    int rc = 0;
    {
        // The inner scope destroys the form, and the control it holds, before CoUninitialize.
        // Without it the control would be released after COM had been shut down.
        orxconsole::TfrmOCXMain form;
        if (!form.Orx->Created()) {
            std::fprintf(stderr, "console_bench: the control could not be created\n");
            rc = 1;
        } else {
            form.show();
            QCoreApplication::processEvents();
            // Set only once the control exists and the form is shown, and cleared again before the
            // form is destroyed.
            gForm = &form;
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            gForm = nullptr;
        }
    }
    CoUninitialize();
    return rc;
}
