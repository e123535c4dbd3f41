#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "plot/PlotData.h"
#include "plot/PlotOptions.h"
#include "run/ReportPlan.h"
#include "run/RunConfig.h"

// Bad input: the message names the option and what it allows.
class TBadInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// society-run's options as given, before they are checked.
struct TCommandOptions {
  std::string Rounds = "10";
  std::string Initial = "0.5";
  std::string Traits = "2";
  std::string Neighbourhood = "moore";
  bool Neumann = false;
  std::string Repeat = "1";
  std::string Seed;  // empty: not given
  std::string Size = "50";
  std::string Mutation = "0.005";
  std::string Jobs;  // empty: not given
  std::string Csv;
  std::string Plot;
  std::string Every = "1";
  bool Summary = false;
  std::string Snapshots;
  std::string Measures = "entropy,ones,clusters,changed";
  std::string PlotDpi = "300";
  bool Quiet = false;
  bool Resume = false;
};

// The runs of an experiment, numbered in a fixed order: lattice size, then
// rounds, initial share, traits, neighbourhood, mutation and repetition, the
// last changing fastest. Run i's seed is the base seed plus i (mod 2^32), so
// any run repeats alone.
struct TExperiment {
  std::vector<TRunConfig> Runs;
  bool SeedGiven = false;
  std::uint32_t BaseSeed = 0;
  std::optional<int> Jobs;  // as given
  TReportPlan Plan;
  std::vector<TMeasure> Measures;
  int PlotDpi = 300;
  // The lists as given, parsed, for the experiment's description.
  std::vector<int> Sizes;
  std::vector<std::int32_t> Rounds;
  std::vector<double> Initial;
  std::vector<int> Traits;
  std::vector<bool> Neighbourhoods;
  std::vector<double> Mutations;
  std::int64_t Repeat = 1;

  int LargestSide() const;
  std::int32_t LongestRun() const;
};

constexpr std::int64_t MaxRuns = 1'000'000;
constexpr int MaxJobs = 4096;

// Checks a plot's --measures and --plot-dpi as given. Throws TBadInput.
TPlotOptions ParsePlotOptions(const std::string& measures, const std::string& dpi);

// Checks the options and builds the experiment's runs; without a seed the
// base seed is clockSeed. Throws TBadInput.
TExperiment BuildExperiment(const TCommandOptions& options, std::uint32_t clockSeed);
