// The research table: the cluster measures against an independent
// computation, sweeps over size and mutation, --every, --summary,
// --snapshots and the experiment's description.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "output/SnapshotPng.h"
#include "run/HeadlessRun.h"
#include "tests/command/CommandTestSupport.h"
#include "tests/model/ReferenceMeasures.h"
#include "tests/run/NeverStopped.h"

namespace {

// A table's rows by run, each row split into its fields.
std::map<int, std::vector<std::vector<std::string>>> RowsByRun(const std::string& table) {
  std::map<int, std::vector<std::vector<std::string>>> runs;
  const auto lines = Lines(table);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto fields = Fields(lines[i]);
    runs[std::stoi(fields[Column::Run])].push_back(fields);
  }
  return runs;
}

// The run a row names, rebuilt from its settings.
TRunConfig RunOf(const std::vector<std::string>& fields) {
  TRunConfig run;
  run.Index = std::stoll(fields[Column::Run]);
  run.Seed = static_cast<std::uint32_t>(std::stoul(fields[Column::Seed]));
  run.Side = std::stoi(fields[Column::Size]);
  run.Settings.Rounds = std::stoi(fields[Column::Rounds]);
  run.Settings.InitialShare = std::stod(fields[Column::Initial]);
  run.Settings.DimSize = std::stoi(fields[Column::Traits]);
  run.Settings.Mutation = std::stod(fields[Column::Mutation]);
  run.Neumann = fields[Column::Neighbourhood] == "neumann";
  return run;
}

}  // namespace

TEST(ResearchTable, MeasuresAgreeWithAnIndependentComputationInEveryRunOfASweep) {
  // From a lattice of 3 x 3, where the Moore neighbours of an agent are all
  // the others, to one of more agents than 128 x 128, beyond which the rounds
  // fetch ahead.
  const TOutcome sweep =
      Invoke({"--seed", "2024", "--size", "3,7,50,130", "--neighbourhood", "moore,neumann",
              "--mutation", "0,0.005,0.05", "--rounds", "12", "--initial", "0.4", "--csv", "-"});
  ASSERT_EQ(sweep.Status, 0) << sweep.Err;
  const auto runs = RowsByRun(sweep.Out);
  ASSERT_EQ(runs.size(), 4u * 2u * 3u);
  // Numbered by size, then neighbourhood, then mutation.
  EXPECT_EQ(runs.at(0).front()[Column::Size], "3");
  EXPECT_EQ(runs.at(6).front()[Column::Size], "7");
  EXPECT_EQ(runs.at(3).front()[Column::Neighbourhood], "neumann");
  EXPECT_EQ(runs.at(4).front()[Column::Mutation], "0.005");
  for (const auto& [runIndex, runRows] : runs) {
    const int index = runIndex;
    const auto& rows = runRows;
    const TRunConfig run = RunOf(rows.front());
    ASSERT_EQ(rows.size(), 13u) << "run " << index;
    std::size_t next = 0;
    RunHeadless(
        run, ".", {},
        [&](const TRoundReport& report, const TSociety& society, const TSpareThreads&) {
          ASSERT_LT(next, rows.size());
          const auto& row = rows[next++];
          const TLatticeMeasures expected = ReferenceMeasures::Measure(society, run.Neumann);
          const std::string where =
              "run " + std::to_string(index) + " round " + std::to_string(report.Round);
          EXPECT_EQ(row[Column::Round], std::to_string(report.Round)) << where;
          EXPECT_EQ(row[Column::Changed], std::to_string(report.Changed)) << where;
          EXPECT_EQ(row[Column::Ones], std::to_string(report.Ones)) << where;
          EXPECT_EQ(row[Column::Clusters], std::to_string(expected.Clusters)) << where;
          EXPECT_EQ(row[Column::Largest], std::to_string(expected.Largest)) << where;
          EXPECT_EQ(row[Column::Interface], std::to_string(expected.Interface)) << where;
        },
        NeverStopped);
    EXPECT_EQ(next, rows.size());
  }
}

TEST(ResearchTable, ASingleSizeAndMutationKeepTheNumbersAndSeedsOfBefore) {
  // Size and mutation come first and last in the order of numbering, so
  // that a sweep over the other settings numbers its runs as it always did.
  const TOutcome plain =
      Invoke({"--seed", "9", "--rounds", "3,4", "--initial", "0.5,0.2", "--neighbourhood",
              "moore,neumann", "--repeat", "2", "--csv", "-"});
  const TOutcome spelled = Invoke({"--seed", "9", "--rounds", "3,4", "--initial", "0.5,0.2",
                                   "--neighbourhood", "moore,neumann", "--repeat", "2", "--size",
                                   "50", "--mutation", "0.005", "--csv", "-"});
  ASSERT_EQ(plain.Status, 0);
  EXPECT_EQ(spelled.Out, plain.Out);
  const auto runs = RowsByRun(plain.Out);
  ASSERT_EQ(runs.size(), 16u);
  EXPECT_EQ(runs.at(8).front()[Column::Rounds], "4");
  EXPECT_EQ(runs.at(4).front()[Column::Initial], "0.2");
  EXPECT_EQ(runs.at(2).front()[Column::Neighbourhood], "neumann");
  EXPECT_EQ(runs.at(1).front()[Column::Seed], "10");
}

TEST(ResearchTable, EveryKeepsRoundZeroEveryKthRoundAndTheLast) {
  const std::vector<std::string> sweep = {"--seed",   "31",     "--rounds", "10,12,1", "--neumann",
                                          "--repeat", "2",      "--size",   "20",      "--csv",
                                          "-",        "--jobs", "2"};
  const TOutcome full = Invoke(sweep);
  ASSERT_EQ(full.Status, 0);
  for (const int every : {1, 2, 3, 4, 10, 11, 12, 1000}) {
    auto args = sweep;
    args.insert(args.end(), {"--every", std::to_string(every)});
    const TOutcome sparse = Invoke(args);
    ASSERT_EQ(sparse.Status, 0) << sparse.Err;
    std::string expected = Lines(full.Out).front() + '\n';
    for (const std::string& line : Lines(full.Out)) {
      const auto fields = Fields(line);
      if (fields[Column::Run] == "run") continue;
      const int round = std::stoi(fields[Column::Round]);
      if (round == 0 || round % every == 0 || round == std::stoi(fields[Column::Rounds])) {
        expected += line + '\n';
      }
    }
    EXPECT_EQ(sparse.Out, expected) << "--every " << every;
  }
}

TEST(ResearchTable, ASummaryHasEachRunsLastRowAndItsFirstRoundWithoutAChange) {
  const std::vector<std::string> sweep = {"--seed",          "77",
                                          "--rounds",        "60",
                                          "--initial",       "0.5,0.1",
                                          "--size",          "12,30",
                                          "--neighbourhood", "moore,neumann",
                                          "--mutation",      "0,0.01",
                                          "--csv",           "-"};
  const TOutcome full = Invoke(sweep);
  auto args = sweep;
  args.push_back("--summary");
  const TOutcome summary = Invoke(args);
  ASSERT_EQ(summary.Status, 0) << summary.Err;
  const auto rows = Lines(summary.Out);
  EXPECT_EQ(rows.front(), Lines(full.Out).front() + ",frozen");
  const auto runs = RowsByRun(full.Out);
  ASSERT_EQ(rows.size(), runs.size() + 1);
  std::set<std::string> frozen;
  for (const auto& [index, runRows] : runs) {
    std::string first;
    for (const auto& fields : runRows) {
      if (fields[Column::Round] != "0" && fields[Column::Changed] == "0") {
        first = fields[Column::Round];
        break;
      }
    }
    frozen.insert(first);
    std::string last;
    for (const std::string& field : runRows.back()) last += (last.empty() ? "" : ",") + field;
    EXPECT_EQ(rows[static_cast<std::size_t>(index) + 1], last + "," + first) << "run " << index;
  }
  // Both kinds occur: runs that froze and runs that never did.
  EXPECT_TRUE(frozen.count(""));
  EXPECT_GT(frozen.size(), 1u);
}

TEST(ResearchTable, EveryAndSummaryAreCheckedAndDoNotGoTogether) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--every", "0"}, std::vector<std::string>{"--every", "x"},
        std::vector<std::string>{"--every", "2", "--summary"},
        std::vector<std::string>{"--summary", "--plot", "x.svg", "--repeat", "2"},
        std::vector<std::string>{"--mutation", "1.5"}, std::vector<std::string>{"--mutation", ""},
        std::vector<std::string>{"--size", "50,50"}, std::vector<std::string>{"--measures", "x"},
        std::vector<std::string>{"--plot-dpi", "10"},
        std::vector<std::string>{"--snapshots", ""}}) {
    auto all = args;
    all.insert(all.end(), {"--csv", "-"});
    const TOutcome outcome = Invoke(all);
    EXPECT_EQ(outcome.Status, 2) << args.front() << " " << args.back();
    EXPECT_EQ(Lines(outcome.Err).size(), 1u) << outcome.Err;
    EXPECT_EQ(outcome.Err.find(args.front() == "--summary" ? "--plot" : args.front()),
              std::string("society-run: ").size())
        << outcome.Err;
  }
}

TEST_F(RunCommandFiles, SnapshotsShowEveryReportedRoundAndSortByRunAndRound) {
  const fs::path folder = folder_ / "snaps";
  const TOutcome outcome =
      Invoke({"--seed", "5", "--rounds", "25", "--every", "10", "--size", "60,7", "--repeat", "6",
              "--snapshots", folder.string(), "--csv", "-"});
  ASSERT_EQ(outcome.Status, 0) << outcome.Err;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // 12 runs (numbers padded to 2 digits), rounds 0, 10, 20, 25 (padded to 2).
  ASSERT_EQ(names.size(), 12u * 4u);
  EXPECT_EQ(names.front(), "run00-round00.png");
  EXPECT_EQ(names[1], "run00-round10.png");
  EXPECT_EQ(names[3], "run00-round25.png");
  EXPECT_EQ(names.back(), "run11-round25.png");
  // Each is the lattice at that round, as the snapshot encoder draws it.
  for (const auto& [runIndex, rows] : RowsByRun(outcome.Out)) {
    const int index = runIndex;
    const TRunConfig run = RunOf(rows.front());
    RunHeadless(
        run, ".", {},
        [&](const TRoundReport& report, const TSociety& society, const TSpareThreads&) {
          if (report.Round % 10 != 0 && report.Round != 25) return;
          char name[64];
          std::snprintf(name, sizeof name, "run%02d-round%02d.png", index, report.Round);
          const std::vector<std::uint8_t> expected = EncodeSnapshotPng(society);
          EXPECT_EQ(ReadFile(folder / name), std::string(expected.begin(), expected.end())) << name;
        },
        NeverStopped);
  }
}

TEST_F(RunCommandFiles, SnapshotsGoOnlyToANewOrEmptyFolderUnlessResumed) {
  const fs::path folder = folder_ / "snaps";
  const std::string csv = (folder_ / "t.csv").string();
  const std::vector<std::string> experiment = {"--seed", "5", "--rounds",    "3",
                                               "--csv",  csv, "--snapshots", folder.string()};
  // What the folder holds before: each is refused alike.
  for (const char* earlier :
       {"run0-round5.png", "run00-round10.png", ".run0-round3.png.a1B2c3", "notes.txt", ".keep"}) {
    fs::create_directories(folder);
    WriteFile(folder / earlier, "earlier");
    const TOutcome refused = Invoke(experiment);
    EXPECT_EQ(refused.Status, 2) << earlier;
    ASSERT_EQ(Lines(refused.Err).size(), 1u) << refused.Err;
    EXPECT_EQ(refused.Err.rfind("society-run: --snapshots: '" + folder.string() + "'", 0), 0u)
        << refused.Err;
    EXPECT_NE(refused.Err.find("--resume"), std::string::npos) << refused.Err;
    EXPECT_EQ(Names(), std::vector<std::string>{"snaps"}) << earlier;
    EXPECT_EQ(ReadFile(folder / earlier), "earlier");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << earlier;
    fs::remove_all(folder);
  }
  // A folder within another is refused too.
  fs::create_directories(folder / "sub");
  EXPECT_EQ(Invoke(experiment).Status, 2);
  fs::remove_all(folder);
  // An empty folder is taken, and so is a folder of an experiment resumed.
  fs::create_directories(folder);
  ASSERT_EQ(Invoke(experiment).Status, 0);
  const std::string table = ReadFile(csv);
  auto resume = experiment;
  resume.push_back("--resume");
  const TOutcome resumed = Invoke(resume);
  EXPECT_EQ(resumed.Status, 0) << resumed.Err;
  EXPECT_EQ(ReadFile(csv), table);
  EXPECT_TRUE(fs::exists(folder / "run0-round3.png"));
}

TEST_F(RunCommandFiles, TheDescriptionBesideTheTableSaysHowItWasMade) {
  const fs::path csv = folder_ / "sweep.csv";
  std::vector<std::string> args = {"--seed",  "12",     "--rounds", "5",         "--initial",
                                   "0.5,0.3", "--size", "10,20",    "--repeat",  "2",
                                   "--every", "2",      "--csv",    csv.string()};
  const TOutcome outcome = Invoke(args);
  ASSERT_EQ(outcome.Status, 0) << outcome.Err;
  const auto description = nlohmann::json::parse(ReadFile(folder_ / "sweep.csv.json"));
  args.insert(args.begin(), "society-run");
  EXPECT_EQ(description["command"], args);
  EXPECT_EQ(description["seed"], 12);
  EXPECT_EQ(description["seed_from_clock"], false);
  EXPECT_EQ(description["settings"]["size"], nlohmann::json({10, 20}));
  EXPECT_EQ(description["settings"]["initial"], nlohmann::json({0.5, 0.3}));
  EXPECT_EQ(description["settings"]["neighbourhood"], nlohmann::json({"moore"}));
  EXPECT_EQ(description["settings"]["mutation"], nlohmann::json({0.005}));
  EXPECT_EQ(description["settings"]["repeat"], 2);
  EXPECT_EQ(description["table"]["every"], 2);
  EXPECT_EQ(description["runs"], 8);
  EXPECT_EQ(description["finished_runs"], 8);
  EXPECT_EQ(description["status"], "finished");
  EXPECT_FALSE(description["version"].get<std::string>().empty());
  EXPECT_LE(description["started"].get<std::string>(), description["ended"].get<std::string>());
  // Only a table in a file has a description.
  EXPECT_EQ(Names(), (std::vector<std::string>{"sweep.csv", "sweep.csv.json"}));
}

TEST_F(RunCommandFiles, EverySortOfTableResumesToTheSameBytes) {
  for (const std::vector<std::string>& kind :
       {std::vector<std::string>{"--every", "7"}, std::vector<std::string>{"--summary"},
        std::vector<std::string>{"--size", "9,17", "--mutation", "0,0.1"},
        // columns of the model's family, read back by the table reader
        std::vector<std::string>{"--size", "9", "--rule", "majority,impact", "--range", "1,2",
                                 "--temperature", "0,0.5", "--schedule", "synchronous"}}) {
    std::vector<std::string> args = {"--seed", "8",         "--rounds",
                                     "30,20",  "--neumann", "--repeat",
                                     "5",      "--csv",     (folder_ / "t.csv").string()};
    args.insert(args.end(), kind.begin(), kind.end());
    ASSERT_EQ(Invoke(args).Status, 0);
    const std::string whole = ReadFile(folder_ / "t.csv");
    fs::remove(folder_ / "t.csv");
    const std::size_t middle = whole.size() / 2;
    for (const std::size_t cut : {whole.find('\n') + 1, middle, whole.size() - 3}) {
      WriteFile(folder_ / ".t.csv.part", whole.substr(0, cut));
      auto resume = args;
      resume.insert(resume.end(), {"--resume", "--jobs", "2"});
      const TOutcome resumed = Invoke(resume);
      ASSERT_EQ(resumed.Status, 0) << kind.front() << " cut at " << cut << ": " << resumed.Err;
      EXPECT_EQ(ReadFile(folder_ / "t.csv"), whole) << kind.front() << " cut at " << cut;
      fs::remove(folder_ / "t.csv");
    }
  }
}

// A table is another experiment's where its runs differ in a setting of the
// model's family, whether the table has the setting's column or not.
TEST_F(RunCommandFiles, ResumeRefusesATableWhoseFamilySettingsDiffer) {
  const std::string csv = (folder_ / "t.csv").string();
  struct TCase {
    std::vector<std::string> Written, Resumed;
    const char* Says;
  };
  const TCase cases[] = {
      {{}, {"--rule", "impact"}, "line 1 is not the header of this experiment's table"},
      {{"--rule", "impact"}, {}, "line 1 is not the header of this experiment's table"},
      {{"--range", "2"}, {"--range", "3"}, "line 2: run 0 has range 2 where this experiment has 3"},
      {{"--temperature", "0.5,1"},
       {"--temperature", "0.5,2"},
       "run 2 has temperature 1 where this experiment has 2"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> written = {"--seed", "5",        "--size", "9",     "--rounds",
                                        "4",      "--repeat", "2",      "--csv", csv};
    std::vector<std::string> resumed = written;
    written.insert(written.end(), c.Written.begin(), c.Written.end());
    resumed.insert(resumed.end(), c.Resumed.begin(), c.Resumed.end());
    resumed.push_back("--resume");
    ASSERT_EQ(Invoke(written).Status, 0);
    const std::string before = ReadFile(csv);
    WriteFile(folder_ / ".t.csv.part", before.substr(0, before.size() - 5));
    const TOutcome refused = Invoke(resumed);
    EXPECT_EQ(refused.Status, 2) << c.Says;
    EXPECT_NE(refused.Err.find(c.Says), std::string::npos) << c.Says << ": " << refused.Err;
    EXPECT_EQ(ReadFile(csv), before);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST_F(RunCommandFiles, RunningOutOfMemoryEndsWithOneLineAndKeepsTheFinishedRuns) {
  // The small runs come first and fit; the large ones cannot, in a process
  // whose address space is limited below what they need, although the
  // memory check is told there is plenty.
  const fs::path csv = folder_ / "sweep.csv";
  const fs::path err = folder_ / "err.txt";
  const pid_t child = ::fork();
  if (child == 0) {
    // What the process maps already, and 150 MB more: a run at side 20
    // fits, one at side 4096 (about 340 MB) does not.
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const auto bytes = static_cast<rlim_t>(pages * ::sysconf(_SC_PAGESIZE) + (150l << 20));
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &limit);
    TCommandEnvironment environment;
    environment.AvailableMemory = std::int64_t{1} << 40;
    const TOutcome outcome = Invoke({"--seed", "1", "--size", "20,4096", "--rounds", "1",
                                     "--repeat", "3", "--jobs", "1", "--csv", csv.string()},
                                    environment);
    WriteFile(err, outcome.Err);
    ::_exit(outcome.Status);
  }
  int raw = 0;
  ASSERT_EQ(::waitpid(child, &raw, 0), child);
  ASSERT_TRUE(WIFEXITED(raw)) << "the command did not end by itself";
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  const std::string message = ReadFile(err);
  EXPECT_EQ(message.rfind("society-run: out of memory", 0), 0u) << message;
  EXPECT_NE(message.find("3 finished runs are in"), std::string::npos) << message;
  EXPECT_EQ(Lines(message).size(), 1u) << message;
  const auto runs = RowsByRun(ReadFile(csv));
  ASSERT_EQ(runs.size(), 3u);
  for (const auto& [index, rows] : runs) EXPECT_EQ(rows.size(), 2u) << "run " << index;
}
#endif
