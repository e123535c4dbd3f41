#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QSlider>
#include <string>
#include <vector>

#include "BitBtn.h"
#include "Form1.h"
#include "HeadlessView.h"
#include "RadioGroup.h"
#include "RunDriver.h"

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

BENCHMARK(BM_HeadlessRun)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowRun)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
