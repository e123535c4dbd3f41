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
  const auto& traits = settings.Traits;
  const auto& neighbourhoods = settings.Neighbourhoods;
  const std::int64_t repeat = settings.Repeat;

  // The initial shares and the mutation rates, each a list or a design's
  // points. With both sampled, a point carries both values and the
  // mutation loop has one turn that takes the point's.
  std::vector<double> initial = settings.Initial;
  std::vector<double> mutations = settings.Mutations;
  std::vector<std::optional<double>> pointMutation(initial.size());
  if (settings.Design) {
    const TDesign& design = *settings.Design;
    experiment.Design = design;
    const auto points = LatinHypercube(design.Samples, design.Dimensions(), experiment.BaseSeed);
    std::vector<double> sampledInitial, sampledMutation;
    for (const std::vector<double>& point : points) {
      TExperiment::TPoint used;
      std::size_t axis = 0;
      if (design.Initial)
        sampledInitial.push_back(used.Initial = InRange(*design.Initial, point[axis++]));
      if (design.Mutation)
        sampledMutation.push_back(used.Mutation = InRange(*design.Mutation, point[axis++]));
      experiment.DesignPoints.push_back(used);
    }
    if (design.Initial) {
      initial = sampledInitial;
      pointMutation.assign(initial.size(), std::nullopt);
      if (design.Mutation) {
        for (std::size_t i = 0; i < initial.size(); ++i) pointMutation[i] = sampledMutation[i];
        mutations = {0.0};
      }
    } else if (design.Mutation) {
      mutations = sampledMutation;
    }
  }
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
      for (std::size_t p = 0; p < initial.size(); ++p)
        for (const int d : traits)
          for (const bool neumann : neighbourhoods)
            for (const double listed : mutations)
              for (std::int64_t i = 0; i < repeat; ++i, ++index) {
                TRunConfig config;
                config.Index = index;
                config.Seed = experiment.BaseSeed + static_cast<std::uint32_t>(index);
                config.Settings = {r, initial[p], d, pointMutation[p].value_or(listed)};
                config.Neumann = neumann;
                config.Side = side;
                experiment.Runs.push_back(config);
              }
  experiment.Sizes = sizes;
  experiment.Rounds = rounds;
  experiment.Initial = initial;
  experiment.Traits = traits;
  experiment.Neighbourhoods = neighbourhoods;
  if (settings.Design && settings.Design->Initial && settings.Design->Mutation) {
    for (const std::optional<double>& mutation : pointMutation) {
      experiment.Mutations.push_back(*mutation);
    }
  } else {
    experiment.Mutations = mutations;
  }
  experiment.Repeat = repeat;
  return experiment;
}

int TExperiment::LargestSide() const {
  return Sizes.empty() ? GridSize : *std::max_element(Sizes.begin(), Sizes.end());
}

std::int32_t TExperiment::LongestRun() const {
  return Rounds.empty() ? 1 : *std::max_element(Rounds.begin(), Rounds.end());
}
