#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RunConfig.h"

// The measures a plot can show, one panel each.
enum class TMeasure { Entropy, Changed, Ones, Clusters, Largest, Interface };
constexpr int MeasureCount = 6;

// The measure's name as the table's column and --measures call it.
std::string_view MeasureName(TMeasure measure);
std::optional<TMeasure> ParseMeasure(std::string_view name);
double MeasureValue(const TRoundReport& report, TMeasure measure);

// The figures of finished runs gathered for a plot: the runs are grouped by
// combination of settings (everything but their place and seed), and for
// each combination every measure is kept per reported round as the mean,
// the least and the greatest over its runs. Runs are added in any order;
// combinations keep the order in which their first run came.
class TPlotData {
 public:
  struct TSeries {
    std::vector<double> Mean, Min, Max;  // by point, as Rounds
  };
  struct TCombination {
    TRunConfig First;  // the settings (index and seed of its first run)
    std::int64_t Runs = 0;
    std::vector<std::int32_t> Rounds;  // the reported rounds, ascending
    std::array<TSeries, MeasureCount> Measures;
    const TSeries& Of(TMeasure measure) const { return Measures[static_cast<int>(measure)]; }
  };

  // Adds a finished run's reports (in round order).
  void Add(const TRunConfig& run, const std::vector<TRoundReport>& reports);
  const std::vector<TCombination>& Combinations() const { return combinations_; }
  std::int64_t Runs() const { return runs_; }
  bool Empty() const { return combinations_.empty(); }

  // Which settings differ between combinations: a legend names only these.
  struct TVarying {
    bool Side = false, Rounds = false, Initial = false, Traits = false, Neighbourhood = false,
         Mutation = false;
  };
  TVarying Varying() const;
  // A legend's name for a combination: its varying settings
  // ("initial 0.3, von Neumann"); the settings all share when none varies.
  std::string Label(const TCombination& combination) const;
  // The settings all combinations share, for a title ("side 50, 2 traits").
  std::string Shared() const;

 private:
  std::vector<TCombination> combinations_;
  // Sums by combination, measure and point, for the means.
  std::vector<std::array<std::vector<double>, MeasureCount>> sums_;
  std::int64_t runs_ = 0;
};
