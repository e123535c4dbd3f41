#include "experiment/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "model/Society.h"
#include "output/CsvFormat.h"

namespace {

std::vector<std::string> SplitList(const std::string& option, const std::string& text) {
  if (text.empty()) throw TBadInput(option + ": an empty value is not allowed");
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    items.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  for (const std::string& item : items) {
    if (item.empty()) throw TBadInput(option + ": empty item in list '" + text + "'");
  }
  return items;
}

std::int64_t ParseWhole(const std::string& option, const std::string& text, std::int64_t low,
                        std::int64_t high) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
      value > high) {
    throw TBadInput(option + ": '" + text + "' is not allowed; expected a whole number from " +
                    std::to_string(low) + " to " + std::to_string(high));
  }
  return value;
}

double ParseProbability(const std::string& option, const std::string& text) {
  const std::optional<double> value = CsvFormat::ParseReal(text);
  if (!value || !(*value >= 0.0 && *value <= 1.0)) {
    throw TBadInput(option + ": '" + text + "' is not allowed; expected a number from 0 to 1");
  }
  return *value == 0.0 ? 0.0 : *value;  // -0 is 0
}

// Parses every item of a list; an item given twice (as the same value,
// whatever its spelling) is refused.
template <typename T, typename Parse>
std::vector<T> ParseList(const std::string& option, const std::string& text, Parse parse) {
  std::vector<T> values;
  std::vector<std::string> spelled;
  for (const std::string& item : SplitList(option, text)) {
    const T value = parse(item);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (values[i] == value) {
        throw TBadInput(option + ": '" + spelled[i] + "' and '" + item +
                        "' are the same value; give each value once");
      }
    }
    values.push_back(value);
    spelled.push_back(item);
  }
  return values;
}

}  // namespace

TPlotOptions ParsePlotOptions(const std::string& measures, const std::string& dpi) {
  TPlotOptions plot;
  plot.Measures = ParseList<TMeasure>("--measures", measures, [](auto& s) {
    const std::optional<TMeasure> measure = ParseMeasure(s);
    if (!measure) {
      throw TBadInput("--measures: '" + s +
                      "' is not allowed; expected entropy, changed, ones, clusters, largest or "
                      "interface");
    }
    return *measure;
  });
  plot.Dpi = static_cast<int>(ParseWhole("--plot-dpi", dpi, 50, 1200));
  return plot;
}

TExperiment BuildExperiment(const TCommandOptions& options, std::uint32_t clockSeed) {
  const auto rounds = ParseList<std::int32_t>("--rounds", options.Rounds, [](auto& s) {
    return static_cast<std::int32_t>(
        ParseWhole("--rounds", s, 1, std::numeric_limits<std::int32_t>::max()));
  });
  const auto initial = ParseList<double>("--initial", options.Initial,
                                         [](auto& s) { return ParseProbability("--initial", s); });
  const auto mutations = ParseList<double>(
      "--mutation", options.Mutation, [](auto& s) { return ParseProbability("--mutation", s); });
  const auto sizes = ParseList<int>("--size", options.Size, [](auto& s) {
    return static_cast<int>(ParseWhole("--size", s, MinGridSize, MaxGridSize));
  });
  const auto traits = ParseList<int>("--traits", options.Traits, [](auto& s) {
    return static_cast<int>(ParseWhole("--traits", s, 1, MaxTraits));
  });
  std::vector<bool> neighbourhoods;
  if (options.Neumann) {
    neighbourhoods = {true};
  } else {
    neighbourhoods = ParseList<bool>("--neighbourhood", options.Neighbourhood, [](auto& s) {
      if (s != "moore" && s != "neumann") {
        throw TBadInput("--neighbourhood: '" + s + "' is not allowed; expected moore or neumann");
      }
      return s == "neumann";
    });
  }
  const std::int64_t repeat = ParseWhole("--repeat", options.Repeat, 1, MaxRuns);

  TExperiment experiment;
  experiment.Plan.Summary = options.Summary;
  experiment.Plan.Every = static_cast<std::int32_t>(
      ParseWhole("--every", options.Every, 1, std::numeric_limits<std::int32_t>::max()));
  if (options.Summary && options.Every != "1") {
    throw TBadInput("--every: a --summary has one row per run; --every cannot go with it");
  }
  const TPlotOptions plot = ParsePlotOptions(options.Measures, options.PlotDpi);
  experiment.Measures = plot.Measures;
  experiment.PlotDpi = plot.Dpi;
  if (!options.Jobs.empty()) {
    experiment.Jobs = static_cast<int>(ParseWhole("--jobs", options.Jobs, 1, MaxJobs));
  }
  experiment.SeedGiven = !options.Seed.empty();
  experiment.BaseSeed =
      experiment.SeedGiven
          ? static_cast<std::uint32_t>(ParseWhole("--seed", options.Seed, 0, 0xFFFFFFFFLL))
          : clockSeed;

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
