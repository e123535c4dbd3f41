#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "model/ClusterCounter.h"
#include "run/HeadlessRun.h"
#include "run/RunDriver.h"
#include "tests/run/NeverStopped.h"
#include "tests/run/ReferenceFamily.h"

// Every rule, range, temperature and schedule of the model's family, alone
// and combined, and with mutation: the program's run agrees with the plain
// reference written from the documentation in every measure of every
// report, on one thread or several, whether the updates are shared by
// strips, made beside the next order's building or stepped one by one.
namespace {

struct TFamilyCase {
  const char* Name;
  TReferenceFamily Run;
};

// The case's name where a failure shows it.
[[maybe_unused]] void PrintTo(const TFamilyCase& c, std::ostream* out) {
  *out << c.Name;
}

TReferenceFamily Case(int side, bool neumann, bool impact, int range, double temperature,
                      bool synchronous, double mutation = 0.0, double alpha = 2.0,
                      bool equal = false) {
  return FamilyRun(9001u + static_cast<std::uint32_t>(side * 31 + range * 7), side, neumann, impact,
                   range, temperature, synchronous, mutation, alpha, equal);
}

// Sides from the smallest a range fits (2R < side) to ones that give the
// strips of wider rules room for two or more threads (20: two strips of
// 2 x 2R = 8 columns at R = 2 under the impact rule).
const TFamilyCase FamilyCases[] = {
    {"MajorityRange2Moore", Case(9, false, false, 2, 0.0, false)},
    {"MajorityRange3Neumann", Case(7, true, false, 3, 0.0, false)},
    {"MajorityRange2NeumannMutation", Case(11, true, false, 2, 0.0, false, 0.05)},
    {"MajorityHot", Case(9, false, false, 1, 1.5, false)},
    {"MajorityHotNeumannMutation", Case(8, true, false, 1, 0.7, false, 0.05)},
    {"MajorityRange2Hot", Case(10, false, false, 2, 4.0, false)},
    {"MajoritySynchronous", Case(9, false, false, 1, 0.0, true)},
    {"MajoritySynchronousNeumann", Case(8, true, false, 1, 0.0, true, 0.05)},
    {"MajorityRange2SynchronousHot", Case(12, true, false, 2, 2.0, true)},
    {"ImpactNearest", Case(9, false, true, 1, 0.0, false)},
    {"ImpactNearestNeumann", Case(12, true, true, 1, 0.0, false)},
    {"ImpactRange3AlphaZero", Case(9, false, true, 3, 0.0, false, 0.0, 0.0)},
    {"ImpactRange2AlphaSix", Case(10, true, true, 2, 0.0, false, 0.0, 6.0)},
    {"ImpactEqual", Case(9, false, true, 2, 0.0, false, 0.0, 3.0, true)},
    {"ImpactEqualAlphaZeroNearest", Case(7, false, true, 1, 0.0, false, 0.0, 0.0, true)},
    {"ImpactHot", Case(9, false, true, 2, 0.3, false)},
    {"ImpactHotEqual", Case(8, true, true, 2, 1.0, false, 0.0, 2.0, true)},
    {"ImpactMutation", Case(9, true, true, 2, 0.0, false, 0.05)},
    {"ImpactHotMutation", Case(10, true, true, 1, 0.5, false, 0.05, 1.0)},
    {"ImpactSynchronous", Case(9, false, true, 2, 0.0, true)},
    {"ImpactSynchronousHotMutation", Case(9, true, true, 3, 0.4, true, 0.05, 2.5)},
    {"ImpactWideStrips", Case(20, false, true, 2, 0.0, false)},
    {"ImpactWideStripsHotNeumann", Case(20, true, true, 2, 0.2, false, 0.05)},
    {"MajorityRange2WideStrips", Case(20, false, false, 2, 0.0, false)},
    {"SideThreeHot", Case(3, false, false, 1, 40.0, false)},
};

TRunConfig Config(const TReferenceFamily& run) {
  TRunConfig config;
  config.Seed = run.Seed;
  config.Side = run.Side;
  config.Neumann = run.Neumann;
  config.Settings.Rounds = run.Rounds;
  config.Settings.InitialShare = run.Share;
  config.Settings.DimSize = run.DimSize;
  config.Settings.Mutation = run.Mutation;
  TInfluence& influence = config.Settings.Influence;
  influence.Rule = run.Impact ? TInfluenceRule::Impact : TInfluenceRule::Majority;
  influence.Range = run.Range;
  influence.Alpha = run.Alpha;
  influence.Strengths = run.EqualStrengths ? TStrengths::Equal : TStrengths::Random;
  influence.Temperature = run.Temperature;
  config.Settings.Schedule = run.Synchronous ? TSchedule::Synchronous : TSchedule::RandomOrder;
  return config;
}

TFamilyRow Row(const TRoundReport& report, const TSociety& society, bool neumann) {
  TClusterCounter counter;
  const TLatticeMeasures measures = counter.Measure(society, neumann);
  return {report.Round,           report.Changed,        report.Entropy,     report.Ones,
          measures.Clusters,      measures.Largest,      measures.Interface, society.At(1, 1).Tally,
          society.At(2, 2).Tally, society.At(3, 2).Tally};
}

// The run as a run without a window makes it.
std::vector<TFamilyRow> Headless(const TRunConfig& config, const TThreading& threading) {
  std::vector<TFamilyRow> rows;
  THeadlessOptions options;
  options.Threading = threading;
  EXPECT_TRUE(RunHeadless(
      config, ".", {},
      [&](const TRoundReport& report, const TSociety& society, const TSpareThreads&) {
        rows.push_back(Row(report, society, config.Neumann));
      },
      NeverStopped, {}, options));
  return rows;
}

// A view that follows the run step by step, as the window does, so that
// every update goes through the driver's single steps.
class TSteppedView final : public TRunView {
 public:
  explicit TSteppedView(bool neumann) : neumann_(neumann) {}
  void ShowRound(std::int32_t) override {}
  void ShowStep(std::int32_t) override {}
  void StrategyMap() override {}
  void DrawMap(const TSociety&) override {}
  void DrawAgent(const TSociety&, int, int) override {}
  void Report(const TRoundReport& report, const TSociety& society, const TSpareThreads&) override {
    Rows.push_back(Row(report, society, neumann_));
  }
  std::vector<TFamilyRow> Rows;

 private:
  bool neumann_;
};

std::vector<TFamilyRow> Stepped(const TRunConfig& config) {
  TSociety society(config.Side);
  TRandomSource random(config.Seed);
  TSteppedView view(config.Neumann);
  TFixedNeighbourhood input(config.Neumann);
  TRunDriver driver(society, random, view, input, config.Settings);
  driver.Start();
  // Slices that end inside rounds, one step at a time now and then.
  for (std::int64_t slice = 1; !driver.Advance(slice); slice = slice % 13 + 1) {
  }
  return view.Rows;
}

void ExpectRows(const std::vector<TFamilyRow>& expected, const std::vector<TFamilyRow>& found,
                const std::string& where) {
  ASSERT_EQ(found.size(), expected.size()) << where;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const TFamilyRow& e = expected[i];
    const TFamilyRow& f = found[i];
    EXPECT_EQ(f, e) << where << ", round " << e.Round << ": changed " << f.Changed << " / "
                    << e.Changed << ", entropy " << f.Entropy << " / " << e.Entropy << ", ones "
                    << f.Ones << " / " << e.Ones << ", clusters " << f.Clusters << " / "
                    << e.Clusters << ", largest " << f.Largest << " / " << e.Largest
                    << ", interface " << f.Interface << " / " << e.Interface;
  }
}

class Family : public testing::TestWithParam<TFamilyCase> {};

TEST_P(Family, EveryMeasureOfEveryRoundIsTheReferences) {
  const TReferenceFamily& reference = GetParam().Run;
  const std::vector<TFamilyRow> expected = reference.Rows();
  const TRunConfig config = Config(reference);
  bool changedAfterTheFirst = false;
  for (std::size_t i = 2; i < expected.size(); ++i) changedAfterTheFirst |= expected[i].Changed > 0;
  EXPECT_TRUE(changedAfterTheFirst) << "the case shows little: nothing changed after round 1";

  ExpectRows(expected, Headless(config, {}), "one thread");
  ExpectRows(expected, Stepped(config), "stepped");
  // Pipelined, with whole orders of later rounds built ahead from round 1 on
  // (their draws a round's stride apart), and by strips.
  enum TMode { Pipelined, OrdersAhead, Strips };
  for (const int threads : {2, 3}) {
    for (const TMode mode : {Pipelined, OrdersAhead, Strips}) {
      TThreading threading;
      threading.Threads = threads;
      threading.SplitFrom = 0;
      threading.Pipeline = mode != Strips;
      if (mode == OrdersAhead) threading.RoundsAheadFrom = 2;
      ExpectRows(expected, Headless(config, threading),
                 std::to_string(threads) + " threads" +
                     (mode == Pipelined     ? ", pipelined"
                      : mode == OrdersAhead ? ", whole orders ahead"
                                            : ", strips"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, Family, testing::ValuesIn(FamilyCases),
                         [](const testing::TestParamInfo<TFamilyCase>& param) {
                           return std::string(param.param.Name);
                         });

TEST(Temperature, TheLimitOfZeroIsTheDeterministicRule) {
  // At T = 0 the rule draws nothing; near 0 every chance is 0 or 1 exactly
  // (no tie: the majority's differences are odd, random strengths make none),
  // so a synchronous run without mutation, whose draws decide nothing else,
  // reaches the same lattices.
  for (const bool impact : {false, true}) {
    for (const bool neumann : {false, true}) {
      TReferenceFamily run = Case(16, neumann, impact, 2, 0.0, true);
      run.Rounds = 12;
      TRunConfig cold = Config(run);
      TRunConfig near = cold;
      near.Settings.Influence.Temperature = 1e-12;
      const std::vector<TFamilyRow> rows = Headless(cold, {});
      ExpectRows(
          rows, Headless(near, {}),
          std::string(impact ? "impact" : "majority") + (neumann ? ", von Neumann" : ", Moore"));
      EXPECT_GT(rows[2].Changed, 0);
    }
  }
}

TEST(FamilyThreads, StripsAreAsWideAsTwiceTheRulesReachAndSayWhyTheyAreFewer) {
  struct TCase {
    const char* Name;
    TReferenceFamily Run;
    int Threads;
    int Updating;
    const char* Reason;  // a part of it, empty for none
  };
  const TCase cases[] = {
      {"Nearest", Case(20, false, false, 1, 0.0, false), 3, 3, ""},
      {"NearestHot", Case(20, false, false, 1, 1.0, false), 3, 3, ""},
      {"MajorityRange2", Case(20, false, false, 2, 0.0, false), 3, 2, "strips of at least 8"},
      {"ImpactRange3", Case(20, true, true, 3, 0.0, false), 3, 1, "strips of at least 12"},
      {"Synchronous", Case(20, true, true, 3, 0.0, true), 3, 3, ""},
  };
  for (const TCase& c : cases) {
    const TRunConfig config = Config(c.Run);
    TSociety society(config.Side);
    TRandomSource random(config.Seed);
    THeadlessView view;
    TFixedNeighbourhood input(config.Neumann);
    TThreading threading;
    threading.Threads = c.Threads;
    threading.SplitFrom = 0;
    const TRunDriver driver(society, random, view, input, config.Settings, threading);
    EXPECT_EQ(driver.UpdateMembers(), c.Updating) << c.Name;
    const std::string reason = driver.UpdateMembersReason();
    if (*c.Reason == '\0') {
      EXPECT_EQ(reason, "") << c.Name;
    } else {
      EXPECT_NE(reason.find(c.Reason), std::string::npos) << c.Name << ": " << reason;
    }
  }
}

}  // namespace
