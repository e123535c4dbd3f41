// How many runs a process makes at once: the cores, or what memory holds, or
// what --jobs asks for, refused when it cannot fit. Memory is given to the
// choice, so the cases need no machine of their size.

#include "experiment/JobsChoice.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <string>

#include "experiment/BadInput.h"
#include "experiment/Memory.h"

namespace {

TExperiment Sweep(int runs, int side, std::optional<int> jobs = {}) {
  TExperimentSettings settings;
  settings.Lists.Set(TSetting::Side, {side});
  settings.Lists.Set(TSetting::Rounds, {100});
  settings.Repeat = runs;
  settings.Jobs = jobs;
  settings.Seed = 1;
  return BuildExperiment(settings, 0);
}

struct TJobsCase {
  const char* Name;
  int Runs;
  std::optional<int> Jobs;
  unsigned Cores;
  // memory available, in whole runs of the sweep plus extra bytes
  std::int64_t RunsOfMemory;
  std::int64_t Extra;
  int Expected;  // runs at once; 0: refused
  bool Notice;   // told why fewer than the cores
};

// Failed cases are named, not dumped.
void PrintTo(const TJobsCase& c, std::ostream* out) {
  *out << c.Name;
}

class JobsChoiceTest : public ::testing::TestWithParam<TJobsCase> {};

TEST_P(JobsChoiceTest, TheRunsAtOnceAreWhatFitsAndWhatWasAskedFor) {
  const TJobsCase& c = GetParam();
  const int side = 1000;
  const TExperiment experiment = Sweep(c.Runs, side, c.Jobs);
  const TRunKeeping keeping{true, false};
  // Each run of a sweep with a table keeps its rows until it is written.
  const std::int64_t perRun = RunMemoryBytes(
      experiment.Runs.front(), c.Runs > 1 ? experiment.Plan.Rows(experiment.LongestRun()) : 0);
  const std::int64_t available = c.RunsOfMemory * perRun + c.Extra;
  if (c.Expected == 0) {
    EXPECT_THROW(ChooseJobs(experiment, keeping, c.Cores, available), TBadInput);
    return;
  }
  const TJobsChoice choice = ChooseJobs(experiment, keeping, c.Cores, available);
  EXPECT_EQ(choice.Jobs, c.Expected);
  EXPECT_EQ(!choice.Notice.empty(), c.Notice) << choice.Notice;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JobsChoiceTest,
    ::testing::Values(TJobsCase{"OnePerCore", 10, {}, 4, 100, 0, 4, false},
                      TJobsCase{"NoMoreThanTheRuns", 3, {}, 8, 100, 0, 3, false},
                      TJobsCase{"ExactlyFourFit", 10, {}, 8, 4, 0, 4, true},
                      TJobsCase{"OneByteShortOfFour", 10, {}, 8, 4, -1, 3, true},
                      TJobsCase{"JustAllCoresFit", 10, {}, 4, 4, 0, 4, false},
                      TJobsCase{"NotEvenOne", 10, {}, 4, 0, 100, 0, false},
                      TJobsCase{"JobsGivenFit", 10, 3, 8, 3, 0, 3, false},
                      TJobsCase{"JobsGivenOneByteShort", 10, 3, 8, 3, -1, 0, false},
                      TJobsCase{"JobsBeyondTheRunsCountOnlyTheRuns", 2, 5, 8, 2, 0, 5, false},
                      TJobsCase{"OneJobThatFits", 10, 1, 8, 1, 0, 1, false},
                      TJobsCase{"OneJobThatDoesNot", 10, 1, 8, 1, -1, 0, false},
                      TJobsCase{"ASingleRunThatFits", 1, {}, 8, 1, 0, 1, false},
                      TJobsCase{"ASingleRunThatDoesNot", 1, {}, 8, 1, -1, 0, false}),
    [](const auto& test) { return std::string(test.param.Name); });

// Each run's threads: the cores that the runs at once leave free, as many
// as memory holds beside the runs, or what --threads asks for.
TEST(JobsChoice, EachRunGetsTheCoresTheRunsAtOnceLeaveFree) {
  struct TThreadsCase {
    const char* Name;
    int Runs;
    std::optional<int> Jobs;
    std::optional<int> Threads;
    unsigned Cores;
    int Side;
    // memory beyond what the runs at once need without threads; none: unknown
    std::optional<std::int64_t> Spare;
    int Expected;  // threads per run; 0: refused
  };
  const std::int64_t side1000 = RunThreadBytes(1000, 2);  // a second thread at side 1000
  const TThreadsCase cases[] = {
      {"ASingleRunTakesEveryCore", 1, {}, {}, 8, 1000, {}, 8},
      {"FewerRunsThanCoresShareTheRest", 3, {}, {}, 8, 1000, {}, 2},
      {"AsManyRunsAsCoresTakeOneEach", 8, {}, {}, 8, 1000, {}, 1},
      {"MoreRunsThanCoresTakeOneEach", 50, {}, {}, 8, 1000, {}, 1},
      {"FewerJobsAskedForLeaveCoresFree", 10, 2, {}, 8, 1000, {}, 4},
      {"ThreadsAsAsked", 10, {}, 3, 8, 1000, {}, 3},
      {"ThreadsBeyondTheCoresAsAsked", 1, {}, 16, 2, 1000, {}, 16},
      {"ShortMemoryTakesFewerThreads", 1, {}, {}, 8, 1000, side1000, 2},
      {"NoMemoryForASecondThread", 1, {}, {}, 8, 1000, side1000 - 1, 1},
      {"AskedThreadsThatDoNotFitAreRefused", 1, {}, 2, 8, 1000, side1000 - 1, 0},
      // a lattice too small to split needs nothing more for its threads
      {"SmallLatticesNeedNoMemoryForThreads", 1, {}, 4, 8, 100, 0, 4},
  };
  for (const TThreadsCase& c : cases) {
    TExperimentSettings settings;
    settings.Lists.Set(TSetting::Side, {c.Side});
    settings.Lists.Set(TSetting::Rounds, {100});
    settings.Repeat = c.Runs;
    settings.Jobs = c.Jobs;
    settings.Threads = c.Threads;
    settings.Seed = 1;
    const TExperiment experiment = BuildExperiment(settings, 0);
    const TRunKeeping keeping{true, false};
    const std::int64_t runsAtOnce =
        std::min<std::int64_t>(c.Runs, c.Jobs.value_or(static_cast<int>(c.Cores)));
    std::optional<std::int64_t> available;
    if (c.Spare) {
      const std::int64_t perRun = RunMemoryBytes(
          experiment.Runs.front(), c.Runs > 1 ? experiment.Plan.Rows(experiment.LongestRun()) : 0);
      available = runsAtOnce * perRun + *c.Spare;
    }
    if (c.Expected == 0) {
      try {
        ChooseJobs(experiment, keeping, c.Cores, available);
        ADD_FAILURE() << c.Name << ": accepted";
      } catch (const TBadInput& error) {
        EXPECT_EQ(std::string(error.what()).rfind("--threads: ", 0), 0u) << error.what();
      }
      continue;
    }
    EXPECT_EQ(ChooseJobs(experiment, keeping, c.Cores, available).Threads, c.Expected) << c.Name;
  }
}

TEST(JobsChoice, UnknownMemoryLimitsNothing) {
  const TJobsChoice choice = ChooseJobs(Sweep(50, 4096), {true, true}, 16, std::nullopt);
  EXPECT_EQ(choice.Jobs, 16);
  EXPECT_TRUE(choice.Notice.empty());
}

TEST(JobsChoice, TheRefusalNamesTheOptionAndTheFigures) {
  const TExperiment single = Sweep(1, 1000);
  try {
    ChooseJobs(single, {}, 4, 1000);
    FAIL() << "a single run larger than memory was accepted";
  } catch (const TBadInput& error) {
    EXPECT_STREQ(error.what(),
                 ("--size: a run at side 1000 needs about " +
                  MemoryText(RunMemoryBytes(single.Runs.front())) + "; 1 kB is available")
                     .c_str());
  }
}

// The rules beyond the nearest majority keep sums beside the lattice, a
// temperature above 0 a round's draws and a synchronous round its changes:
// in memory that holds eight runs of the plain rule, fewer of them fit, and
// a sweep that mixes them is chosen for its largest.
TEST(JobsChoice, TheRunsAtOnceCountWhatTheRuleAndTheScheduleKeep) {
  struct TFamilyCase {
    const char* Name;
    TSetting Setting;
    double Value;
    int Expected;  // runs at once
  };
  // the plain rule's run at side 1000 keeps about 29 MB, and each byte per
  // agent more is 1 MB a run
  const TFamilyCase cases[] = {
      {"ImpactRule", TSetting::Rule, 1, 1},             // 88 bytes per agent more
      {"MajorityBeyondRange1", TSetting::Range, 2, 7},  // 4 more
      {"Temperature", TSetting::Temperature, 0.5, 7},   // 4 more
      {"Synchronous", TSetting::Schedule, 1, 6},        // 8 more
  };
  const TExperiment plain = Sweep(10, 1000);
  const std::int64_t plainRun = RunMemoryBytes(plain.Runs.front());
  const std::int64_t available = 8 * plainRun;
  ASSERT_EQ(ChooseJobs(plain, {}, 8, available).Jobs, 8);
  for (const TFamilyCase& c : cases) {
    TExperimentSettings settings;
    settings.Lists.Set(TSetting::Side, {1000});
    settings.Lists.Set(TSetting::Rounds, {100});
    // the plain rule's runs first: the largest decides wherever it is
    settings.Lists.Of(c.Setting) = {RunSettingRow(c.Setting).Descriptor.Default.value(), c.Value};
    settings.Repeat = 5;
    settings.Seed = 1;
    const TExperiment experiment = BuildExperiment(settings, 0);
    EXPECT_GT(RunMemoryBytes(experiment.Runs.back()), plainRun) << c.Name;
    EXPECT_EQ(&RunOfMostMemory(experiment), &experiment.Runs[5]) << c.Name;
    const TJobsChoice choice = ChooseJobs(experiment, {}, 16, available);
    EXPECT_EQ(choice.Jobs, c.Expected) << c.Name;
    EXPECT_NE(choice.Notice.find("a run at side 1000 needs about"), std::string::npos) << c.Name;
  }
}

}  // namespace

// The cores a process may use are those it is allowed to run on (taskset, a
// batch system's binding), not all of the machine's: a thread narrowed to one
// core is told one.
TEST(AvailableCores, AreThoseTheProcessMayRunOn) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(AvailableCores(), static_cast<unsigned>(CPU_COUNT(&allowed)));
  int first = 0;
  while (!CPU_ISSET(first, &allowed)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned narrowed = AvailableCores();
  ASSERT_EQ(::sched_setaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(narrowed, 1u);
}
