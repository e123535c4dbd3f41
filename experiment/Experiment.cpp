#include "experiment/Experiment.h"

#include <algorithm>
#include <string>

#include "experiment/BadInput.h"

TExperiment BuildExperiment(const TExperimentSettings& settings, std::uint32_t clockSeed) {
  TExperiment experiment;
  experiment.Plan = settings.Plan;
  experiment.Measures = settings.PlotOptions.Measures;
  experiment.PlotDpi = settings.PlotOptions.Dpi;
  experiment.Jobs = settings.Jobs;
  experiment.Threads = settings.Threads;
  experiment.SeedGiven = settings.Seed.has_value();
  experiment.BaseSeed = settings.Seed.value_or(clockSeed);

  const auto& sizes = settings.Sizes;
  const auto& rounds = settings.Rounds;
  const auto& initial = settings.Initial;
  const auto& traits = settings.Traits;
  const auto& neighbourhoods = settings.Neighbourhoods;
  const auto& mutations = settings.Mutations;
  const std::int64_t repeat = settings.Repeat;
  const std::int64_t combinations =
      static_cast<std::int64_t>(sizes.size() * rounds.size() * initial.size() * traits.size() *
                                neighbourhoods.size() * mutations.size());
  if (combinations > MaxRuns / repeat) {
    throw TBadInput("--repeat: the sweep would make " + std::to_string(combinations) + " x " +
                    std::to_string(repeat) + " runs; at most " + std::to_string(MaxRuns) +
                    " are allowed");
  }
  std::int64_t index = 0;
  for (const int side : sizes)
    for (const std::int32_t r : rounds)
      for (const double s : initial)
        for (const int d : traits)
          for (const bool neumann : neighbourhoods)
            for (const double mutation : mutations)
              for (std::int64_t i = 0; i < repeat; ++i, ++index) {
                TRunConfig config;
                config.Index = index;
                config.Seed = experiment.BaseSeed + static_cast<std::uint32_t>(index);
                config.Settings = {r, s, d, mutation};
                config.Neumann = neumann;
                config.Side = side;
                experiment.Runs.push_back(config);
              }
  experiment.Sizes = sizes;
  experiment.Rounds = rounds;
  experiment.Initial = initial;
  experiment.Traits = traits;
  experiment.Neighbourhoods = neighbourhoods;
  experiment.Mutations = mutations;
  experiment.Repeat = repeat;
  return experiment;
}

int TExperiment::LargestSide() const {
  return Sizes.empty() ? GridSize : *std::max_element(Sizes.begin(), Sizes.end());
}

std::int32_t TExperiment::LongestRun() const {
  return Rounds.empty() ? 1 : *std::max_element(Rounds.begin(), Rounds.end());
}
