/*
 * Gathers the reports of many runs into per-round mean, least and greatest values, and names each
 * group by its settings. Add finds or creates the run's combination and folds its values in at
 * once, so the figures are current after every call. Label and Shared both build on Varying, which
 * compares the combinations held so far, so their texts can change when a later run brings new
 * settings.
 */
#include "PlotData.h"

#include <algorithm>

#include "CsvFormat.h"

namespace {

// Indexed by the value of TMeasure, in both directions, so the order must match the enum's.
constexpr std::array<std::string_view, MeasureCount> MeasureNames = {
    "entropy", "changed", "ones", "clusters", "largest", "interface"};

std::string NeighbourhoodText(bool neumann) {
  return neumann ? "von Neumann" : "Moore";
}

}  // namespace

std::string_view MeasureName(TMeasure measure) {
  return MeasureNames[static_cast<std::size_t>(measure)];
}

// The match is exact, including case: "ones" is found, "Ones" is not.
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
  // A run without reports leaves no trace: it creates no combination and is not counted.
  if (reports.empty()) return;
  auto found = std::find_if(combinations_.begin(), combinations_.end(),
                            [&](const TCombination& c) { return c.First.SameSettings(run); });
  // Taken as an index because the push_back below may move the elements and invalidate the
  // iterator. When nothing was found it equals the old size, which is where the new combination
  // lands.
  const auto position = static_cast<std::size_t>(found - combinations_.begin());
  if (found == combinations_.end()) {
    TCombination combination;
    combination.First = run;
    // The first run of a combination fixes its points; later runs are matched to them by position,
    // not by round number.
    for (const TRoundReport& report : reports) combination.Rounds.push_back(report.Round);
    for (TSeries& series : combination.Measures) {
      series.Mean.assign(reports.size(), 0.0);
      series.Min.resize(reports.size());
      series.Max.resize(reports.size());
    }
    combinations_.push_back(std::move(combination));
    // Grows in step with combinations_, as one position indexes both.
    sums_.emplace_back();
    for (std::vector<double>& sums : sums_.back()) sums.assign(reports.size(), 0.0);
  }
  TCombination& combination = combinations_[position];
  // Counted before the loop, so that the mean's divisor includes this run and a count of 1 marks
  // the first.
  ++combination.Runs;
  ++runs_;
  // Runs of one combination report the same rounds; a shorter one (never
  // made by one experiment) counts where it has points.
  const std::size_t points = std::min(reports.size(), combination.Rounds.size());
  for (int m = 0; m < MeasureCount; ++m) {
    TSeries& series = combination.Measures[static_cast<std::size_t>(m)];
    std::vector<double>& sums = sums_[position][static_cast<std::size_t>(m)];
    for (std::size_t i = 0; i < points; ++i) {
      const double value = MeasureValue(reports[i], static_cast<TMeasure>(m));
      sums[i] += value;
      // For values 4, 7 and 1 from three runs, the sums are 4, 11 and 12 and the means 4, 5.5 and
      // 4, while the least ends at 1 and the greatest at 7.
      series.Mean[i] = sums[i] / static_cast<double>(combination.Runs);
      // The first run must overwrite the zeros left by resize, or a least value of positive
      // figures would stay at 0.
      series.Min[i] = combination.Runs == 1 ? value : std::min(series.Min[i], value);
      series.Max[i] = combination.Runs == 1 ? value : std::max(series.Max[i], value);
    }
  }
}

// Comparing with the first combination is enough, because if any two differ in a setting, at least
// one of them differs from the first. With a single combination nothing varies.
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

namespace {

// The settings of a run chosen by which, in a fixed order.
std::string Describe(const TRunConfig& run, const TPlotData::TVarying& which) {
  std::string text;
  // Puts the separator before every piece but the first, so skipped settings leave no stray
  // commas.
  auto add = [&](const std::string& piece) {
    if (!text.empty()) text += ", ";
    text += piece;
  };
  if (which.Side) add("side " + std::to_string(run.Side));
  if (which.Rounds) add(std::to_string(run.Settings.Rounds) + " rounds");
  if (which.Initial) add("initial " + CsvFormat::ShortReal(run.Settings.InitialShare));
  if (which.Traits) add(std::to_string(run.Settings.DimSize) + " traits");
  if (which.Neighbourhood) add(NeighbourhoodText(run.Neumann));
  if (which.Mutation) add("mutation " + CsvFormat::ShortReal(run.Settings.Mutation));
  return text;
}

}  // namespace

// With a single combination the varying settings give an empty text, so the shared ones name it
// instead.
std::string TPlotData::Label(const TCombination& combination) const {
  const TVarying varying = Varying();
  const std::string label = Describe(combination.First, varying);
  return label.empty() ? Shared() : label;
}

std::string TPlotData::Shared() const {
  if (combinations_.empty()) return {};
  const TVarying varying = Varying();
  TVarying shared;
  shared.Side = !varying.Side;
  shared.Rounds = !varying.Rounds;
  shared.Initial = !varying.Initial;
  shared.Traits = !varying.Traits;
  shared.Neighbourhood = !varying.Neighbourhood;
  // Mutation means nothing to Moore runs: named only where it acts.
  const TRunConfig& first = combinations_.front().First;
  // A first combination with von Neumann and no variation in neighbourhood means that all are von
  // Neumann; one Moore combination among them drops the mutation from the title.
  shared.Mutation = !varying.Mutation && first.Neumann && !varying.Neighbourhood;
  return Describe(first, shared);
}
