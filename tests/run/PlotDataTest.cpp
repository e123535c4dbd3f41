/*
 * Checks how run reports are pooled for plotting: runs with equal settings, neighbourhood and side
 * fall into one combination, whose mean, minimum and maximum per round must match values worked
 * out by hand. MakeRun and Reports build the input that the first two tests feed to a fresh
 * TPlotData; the last test checks the measure names alone.
 */
#include "PlotData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TRunConfig MakeRun(std::int64_t index, double initial, bool neumann, int side = 50) {
  TRunConfig run;
  run.Index = index;
  // Runs of one combination still differ in index and seed, so grouping has to ignore both.
  run.Seed = static_cast<std::uint32_t>(100 + index);
  run.Settings = {1, initial, 2};
  run.Neumann = neumann;
  run.Side = side;
  return run;
}

// Reports of rounds 0 and 1 with the given entropy and changes.
std::vector<TRoundReport> Reports(std::vector<std::pair<double, int>> rounds) {
  std::vector<TRoundReport> reports;
  for (std::size_t i = 0; i < rounds.size(); ++i) {
    TRoundReport report;
    report.Round = static_cast<std::int32_t>(i);
    report.Entropy = rounds[i].first;
    report.Changed = rounds[i].second;
    report.Clusters = static_cast<std::int32_t>(10 * i + 1);
    // Follows the changes, so 30 changes give 1030; the cluster count depends on the round alone
    // and averages to 11 at round 1.
    report.Interface = 1000 + rounds[i].second;
    reports.push_back(report);
  }
  return reports;
}

}  // namespace

TEST(PlotData, GroupsRunsByCombinationWithMeanAndRangeOfEveryMeasure) {
  TPlotData plot;
  plot.Add(MakeRun(0, 0.5, false), Reports({{1.0, 0}, {0.5, 10}}));
  plot.Add(MakeRun(1, 0.5, false), Reports({{3.0, 0}, {0.7, 30}}));
  plot.Add(MakeRun(2, 0.5, true), Reports({{2.0, 0}, {0.1, 4}}));
  // Joins the first combination although another was opened in between. Entropy at round 1 then
  // averages (0.5 + 0.7 + 0.6) / 3 = 0.6, and changes (10 + 30 + 20) / 3 = 20.
  plot.Add(MakeRun(3, 0.5, false), Reports({{2.0, 0}, {0.6, 20}}));
  ASSERT_EQ(plot.Combinations().size(), 2u);
  EXPECT_EQ(plot.Runs(), 4);
  const auto& moore = plot.Combinations()[0];
  EXPECT_EQ(moore.Runs, 3);
  EXPECT_EQ(moore.First.Index, 0);
  EXPECT_EQ(moore.Rounds, (std::vector<std::int32_t>{0, 1}));
  EXPECT_DOUBLE_EQ(moore.Of(TMeasure::Entropy).Mean[0], 2.0);
  EXPECT_DOUBLE_EQ(moore.Of(TMeasure::Entropy).Min[0], 1.0);
  EXPECT_DOUBLE_EQ(moore.Of(TMeasure::Entropy).Max[0], 3.0);
  EXPECT_DOUBLE_EQ(moore.Of(TMeasure::Entropy).Mean[1], 0.6);
  EXPECT_DOUBLE_EQ(moore.Of(TMeasure::Changed).Mean[1], 20.0);
  EXPECT_DOUBLE_EQ(moore.Of(TMeasure::Changed).Min[1], 10.0);
  EXPECT_DOUBLE_EQ(moore.Of(TMeasure::Changed).Max[1], 30.0);
  EXPECT_DOUBLE_EQ(moore.Of(TMeasure::Clusters).Mean[1], 11.0);
  EXPECT_DOUBLE_EQ(moore.Of(TMeasure::Interface).Max[1], 1030.0);
  const auto& neumann = plot.Combinations()[1];
  EXPECT_EQ(neumann.Runs, 1);
  EXPECT_DOUBLE_EQ(neumann.Of(TMeasure::Entropy).Mean[1], 0.1);
}

TEST(PlotData, LabelsNameOnlyWhatVaries) {
  TPlotData plot;
  plot.Add(MakeRun(0, 0.5, false), Reports({{1.0, 0}}));
  // With a single combination nothing varies, so the label falls back to the full shared text.
  EXPECT_EQ(plot.Label(plot.Combinations()[0]), plot.Shared());
  EXPECT_EQ(plot.Shared(), "side 50, 1 round, initial 0.5, 2 traits, Moore");
  // Now the initial share and the neighbourhood both vary, so they move from the shared text into
  // the labels.
  plot.Add(MakeRun(1, 0.3, true), Reports({{1.0, 0}}));
  plot.Add(MakeRun(2, 0.3, false), Reports({{1.0, 0}}));
  EXPECT_EQ(plot.Label(plot.Combinations()[0]), "initial 0.5, Moore");
  EXPECT_EQ(plot.Label(plot.Combinations()[1]), "initial 0.3, von Neumann");
  EXPECT_EQ(plot.Shared(), "side 50, 1 round, 2 traits");
}

TEST(PlotData, MeasuresByName) {
  for (const char* name : {"entropy", "changed", "ones", "clusters", "largest", "interface"}) {
    const auto measure = ParseMeasure(name);
    ASSERT_TRUE(measure.has_value()) << name;
    EXPECT_EQ(MeasureName(*measure), name);
  }
  // Case matters, and an empty name is no measure.
  EXPECT_FALSE(ParseMeasure("Entropy").has_value());
  EXPECT_FALSE(ParseMeasure("").has_value());
}
