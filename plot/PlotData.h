#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/RunConfig.h"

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
// the least and the greatest over its runs.
//
// Runs may be added in any order (a sweep hands them back as they finish, a
// table holds them by index) and the figures come out the same to the last
// bit: combinations are kept in the order of their lowest run index, and the
// means come from exact sums.
class TPlotData {
 public:
  struct TSeries {
    std::vector<double> Mean, Min, Max;  // by point, as Rounds
  };
  struct TCombination {
    TRunConfig First;  // the settings, with the index and seed of its lowest run
    std::int64_t Runs = 0;
    // The reported rounds, ascending: those of its longest run (a run cut
    // short reports a first part of them).
    std::vector<std::int32_t> Rounds;
    std::array<TSeries, MeasureCount> Measures;
    const TSeries& Of(TMeasure measure) const { return Measures[static_cast<int>(measure)]; }
  };

  // Adds a run's reports (in round order).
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
  // The settings of run that which picks, in the order side, rounds,
  // initial, traits, neighbourhood, mutation ("initial 0.3, von Neumann").
  static std::string Describe(const TRunConfig& run, const TVarying& which);
  // A legend's name for a combination: its varying settings
  // ("initial 0.3, von Neumann"); the settings all share when none varies.
  std::string Label(const TCombination& combination) const;
  // The settings all combinations share, for a title ("side 50, 2 traits"),
  // the side left out when withSide is false.
  std::string Shared(bool withSide = true) const;

 private:
  // A sum of values in units of 2^-64: wide enough for a million runs of
  // the largest lattice, and exact, so that it does not depend on the order
  // of its terms.
  __extension__ typedef __int128 TExactSum;
  struct TSums {
    std::array<std::vector<TExactSum>, MeasureCount> Sums;  // by measure and point
    std::vector<std::int64_t> Count;                        // runs by point
  };

  std::vector<TCombination> combinations_;
  std::vector<TSums> sums_;  // as combinations_
  std::int64_t runs_ = 0;
};
