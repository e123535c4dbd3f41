#include "app/RunCommand.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/PlotModule.h"
#include "experiment/CommandLine.h"
#include "experiment/Memory.h"
#include "experiment/RunRecorder.h"
#include "experiment/Sweep.h"
#include "experiment/SweepExecutor.h"
#include "output/CsvFormat.h"
#include "output/FdOutBuf.h"
#include "output/OutputFile.h"
#include "output/TableScan.h"
#include "output/TableWriter.h"
#include "run/HeadlessRun.h"

namespace {

namespace fs = std::filesystem;

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

// Why a stream failed: the system's reason when it writes to a file
// descriptor, else a plain "write error".
std::string StreamFailure(std::ostream& stream) {
  if (const auto* buffer = dynamic_cast<const TFdOutBuf*>(stream.rdbuf());
      buffer != nullptr && buffer->Error() != 0) {
    return SystemReason(buffer->Error());
  }
  return "write error";
}

// Standard output as a sink for the table.
class TStreamSink final : public TOutputSink {
 public:
  explicit TStreamSink(std::ostream& out) : out_(out) {}
  void Write(std::string_view bytes) override {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out_) throw TOutputError(name_, StreamFailure(out_));
  }
  void Mark() override {
    out_.flush();
    if (!out_) throw TOutputError(name_, StreamFailure(out_));
  }
  const std::string& Name() const override { return name_; }

 private:
  std::ostream& out_;
  std::string name_ = "standard output";
};

// A location for an output file that is created only later: its folder must
// exist and be writable, and it must not be a folder itself.
void CheckWritableTarget(const std::string& option, const std::string& path) {
  const fs::path target(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code error;
  if (fs::is_directory(target, error)) throw TBadInput(option + ": '" + path + "' is a folder");
  if (!fs::is_directory(folder, error)) {
    throw TBadInput(option + ": cannot write '" + path + "': its folder does not exist");
  }
  if (::access(folder.c_str(), W_OK) != 0) {
    throw TBadInput(option + ": cannot write '" + path + "': " + SystemReason(errno));
  }
}

bool IsRegularOrMissing(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return errno == ENOENT;
  return S_ISREG(status.st_mode);
}

bool IsRegular(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whether standard output is the file at path.
bool StdoutIs(const std::string& path) {
  struct stat out {
  }, file{};
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(path.c_str(), &file) == 0 &&
         out.st_dev == file.st_dev && out.st_ino == file.st_ino;
}

// How many runs a process makes at once: --jobs when given, else one per
// core, fewer when memory would not hold them; Notice says why fewer.
struct TJobsChoice {
  int Jobs = 1;
  std::string Notice;
};

// Throws TBadInput when the runs asked for, or a single one, cannot fit in
// the available memory.
TJobsChoice ChooseJobs(const TExperiment& experiment, const TCommandOptions& options,
                       unsigned cores, std::optional<std::int64_t> available) {
  const auto total = static_cast<std::int64_t>(experiment.Runs.size());
  // A run of a sweep keeps its rows (and the reports a plot needs) until it
  // is written; a single run writes them as it goes.
  const bool wantPlot = !options.Plot.empty();
  const std::int64_t rows = experiment.Plan.Rows(experiment.LongestRun());
  const std::int64_t kept = (total > 1 && !options.Csv.empty() ? rows : 0) + (wantPlot ? rows : 0);
  const int side = experiment.LargestSide();
  const std::int64_t perRun = RunMemoryBytes(side, kept);
  const std::string what = "a run at side " + std::to_string(side) +
                           (kept > 0 ? " with the rows it keeps" : std::string());
  TJobsChoice choice;
  if (total == 1 || (experiment.Jobs && *experiment.Jobs == 1)) {
    if (available && perRun > *available) {
      throw TBadInput(std::string(total == 1 ? "--size" : "--jobs") + ": " + what +
                      " needs about " + MemoryText(perRun) + "; " + MemoryText(*available) +
                      " is available");
    }
    return choice;
  }
  if (experiment.Jobs) {
    choice.Jobs = *experiment.Jobs;
    const std::int64_t runs = std::min<std::int64_t>(choice.Jobs, total);
    if (available && runs * perRun > *available) {
      throw TBadInput("--jobs: " + std::to_string(runs) + " runs at once, " + what +
                      " each, need about " + MemoryText(runs * perRun) + "; " +
                      MemoryText(*available) + " is available");
    }
    return choice;
  }
  choice.Jobs =
      static_cast<int>(std::min<std::int64_t>({static_cast<std::int64_t>(cores), MaxJobs, total}));
  if (available && choice.Jobs * perRun > *available) {
    const std::int64_t fit = *available / perRun;
    if (fit < 1) {
      throw TBadInput("--size: " + what + " needs about " + MemoryText(perRun) + "; " +
                      MemoryText(*available) + " is available");
    }
    choice.Notice = "running " + std::to_string(fit) + " runs at once instead of " +
                    std::to_string(choice.Jobs) + ": " + what + " needs about " +
                    MemoryText(perRun) + " and " + MemoryText(*available) + " is available";
    choice.Jobs = static_cast<int>(fit);
  }
  return choice;
}

unsigned Cores(const TCommandEnvironment& environment) {
  return environment.Cores != 0 ? environment.Cores
                                : std::max(1u, std::thread::hardware_concurrency());
}

std::optional<std::int64_t> AvailableMemory(const TCommandEnvironment& environment) {
  return environment.AvailableMemory ? environment.AvailableMemory : AvailableMemoryBytes();
}

// What each run of the experiment records: rows for a table, reports for a
// plot, snapshots.
TRunRecorder::TOptions RecordingOptions(const TExperiment& experiment,
                                        const TCommandOptions& options) {
  TRunRecorder::TOptions recording;
  recording.Plan = experiment.Plan;
  recording.Rows = !options.Csv.empty();
  recording.Reports = !options.Plot.empty();
  if (!options.Snapshots.empty()) {
    recording.SnapshotFolder = options.Snapshots;
    const auto last =
        std::max<std::int64_t>(static_cast<std::int64_t>(experiment.Runs.size()) - 1, 0);
    recording.RunDigits = static_cast<int>(std::to_string(last).size());
    recording.RoundDigits = static_cast<int>(std::to_string(experiment.LongestRun()).size());
  }
  return recording;
}

// Makes one run of a sweep, keeping its rows and reports for the outputs.
// Rounds after the lattice froze are reported without being computed.
TSweep::TRunner SweepRunner(const TRunRecorder::TOptions& recording, const TReportPlan& plan,
                            std::string separator) {
  auto options = std::make_shared<const TRunRecorder::TOptions>(recording);
  auto reported = std::make_shared<const TReportPlan>(plan);
  return [options, reported, separator = std::move(separator)](const TRunConfig& config,
                                                               const std::atomic<bool>& stop) {
    TRunResult result;
    result.Config = config;
    TRunRecorder recorder(config, *options, [&](std::string_view row) { result.Rows += row; });
    THeadlessOptions saving;
    saving.Plan = reported.get();
    const bool finished = RunHeadless(
        config, separator, {},
        [&](const TRoundReport& report, const TSociety& society) {
          recorder.Report(report, society);
        },
        stop, {}, saving);
    if (!finished) return std::optional<TRunResult>();
    result.Reports = std::move(recorder.Reports());
    return std::optional<TRunResult>(std::move(result));
  };
}

// The progress line on a terminal: what is done, the rate and the time
// left, updated in place at most a few times a second. A second request to
// stop may end it from another thread.
class TProgressLine {
 public:
  TProgressLine(std::ostream& err, bool enabled, std::string unit)
      : err_(err), enabled_(enabled), unit_(std::move(unit)) {}
  ~TProgressLine() { Finish(); }
  // Ends the progress line so that messages start on a line of their own.
  void Finish() {
    std::lock_guard lock(mutex_);
    if (shown_) err_ << "\r\x1b[K" << std::flush;
    shown_ = false;
    enabled_ = false;
  }
  void Update(std::int64_t done, std::int64_t total) {
    std::lock_guard lock(mutex_);
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && done != total && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    shown_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done - first_) / seconds : 0.0;
    std::ostringstream line;
    line << "\r\x1b[K" << done << "/" << total << " " << unit_;
    if (done > first_ && rate > 0) {
      line << std::fixed << std::setprecision(1) << "  " << rate << " " << unit_ << "/s";
      const auto left = static_cast<std::int64_t>(static_cast<double>(total - done) / rate);
      line << "  " << left / 60 << "m " << std::setw(2) << std::setfill('0') << left % 60
           << "s left";
    }
    err_ << line.str() << std::flush;
  }
  // What was done before this process began (a resumed experiment).
  void SetFirst(std::int64_t first) {
    std::lock_guard lock(mutex_);
    first_ = first;
  }

 private:
  std::mutex mutex_;
  std::ostream& err_;
  bool enabled_;
  std::string unit_;
  bool shown_ = false;
  std::int64_t first_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_ = start_;
};

class TExecution {
 public:
  TExecution(const TCommandOptions& options, std::vector<std::string> arguments, std::ostream& out,
             std::ostream& err, const TCommandEnvironment& environment)
      : options_(options),
        arguments_(std::move(arguments)),
        out_(out),
        err_(err),
        environment_(environment) {}
  ~TExecution() {
    if (environment_.Stop != nullptr) environment_.Stop->SetUrgentAction({});
  }

  int Execute();

 private:
  void CheckOutputs();
  void CheckMemory();
  void OpenTable();
  void SetUpUrgentStop();
  void RunSingle();
  void RunSweep();
  int Finish();
  // The experiment's description beside the table; a message when it
  // cannot be written.
  std::string WriteDescription(const std::string& status);
  void Report(const std::string& message) {
    if (progress_ != nullptr) progress_->Finish();
    err_ << environment_.Program << ": " << message << '\n' << std::flush;
  }
  TSweepExecutor& Sweeps() {
    return environment_.Sweeps != nullptr ? *environment_.Sweeps : threadSweeps_;
  }
  std::int64_t Total() const { return static_cast<std::int64_t>(experiment_.Runs.size()); }
  bool Stopped() const { return environment_.Stop != nullptr && environment_.Stop->Flag(); }
  int StopSignal() const {
    return environment_.Stop != nullptr ? environment_.Stop->Signal() : SIGINT;
  }
  // The table's whole runs, and where they are.
  std::string Kept() const;

  const TCommandOptions& options_;
  std::vector<std::string> arguments_;
  std::ostream& out_;
  std::ostream& err_;
  const TCommandEnvironment& environment_;
  std::atomic<bool> noStop_{false};
  TThreadSweeps threadSweeps_;

  TExperiment experiment_;
  bool tableToFile_ = false, tableToStdout_ = false, printLog_ = false, wantPlot_ = false;
  int jobs_ = 1;
  bool writeHeader_ = false;

  // Output is written under this lock, which a second request to stop takes
  // before it puts the finished runs in place.
  std::timed_mutex outputMutex_;
  std::unique_ptr<TOutputFile> tableFile_;
  std::unique_ptr<TStreamSink> tableStream_;
  std::unique_ptr<TTableWriter> table_;
  int earlierFd_ = -1;
  std::vector<bool> finishedBefore_;  // runs the resumed table holds already
  std::int64_t finishedBeforeCount_ = 0;
  TPlotData plot_;
  std::unique_ptr<TPlotModule> plotModule_;
  TRunRecorder::TOptions recording_;
  std::string description_;  // the description's path, empty for none
  std::chrono::system_clock::time_point started_ = std::chrono::system_clock::now();
  std::unique_ptr<TProgressLine> progress_;

  std::int64_t done_ = 0;  // runs finished, in this process or before
  // The last round of a single run handed to the table; a stop keeps the
  // rounds up to the last the table wrote.
  std::int32_t lastRound_ = -1;
  std::string failure_;  // what ended the experiment early, when not a stop
};

std::string TExecution::Kept() const {
  if (Total() == 1 && done_ == 0) {
    if (!failure_.empty()) return "the rounds written before are in '" + options_.Csv + "'";
    if (lastRound_ < 0) return "no round finished";
    return "rounds 0 to " + std::to_string(lastRound_) + " are in '" + options_.Csv + "'";
  }
  const std::int64_t runs = table_ != nullptr ? table_->Runs() : 0;
  std::string text = std::to_string(runs) + (runs == 1 ? " finished run is" : " finished runs are");
  return text + " in '" + options_.Csv + "'";
}

void TExecution::CheckOutputs() {
  const std::int64_t total = Total();
  tableToStdout_ = options_.Csv == "-";
  tableToFile_ = !options_.Csv.empty() && !tableToStdout_;
  printLog_ = total == 1 && options_.Csv.empty();
  wantPlot_ = !options_.Plot.empty();
  if (total > 1 && options_.Csv.empty() && options_.Plot.empty()) {
    throw TBadInput("--csv: a sweep of " + std::to_string(total) +
                    " runs needs --csv FILE (or - for standard output) or --plot FILE");
  }
  if (wantPlot_) {
    if (!PlotFormatOf(options_.Plot)) {
      throw TBadInput("--plot: '" + options_.Plot + "' must end in .svg or .png");
    }
    CheckWritableTarget("--plot", options_.Plot);
    if (tableToStdout_ && StdoutIs(options_.Plot)) {
      throw TBadInput("--plot: '" + options_.Plot + "' is where standard output, the table, goes");
    }
  }
  if (wantPlot_ && experiment_.Plan.Summary) {
    throw TBadInput(
        "--plot: a plot by round cannot be drawn from a --summary, which keeps only "
        "the last round of each run");
  }
  if (tableToFile_) {
    CheckWritableTarget("--csv", options_.Csv);
    if (wantPlot_ && SameFile(options_.Csv, options_.Plot)) {
      throw TBadInput("--csv: the table and the plot cannot share the file '" + options_.Csv + "'");
    }
    // A table that is a regular file has its description beside it.
    if (IsRegularOrMissing(options_.Csv)) {
      description_ = options_.Csv + ".json";
      if (!IsRegularOrMissing(description_)) {
        throw TBadInput("--csv: the description '" + description_ + "' is not a regular file");
      }
      if (wantPlot_ && SameFile(description_, options_.Plot)) {
        throw TBadInput("--plot: '" + options_.Plot + "' is the table's description '" +
                        description_ + "'");
      }
    }
  }
  if (!options_.Snapshots.empty()) {
    std::error_code error;
    const fs::path folder(options_.Snapshots);
    if (!fs::exists(folder, error)) {
      const fs::path parent = folder.has_parent_path() ? folder.parent_path() : fs::path(".");
      if (!fs::is_directory(parent, error)) {
        throw TBadInput("--snapshots: cannot make '" + options_.Snapshots +
                        "': its folder does not exist");
      }
      if (::access(parent.c_str(), W_OK) != 0) {
        throw TBadInput("--snapshots: cannot make '" + options_.Snapshots +
                        "': " + SystemReason(errno));
      }
    } else if (!fs::is_directory(folder, error)) {
      throw TBadInput("--snapshots: '" + options_.Snapshots + "' is not a folder");
    } else if (::access(folder.c_str(), W_OK) != 0) {
      throw TBadInput("--snapshots: cannot write in '" + options_.Snapshots +
                      "': " + SystemReason(errno));
    }
  }
  if (options_.Resume) {
    if (!experiment_.SeedGiven) {
      throw TBadInput(
          "--resume: needs the experiment's --seed; runs seeded from the clock cannot "
          "be repeated");
    }
    if (!tableToFile_ || !IsRegularOrMissing(options_.Csv)) {
      throw TBadInput("--resume: needs --csv FILE, a regular file with the table to continue");
    }
  }
  if (tableToFile_ && IsRegularOrMissing(options_.Csv)) {
    const std::string part = TOutputFile::PartPath(options_.Csv);
    switch (TOutputFile::PartState(options_.Csv)) {
      case TOutputFile::TPartState::InUse:
        throw TBadInput("--csv: '" + options_.Csv + "' is being written by another society-run " +
                        "(its part file '" + part + "' is in use)");
      case TOutputFile::TPartState::Left:
        if (!options_.Resume) {
          throw TBadInput("--csv: '" + part +
                          "' holds the finished runs of an interrupted experiment; continue it " +
                          "with --resume, or remove that file");
        }
        break;
      case TOutputFile::TPartState::None:
        break;
    }
  }
  if (wantPlot_) {
    // Plotting is loaded before anything runs, so that a build or an
    // installation that cannot plot is told at once.
    try {
      plotModule_ = std::make_unique<TPlotModule>(environment_.PlotModule);
    } catch (const TPlotModuleError& error) {
      throw TBadInput(std::string("--plot: ") + error.what());
    }
  }
}

void TExecution::CheckMemory() {
  const TJobsChoice choice =
      ChooseJobs(experiment_, options_, Cores(environment_), AvailableMemory(environment_));
  jobs_ = choice.Jobs;
  if (!choice.Notice.empty()) Report(choice.Notice);
}

void TExecution::OpenTable() {
  if (tableToStdout_) {
    tableStream_ = std::make_unique<TStreamSink>(out_);
    table_ = std::make_unique<TTableWriter>(*tableStream_);
    writeHeader_ = true;
    return;
  }
  if (!tableToFile_) return;
  finishedBefore_.assign(experiment_.Runs.size(), false);
  const std::string header = CsvFormat::Header(experiment_.Plan.Summary);
  TEarlierTable earlier;
  std::int64_t keep = -1;  // bytes of the part file to continue, if any
  if (options_.Resume) {
    auto scan = [&](const std::string& path) {
      try {
        return ScanTable(path, header, experiment_.Runs, experiment_.Plan);
      } catch (const TTableMismatch& mismatch) {
        throw TBadInput(std::string("--resume: ") + mismatch.what());
      } catch (const std::runtime_error& error) {
        throw TBadInput(std::string("--resume: ") + error.what());
      }
    };
    auto addToPlot = [&](int fd, const TTableRun& run) {
      std::vector<TRoundReport> reports;
      for (const CsvFormat::TRow& row : ReadTableRun(fd, run)) reports.push_back(row.Report);
      plot_.Add(experiment_.Runs[static_cast<std::size_t>(run.Index)], reports);
    };
    std::int64_t prefixRuns = 0;
    if (TOutputFile::PartState(options_.Csv) == TOutputFile::TPartState::Left) {
      const std::string part = TOutputFile::PartPath(options_.Csv);
      const TTableScan partScan = scan(part);
      prefixRuns = partScan.PrefixRuns;
      keep = partScan.PrefixBytes;
      const int fd = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
      for (std::int64_t i = 0; i < prefixRuns; ++i) {
        finishedBefore_[static_cast<std::size_t>(i)] = true;
        if (wantPlot_ && fd >= 0) addToPlot(fd, partScan.Runs[static_cast<std::size_t>(i)]);
      }
      if (fd >= 0) ::close(fd);
    }
    if (IsRegular(options_.Csv)) {
      const TTableScan finalScan = scan(options_.Csv);
      earlierFd_ = ::open(options_.Csv.c_str(), O_RDONLY | O_CLOEXEC);
      if (earlierFd_ < 0) {
        throw TBadInput("--resume: cannot read '" + options_.Csv + "': " + SystemReason(errno));
      }
      earlier.Fd = earlierFd_;
      for (const TTableRun& run : finalScan.Runs) {
        if (run.Index < prefixRuns) continue;
        earlier.Runs.push_back(run);
        finishedBefore_[static_cast<std::size_t>(run.Index)] = true;
      }
    }
    finishedBeforeCount_ = std::count(finishedBefore_.begin(), finishedBefore_.end(), true);
  }
  try {
    tableFile_ = std::make_unique<TOutputFile>(
        keep >= 0 ? TOutputFile::ContinuePart(options_.Csv, keep)
                  : TOutputFile(options_.Csv, TOutputFile::TTemporary::Resumable));
  } catch (const TOutputError& error) {
    throw TBadInput(std::string("--csv: ") + error.what());
  }
  TTableWriter::TCopied onCopied;
  if (wantPlot_) {
    onCopied = [this](const std::vector<CsvFormat::TRow>& rows) {
      if (rows.empty()) return;
      std::vector<TRoundReport> reports;
      for (const CsvFormat::TRow& row : rows) reports.push_back(row.Report);
      plot_.Add(experiment_.Runs[static_cast<std::size_t>(rows.front().Run.Index)], reports);
    };
  }
  table_ = std::make_unique<TTableWriter>(*tableFile_, std::move(earlier), std::move(onCopied));
  writeHeader_ = keep < 0;
  if (options_.Resume && !options_.Quiet) {
    err_ << environment_.Program << ": resuming: " << finishedBeforeCount_ << " of " << Total()
         << " runs are finished; running the other " << Total() - finishedBeforeCount_ << '\n'
         << std::flush;
  }
}

// A second request to stop: whatever is under way, the finished runs are put
// in place and the process ends at once.
void TExecution::SetUpUrgentStop() {
  if (environment_.Stop == nullptr) return;
  environment_.Stop->SetUrgentAction([this](int signal) {
    // Waits for a write under way, but not forever: a reader that stopped
    // reading must not keep the process alive.
    const bool locked = outputMutex_.try_lock_for(std::chrono::seconds(2));
    std::string message = "stopped at once by a second " + std::string(SignalName(signal));
    try {
      if (locked && table_ != nullptr) table_->Flush();
    } catch (const TOutputError&) {
      // the marked part is kept below
    }
    if (tableFile_ != nullptr && tableFile_->Open()) {
      try {
        // Without the lock a write may be under way on another thread:
        // the file is then put in place without closing it under that write.
        if (locked) {
          tableFile_->Commit();
        } else {
          tableFile_->PutInPlaceNow();
        }
        if (tableFile_->Replaced()) message += "; " + Kept();
      } catch (const TOutputError& error) {
        message += std::string("; ") + error.what();
      }
    }
    if (!description_.empty()) {
      if (const std::string error =
              WriteDescription("stopped at once by a second " + std::string(SignalName(signal)));
          !error.empty()) {
        message += "; " + error;
      }
    }
    if (wantPlot_) message += "; no plot written";
    Report(message);
    environment_.Exit(128 + signal);
  });
}

void TExecution::RunSingle() {
  const TRunConfig& config = experiment_.Runs.front();
  if (!finishedBefore_.empty() && finishedBefore_.front()) {
    done_ = 1;
    return;
  }
  const std::int32_t rounds = config.Settings.Rounds;
  progress_->Update(0, rounds);
  auto lastFlush = std::chrono::steady_clock::now();
  TRunRecorder recorder(config, recording_, [&](std::string_view row) {
    std::lock_guard lock(outputMutex_);
    table_->StreamRows(row);
  });
  THeadlessOptions saving;
  saving.Plan = &experiment_.Plan;
  THeadlessView::TLineSink onLine;
  if (printLog_) {
    onLine = [&](std::string_view line) {
      std::lock_guard lock(outputMutex_);
      out_ << line << '\n';
    };
  }
  const bool finished = RunHeadless(
      config, environment_.DecimalSeparator, onLine,
      [&](const TRoundReport& report, const TSociety& society) {
        recorder.Report(report, society);
        if (experiment_.Plan.Reports(report.Round, rounds)) lastRound_ = report.Round;
      },
      environment_.Stop != nullptr ? environment_.Stop->Flag() : noStop_,
      [&](std::int32_t round) {
        progress_->Update(round, rounds);
        const auto now = std::chrono::steady_clock::now();
        if (printLog_ && now - lastFlush >= TTableWriter::Interval) {
          std::lock_guard lock(outputMutex_);
          out_.flush();
          lastFlush = now;
          if (!out_) throw TOutputError("standard output", StreamFailure(out_));
        }
      },
      saving);
  std::lock_guard lock(outputMutex_);
  if (printLog_) {
    out_.flush();
    if (!out_) throw TOutputError("standard output", StreamFailure(out_));
  }
  if (table_ != nullptr) {
    if (finished) {
      table_->EndStream();
    } else {
      table_->Flush();
    }
  }
  if (wantPlot_) plot_.Add(config, recorder.Reports());
  if (finished) {
    done_ = 1;
    progress_->Update(rounds, rounds);
  }
}

void TExecution::RunSweep() {
  std::vector<TRunConfig> missing;
  for (const TRunConfig& run : experiment_.Runs) {
    if (finishedBefore_.empty() || !finishedBefore_[static_cast<std::size_t>(run.Index)]) {
      missing.push_back(run);
    }
  }
  done_ = finishedBeforeCount_;
  progress_->SetFirst(done_);
  progress_->Update(done_, Total());
  TSweep::TOptions sweepOptions;
  sweepOptions.Jobs = jobs_;
  sweepOptions.Stop = environment_.Stop != nullptr ? &environment_.Stop->Flag() : nullptr;
  Sweeps().Run(
      std::move(missing), SweepRunner(recording_, experiment_.Plan, environment_.DecimalSeparator),
      sweepOptions,
      [&](const TRunResult& result) {
        {
          std::lock_guard lock(outputMutex_);
          if (table_ != nullptr) table_->WriteRun(result.Config.Index, result.Rows);
        }
        if (wantPlot_) plot_.Add(result.Config, result.Reports);
        ++done_;
      },
      [&](std::int64_t, std::int64_t) { progress_->Update(done_, Total()); });
}

int TExecution::Execute() {
  experiment_ = BuildExperiment(options_, TRandomSource::ClockSeed());
  CheckOutputs();
  CheckMemory();
  if (Total() > 1) {
    for (const std::string& notice : Sweeps().Prepare(experiment_)) Report(notice);
  }
  recording_ = RecordingOptions(experiment_, options_);
  if (!options_.Snapshots.empty()) {
    std::error_code error;
    fs::create_directory(options_.Snapshots, error);
    if (error) {
      throw TBadInput("--snapshots: cannot make '" + options_.Snapshots + "': " + error.message());
    }
  }
  OpenTable();
  if (!experiment_.SeedGiven) err_ << "seed: " << experiment_.BaseSeed << '\n' << std::flush;
  // The log and the table on the screen show progress themselves.
  const bool screenOutput = environment_.OutIsTerminal && (printLog_ || tableToStdout_);
  const bool single = Total() == 1;
  progress_ = std::make_unique<TProgressLine>(
      err_, environment_.ErrIsTerminal && !options_.Quiet && !screenOutput,
      single ? "rounds" : "runs");
  SetUpUrgentStop();

  try {
    if (writeHeader_) table_->WriteHeader(CsvFormat::Header(experiment_.Plan.Summary));
    if (single) {
      RunSingle();
    } else {
      RunSweep();
    }
  } catch (const TOutputError& error) {
    failure_ = error.what();
  } catch (const TSweepFailure& error) {
    failure_ = error.what();
  } catch (const std::bad_alloc&) {
    const int side = experiment_.LargestSide();
    failure_ = "out of memory: a run at side " + std::to_string(side) + " needs about " +
               MemoryText(RunMemoryBytes(side)) + "; try fewer --jobs";
  }
  return Finish();
}

std::string TExecution::WriteDescription(const std::string& status) {
  using json = nlohmann::ordered_json;
  auto utc = [](std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return std::string(text);
  };
  json neighbourhoods = json::array();
  for (const bool neumann : experiment_.Neighbourhoods) {
    neighbourhoods.push_back(neumann ? "neumann" : "moore");
  }
  json measures = json::array();
  for (const TMeasure measure : experiment_.Measures) measures.push_back(MeasureName(measure));
  const std::int64_t runs = table_ != nullptr ? table_->Runs() : done_;
  json description = {
      {"program", environment_.Program},
      {"version", SOCIETY_VERSION},
      {"command", arguments_},
      {"seed", experiment_.BaseSeed},
      {"seed_from_clock", !experiment_.SeedGiven},
      {"settings",
       {{"size", experiment_.Sizes},
        {"rounds", experiment_.Rounds},
        {"initial", experiment_.Initial},
        {"traits", experiment_.Traits},
        {"neighbourhood", neighbourhoods},
        {"mutation", experiment_.Mutations},
        {"repeat", experiment_.Repeat}}},
      {"table",
       {{"file", options_.Csv},
        {"every", experiment_.Plan.Every},
        {"summary", experiment_.Plan.Summary}}},
      {"runs", Total()},
      {"finished_runs", Total() == 1 && done_ == 0 ? 0 : runs},
      {"resumed", options_.Resume},
      {"finished_before", finishedBeforeCount_},
      {"started", utc(started_)},
      {"ended", utc(std::chrono::system_clock::now())},
      {"status", status},
  };
  if (wantPlot_) description["plot"] = {{"file", options_.Plot}, {"measures", measures}};
  if (!options_.Snapshots.empty()) description["snapshots"] = options_.Snapshots;
  if (const auto places = Sweeps().Places(); !places.empty()) {
    json ranks = json::array();
    for (const TSweepExecutor::TPlace& place : places) {
      ranks.push_back(
          {{"rank", place.Rank}, {"host", place.Host}, {"jobs", place.Jobs}, {"runs", place.Runs}});
    }
    description["ranks"] = ranks;
  }
  try {
    // Arguments that are not UTF-8 are kept readable, never refused.
    WriteWholeFile(description_,
                   description.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
  } catch (const TOutputError& error) {
    return error.what();
  }
  return {};
}

int TExecution::Finish() {
  std::unique_lock lock(outputMutex_);
  if (environment_.Stop != nullptr) environment_.Stop->SetUrgentAction({});
  progress_->Finish();
  const bool stopped = Stopped() && done_ < Total();
  std::string message = failure_;
  int status = !failure_.empty() ? 1 : stopped ? 128 + StopSignal() : 0;
  if (stopped && failure_.empty()) {
    message = "stopped by " + std::string(SignalName(StopSignal()));
    if (Total() > 1) {
      message += " after " + std::to_string(done_) + " of " + std::to_string(Total()) + " runs";
    }
  }
  if (Total() > 1 && status != 0) {
    if (const std::string remarks = Sweeps().Remarks(); !remarks.empty()) {
      message += (message.empty() ? "" : "; ") + remarks;
    }
  }
  if (table_ != nullptr) {
    // Finished runs held back or left in an earlier table still go in, even
    // after a failure; whatever cannot be written whole is cut off below.
    try {
      table_->Flush();
      table_->CopyRest();
    } catch (const std::runtime_error& error) {
      if (message.empty()) message = error.what();
      status = 1;
    }
    if (tableFile_ != nullptr) {
      try {
        tableFile_->Commit();
        if (status != 0 && tableFile_->Replaced()) message += "; " + Kept();
      } catch (const TOutputError& error) {
        message += (message.empty() ? "" : "; ") + std::string(error.what());
        status = 1;
      }
    }
  }
  if (earlierFd_ >= 0) ::close(earlierFd_);
  if (!description_.empty()) {
    const std::string state = status == 0 ? "finished"
                              : stopped && failure_.empty()
                                  ? "stopped by " + std::string(SignalName(StopSignal()))
                                  : "failed: " + message;
    if (const std::string error = WriteDescription(state); !error.empty()) {
      message += (message.empty() ? "" : "; ") + error;
      status = status == 0 ? 1 : status;
    }
  }
  lock.unlock();
  if (wantPlot_) {
    // The table is in place: a second request to stop now only gives up the plot.
    if (environment_.Stop != nullptr) {
      environment_.Stop->SetUrgentAction([this, message](int signal) {
        Report(message + (message.empty() ? "" : "; ") + "stopped at once by a second " +
               SignalName(signal) + "; no plot written");
        environment_.Exit(128 + signal);
      });
    }
    TPlotOptions plotOptions;
    plotOptions.Measures = experiment_.Measures;
    plotOptions.Dpi = experiment_.PlotDpi;
    if (plot_.Empty()) {
      if (status != 0) message += "; no finished runs to plot";
    } else if (const std::string error = plotModule_->Save(plot_, plotOptions, options_.Plot);
               !error.empty()) {
      message += (message.empty() ? "" : "; ") + ("--plot: " + error);
      if (status == 0) status = 1;
    }
    if (environment_.Stop != nullptr) environment_.Stop->SetUrgentAction({});
  }
  if (!message.empty()) Report(message);
  return status;
}

// Where the model and the tutorial are described, for --help and the man
// page.
std::string DocumentationNote() {
  return "The model, its rules, random draws and measures: model.md; from a first run to "
         "figures for a paper: tutorial.md. Both are in /usr/share/doc/artificial-society when "
         "installed from the package, in share/doc/artificial-society under any other "
         "installation's prefix, and in docs/ of the source.";
}

// Reads the command line into options. Returns the exit status when the
// command ends with it (--help, --version, a malformed command line), having
// written what it has to say; nothing when the command goes on. Throws
// TBadInput for an empty value.
std::optional<int> ParseCommandLine(int argc, const char* const* argv,
                                    const TCommandEnvironment& environment,
                                    TCommandOptions& options, std::ostream& out,
                                    std::ostream& err) {
  const std::string& program = environment.Program;
  CLI::App app{
      "Runs the social-influence simulation without a window and writes its log, "
      "a table of results or a plot. Lists (a,b,c) sweep over every combination.",
      program};
  std::string footer = environment.HelpFooter;
  if (!footer.empty()) footer += "\n\n";
  app.footer(footer + DocumentationNote());
  std::vector<std::pair<CLI::Option*, const std::string*>> valued;
  auto option = [&](const char* name, std::string& value, const char* help) {
    CLI::Option* added = app.add_option(name, value, help);
    valued.emplace_back(added, &value);
    return added;
  };
  option("--rounds", options.Rounds, "rounds per run, each 1 to 2147483647")
      ->capture_default_str()
      ->type_name("N[,N...]");
  option("--initial", options.Initial, "initial share of 1-traits, each 0 to 1")
      ->capture_default_str()
      ->type_name("S[,S...]");
  option("--traits", options.Traits, "traits in use, each 1 to 10")
      ->capture_default_str()
      ->type_name("D[,D...]");
  auto* neighbourhood = option("--neighbourhood", options.Neighbourhood,
                               "moore (8 neighbours) or neumann (4 neighbours, with mutation)")
                            ->capture_default_str()
                            ->type_name("NAME[,NAME...]");
  app.add_flag("--neumann", options.Neumann, "short for --neighbourhood neumann")
      ->excludes(neighbourhood);
  option("--repeat", options.Repeat, "runs of each combination, 1 to 1000000")
      ->capture_default_str()
      ->type_name("N");
  option("--seed", options.Seed,
         "base seed, 0 to 4294967295; run i uses seed + i (default: the clock, printed "
         "on standard error)")
      ->type_name("N");
  option("--size", options.Size, "side of the lattice, each 3 to 4096")
      ->capture_default_str()
      ->type_name("N[,N...]");
  option("--mutation", options.Mutation,
         "chance that each trait in use flips after a von Neumann round, each 0 to 1 (no "
         "effect on Moore runs)")
      ->capture_default_str()
      ->type_name("P[,P...]");
  option("--jobs", options.Jobs,
         "runs in parallel, 1 to 4096 (default: the cores, fewer when memory is short)")
      ->type_name("N");
  option("--csv", options.Csv,
         "write one row per reported round of every run to FILE (- for standard output); a "
         "description of the experiment goes to FILE.json")
      ->type_name("FILE");
  option("--every", options.Every,
         "report round 0, every K-th round and the last round only, 1 to 2147483647")
      ->capture_default_str()
      ->type_name("K");
  app.add_flag("--summary", options.Summary,
               "one row per run, for its last round, with the first round in which no agent "
               "changed (column frozen)");
  option("--snapshots", options.Snapshots,
         "write a PNG of the lattice for every reported round to the folder DIR")
      ->type_name("DIR");
  option("--plot", options.Plot, "draw the measures per round to FILE (.svg or .png)")
      ->type_name("FILE");
  option("--measures", options.Measures,
         "the plot's panels, from entropy, changed, ones, clusters, largest, interface")
      ->capture_default_str()
      ->type_name("NAME[,NAME...]");
  option("--plot-dpi", options.PlotDpi, "resolution of a PNG plot, 50 to 1200 dots per inch")
      ->capture_default_str()
      ->type_name("N");
  app.add_flag("--resume", options.Resume,
               "continue the experiment whose table --csv FILE an interrupted run left; needs the "
               "same options and --seed");
  app.add_flag("--quiet", options.Quiet, "no progress line");
  app.set_version_flag("--version", program + " " + SOCIETY_VERSION);

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e, out, err);
  } catch (const CLI::ParseError& e) {
    err << program << ": " << e.what() << " (see --help)\n";
    return 2;
  }
  for (const auto& [given, value] : valued) {
    if (given->count() > 0 && value->empty()) {
      throw TBadInput(given->get_name() + ": an empty value is not allowed");
    }
  }
  return {};
}

}  // namespace

int RunCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
               const TCommandEnvironment& environment) {
  try {
    TCommandOptions options;
    if (const std::optional<int> status =
            ParseCommandLine(argc, argv, environment, options, out, err)) {
      return *status;
    }
    TExecution execution(options, std::vector<std::string>(argv, argv + argc), out, err,
                         environment);
    return execution.Execute();
  } catch (const TBadInput& e) {
    err << environment.Program << ": " << e.what() << '\n';
    return 2;
  } catch (const TSweepFailure& e) {
    err << environment.Program << ": " << e.what() << '\n';
    return 1;
  }
}

TSweepWork PrepareSweepWork(int argc, const char* const* argv, std::uint32_t baseSeed,
                            const TCommandEnvironment& environment) {
  TCommandOptions options;
  std::ostringstream out, err;
  if (ParseCommandLine(argc, argv, environment, options, out, err)) {
    std::string said = err.str().empty() ? out.str() : err.str();
    said = said.substr(0, said.find('\n'));
    throw TBadInput("the command line makes no sweep: " + said);
  }
  TSweepWork work;
  work.Experiment = BuildExperiment(options, baseSeed);
  const TJobsChoice choice =
      ChooseJobs(work.Experiment, options, Cores(environment), AvailableMemory(environment));
  work.Jobs = choice.Jobs;
  work.Notice = choice.Notice;
  work.Runner = SweepRunner(RecordingOptions(work.Experiment, options), work.Experiment.Plan,
                            environment.DecimalSeparator);
  return work;
}
