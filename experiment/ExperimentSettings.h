#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "experiment/Design.h"
#include "model/Society.h"
#include "plot/PlotOptions.h"
#include "run/ReportPlan.h"
#include "run/RunConfig.h"

// What a front end asks of an experiment, checked value by value: lists of
// settings that sweep over every combination, and where its outputs go. The
// defaults here are the programs' defaults.
struct TExperimentSettings {
  std::vector<int> Sizes = {GridSize};
  std::vector<std::int32_t> Rounds = {TRunSettings{}.Rounds};
  std::vector<double> Initial = {TRunSettings{}.InitialShare};
  std::vector<int> Traits = {TRunSettings{}.DimSize};
  std::vector<bool> Neighbourhoods = {false};  // true: von Neumann
  std::vector<double> Mutations = {TRunSettings{}.Mutation};
  std::int64_t Repeat = 1;
  // A sampling design: its points take the place of the initial shares
  // and mutation rates it samples; the other lists combine with them.
  std::optional<TDesign> Design;
  // Run i uses Seed + i; without it, the clock's.
  std::optional<std::uint32_t> Seed;
  // Runs at once; without it, the cores, fewer when memory is short.
  std::optional<int> Jobs;
  // Threads per run; without it, the cores that the runs at once leave free.
  std::optional<int> Threads;
  TReportPlan Plan;

  // The table (- for standard output), the plot and the snapshots' folder;
  // empty for none.
  std::string Csv;
  std::string Plot;
  TPlotOptions PlotOptions;
  std::string Snapshots;
  // Continue the experiment whose table Csv an interrupted one left.
  bool Resume = false;
};

// The most runs an experiment may have, and runs at once in a process.
constexpr std::int64_t MaxRuns = 1'000'000;
constexpr int MaxJobs = 4096;
// The most threads a run may have.
constexpr int MaxThreads = 1024;
