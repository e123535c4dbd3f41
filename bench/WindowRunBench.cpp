#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSlider>
#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "run/HeadlessRun.h"
#include "run/HeadlessView.h"
#include "run/RunDriver.h"
#include "ui/ChartWindow.h"
#include "ui/Form1.h"
#include "ui/widgets/BitBtn.h"
#include "ui/widgets/RadioGroup.h"

namespace {

constexpr std::int32_t Rounds = 1000;

// The run without a window, its log kept as the headless runner does.
void BM_HeadlessRun(benchmark::State& state) {
  for (auto _ : state) {
    TSociety society(GridSize);
    TRandomSource random(1u);
    std::vector<std::string> log;
    THeadlessView view(&log);
    TFixedNeighbourhood moore(false);
    TRunDriver driver(society, random, view, moore, {Rounds, 0.5, 2});
    driver.RunToEnd();
    benchmark::DoNotOptimize(log.data());
  }
}

// From the click on "Start" to the run's end in the window at the fastest
// speed, through the event loop, the map and the log shown on the way.
void BM_WindowRun(benchmark::State& state) {
  TForm1 form;
  form.show();
  form.Find<TRadioGroup>("RadioGroup1")->SetItemIndex(3);
  form.Find<QSlider>("TrackBar1")->setValue(TRunPace::Fastest);
  for (auto _ : state) {
    QEventLoop loop;
    QObject::connect(&form.Control(), &TRunControl::RunEnded, &loop, &QEventLoop::quit);
    form.Find<TBitBtn>("BitBtn1")->click();
    loop.exec();
    state.PauseTiming();
    form.ClearLog();
    state.ResumeTiming();
  }
}

// The same with the live chart open beside the window, after as many earlier
// runs of 1000 rounds as the argument says, drawn in grey behind the run
// (each iteration's run adds one more, but for 0).
void BM_WindowRunWithChart(benchmark::State& state) {
  TForm1 form;
  form.show();
  form.Find<TRadioGroup>("RadioGroup1")->SetItemIndex(3);
  form.Find<QSlider>("TrackBar1")->setValue(TRunPace::Fastest);
  form.ShowChart();
  auto run = [&form] {
    QEventLoop loop;
    QObject::connect(&form.Control(), &TRunControl::RunEnded, &loop, &QEventLoop::quit);
    form.Find<TBitBtn>("BitBtn1")->click();
    loop.exec();
  };
  const auto earlier = static_cast<std::size_t>(state.range(0));
  for (std::size_t i = 0; i < earlier; ++i) {
    run();
    form.ClearLog();
  }
  for (auto _ : state) {
    run();
    state.PauseTiming();
    form.ClearLog();
    // none earlier stays none; otherwise each run adds one
    if (earlier == 0) form.Chart()->ClearEarlier();
    state.ResumeTiming();
  }
  state.counters["earlier_runs_at_end"] = static_cast<double>(form.History().Earlier().size());
}

// What one redraw of the live chart costs at the size it opens at: laying
// out the figure for a finished run of 1000 rounds and painting it, with as
// many earlier runs of 1000 rounds in grey as the argument says.
void BM_ChartRedraw(benchmark::State& state) {
  TRunHistory history;
  const std::atomic<bool> never{false};
  for (std::int64_t run = 0; run <= state.range(0); ++run) {
    const TRunConfig config{run, static_cast<std::uint32_t>(run), {Rounds, 0.5, 2}, false};
    history.BeginRun(config);
    RunHeadless(
        config, ".", {},
        [&history](const TRoundReport& report, const TSociety&, const TSpareThreads&) {
          history.Add(report);
        },
        never);
  }
  TChartWindow chart(history);
  chart.resize(TChartWindow::DefaultSize());
  chart.show();
  auto* widget = chart.findChild<QWidget*>("Chart");
  for (auto _ : state) {
    chart.Refresh();
    widget->repaint();
  }
}

double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0.0;
}

// A session at the window: 30 runs of 1000 rounds at the fastest speed,
// with the log cleared after each run (argument 1) or kept (0). Reports the
// resident memory before the first run and after the last, and the time
// the window then takes to close.
void BM_WindowSessionMemory(benchmark::State& state) {
  const bool clear = state.range(0) != 0;
  for (auto _ : state) {
    auto form = std::make_unique<TForm1>();
    form->show();
    form->Find<TRadioGroup>("RadioGroup1")->SetItemIndex(3);
    form->Find<QSlider>("TrackBar1")->setValue(TRunPace::Fastest);
    const double before = ResidentMegabytes();
    for (int run = 0; run < 30; ++run) {
      QEventLoop loop;
      QObject::connect(&form->Control(), &TRunControl::RunEnded, &loop, &QEventLoop::quit);
      form->Find<TBitBtn>("BitBtn1")->click();
      loop.exec();
      if (clear) form->ClearLog();
    }
    state.counters["rss_before_MB"] = before;
    state.counters["rss_after_MB"] = ResidentMegabytes();
    QElapsedTimer closing;
    closing.start();
    form->close();
    form.reset();
    state.counters["close_ms"] = static_cast<double>(closing.nsecsElapsed()) * 1e-6;
  }
}

BENCHMARK(BM_HeadlessRun)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowRun)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChartRedraw)->Arg(0)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowRunWithChart)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowSessionMemory)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
