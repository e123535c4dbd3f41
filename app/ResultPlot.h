#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Sweep.h"

// Gathers the reports of finished runs by combination of settings (rounds,
// initial share, traits, neighbourhood) and draws entropy per round and
// opinion changes per round: one line for a single run, the mean with a
// min-to-max band per combination for a sweep.
class TResultPlot {
 public:
  struct TBand {
    std::vector<double> Mean, Min, Max;  // by round, 0 = the start
  };
  struct TCombination {
    TRunConfig First;  // settings of the combination (index and seed of its first run)
    std::int64_t Runs = 0;
    TBand Entropy, Changed;
    std::string Label() const;
  };

  void Add(const TRunResult& result);
  const std::vector<TCombination>& Combinations() const { return combinations_; }

  // Writes the chart to path, as SVG or PNG by its ending (".svg", ".png").
  // Returns an empty string on success, else what went wrong.
  std::string Save(const std::string& path) const;

  static bool IsSupportedPath(const std::string& path);

 private:
  std::vector<TCombination> combinations_;
  std::vector<std::vector<double>> entropySums_, changedSums_;
};
