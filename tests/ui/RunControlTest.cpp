#include <gtest/gtest.h>

#include <QSignalSpy>
#include <string>
#include <vector>

#include "run/HeadlessRun.h"
#include "run/HeadlessView.h"
#include "tests/ui/FormTestSupport.h"
#include "ui/RunControl.h"

namespace {

// The log of the same run without a window, as society-run makes it.
std::vector<std::string> HeadlessLog(std::uint32_t seed, TRunSettings settings, bool neumann) {
  std::vector<std::string> lines;
  const std::atomic<bool> never{false};
  RunHeadless(
      {0, seed, settings, neumann}, ".", [&](std::string_view line) { lines.emplace_back(line); },
      {}, never);
  return lines;
}

class RunControlTest : public ::testing::Test {
 protected:
  std::vector<std::string> log_;
  THeadlessView view_{&log_};
  TFixedNeighbourhood neumann_{true};
  TRunControl control_{view_, neumann_, "."};
};

TEST_F(RunControlTest, TheKthRunAfterABaseSeedUsesTheBasePlusK) {
  EXPECT_EQ(control_.NextSeed(), std::nullopt);
  EXPECT_EQ(control_.RunSeed(), std::nullopt);
  control_.SetBaseSeed(4294967294u);
  QSignalSpy started(&control_, &TRunControl::RunStarted);
  for (const std::uint32_t expected : {4294967294u, 4294967295u, 0u}) {
    EXPECT_EQ(control_.NextSeed(), expected);
    control_.Start({10, 0.5, 2});
    EXPECT_EQ(control_.RunSeed(), expected);
    control_.Stop();  // a stopped run counts as a run
  }
  ASSERT_EQ(started.size(), 3);
  EXPECT_EQ(started[2][0].value<quint32>(), 0u);
  // a new base starts the count again; none takes the clock
  control_.SetBaseSeed(7u);
  EXPECT_EQ(control_.NextSeed(), 7u);
  control_.SetBaseSeed(std::nullopt);
  EXPECT_EQ(control_.NextSeed(), std::nullopt);
  control_.Start({10, 0.5, 2});
  ASSERT_TRUE(control_.RunSeed().has_value());
  EXPECT_LT(*control_.RunSeed(), 24u * 60 * 60 * 1000);  // milliseconds of the day
}

TEST_F(RunControlTest, TheSocietyMadeBeforeTheFirstRunIsTheOneItStartsFrom) {
  control_.SetBaseSeed(99u);
  control_.DefaultValues(0.3, 4);
  const auto shown = Snapshot(control_.Society());
  control_.Start({10, 0.3, 4});
  EXPECT_EQ(Snapshot(control_.Society()), shown);
  // a second society for the next run is the next seed's
  control_.Stop();
  control_.DefaultValues(0.3, 4);
  EXPECT_NE(Snapshot(control_.Society()), shown);
}

// Pausing, stepping and resuming change when the rounds are made, never what
// they make: the log is the headless run's, line for line.
TEST_F(RunControlTest, PausedSteppedAndResumedTheRunGivesTheHeadlessLog) {
  control_.SetBaseSeed(1234u);
  control_.SetSpeed(TRunPace::Default);  // 5000 steps a second
  control_.Start({6, 0.4, 4});
  control_.AdvanceSlice(0.05);  // 250 steps into round 1
  control_.Pause();
  EXPECT_EQ(control_.State(), TRunControl::TState::Paused);
  control_.AdvanceSlice(0.05);  // a tick while paused makes nothing
  ASSERT_NE(control_.Driver(), nullptr);
  EXPECT_EQ(control_.Driver()->Step(), 250);
  control_.StepRound();  // the rest of round 1
  EXPECT_EQ(control_.Driver()->Round(), 1);
  EXPECT_EQ(control_.Driver()->Step(), 2500);
  EXPECT_EQ(log_.size(), 3u);
  control_.StepRound();  // round 2 whole
  EXPECT_EQ(control_.Driver()->Round(), 2);
  EXPECT_EQ(log_.size(), 5u);
  EXPECT_TRUE(control_.Paused());
  control_.Resume();
  control_.AdvanceSlice(0.02);  // 100 steps into round 3
  control_.SetSpeed(TRunPace::Fastest);
  QSignalSpy ended(&control_, &TRunControl::RunEnded);
  while (control_.Running()) control_.AdvanceSlice(0.0);
  ASSERT_EQ(ended.size(), 1);
  EXPECT_TRUE(ended[0][0].toBool());
  EXPECT_EQ(log_, HeadlessLog(1234u, {6, 0.4, 4}, true));
}

TEST_F(RunControlTest, StepOnTheLastRoundEndsTheRunAndStopEndsItWhereItIs) {
  control_.Start({2, 0.5, 2});
  control_.Pause();
  QSignalSpy ended(&control_, &TRunControl::RunEnded);
  control_.StepRound();
  control_.StepRound();
  ASSERT_EQ(ended.size(), 1);
  EXPECT_TRUE(ended[0][0].toBool());
  EXPECT_EQ(log_.back(), "Normal End of Job");
  EXPECT_FALSE(control_.Running());

  log_.clear();
  control_.SetSpeed(TRunPace::Default);
  control_.Start({2, 0.5, 2});
  control_.AdvanceSlice(0.05);
  control_.Stop();
  ASSERT_EQ(ended.size(), 2);
  EXPECT_FALSE(ended[1][0].toBool());
  EXPECT_EQ(log_.size(), 1u);  // the start line; no end line
  EXPECT_EQ(control_.State(), TRunControl::TState::Idle);
  EXPECT_EQ(control_.Driver(), nullptr);
  // nothing of a stopped run goes on
  control_.StepRound();
  control_.AdvanceSlice(1.0);
  EXPECT_EQ(log_.size(), 1u);
}

TEST_F(RunControlTest, TheTimerDrivesARunToItsEnd) {
  control_.SetSpeed(TRunPace::Fastest);
  control_.SetBaseSeed(5u);
  control_.Start({20, 0.5, 10});
  ASSERT_TRUE(WaitForRunEnd(control_));
  EXPECT_EQ(log_, HeadlessLog(5u, {20, 0.5, 10}, true));
}

}  // namespace
