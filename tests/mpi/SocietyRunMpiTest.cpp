// society-run-mpi under mpirun, the smoke tests of MPI's channel and of
// what only real processes show: the same table as society-run, bad input
// told once, a rank's own memory, and what a signal to a rank, a killed
// rank and a gone launcher leave, each continued by --resume to the same
// bytes. The ranks' logic itself (a stop, a lost, silent or refusing rank)
// is tested on channels in memory (MpiSweepsTest.cpp).

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/command/CommandTestSupport.h"
#include "tests/command/ProcessTestSupport.h"

namespace {

// The arguments of mpirun that start society-run-mpi with args on ranks
// processes of this machine.
std::vector<std::string> OnRanks(int ranks, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-n", std::to_string(ranks), "--oversubscribe"};
  if (IsRoot()) all.push_back("--allow-run-as-root");
  all.push_back(SOCIETY_RUN_MPI_PROGRAM);
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

TProcess::TOptions Mpirun() {
  TProcess::TOptions options;
  options.Program = MPIEXEC_PROGRAM;
  return options;
}

std::vector<std::string> Plus(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The process of the given rank that mpirun started; nothing when it has not
// started within the time.
std::optional<pid_t> RankProcess(pid_t mpirun, int rank) {
  const std::string wanted = "OMPI_COMM_WORLD_RANK=" + std::to_string(rank);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string pid, command, state;
      pid_t parent = 0;
      // the command is in parentheses without blanks here
      if (!(stat >> pid >> command >> state >> parent) || parent != mpirun) continue;
      const std::string environment = ReadFile(entry.path() / "environ");
      for (std::size_t at = 0; at < environment.size();) {
        const std::size_t end = environment.find('\0', at);
        if (environment.substr(at, end - at) == wanted) return std::stoi(name);
        if (end == std::string::npos) break;
        at = end + 1;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

// The lines society-run-mpi wrote on standard error, without mpirun's own.
std::vector<std::string> ProgramLines(const std::string& err) {
  std::vector<std::string> lines;
  for (const std::string& line : Lines(err)) {
    if (line.rfind("society-run-mpi:", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// The rows of each run in a table, by run.
std::map<int, std::string> RunsOf(const std::string& table) {
  std::map<int, std::string> runs;
  const auto lines = Lines(table);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    runs[std::stoi(Fields(lines[i])[Column::Run])] += lines[i] + "\n";
  }
  return runs;
}

// Runs whose costs differ a hundredfold: small and large lattices, short and
// long runs, both neighbourhoods.
const std::vector<std::string> MixedSweep = {
    "--seed",    "31",      "--size",          "20,70",         "--rounds", "15,120",
    "--initial", "0.5,0.2", "--neighbourhood", "moore,neumann", "--repeat", "3"};
constexpr int MixedRuns = 48;

// Runs of one length, long enough to be stopped in the middle even a second
// after the stop is asked for (mpirun passes it on a second later), when
// each rank makes one run at a time (OneAtATime), on a machine of any cores;
// fewer where a sanitizer makes every run many times slower, but as many as
// take longer there than the optimised build's runs take in it.
#if defined(SOCIETY_SANITIZED)
const std::vector<std::string> LongSweep = {"--seed",    "12",      "--size",   "30,60",
                                            "--rounds",  "40",      "--repeat", "40",
                                            "--initial", "0.5,0.2", "--neumann"};
constexpr int LongRounds = 40;
#else
const std::vector<std::string> LongSweep = {"--seed",    "12",      "--size",   "30,100",
                                            "--rounds",  "80",      "--repeat", "80",
                                            "--initial", "0.5,0.2", "--neumann"};
constexpr int LongRounds = 80;
#endif
const std::vector<std::string> OneAtATime = {"--jobs", "1"};

// society-run's tables of the sweeps, made once for the suite (by the test
// SocietyRunMpiReferences, which the others follow) and kept beside it; made
// again where the program is newer.
const std::vector<std::pair<std::string, std::vector<std::string>>>& ReferenceSweeps() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> sweeps = {
      {"mixed", MixedSweep}, {"long", LongSweep}};
  return sweeps;
}

std::string Reference(const std::vector<std::string>& sweep) {
  std::string name;
  for (const auto& [known, args] : ReferenceSweeps()) {
    if (args == sweep) name = known;
  }
  EXPECT_FALSE(name.empty()) << "no reference of that sweep";
  const fs::path path = fs::path(SOCIETY_MPI_REFERENCES) / (name + ".csv");
  std::error_code error;
  if (fs::exists(path) &&
      fs::last_write_time(path, error) >= fs::last_write_time(SOCIETY_RUN_PROGRAM, error)) {
    return ReadFile(path);
  }
  fs::create_directories(path.parent_path());
  // made under a name of its own, so that tests at once never read half of one
  const fs::path made = path.string() + "." + std::to_string(::getpid());
  TProcess whole(path.parent_path(), Plus(sweep, {"--csv", made.string(), "--jobs", "2"}));
  EXPECT_EQ(whole.Wait(), 0) << whole.Err();
  fs::remove(made.string() + ".json");
  fs::rename(made, path);
  return ReadFile(path);
}

TEST(SocietyRunMpiReferences, AreMadeOnceForTheSuite) {
  for (const auto& [name, sweep] : ReferenceSweeps()) {
    fs::remove(fs::path(SOCIETY_MPI_REFERENCES) / (name + ".csv"));
    EXPECT_FALSE(Reference(sweep).empty()) << name;
  }
}

class SocietyRunMpi : public RunCommandFiles {
 protected:
  // Every run the table holds is whole and the run the reference holds.
  void ExpectRunsOf(const std::string& table, const std::string& reference,
                    const std::string& where) {
    ExpectWholeRuns(table, LongRounds, where);
    const auto kept = RunsOf(table);
    const auto all = RunsOf(reference);
    EXPECT_GT(kept.size(), 0u) << where;
    EXPECT_LT(kept.size(), all.size()) << where << ": nothing was left to resume";
    for (const auto& [run, rows] : kept) EXPECT_EQ(rows, all.at(run)) << where << ": run " << run;
  }
};

TEST_F(SocietyRunMpi, TheTableIsSocietyRunsWhateverTheRanksAndTheRunsAtOnce) {
  const std::string reference = Reference(MixedSweep);
  struct TCase {
    int Ranks;
    const char* Jobs;  // empty: not given
  };
  for (const TCase& c : {TCase{2, ""}, TCase{3, "2"}}) {
    const std::string where = std::to_string(c.Ranks) + " ranks, --jobs '" + c.Jobs + "'";
    const fs::path csv = folder_ / "sweep.csv";
    std::vector<std::string> args = Plus(MixedSweep, {"--csv", csv.string()});
    if (*c.Jobs != '\0') args = Plus(args, {"--jobs", c.Jobs});
    TProcess process(folder_, OnRanks(c.Ranks, args), Mpirun());
    ASSERT_EQ(process.Wait(), 0) << where << ": " << process.Err();
    EXPECT_TRUE(ProgramLines(process.Err()).empty()) << where << ": " << process.Err();
    EXPECT_EQ(ReadFile(csv), reference) << where;
    // Every rank made runs, and together all of them.
    const auto description = nlohmann::json::parse(ReadFile(folder_ / "sweep.csv.json"));
    EXPECT_EQ(description["status"], "finished") << where;
    ASSERT_EQ(description["ranks"].size(), static_cast<std::size_t>(c.Ranks)) << where;
    std::int64_t runs = 0;
    for (const auto& rank : description["ranks"]) {
      EXPECT_GT(rank["runs"].get<std::int64_t>(), 0) << where << ": " << rank.dump();
      runs += rank["runs"].get<std::int64_t>();
    }
    EXPECT_EQ(runs, MixedRuns) << where;
    fs::remove(csv);
  }
}

TEST_F(SocietyRunMpi, StandardOutputThePlotAndASingleRunAreSocietyRuns) {
  struct TCase {
    std::vector<std::string> Args;
    const char* File;  // compared besides standard output; empty for none
  };
  std::vector<TCase> cases = {
      {Plus(MixedSweep, {"--csv", "-", "--summary"}), ""},
      {{"--seed", "8", "--rounds", "30", "--neumann", "--traits", "4"}, ""},
      // the model's family, with its columns
      {{"--seed", "3", "--size", "15", "--rounds", "12", "--rule", "majority,impact", "--range",
        "1,2", "--temperature", "0,0.7", "--schedule", "random,synchronous", "--neumann", "--csv",
        "-"},
       ""},
  };
#ifdef SOCIETY_PLOTS
  cases.push_back({Plus(MixedSweep, {"--every", "5", "--plot", "plot.svg"}), "plot.svg"});
#endif
  for (const TCase& c : cases) {
    const std::string file = c.File;
    auto args = c.Args;
    if (!file.empty()) args.back() = (folder_ / file).string();
    TProcess::TOptions alone;
    alone.OutPath = (folder_ / "alone.out").string();
    TProcess society(folder_, Plus(args, {"--jobs", "2"}), alone);
    ASSERT_EQ(society.Wait(), 0) << society.Err();
    const std::string expected = file.empty() ? "" : ReadFile(folder_ / file);
    if (!file.empty()) fs::remove(folder_ / file);

    TProcess::TOptions options = Mpirun();
    options.OutPath = (folder_ / "mpi.out").string();
    TProcess process(folder_, OnRanks(3, args), options);
    ASSERT_EQ(process.Wait(), 0) << process.Err();
    EXPECT_EQ(ReadFile(folder_ / "mpi.out"), ReadFile(folder_ / "alone.out")) << c.Args.front();
    if (file.empty()) {
      EXPECT_FALSE(ReadFile(folder_ / "mpi.out").empty());
    } else {
      EXPECT_FALSE(expected.empty());
      EXPECT_EQ(ReadFile(folder_ / file), expected) << file;
    }
  }
}

// Threads given to runs whose rule reaches too far for each thread to have
// a strip of the lattice: rank 0 tells once what they fall back to, in
// society-run-mpi's words, and the table is that of one thread.
TEST_F(SocietyRunMpi, ThreadsAWideRuleCannotShareOutAreToldOnceAndChangeNothing) {
  const std::vector<std::string> runs = {"--seed", "5",        "--size", "200",      "--range",
                                         "26",     "--rounds", "2",      "--repeat", "2"};
  TProcess mpi(folder_,
               OnRanks(2, Plus(runs, {"--threads", "3", "--csv", (folder_ / "mpi.csv").string()})),
               Mpirun());
  ASSERT_EQ(mpi.Wait(), 0) << mpi.Err();
  const auto lines = ProgramLines(mpi.Err());
  ASSERT_EQ(lines.size(), 1u) << mpi.Err();
  EXPECT_EQ(
      lines.front().rfind("society-run-mpi: --threads: run 0: the updates are shared by strips "
                          "of at least 104 columns, of which a lattice of side 200 holds 1",
                          0),
      0u)
      << lines.front();
  TProcess one(folder_, Plus(runs, {"--threads", "1", "--csv", (folder_ / "one.csv").string()}));
  ASSERT_EQ(one.Wait(), 0) << one.Err();
  EXPECT_EQ(ReadFile(folder_ / "mpi.csv"), ReadFile(folder_ / "one.csv"));
}

TEST_F(SocietyRunMpi, BadInputIsToldOnceByRankZeroAndEveryRankEnds) {
  struct TCase {
    std::vector<std::string> Args;
    const char* Says;
  };
  const std::vector<TCase> cases = {
      {{"--rounds", "0"}, "society-run-mpi: --rounds: '0' is not allowed"},
      {{"--seed", "1", "--repeat", "4", "--csv", (folder_ / "none" / "x.csv").string()},
       "society-run-mpi: --csv: cannot write"},
      {{"--repeat", "4", "--csv", (folder_ / "x.csv").string(), "--resume"},
       "society-run-mpi: --resume: needs the experiment's --seed"},
  };
  for (const TCase& c : cases) {
    TProcess process(folder_, OnRanks(3, c.Args), Mpirun());
    EXPECT_EQ(process.Wait(60), 2) << process.Err();
    const auto lines = ProgramLines(process.Err());
    ASSERT_EQ(lines.size(), 1u) << process.Err();
    EXPECT_EQ(lines.front().rfind(c.Says, 0), 0u) << lines.front();
    EXPECT_EQ(Names(), (std::vector<std::string>{"stderr.txt", "stdout.txt"}));
  }
}

TEST_F(SocietyRunMpi, AWorkerRankWithoutTheMemoryRefusesAndRankZeroSaysSo) {
#ifdef SOCIETY_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under a limit of the address space";
#endif
  // Ranks 1 and 2 may map 600 MB, less what MPI maps, shared by 3 ranks:
  // less than 2 runs at side 2000 need. Rank 0 has all it needs.
  const std::vector<std::string> args = {
      "--seed", "1",      "--repeat", "4",     "--size",
      "2000",   "--jobs", "2",        "--csv", (folder_ / "x.csv").string()};
  std::string line = SOCIETY_RUN_MPI_PROGRAM;
  for (const std::string& arg : args) line += " '" + arg + "'";
  std::vector<std::string> mpmd = OnRanks(1, args);
  mpmd = Plus(mpmd, {":", "-n", "2", "/bin/sh", "-c", "ulimit -v 600000 && exec " + line});
  TProcess process(folder_, mpmd, Mpirun());
  EXPECT_EQ(process.Wait(60), 2) << process.Err();
  const auto lines = ProgramLines(process.Err());
  ASSERT_EQ(lines.size(), 1u) << process.Err();
  EXPECT_EQ(lines.front().rfind("society-run-mpi: rank 1 on ", 0), 0u) << lines.front();
  EXPECT_NE(lines.front().find(": --jobs: 2 runs at once, a run at side 2000"), std::string::npos)
      << lines.front();
  EXPECT_EQ(Names(), (std::vector<std::string>{"stderr.txt", "stdout.txt"}));
}

TEST_F(SocietyRunMpi, AStopSignalToAnyRankStopsTheExperimentAndResumeEndsIt) {
  const std::string reference = Reference(LongSweep);
  struct TCase {
    int Rank;  // that gets the signal; -1 for mpirun
    int Signal;
    int Status;  // of mpirun; 0 for any but 0
    const char* Says;
  };
  // mpirun, stopped, sends SIGTERM to every rank a second later.
  for (const TCase& c : {TCase{-1, SIGINT, 0, "stopped by SIGTERM after "},
                         TCase{0, SIGINT, 130, "stopped by SIGINT after "},
                         TCase{2, SIGTERM, 143, "stopped by SIGTERM after "}}) {
    const std::string where = "rank " + std::to_string(c.Rank);
    const fs::path csv = folder_ / "sweep.csv";
    TProcess process(
        folder_, OnRanks(3, Plus(Plus(LongSweep, OneAtATime), {"--csv", csv.string()})), Mpirun());
    ASSERT_TRUE(WaitForSize(folder_ / ".sweep.csv.part", reference.size() / 8)) << where;
    if (c.Rank < 0) {
      process.Signal(c.Signal);
    } else {
      const std::optional<pid_t> rank = RankProcess(process.Pid(), c.Rank);
      ASSERT_TRUE(rank) << where;
      ::kill(*rank, c.Signal);
    }
    const int status = process.Wait();
    if (c.Status != 0) {
      EXPECT_EQ(status, c.Status) << where << ": " << process.Err();
    } else {
      EXPECT_NE(status, 0) << where << ": " << process.Err();
    }
    const auto lines = ProgramLines(process.Err());
    ASSERT_EQ(lines.size(), 1u) << where << ": " << process.Err();
    EXPECT_NE(lines.front().find(c.Says), std::string::npos) << where << ": " << lines.front();
    EXPECT_NE(lines.front().find("finished runs are in '" + csv.string() + "'"), std::string::npos)
        << where << ": " << lines.front();
    EXPECT_EQ(lines.front().find("did not answer"), std::string::npos) << lines.front();
    ExpectRunsOf(ReadFile(csv), reference, where);
    EXPECT_FALSE(fs::exists(folder_ / ".sweep.csv.part")) << where;

    TProcess resumed(folder_, OnRanks(3, Plus(LongSweep, {"--csv", csv.string(), "--resume"})),
                     Mpirun());
    ASSERT_EQ(resumed.Wait(), 0) << where << ": " << resumed.Err();
    EXPECT_EQ(ReadFile(csv), reference) << where;
    fs::remove(csv);
  }
}

TEST_F(SocietyRunMpi, AKilledRankEndsTheJobAndEveryFinishedRunIsKept) {
  const std::string reference = Reference(LongSweep);
  for (const int killed : {2, 0}) {
    const std::string where = "rank " + std::to_string(killed) + " killed";
    const fs::path csv = folder_ / "sweep.csv";
    const fs::path part = folder_ / ".sweep.csv.part";
    TProcess process(
        folder_, OnRanks(3, Plus(Plus(LongSweep, OneAtATime), {"--csv", csv.string()})), Mpirun());
    ASSERT_TRUE(WaitForSize(part, reference.size() / 8)) << where;
    const std::optional<pid_t> rank = RankProcess(process.Pid(), killed);
    ASSERT_TRUE(rank) << where;
    ::kill(*rank, SIGKILL);
    EXPECT_NE(process.Wait(), 0) << where << ": " << process.Err();
    if (killed == 0) {
      // The part file holds what rank 0 wrote, to be continued.
      EXPECT_TRUE(ProgramLines(process.Err()).empty()) << process.Err();
      EXPECT_FALSE(fs::exists(csv)) << where;
      EXPECT_GT(fs::file_size(part), reference.size() / 8) << where;
    } else {
      // Rank 0 was stopped by mpirun, and says which rank did not answer.
      const auto lines = ProgramLines(process.Err());
      ASSERT_EQ(lines.size(), 1u) << process.Err();
      EXPECT_NE(lines.front().find("stopped by SIGTERM after "), std::string::npos) << lines[0];
      EXPECT_NE(lines.front().find("rank 2 on "), std::string::npos) << lines.front();
      EXPECT_NE(lines.front().find(" did not answer the stop"), std::string::npos) << lines[0];
      EXPECT_NE(lines.front().find("finished runs are in '" + csv.string() + "'"),
                std::string::npos)
          << lines.front();
      EXPECT_FALSE(fs::exists(part)) << where;
      ExpectRunsOf(ReadFile(csv), reference, where);
    }

    // Without MPI too: the table is the same whoever made its runs.
    TProcess resumed(folder_, Plus(LongSweep, {"--csv", csv.string(), "--resume"}));
    ASSERT_EQ(resumed.Wait(), 0) << where << ": " << resumed.Err();
    EXPECT_EQ(ReadFile(csv), reference) << where;
    EXPECT_FALSE(fs::exists(part)) << where;
    fs::remove(csv);
  }
}

TEST_F(SocietyRunMpi, AWorkerRankWhoseLauncherIsGoneEndsByItself) {
  // Rank 0 is held still, so that it can neither end the job nor answer,
  // and mpirun is killed: rank 1 is left alone. This process takes in the
  // ranks that mpirun leaves, so that it sees how rank 1 ends: by itself,
  // with status 1, rather than by the MPI library a second or two later
  // when it finds its server gone (status 195 in Open MPI 4.1).
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
  const fs::path csv = folder_ / "sweep.csv";
  TProcess process(folder_, OnRanks(2, Plus(LongSweep, {"--csv", csv.string()})), Mpirun());
  ASSERT_TRUE(WaitForSize(folder_ / ".sweep.csv.part", 1));
  const std::optional<pid_t> rankZero = RankProcess(process.Pid(), 0);
  const std::optional<pid_t> rankOne = RankProcess(process.Pid(), 1);
  ASSERT_TRUE(rankZero && rankOne);
  ::kill(*rankZero, SIGSTOP);
  ::kill(process.Pid(), SIGKILL);
  process.Wait();
  int status = 0;
  const bool ended =
      WaitUntil([&] { return ::waitpid(*rankOne, &status, WNOHANG) == *rankOne; }, 60);
  ::kill(*rankZero, SIGKILL);
  ::kill(*rankZero, SIGCONT);
  ::waitpid(*rankZero, nullptr, 0);
  if (!ended) {
    ::kill(*rankOne, SIGKILL);
    ::waitpid(*rankOne, nullptr, 0);
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
  ASSERT_TRUE(ended) << "rank 1 outlived its launcher";
  ASSERT_TRUE(WIFEXITED(status)) << "rank 1 was ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
