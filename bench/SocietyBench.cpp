#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "model/ClusterCounter.h"
#include "output/SnapshotPng.h"
#include "run/HeadlessView.h"
#include "run/RunDriver.h"

namespace {

// A Moore run with initial share 0.5 and two traits that never ends by
// itself, started on a lattice of the given side.
struct TEndlessMooreRun {
  TEndlessMooreRun(int side, std::uint32_t seed) : Society(side), Random(seed) { Driver.Start(); }
  TSociety Society;
  TRandomSource Random;
  THeadlessView View;
  TFixedNeighbourhood Moore{false};
  TRunDriver Driver{Society, Random, View, Moore,
                    TRunSettings{std::numeric_limits<std::int32_t>::max(), 0.5, 2}};
};

// One round (shuffle, every agent updated once, the report) on a lattice of
// the given side, Moore, initial share 0.5, two traits. Items are agents,
// so the time per agent shows whether the cost stays flat as the side grows.
void BM_Round(benchmark::State& state) {
  TEndlessMooreRun run(static_cast<int>(state.range(0)), 12345u);
  for (auto _ : state) {
    run.Driver.Advance(run.Society.AgentCount());
  }
  state.SetItemsProcessed(state.iterations() * run.Society.AgentCount());
  benchmark::DoNotOptimize(run.Driver.Entropy());
}
BENCHMARK(BM_Round)->ArgsProduct({{50, 500, 1000, 2000, 4000}})->Unit(benchmark::kMicrosecond);

// The visiting order alone: the identity, then ten exchanges per agent at
// positions drawn at random. Items are agents, as for a round.
void BM_Shuffle(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  TSociety society(side);
  TRandomSource random(12345u);
  THeadlessView view;
  TFixedNeighbourhood moore(false);
  TRunDriver driver(society, random, view, moore, TRunSettings{1, 0.5, 2});
  for (auto _ : state) driver.Shuffle();
  state.SetItemsProcessed(state.iterations() * society.AgentCount());
}
BENCHMARK(BM_Shuffle)->Arg(50)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);

// The cluster measures of one report, beside BM_Round at the same sides: on
// lattices of such runs after `rounds` rounds (0: the random start, where
// groups are smallest and most numerous), with von Neumann (1) or Moore (0)
// groups. Small lattices are measured in turn from 16 runs, so that the
// branch predictor cannot learn one lattice by heart as it could not in a
// real run either. Items are agents, as in BM_Round.
void BM_ClusterMeasures(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const bool neumann = state.range(1) != 0;
  const int runs = side * side <= 250'000 ? 16 : 1;
  std::vector<std::unique_ptr<TEndlessMooreRun>> societies;
  for (int run = 0; run < runs; ++run) {
    societies.push_back(
        std::make_unique<TEndlessMooreRun>(side, 12345u + static_cast<std::uint32_t>(run)));
    for (std::int64_t r = 0; r < state.range(2); ++r) societies.back()->Driver.AdvanceToRoundEnd();
  }
  TClusterCounter counter;
  TLatticeMeasures measures;
  std::size_t next = 0;
  for (auto _ : state) {
    measures = counter.Measure(societies[next]->Society, neumann);
    benchmark::DoNotOptimize(measures);
    next = next + 1 == societies.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(state.iterations() * side * side);
  state.counters["clusters"] = measures.Clusters;
}
BENCHMARK(BM_ClusterMeasures)
    ->ArgNames({"side", "neumann", "rounds"})
    ->ArgsProduct({{50, 2000}, {0, 1}, {0, 1, 10}})
    ->Unit(benchmark::kMicrosecond);

// One PNG snapshot in memory, on the lattice of a run like BM_Round's after
// `rounds` rounds (0: the random start, the hardest to compress). Items are
// agents; the picture's size in bytes is a counter.
void BM_SnapshotPng(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  TEndlessMooreRun run(side, 12345u);
  for (std::int64_t r = 0; r < state.range(1); ++r) run.Driver.AdvanceToRoundEnd();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t> png = EncodeSnapshotPng(run.Society);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.SetItemsProcessed(state.iterations() * side * side);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SnapshotPng)
    ->ArgNames({"side", "rounds"})
    ->ArgsProduct({{50, 2000}, {0, 10}})
    ->Unit(benchmark::kMicrosecond);

// A whole run as the headless runner makes it: 1000 rounds on the 50 x 50
// lattice, Moore, initial share 0.5, two traits, with its log kept.
void BM_WholeRun1000Rounds(benchmark::State& state) {
  std::uint32_t seed = 1;
  for (auto _ : state) {
    TSociety society;
    TRandomSource random(seed++);
    std::vector<std::string> log;
    THeadlessView view(&log);
    TFixedNeighbourhood moore(false);
    TRunDriver driver(society, random, view, moore, TRunSettings{1000, 0.5, 2});
    driver.RunToEnd();
    benchmark::DoNotOptimize(log.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000 * 2500);
}
BENCHMARK(BM_WholeRun1000Rounds)->Unit(benchmark::kMillisecond);

// The same with the von Neumann neighbourhood and ten traits: mutation
// after every round adds 25,000 draws to the 50,000 of the shuffle.
void BM_WholeRun1000RoundsNeumannTenTraits(benchmark::State& state) {
  std::uint32_t seed = 1;
  for (auto _ : state) {
    TSociety society;
    TRandomSource random(seed++);
    THeadlessView view;
    TFixedNeighbourhood neumann(true);
    TRunDriver driver(society, random, view, neumann, TRunSettings{1000, 0.5, 10});
    driver.RunToEnd();
    benchmark::DoNotOptimize(view.Reports().data());
  }
  state.SetItemsProcessed(state.iterations() * 1000 * 2500);
}
BENCHMARK(BM_WholeRun1000RoundsNeumannTenTraits)->Unit(benchmark::kMillisecond);

// The generator alone: 50 million dependent real draws, the floor of a
// 1000-round run's shuffles.
void BM_FiftyMillionDraws(benchmark::State& state) {
  TRandomSource random(7u);
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 0; i < 50'000'000; ++i) sum += random.NextReal();
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_FiftyMillionDraws)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
