#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "run/HeadlessRun.h"
#include "tests/run/NeverStopped.h"

// A run that reaches a round without a change is reported, from there on,
// without being computed. What it reports must be what the full computation
// reports, to the last digit, whether the lattice freezes early, late, at the
// last round, or never.
namespace {

struct TRecord {
  std::vector<std::string> Lines;
  std::vector<TRoundReport> Reports;
  std::int32_t Computed = 0;
};

TRecord Record(const TRunConfig& run, bool shortcut, const TReportPlan* plan = nullptr,
               bool withLines = true, TRunSettingRows settings = RunSettingRows()) {
  TRecord record;
  THeadlessOptions options;
  options.Shortcut = shortcut;
  options.Settings = settings;
  options.Plan = plan;
  options.ComputedRounds = &record.Computed;
  THeadlessView::TLineSink onLine;
  if (withLines) onLine = [&](std::string_view line) { record.Lines.emplace_back(line); };
  EXPECT_TRUE(RunHeadless(
      run, ".", onLine,
      [&](const TRoundReport& report, const TSociety&, const TSpareThreads&) {
        record.Reports.push_back(report);
      },
      NeverStopped, {}, options));
  return record;
}

void ExpectSameReports(const std::vector<TRoundReport>& a, const std::vector<TRoundReport>& b,
                       const std::string& where) {
  ASSERT_EQ(a.size(), b.size()) << where;
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].Round, b[i].Round) << where;
    EXPECT_EQ(a[i].Changed, b[i].Changed) << where << " round " << a[i].Round;
    EXPECT_EQ(a[i].Entropy, b[i].Entropy) << where << " round " << a[i].Round;
    EXPECT_EQ(a[i].Ones, b[i].Ones) << where << " round " << a[i].Round;
  }
}

TRunConfig MakeRun(std::uint32_t seed, int side, std::int32_t rounds, bool neumann, double mutation,
                   double initial = 0.5, int traits = 2) {
  TRunConfig run;
  run.Seed = seed;
  run.Side = side;
  run.Neumann = neumann;
  run.Settings = {
      .Rounds = rounds, .InitialShare = initial, .DimSize = traits, .Mutation = mutation};
  return run;
}

// The first round without a change, 0 for none.
std::int32_t FreezesAt(const TRunConfig& run) {
  for (const TRoundReport& report : Record(run, true).Reports) {
    if (report.Round > 0 && report.Changed == 0) return report.Round;
  }
  return 0;
}

}  // namespace

TEST(FrozenShortcut, ReportsWhatTheFullComputationReports) {
  struct TCase {
    const char* Name;
    TRunConfig Base;
  };
  const std::vector<TCase> cases = {
      {"MooreSmall", MakeRun(11, 12, 1, false, 0.005)},
      {"MooreFifty", MakeRun(12, 50, 1, false, 0.005, 0.3, 4)},
      {"MooreLarger", MakeRun(13, 90, 1, false, 0.005, 0.5, 10)},
      {"NeumannWithoutMutation", MakeRun(14, 40, 1, true, 0.0, 0.4, 4)},
      {"SideThree", MakeRun(15, 3, 1, true, 0.0)},
  };
  for (const TCase& c : cases) {
    TRunConfig probe = c.Base;
    probe.Settings.Rounds = 5000;
    const std::int32_t frozen = FreezesAt(probe);
    ASSERT_GT(frozen, 0) << c.Name << " never froze";
    // Early (long before the end), late (the round before the last), at the
    // last round, and never (the run ends before it would freeze).
    for (const std::int32_t rounds : {frozen + 300, frozen + 1, frozen, frozen - 1}) {
      if (rounds < 1) continue;
      TRunConfig run = c.Base;
      run.Settings.Rounds = rounds;
      const std::string where = std::string(c.Name) + " with " + std::to_string(rounds) +
                                " rounds, frozen at " + std::to_string(frozen);
      const TRecord full = Record(run, false);
      const TRecord saved = Record(run, true);
      EXPECT_EQ(saved.Lines, full.Lines) << where;
      ExpectSameReports(saved.Reports, full.Reports, where);
      EXPECT_EQ(saved.Computed, std::min(frozen, rounds)) << where;
      for (const std::int32_t every : {1, 7, 1000}) {
        const TReportPlan plan{every, false};
        const TRecord sparse = Record(run, true, &plan, false);
        std::vector<TRoundReport> expected;
        for (const TRoundReport& report : full.Reports) {
          // The computed rounds are all reported; the skipped ones as planned.
          if (report.Round <= sparse.Computed || plan.Reports(report.Round, rounds)) {
            expected.push_back(report);
          }
        }
        ExpectSameReports(sparse.Reports, expected, where + ", every " + std::to_string(every));
      }
    }
  }
}

TEST(FrozenShortcut, NeverTakenWhileMutationCanChangeTheLattice) {
  // A von Neumann run with mutation may reach a round without a change, but
  // the mutation after it can start changes again.
  const TRunConfig run = MakeRun(21, 8, 400, true, 0.005);
  const TRecord full = Record(run, false);
  const TRecord saved = Record(run, true);
  EXPECT_EQ(saved.Lines, full.Lines);
  EXPECT_EQ(saved.Computed, 400);
  bool sawStill = false;
  for (const TRoundReport& report : full.Reports)
    sawStill |= report.Round > 0 && report.Changed == 0;
  EXPECT_TRUE(sawStill) << "the case shows nothing: no round went without a change";
}

TEST(FrozenShortcut, AsksEverySettingOfTheTableWhetherAStillLatticeCanChange) {
  // A table in which the mutation forgot to say that it can change a still
  // lattice: the shortcut is then taken too early, and the rows are wrong.
  // A new random setting (here acting through the mutation rate) that says
  // so keeps the shortcut off, whatever the table's other rows say.
  std::vector<TRunSettingRow> forgetful(RunSettingRows().begin(), RunSettingRows().end());
  TRunSettingRow& mutation = forgetful[static_cast<std::size_t>(TSetting::Mutation)];
  mutation.MovesStillLattice = nullptr;
  std::vector<TRunSettingRow> withNoise = forgetful;
  withNoise.push_back({.Descriptor = {.Name = "noise", .Kind = TValueKind::Real},
                       .Get = mutation.Get,
                       .Set = mutation.Set,
                       .MovesStillLattice = [](const TRunConfig& run) {
                         return run.Neumann && run.Settings.Mutation > 0.0;
                       }});
  const TRunConfig run = MakeRun(21, 8, 400, true, 0.005);
  const TRecord full = Record(run, false);

  const TRecord wrong = Record(run, true, nullptr, true, forgetful);
  EXPECT_LT(wrong.Computed, 400);
  EXPECT_NE(wrong.Lines, full.Lines) << "the case shows nothing: the shortcut did no harm";

  const TRecord right = Record(run, true, nullptr, true, withNoise);
  EXPECT_EQ(right.Computed, 400);
  EXPECT_EQ(right.Lines, full.Lines);
  ExpectSameReports(right.Reports, full.Reports, "with the new setting");
  // and a run in which the new setting cannot act still takes the shortcut
  const TRunConfig moore = MakeRun(11, 12, 300, false, 0.005);
  EXPECT_LT(Record(moore, true, nullptr, true, withNoise).Computed, 300);
}

TEST(FrozenShortcut, NeverTakenAtATemperatureAboveZero) {
  // At a social temperature above 0 any agent may change whatever its
  // neighbourhood: on a 3 x 3 lattice in agreement each of the 9 agents
  // changes with a chance of about 0.08 a round, so rounds without a change
  // come often, and changes after them.
  for (const TSchedule schedule : {TSchedule::RandomOrder, TSchedule::Synchronous}) {
    TRunConfig run = MakeRun(31, 3, 200, false, 0.0);
    run.Settings.Influence.Temperature = 15.0;
    run.Settings.Schedule = schedule;
    const TRecord full = Record(run, false);
    const TRecord saved = Record(run, true);
    EXPECT_EQ(saved.Lines, full.Lines);
    ExpectSameReports(saved.Reports, full.Reports, "with the shortcut allowed");
    EXPECT_EQ(saved.Computed, 200);
    bool stillThenChanged = false, still = false;
    for (const TRoundReport& report : full.Reports) {
      if (report.Round == 0) continue;
      stillThenChanged |= still && report.Changed > 0;
      still |= report.Changed == 0;
    }
    EXPECT_TRUE(stillThenChanged) << "the case shows nothing: no change came after a still round";
  }
}
