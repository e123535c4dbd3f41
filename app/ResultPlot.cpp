#include "ResultPlot.h"

#include <algorithm>

#include "CsvFormat.h"

namespace {

bool SameSettings(const TRunConfig& a, const TRunConfig& b) {
  return a.Settings.Rounds == b.Settings.Rounds &&
         a.Settings.InitialShare == b.Settings.InitialShare &&
         a.Settings.DimSize == b.Settings.DimSize && a.Neumann == b.Neumann;
}

void AddTo(TResultPlot::TBand& band, std::vector<double>& sums, std::int64_t runs,
           std::size_t round, double value) {
  if (round >= sums.size()) {
    sums.resize(round + 1, 0.0);
    band.Mean.resize(round + 1, 0.0);
    band.Min.resize(round + 1, value);
    band.Max.resize(round + 1, value);
  }
  sums[round] += value;
  band.Mean[round] = sums[round] / static_cast<double>(runs);
  band.Min[round] = std::min(band.Min[round], value);
  band.Max[round] = std::max(band.Max[round], value);
}

}  // namespace

std::string TResultPlot::TCombination::Label() const {
  std::string label = std::to_string(First.Settings.Rounds) + " rounds, initial " +
                      CsvFormat::ShortReal(First.Settings.InitialShare) + ", " +
                      std::to_string(First.Settings.DimSize) + " traits, " +
                      (First.Neumann ? "von Neumann" : "Moore");
  if (Runs > 1) label += " (" + std::to_string(Runs) + " runs)";
  return label;
}

void TResultPlot::Add(const TRunResult& result) {
  auto found = std::find_if(combinations_.begin(), combinations_.end(), [&](const TCombination& c) {
    return SameSettings(c.First, result.Config);
  });
  std::size_t position = static_cast<std::size_t>(found - combinations_.begin());
  if (found == combinations_.end()) {
    combinations_.push_back(TCombination{result.Config, 0, {}, {}});
    entropySums_.emplace_back();
    changedSums_.emplace_back();
  }
  TCombination& combination = combinations_[position];
  ++combination.Runs;
  for (const TRoundReport& report : result.Reports) {
    const auto round = static_cast<std::size_t>(report.Round);
    AddTo(combination.Entropy, entropySums_[position], combination.Runs, round, report.Entropy);
    AddTo(combination.Changed, changedSums_[position], combination.Runs, round,
          static_cast<double>(report.Changed));
  }
}

bool TResultPlot::IsSupportedPath(const std::string& path) {
  auto endsWith = [&](const std::string& suffix) {
    return path.size() > suffix.size() &&
           path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return endsWith(".svg") || endsWith(".png");
}
