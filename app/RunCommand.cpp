#include "RunCommand.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "CsvFormat.h"
#include "ResultPlot.h"
#include "Sweep.h"

namespace {

constexpr std::int64_t MaxRuns = 1'000'000;
constexpr int MaxJobs = 256;

// Bad input: the message names the option and what it allows.
class TBadInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::vector<std::string> SplitList(const std::string& option, const std::string& text) {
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
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    throw TBadInput(option + ": '" + text + "' is not allowed; expected a whole number from " +
                    std::to_string(low) + " to " + std::to_string(high));
  }
  return value;
}

double ParseShare(const std::string& option, const std::string& text) {
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != text.data() + text.size() || !(value >= 0.0 && value <= 1.0)) {
    throw TBadInput(option + ": '" + text + "' is not allowed; expected a number from 0 to 1");
  }
  return value;
}

template <typename T, typename Parse>
std::vector<T> ParseList(const std::string& option, const std::string& text, Parse parse) {
  std::vector<T> values;
  for (const std::string& item : SplitList(option, text)) values.push_back(parse(item));
  return values;
}

struct TCommandOptions {
  std::string Rounds = "10";
  std::string Initial = "0.5";
  std::string Traits = "2";
  std::string Neighbourhood = "moore";
  bool Neumann = false;
  std::string Repeat = "1";
  std::string Seed;
  std::string Size = std::to_string(GridSize);
  std::string Jobs = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
  std::string Csv;
  std::string Plot;
  bool Quiet = false;
};

struct TExperiment {
  std::vector<TRunConfig> Runs;
  TSweep::TOptions SweepOptions;
  bool SeedGiven = false;
  std::uint32_t BaseSeed = 0;
};

TExperiment BuildExperiment(const TCommandOptions& options, const std::atomic<bool>* stop,
                            const std::string& separator) {
  const auto rounds = ParseList<std::int32_t>("--rounds", options.Rounds, [](auto& s) {
    return static_cast<std::int32_t>(
        ParseWhole("--rounds", s, 1, std::numeric_limits<std::int32_t>::max()));
  });
  const auto initial = ParseList<double>("--initial", options.Initial,
                                         [](auto& s) { return ParseShare("--initial", s); });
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
  experiment.SweepOptions.Size =
      static_cast<int>(ParseWhole("--size", options.Size, MinGridSize, MaxGridSize));
  experiment.SweepOptions.Jobs = static_cast<int>(ParseWhole("--jobs", options.Jobs, 1, MaxJobs));
  experiment.SweepOptions.DecimalSeparator = separator;
  experiment.SweepOptions.Stop = stop;
  experiment.SeedGiven = !options.Seed.empty();
  experiment.BaseSeed =
      experiment.SeedGiven
          ? static_cast<std::uint32_t>(ParseWhole("--seed", options.Seed, 0, 0xFFFFFFFFLL))
          : TRandomSource::ClockSeed();

  const std::int64_t combinations = static_cast<std::int64_t>(
      rounds.size() * initial.size() * traits.size() * neighbourhoods.size());
  if (combinations > MaxRuns / repeat) {
    throw TBadInput("--repeat: the sweep would make " + std::to_string(combinations) + " x " +
                    std::to_string(repeat) + " runs; at most " + std::to_string(MaxRuns) +
                    " are allowed");
  }
  // Runs are numbered in a fixed order: rounds, then initial share, then
  // traits, then neighbourhood, then repetition, the last changing fastest.
  // Each seed is the base seed plus the run's index, so any run repeats alone.
  std::int64_t index = 0;
  for (const std::int32_t r : rounds)
    for (const double s : initial)
      for (const int d : traits)
        for (const bool neumann : neighbourhoods)
          for (std::int64_t i = 0; i < repeat; ++i, ++index) {
            TRunConfig config;
            config.Index = index;
            config.Seed = experiment.BaseSeed + static_cast<std::uint32_t>(index);
            config.Settings = {r, s, d};
            config.Neumann = neumann;
            experiment.Runs.push_back(config);
          }
  return experiment;
}

// Writable location for an output file that is created only later.
void CheckWritableTarget(const std::string& option, const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code error;
  if (fs::is_directory(target, error)) throw TBadInput(option + ": '" + path + "' is a folder");
  if (!fs::is_directory(folder, error) || access(folder.c_str(), W_OK) != 0) {
    throw TBadInput(option + ": cannot write '" + path + "'; its folder does not exist or is " +
                    "not writable");
  }
}

// The progress line on a terminal: runs done, rate and time left, updated
// in place at most a few times a second.
class TProgressLine {
 public:
  TProgressLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}
  ~TProgressLine() { Finish(); }
  // Ends the progress line so that messages start on a line of their own.
  void Finish() {
    if (shown_) err_ << '\n' << std::flush;
    shown_ = false;
    enabled_ = false;
  }
  void Update(std::int64_t done, std::int64_t total) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && done != total && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    shown_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    std::ostringstream line;
    line << "\r\x1b[K" << done << "/" << total << " runs";
    if (done > 0) {
      line << std::fixed << std::setprecision(1) << "  " << rate << " runs/s";
      const auto left = static_cast<std::int64_t>(static_cast<double>(total - done) / rate);
      line << "  " << left / 60 << "m " << std::setw(2) << std::setfill('0') << left % 60
           << "s left";
    }
    err_ << line.str() << std::flush;
  }

 private:
  std::ostream& err_;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_ = start_;
};

int Execute(const TCommandOptions& options, std::ostream& out, std::ostream& err,
            const TCommandEnvironment& environment) {
  TExperiment experiment = BuildExperiment(options, environment.Stop, environment.DecimalSeparator);
  const auto total = static_cast<std::int64_t>(experiment.Runs.size());
  const bool csvToStdout = options.Csv == "-";
  const bool csvToFile = !options.Csv.empty() && !csvToStdout;
  const bool printLog = total == 1 && options.Csv.empty();
  if (total > 1 && options.Csv.empty() && options.Plot.empty()) {
    throw TBadInput("--csv: a sweep of " + std::to_string(total) +
                    " runs needs --csv FILE (or - for standard output) or --plot FILE");
  }
  if (!options.Plot.empty()) {
    if (!TResultPlot::IsSupportedPath(options.Plot)) {
      throw TBadInput("--plot: '" + options.Plot + "' must end in .svg or .png");
    }
    CheckWritableTarget("--plot", options.Plot);
  }
  if (csvToFile) {
    CheckWritableTarget("--csv", options.Csv);
    if (std::filesystem::path(options.Csv) == std::filesystem::path(options.Plot)) {
      throw TBadInput("--csv: the table and the plot cannot share the file '" + options.Csv + "'");
    }
  }
  experiment.SweepOptions.KeepLog = printLog;

  std::ofstream csvFile;
  if (csvToFile) {
    csvFile.open(options.Csv, std::ios::out | std::ios::trunc);
    if (!csvFile) throw TBadInput("--csv: cannot write '" + options.Csv + "'");
  }
  std::ostream* csv = csvToFile ? &csvFile : csvToStdout ? &out : nullptr;
  if (!experiment.SeedGiven) err << "seed: " << experiment.BaseSeed << '\n' << std::flush;

  if (csv != nullptr) *csv << CsvFormat::Header() << '\n';
  TResultPlot plot;
  const bool wantPlot = !options.Plot.empty();
  TProgressLine progress(err, environment.ErrIsTerminal && !options.Quiet && total > 1);
  TSweep sweep(std::move(experiment.Runs), experiment.SweepOptions);
  bool writeFailed = false;
  const std::int64_t done = sweep.Run(
      [&](const TRunResult& result) {
        if (printLog) {
          for (const std::string& line : result.Log) out << line << '\n';
          out << std::flush;
        }
        if (csv != nullptr && !writeFailed) {
          // A whole run's rows go out together, so an interrupted sweep
          // never leaves half a run, let alone half a row.
          std::string rows;
          for (const TRoundReport& report : result.Reports) {
            rows += CsvFormat::Row(result.Config, report);
            rows += '\n';
          }
          *csv << rows << std::flush;
          writeFailed = !*csv;
        }
        if (wantPlot) plot.Add(result);
      },
      [&](std::int64_t finished, std::int64_t all) { progress.Update(finished, all); });

  progress.Finish();
  if (writeFailed) {
    if (csvToFile) {
      csvFile.close();
      std::filesystem::remove(options.Csv);
    }
    err << "society-run: --csv: writing '" << options.Csv << "' failed\n";
    return 1;
  }
  if (done < total) {
    err << "society-run: stopped after " << done << " of " << total << " runs";
    if (csvToFile) err << "; the finished runs are in '" << options.Csv << "'";
    if (wantPlot) err << "; no plot written";
    err << '\n';
    return 130;
  }
  if (wantPlot) {
    if (const std::string error = plot.Save(options.Plot); !error.empty()) {
      err << "society-run: --plot: " << error << '\n';
      return 1;
    }
  }
  return 0;
}

}  // namespace

int RunCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
               const TCommandEnvironment& environment) {
  CLI::App app{
      "Runs the social-influence simulation without a window and writes its log, "
      "a table of results or a plot. Lists (a,b,c) sweep over every combination.",
      "society-run"};
  TCommandOptions options;
  app.add_option("--rounds", options.Rounds, "rounds per run, each 1 to 2147483647")
      ->capture_default_str()
      ->type_name("N[,N...]");
  app.add_option("--initial", options.Initial, "initial share of 1-traits, each 0 to 1")
      ->capture_default_str()
      ->type_name("S[,S...]");
  app.add_option("--traits", options.Traits, "traits in use, each 1 to 10")
      ->capture_default_str()
      ->type_name("D[,D...]");
  auto* neighbourhood =
      app.add_option("--neighbourhood", options.Neighbourhood,
                     "moore (8 neighbours) or neumann (4 neighbours, with mutation)")
          ->capture_default_str()
          ->type_name("NAME[,NAME...]");
  app.add_flag("--neumann", options.Neumann, "short for --neighbourhood neumann")
      ->excludes(neighbourhood);
  app.add_option("--repeat", options.Repeat, "runs of each combination, 1 to 1000000")
      ->capture_default_str()
      ->type_name("N");
  app.add_option("--seed", options.Seed,
                 "base seed, 0 to 4294967295; run i uses seed + i (default: the clock, printed "
                 "on standard error)")
      ->type_name("N");
  app.add_option("--size", options.Size, "side of the lattice, 3 to 4096")
      ->capture_default_str()
      ->type_name("N");
  app.add_option("--jobs", options.Jobs, "runs in parallel, 1 to 256 (default: the cores)")
      ->type_name("N");
  app.add_option("--csv", options.Csv,
                 "write one row per round of every run to FILE (- for standard output)")
      ->type_name("FILE");
  app.add_option("--plot", options.Plot,
                 "draw entropy and opinion changes per round to FILE "
                 "(.svg or .png)")
      ->type_name("FILE");
  app.add_flag("--quiet", options.Quiet, "no progress line");
  app.set_version_flag("--version", std::string("society-run ") + SOCIETY_VERSION);

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e, out, err);
  } catch (const CLI::ParseError& e) {
    err << "society-run: " << e.what() << " (see --help)\n";
    return 2;
  }
  try {
    return Execute(options, out, err, environment);
  } catch (const TBadInput& e) {
    err << "society-run: " << e.what() << '\n';
    return 2;
  }
}
