// What society-run leaves on disk when things go wrong: paths that name the
// same file, too little memory, a stop in mid-run, a failing standard
// output, and experiments continued with --resume.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "experiment/SweepExecutor.h"
#include "tests/command/CommandTestSupport.h"

namespace {

// Requests a stop once the file at path has grown past bytes (or the time
// is up), from a thread of its own, while the command runs.
class TStopWhenGrown {
 public:
  TStopWhenGrown(TStopControl& stop, fs::path path, std::uintmax_t bytes)
      : thread_([&stop, path = std::move(path), bytes] {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while (std::chrono::steady_clock::now() < deadline) {
            std::error_code error;
            if (fs::exists(path, error) && fs::file_size(path, error) > bytes) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
          stop.Request(SIGINT);
        }) {}
  ~TStopWhenGrown() { thread_.join(); }

 private:
  std::thread thread_;
};

// The rows of a table grouped by run, in the order of the file.
std::vector<std::pair<int, std::vector<std::string>>> RunsOf(const std::string& table) {
  std::vector<std::pair<int, std::vector<std::string>>> runs;
  const auto lines = Lines(table);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const int run = std::stoi(Fields(lines[i])[Column::Run]);
    if (runs.empty() || runs.back().first != run)
      runs.emplace_back(run, std::vector<std::string>{});
    runs.back().second.push_back(lines[i]);
  }
  return runs;
}

// A stream buffer that takes limit bytes and then fails, as a full disk does.
class TFailingBuffer final : public std::streambuf {
 public:
  explicit TFailingBuffer(std::size_t limit) : limit_(limit) {}

 protected:
  int_type overflow(int_type c) override {
    if (taken_ >= limit_) return traits_type::eof();
    ++taken_;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize count) override {
    const auto room = static_cast<std::streamsize>(limit_ - taken_);
    const std::streamsize taken = std::min(room, count);
    taken_ += static_cast<std::size_t>(taken);
    return taken;
  }

 private:
  std::size_t limit_;
  std::size_t taken_ = 0;
};

}  // namespace

// ------------------------------------------------------- names of tables

TEST_F(RunCommandFiles, ATableNamedGzInAnyCaseIsCompressedAndResumed) {
  const std::vector<std::string> sweep = {"--seed", "3", "--rounds", "8",
                                          "--size", "7", "--repeat", "3"};
  for (const char* name : {"T.CSV.GZ", "t.csv.Gz"}) {
    const fs::path csv = folder_ / name;
    std::vector<std::string> args = sweep;
    args.insert(args.end(), {"--csv", csv.string()});
    ASSERT_EQ(Invoke(args).Status, 0) << name;
    const std::string bytes = ReadFile(csv);
    ASSERT_GE(bytes.size(), 2u) << name;
    EXPECT_EQ(bytes.substr(0, 2), "\x1f\x8b") << name << " is not gzip";
    args.push_back("--resume");
    const TOutcome resumed = Invoke(args);
    EXPECT_EQ(resumed.Status, 0) << name << ": " << resumed.Err;
    EXPECT_EQ(ReadFile(csv), bytes) << name;
  }
}

// A name must leave room for the part file and the description written
// beside the table: one that does not is refused before anything runs,
// never found too long once the runs are made.
TEST_F(RunCommandFiles, ATableNameWithoutRoomForWhatGoesBesideItIsRefusedFirst) {
  struct TCase {
    std::size_t Length;  // of the table's name
    bool Resume;
  };
  for (const TCase& c : {TCase{243, false}, TCase{249, false}, TCase{250, true}, TCase{253, false},
                         TCase{255, true}}) {
    const std::string name = std::string(c.Length - 4, 'a') + ".csv";
    std::vector<std::string> args = {
        "--seed", "1",        "--rounds", "4",     "--size",
        "5",      "--repeat", "2",        "--csv", (folder_ / name).string()};
    if (c.Resume) args.push_back("--resume");
    const TOutcome refused = Invoke(args);
    EXPECT_EQ(refused.Status, 2) << c.Length;
    EXPECT_EQ(refused.Err, "society-run: --csv: cannot write '" + (folder_ / name).string() +
                               "': its name is " + std::to_string(c.Length) +
                               " bytes long; at most 242 are allowed here, to leave room for "
                               "the files written beside it\n")
        << c.Length;
    EXPECT_TRUE(Names().empty()) << c.Length;
  }
  const std::string longest = (folder_ / (std::string(238, 'a') + ".csv")).string();
  const TOutcome made =
      Invoke({"--seed", "1", "--rounds", "4", "--size", "5", "--repeat", "2", "--csv", longest});
  EXPECT_EQ(made.Status, 0) << made.Err;
  EXPECT_TRUE(fs::exists(longest + ".json"));
}

// ------------------------------------------------------- paths by identity

TEST_F(RunCommandFiles, TableAndPlotNamingTheSameFileAreRefusedWhateverTheSpelling) {
  const fs::path plot = folder_ / "x.svg";
  WriteFile(plot, "an earlier plot");
  fs::create_symlink("x.svg", folder_ / "link.svg");
  fs::create_hard_link(plot, folder_ / "hard.svg");
  fs::create_directories(folder_ / "sub");
  fs::create_symlink("later.svg", folder_ / "dangling.svg");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {plot.string(), (folder_ / "." / "x.svg").string()},
      {plot.string(), (folder_ / "sub" / ".." / "x.svg").string()},
      {plot.string(), (folder_ / "link.svg").string()},
      {(folder_ / "link.svg").string(), plot.string()},
      {plot.string(), (folder_ / "hard.svg").string()},
      // a link to a file that does not exist yet names the file it will make
      {(folder_ / "later.svg").string(), (folder_ / "dangling.svg").string()},
  };
  const auto before = Names();
  for (const auto& [csv, samePlot] : cases) {
    const TOutcome outcome =
        Invoke({"--seed", "1", "--repeat", "2", "--csv", csv, "--plot", samePlot});
    EXPECT_EQ(outcome.Status, 2) << csv << " and " << samePlot << ": " << outcome.Err;
    EXPECT_NE(outcome.Err.find("cannot share"), std::string::npos) << outcome.Err;
    EXPECT_EQ(Names(), before) << csv << " and " << samePlot;
    EXPECT_EQ(ReadFile(plot), "an earlier plot");
  }
}

// ---------------------------------------------------------------- memory

TEST(RunCommandMemory, RunsAtOnceFollowTheMemoryThereIs) {
  // At side 250 a run holds about 2.8 MB: 28 bytes an agent and 1 MB besides.
  // The memory given leaves room for 2.27 runs, for 0.87 of one and for many,
  // which holds an agent's bytes to between 22.3 and 34, as 70 MB and 20 MB
  // did at side 1000.
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    std::int64_t Available;
    int Status;
    const char* Says;  // on standard error, empty for nothing
  };
  const std::vector<TCase> cases = {
      {"DefaultJobsShrinkToWhatFits",
       {"--repeat", "4", "--rounds", "1"},
       6'350'000,
       0,
       "running 2 runs at once instead of 4"},
      {"ExplicitJobsThatDoNotFitAreRefusedWithTheFigure",
       {"--repeat", "4", "--rounds", "1", "--jobs", "4"},
       6'350'000,
       2,
       "--jobs: 4 runs at once"},
      {"ASingleRunThatDoesNotFitIsRefused", {"--rounds", "1"}, 2'440'000, 2, "--size: a run"},
      {"NoRunFitsAtAll", {"--repeat", "4", "--rounds", "1"}, 2'440'000, 2, "--size: a run"},
      {"EnoughForAll", {"--repeat", "4", "--rounds", "1", "--jobs", "4"}, 100'000'000, 0, ""},
  };
  for (const TCase& c : cases) {
    TCommandEnvironment environment;
    environment.AvailableMemory = c.Available;
    environment.Cores = 4;
    std::vector<std::string> args = {"--seed", "1", "--size", "250", "--csv", "-"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const TOutcome outcome = Invoke(args, environment);
    EXPECT_EQ(outcome.Status, c.Status) << c.Name << ": " << outcome.Err;
    if (*c.Says == '\0') {
      EXPECT_EQ(outcome.Err, "") << c.Name;
    } else {
      EXPECT_NE(outcome.Err.find(c.Says), std::string::npos) << c.Name << ": " << outcome.Err;
      EXPECT_EQ(Lines(outcome.Err).size(), 1u) << c.Name << ": " << outcome.Err;
    }
    if (c.Status == 2) {
      EXPECT_NE(outcome.Err.find(" MB"), std::string::npos) << c.Name << ": no figure";
      EXPECT_EQ(outcome.Out, "") << c.Name;
    }
  }
}

TEST(RunCommandMemory, AMachineWithMoreCoresThanJobsAllowedStillRunsWithoutOptions) {
  TCommandEnvironment environment;
  environment.Cores = 100'000;
  const TOutcome outcome =
      Invoke({"--seed", "1", "--rounds", "2", "--repeat", "3", "--csv", "-"}, environment);
  EXPECT_EQ(outcome.Status, 0) << outcome.Err;
  EXPECT_EQ(Lines(outcome.Out).size(), 1u + 3u * 3u);
}

// -------------------------------------------------------- the progress line

TEST(RunCommandProgress, NoProgressLineRunsIntoTheTableOrTheLogOnTheSameScreen) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    bool OutIsTerminal;
    bool Progress;
  };
  const std::vector<TCase> cases = {
      {"TableOnTheScreen", {"--repeat", "3", "--csv", "-"}, true, false},
      {"TableRedirected", {"--repeat", "3", "--csv", "-"}, false, true},
      {"LogOnTheScreen", {}, true, false},
      {"LogRedirected", {}, false, true},
      {"Quiet", {"--repeat", "3", "--csv", "-", "--quiet"}, false, false},
  };
  for (const TCase& c : cases) {
    TCommandEnvironment environment;
    environment.ErrIsTerminal = true;
    environment.OutIsTerminal = c.OutIsTerminal;
    std::vector<std::string> args = {"--seed", "1", "--rounds", "20"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const TOutcome outcome = Invoke(args, environment);
    ASSERT_EQ(outcome.Status, 0) << c.Name;
    EXPECT_EQ(outcome.Err.find('\r') != std::string::npos, c.Progress) << c.Name;
    if (c.Progress) {
      // the line is wiped at the end, so the shell's prompt starts clean
      EXPECT_EQ(outcome.Err.substr(outcome.Err.size() - 4), "\r\x1b[K") << c.Name;
    }
  }
}

// ------------------------------------------------ a single run as it goes

TEST_F(RunCommandFiles, AStoppedSingleRunKeepsEveryFinishedRound) {
  // Far more rounds than could ever be kept in memory: the rows must reach
  // the file as the run makes them.
  TStopControl stop;
  TCommandEnvironment environment;
  environment.Stop = &stop;
  const fs::path csv = folder_ / "run.csv";
  TOutcome outcome;
  {
    TStopWhenGrown stopper(stop, folder_ / ".run.csv.part", 20'000);
    outcome = Invoke({"--seed", "7", "--size", "3", "--rounds", "2147483647", "--neumann", "--csv",
                      csv.string()},
                     environment);
  }
  EXPECT_EQ(outcome.Status, 130) << outcome.Err;
  EXPECT_NE(outcome.Err.find("stopped by SIGINT"), std::string::npos) << outcome.Err;
  EXPECT_EQ(Names(), (std::vector<std::string>{"run.csv", "run.csv.json"}));
  const std::string table = ReadFile(csv);
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table.back(), '\n');
  const auto lines = Lines(table);
  ASSERT_GT(lines.size(), 100u);
  // Every round from 0 on, each row whole; the same rows as a run that ends there.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto fields = Fields(lines[i]);
    ASSERT_EQ(fields.size(), Column::Count) << lines[i];
    ASSERT_EQ(fields[Column::Round], std::to_string(i - 1));
  }
  const std::string last = Fields(lines.back())[Column::Round];
  const TOutcome shorter =
      Invoke({"--seed", "7", "--size", "3", "--rounds", last, "--neumann", "--csv", "-"});
  const auto expected = Lines(shorter.Out);
  ASSERT_EQ(expected.size(), lines.size());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto got = Fields(lines[i]), want = Fields(expected[i]);
    EXPECT_TRUE(std::equal(got.begin() + Column::Round, got.end(), want.begin() + Column::Round))
        << lines[i] << " against " << expected[i];
  }
}

// ------------------------------------------------- failing standard output

TEST(RunCommandStandardOutput, AWriteErrorOnStandardOutputFailsTheCommand) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--seed", "1", "--rounds", "1000"},
        std::vector<std::string>{"--seed", "1", "--rounds", "30", "--repeat", "20", "--csv",
                                 "-"}}) {
    TFailingBuffer full(4000);
    std::ostream out(&full);
    std::ostringstream err;
    std::vector<const char*> argv = {"society-run"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    const int status = RunCommand(static_cast<int>(argv.size()), argv.data(), out, err);
    EXPECT_EQ(status, 1) << args.back();
    EXPECT_NE(err.str().find("cannot write standard output"), std::string::npos) << err.str();
    EXPECT_EQ(Lines(err.str()).size(), 1u) << err.str();
  }
}

// ----------------------------------------------------------------- resume

namespace {

const std::vector<std::string> Experiment = {
    "--seed",   "4242", "--rounds",        "40,25",         "--initial", "0.5,0.3",
    "--traits", "2",    "--neighbourhood", "moore,neumann", "--repeat",  "4"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

}  // namespace

class RunCommandResume : public RunCommandFiles {
 protected:
  // The side of the lattice: the smallest that makes the table, where a test
  // only cuts and changes files.
  virtual const char* Side() const { return "10"; }
  void SetUp() override {
    RunCommandFiles::SetUp();
    experiment_ = With(Experiment, {"--size", Side()});
    csv_ = folder_ / "sweep.csv";
    part_ = folder_ / ".sweep.csv.part";
    const TOutcome whole = Invoke(With(experiment_, {"--csv", csv_.string(), "--jobs", "2"}));
    ASSERT_EQ(whole.Status, 0) << whole.Err;
    reference_ = ReadFile(csv_);
    fs::remove(csv_);
    ASSERT_EQ(RunsOf(reference_).size(), 32u);
  }
  TOutcome Resume(const char* jobs) {
    return Invoke(With(experiment_, {"--csv", csv_.string(), "--jobs", jobs, "--resume"}));
  }
  std::vector<std::string> experiment_;
  fs::path csv_, part_;
  std::string reference_;
};

// The runs on threads of this process, as society-run makes them, with a
// stop requested as the run of index StopAt starts: that run and those under
// way beside it are stopped in mid-run, and that run is never kept, however
// fast the machine is.
class TStopAtRun final : public TSweepExecutor {
 public:
  TStopAtRun(TStopControl& stop, std::int64_t stopAt) : stop_(stop), stopAt_(stopAt) {}
  std::vector<std::string> Prepare(const TExperiment& experiment) override {
    return threads_.Prepare(experiment);
  }
  std::int64_t Run(std::vector<TRunConfig> runs, const TSweep::TRunner& runner,
                   const TSweep::TOptions& options, const TSweep::TFinished& onFinished,
                   const TSweep::TProgress& onProgress) override {
    const TSweep::TRunner stopping = [&](const TRunConfig& run, const std::atomic<bool>& stop) {
      if (run.Index == stopAt_) {
        stop_.Request(SIGINT);
        // The run starts once the sweep has seen the stop, so that it cannot
        // finish, however short it is.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stop.load() && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
      return runner(run, stop);
    };
    return threads_.Run(std::move(runs), stopping, options, onFinished, onProgress);
  }

 private:
  TStopControl& stop_;
  std::int64_t stopAt_;
  TThreadSweeps threads_;
};

class RunCommandStoppedResume : public RunCommandResume {};

TEST_F(RunCommandStoppedResume, AStoppedSweepResumesToTheSameBytesWhateverTheJobs) {
  struct TCase {
    std::int64_t StopAt;  // the run as which the stop comes, of 32
    const char* JobsBefore;
    const char* JobsAfter;
  };
  for (const TCase& c :
       {TCase{0, "2", "1"}, TCase{2, "1", "2"}, TCase{13, "2", "3"}, TCase{22, "3", "2"}}) {
    TStopControl stop;
    TStopAtRun sweeps(stop, c.StopAt);
    TCommandEnvironment environment;
    environment.Stop = &stop;
    environment.Sweeps = &sweeps;
    const TOutcome stopped =
        Invoke(With(experiment_, {"--csv", csv_.string(), "--jobs", c.JobsBefore}), environment);
    ASSERT_EQ(stopped.Status, 130) << "stopped at run " << c.StopAt << ": " << stopped.Err;
    const std::string kept = ReadFile(csv_);
    ASSERT_EQ(kept.compare(0, kept.find('\n'), reference_, 0, reference_.find('\n')), 0);
    const auto keptRuns = RunsOf(kept);
    EXPECT_LT(keptRuns.size(), 32u) << "stopped at run " << c.StopAt;
    EXPECT_TRUE(std::none_of(keptRuns.begin(), keptRuns.end(),
                             [&](const auto& run) { return run.first == c.StopAt; }))
        << "the run stopped at its start, " << c.StopAt << ", was kept";

    const TOutcome resumed = Resume(c.JobsAfter);
    ASSERT_EQ(resumed.Status, 0) << resumed.Err;
    EXPECT_NE(resumed.Err.find("resuming: " + std::to_string(keptRuns.size()) + " of 32"),
              std::string::npos)
        << resumed.Err;
    EXPECT_EQ(ReadFile(csv_), reference_) << "stopped at run " << c.StopAt;
    EXPECT_EQ(Names(), (std::vector<std::string>{"sweep.csv", "sweep.csv.json"}));
    fs::remove(csv_);
  }
}

TEST_F(RunCommandResume, APartFileLeftByAKillResumesWhereverItWasCut) {
  const std::size_t header = reference_.find('\n') + 1;
  const std::size_t secondRun = reference_.find("\n1,") + 1;
  const std::size_t tenthRun = reference_.find("\n9,") + 1;
  for (const std::size_t cut : {header, header + 7, secondRun, secondRun - 1, secondRun + 20,
                                tenthRun + 3, reference_.size() - 1, reference_.size()}) {
    WriteFile(part_, reference_.substr(0, cut));
    const TOutcome refused = Invoke(With(Experiment, {"--csv", csv_.string()}));
    EXPECT_EQ(refused.Status, 2) << "cut at " << cut;
    EXPECT_NE(refused.Err.find("--resume"), std::string::npos) << refused.Err;
    EXPECT_EQ(ReadFile(part_), reference_.substr(0, cut)) << "a refusal changed the part file";

    const TOutcome resumed = Resume("2");
    ASSERT_EQ(resumed.Status, 0) << "cut at " << cut << ": " << resumed.Err;
    EXPECT_EQ(ReadFile(csv_), reference_) << "cut at " << cut;
    EXPECT_EQ(Names(), (std::vector<std::string>{"sweep.csv", "sweep.csv.json"}));
    fs::remove(csv_);
  }
}

TEST_F(RunCommandResume, RunsMissingBetweenFinishedOnesAreFilledIn) {
  // A stop hands back runs that finished after an unfinished one: the table
  // then has gaps.
  std::string gappy = reference_.substr(0, reference_.find('\n') + 1);
  for (const auto& [run, rows] : RunsOf(reference_)) {
    if (run == 4 || run == 6 || run >= 29) continue;
    for (const std::string& row : rows) gappy += row + '\n';
  }
  WriteFile(csv_, gappy);
  const TOutcome resumed = Resume("2");
  ASSERT_EQ(resumed.Status, 0) << resumed.Err;
  EXPECT_NE(resumed.Err.find("resuming: 27 of 32"), std::string::npos) << resumed.Err;
  EXPECT_EQ(ReadFile(csv_), reference_);
}

TEST_F(RunCommandResume, ATableOfAnotherExperimentIsRefusedAndLeftAlone) {
  struct TCase {
    const char* Name;
    std::function<std::string(std::string)> Change;
    const char* Says;
  };
  auto replaceRow = [](std::string table, int line, const std::string& from,
                       const std::string& to) {
    std::size_t start = 0;
    for (int i = 0; i < line; ++i) start = table.find('\n', start) + 1;
    const std::size_t at = table.find(from, start);
    return table.replace(at, from.size(), to);
  };
  const std::vector<TCase> cases = {
      {"OtherSeed", [&](std::string t) { return replaceRow(t, 45, ",4245,", ",4246,"); },
       "line 125: run 3 has seed 4246 where this experiment has 4245"},
      {"OtherShare", [&](std::string t) { return replaceRow(t, 200, ",0.5,", ",0.4,"); },
       "line 201: run"},
      {"OtherHeader", [&](std::string t) { return replaceRow(t, 0, "round,", "turn,"); },
       "is not a table of society-run --csv: its first line is not the header"},
      // damage where no row before it shows the table is this experiment's
      {"NotARowAtTheStart", [&](std::string t) { return replaceRow(t, 1, ",moore,", ",mo,ore,"); },
       "line 2 is not a row of the table (16 columns where the header has 15); the table is "
       "damaged from its first run on, with 0 whole runs before it; no row before it shows it is "
       "this experiment's table"},
      {"RoundMissing",
       [&](std::string t) { return replaceRow(t, 5, ",moore,0.005,4,", ",moore,0.005,5,"); },
       "line 6: run 0 has round 5 where round 4 belongs"},
  };
  for (const TCase& c : cases) {
    const std::string table = c.Change(reference_);
    ASSERT_NE(table, reference_) << c.Name;
    WriteFile(csv_, table);
    const TOutcome resumed = Resume("2");
    EXPECT_EQ(resumed.Status, 2) << c.Name;
    EXPECT_NE(resumed.Err.find(c.Says), std::string::npos) << c.Name << ": " << resumed.Err;
    EXPECT_EQ(Lines(resumed.Err).size(), 1u) << resumed.Err;
    EXPECT_EQ(ReadFile(csv_), table) << c.Name;
    EXPECT_EQ(Names(), (std::vector<std::string>{"sweep.csv", "sweep.csv.json"})) << c.Name;
  }
}

// Damage in a table of this experiment: the runs from the first damaged one
// on are made again, and the table is the uninterrupted one; what was found
// and done is told.
TEST_F(RunCommandResume, ADamagedTableIsMadeWholeFromItsFirstDamagedRunOn) {
  struct TCase {
    const char* Name;
    std::function<std::string(std::string)> Change;
    const char* Says;
    const char* Resuming;
  };
  auto lineOf = [](const std::string& table, int line) {
    std::size_t start = 0;
    for (int i = 0; i < line; ++i) start = table.find('\n', start) + 1;
    return start;
  };
  auto field = [&](std::string table, int line, int column, const std::string& text) {
    std::size_t start = lineOf(table, line);
    for (int i = 0; i < column; ++i) start = table.find(',', start) + 1;
    const std::size_t end = table.find_first_of(",\n", start);
    return table.replace(start, end - start, text);
  };
  const std::vector<TCase> cases = {
      {"NotARow",
       [&](std::string t) {
         const std::size_t at = t.find(",moore,", lineOf(t, 3));
         return t.replace(at, 7, ",mo,ore,");
       },
       "line 4 is not a row of the table (16 columns where the header has 15); the table is "
       "damaged from run 0 on, with 0 whole runs before it; the whole runs before it are kept and "
       "the others made again",
       "resuming: 0 of 32"},
      {"EntropyNotANumber", [&](std::string t) { return field(t, 125, 10, "nan"); },
       "line 126: entropy 'nan' is not a value it can take in this run (0 to 1.3862943611198906); "
       "the table is damaged from run 3 on, with 3 whole runs before it",
       "resuming: 3 of 32"},
      {"MoreOnesThanAgents", [&](std::string t) { return field(t, 200, 11, "101"); },
       "line 201: ones '101' is not a value it can take in this run (0 to 100)",
       "resuming: 4 of 32"},
      {"NotWrittenAsTheWriterWrites", [&](std::string t) { return field(t, 300, 12, "01"); },
       "line 301: clusters '01' is not written as society-run writes it ('1')", "resuming: "},
      {"RunStopsShortBeforeTheNext",
       [&](std::string t) {
         // the last rows of run 3, up to run 4
         const std::size_t from = lineOf(t, 150), to = t.find("\n4,") + 1;
         return t.erase(from, to - from);
       },
       "line 151: run 3 stops at round 25 of 40, before the rows of run 4; the table is damaged "
       "from run 3 on, with 3 whole runs before it",
       "resuming: 3 of 32"},
      {"CutInARow", [&](std::string t) { return t.substr(0, lineOf(t, 500) + 20); },
       "line 501 has no line end; the table may have been cut off", "resuming: "},
  };
  for (const TCase& c : cases) {
    const std::string table = c.Change(reference_);
    ASSERT_NE(table, reference_) << c.Name;
    WriteFile(csv_, table);
    const TOutcome resumed = Resume("2");
    ASSERT_EQ(resumed.Status, 0) << c.Name << ": " << resumed.Err;
    EXPECT_NE(resumed.Err.find("--resume: '" + csv_.string() + "' "), std::string::npos)
        << resumed.Err;
    EXPECT_NE(resumed.Err.find(c.Says), std::string::npos) << c.Name << ": " << resumed.Err;
    EXPECT_NE(resumed.Err.find(c.Resuming), std::string::npos) << c.Name << ": " << resumed.Err;
    EXPECT_EQ(ReadFile(csv_), reference_) << c.Name;
    EXPECT_EQ(Names(), (std::vector<std::string>{"sweep.csv", "sweep.csv.json"})) << c.Name;
  }
}

TEST_F(RunCommandResume, NothingToResumeRunsEverythingAndAllFinishedCopiesIt) {
  TOutcome resumed = Resume("2");
  ASSERT_EQ(resumed.Status, 0) << resumed.Err;
  EXPECT_EQ(ReadFile(csv_), reference_);
  resumed = Resume("1");
  ASSERT_EQ(resumed.Status, 0) << resumed.Err;
  EXPECT_NE(resumed.Err.find("resuming: 32 of 32"), std::string::npos) << resumed.Err;
  EXPECT_EQ(ReadFile(csv_), reference_);
}
