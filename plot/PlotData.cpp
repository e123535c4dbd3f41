#include "plot/PlotData.h"

#include <algorithm>
#include <cmath>

#include "output/CsvFormat.h"

namespace {

constexpr std::array<std::string_view, MeasureCount> MeasureNames = {
    "entropy", "changed", "ones", "clusters", "largest", "interface"};

std::string NeighbourhoodText(bool neumann) {
  return neumann ? "von Neumann" : "Moore";
}

}  // namespace

std::string_view MeasureName(TMeasure measure) {
  return MeasureNames[static_cast<std::size_t>(measure)];
}

std::optional<TMeasure> ParseMeasure(std::string_view name) {
  for (std::size_t i = 0; i < MeasureNames.size(); ++i) {
    if (MeasureNames[i] == name) return static_cast<TMeasure>(i);
  }
  return {};
}

double MeasureValue(const TRoundReport& report, TMeasure measure) {
  switch (measure) {
    case TMeasure::Entropy:
      return report.Entropy;
    case TMeasure::Changed:
      return report.Changed;
    case TMeasure::Ones:
      return report.Ones;
    case TMeasure::Clusters:
      return report.Clusters;
    case TMeasure::Largest:
      return report.Largest;
    case TMeasure::Interface:
      return static_cast<double>(report.Interface);
  }
  return 0.0;
}

void TPlotData::Add(const TRunConfig& run, const std::vector<TRoundReport>& reports) {
  if (reports.empty()) return;
  auto found = std::find_if(combinations_.begin(), combinations_.end(),
                            [&](const TCombination& c) { return c.First.SameSettings(run); });
  auto position = static_cast<std::size_t>(found - combinations_.begin());
  if (found == combinations_.end()) {
    combinations_.emplace_back().First = run;
    sums_.emplace_back();
  } else if (run.Index < found->First.Index) {
    found->First = run;
  }
  // Combinations stay in the order of their lowest run index.
  while (position > 0 &&
         combinations_[position - 1].First.Index > combinations_[position].First.Index) {
    std::swap(combinations_[position - 1], combinations_[position]);
    std::swap(sums_[position - 1], sums_[position]);
    --position;
  }
  TCombination& combination = combinations_[position];
  TSums& sums = sums_[position];
  ++combination.Runs;
  ++runs_;
  // Runs of one combination report the same rounds; one cut short has a
  // first part of them, and each point is the mean of the runs that reach it.
  if (reports.size() > combination.Rounds.size()) {
    const std::size_t points = reports.size();
    for (std::size_t i = combination.Rounds.size(); i < points; ++i) {
      combination.Rounds.push_back(reports[i].Round);
    }
    for (TSeries& series : combination.Measures) {
      series.Mean.resize(points);
      series.Min.resize(points);
      series.Max.resize(points);
    }
    for (std::vector<TExactSum>& measureSums : sums.Sums) measureSums.resize(points);
    sums.Count.resize(points);
  }
  for (std::size_t i = 0; i < reports.size(); ++i) ++sums.Count[i];
  for (int m = 0; m < MeasureCount; ++m) {
    TSeries& series = combination.Measures[static_cast<std::size_t>(m)];
    std::vector<TExactSum>& measureSums = sums.Sums[static_cast<std::size_t>(m)];
    for (std::size_t i = 0; i < reports.size(); ++i) {
      const double value = MeasureValue(reports[i], static_cast<TMeasure>(m));
      measureSums[i] += static_cast<TExactSum>(std::nearbyint(std::ldexp(value, 64)));
      const std::int64_t count = sums.Count[i];
      series.Mean[i] =
          std::ldexp(static_cast<double>(measureSums[i]), -64) / static_cast<double>(count);
      series.Min[i] = count == 1 ? value : std::min(series.Min[i], value);
      series.Max[i] = count == 1 ? value : std::max(series.Max[i], value);
    }
  }
}

TPlotData::TVarying TPlotData::Varying() const {
  TVarying varying;
  if (combinations_.empty()) return varying;
  const TRunConfig& first = combinations_.front().First;
  for (const TCombination& c : combinations_) {
    varying.Side |= c.First.Side != first.Side;
    varying.Rounds |= c.First.Settings.Rounds != first.Settings.Rounds;
    varying.Initial |= c.First.Settings.InitialShare != first.Settings.InitialShare;
    varying.Traits |= c.First.Settings.DimSize != first.Settings.DimSize;
    varying.Neighbourhood |= c.First.Neumann != first.Neumann;
    varying.Mutation |= c.First.Settings.Mutation != first.Settings.Mutation;
  }
  return varying;
}

std::string TPlotData::Describe(const TRunConfig& run, const TVarying& which) {
  std::string text;
  auto add = [&](const std::string& piece) {
    if (!text.empty()) text += ", ";
    text += piece;
  };
  if (which.Side) add("side " + std::to_string(run.Side));
  if (which.Rounds) {
    add(std::to_string(run.Settings.Rounds) + (run.Settings.Rounds == 1 ? " round" : " rounds"));
  }
  if (which.Initial) add("initial " + CsvFormat::ShortReal(run.Settings.InitialShare));
  if (which.Traits) {
    add(std::to_string(run.Settings.DimSize) + (run.Settings.DimSize == 1 ? " trait" : " traits"));
  }
  if (which.Neighbourhood) add(NeighbourhoodText(run.Neumann));
  if (which.Mutation) add("mutation " + CsvFormat::ShortReal(run.Settings.Mutation));
  return text;
}

std::string TPlotData::Label(const TCombination& combination) const {
  const TVarying varying = Varying();
  const std::string label = Describe(combination.First, varying);
  return label.empty() ? Shared() : label;
}

std::string TPlotData::Shared(bool withSide) const {
  if (combinations_.empty()) return {};
  const TVarying varying = Varying();
  TVarying shared;
  shared.Side = withSide && !varying.Side;
  shared.Rounds = !varying.Rounds;
  shared.Initial = !varying.Initial;
  shared.Traits = !varying.Traits;
  shared.Neighbourhood = !varying.Neighbourhood;
  // Mutation means nothing to Moore runs: named only where it acts.
  const TRunConfig& first = combinations_.front().First;
  shared.Mutation = !varying.Mutation && first.Neumann && !varying.Neighbourhood;
  return Describe(first, shared);
}
