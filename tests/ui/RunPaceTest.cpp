/*
 * Checks how TRunPace turns a speed and the elapsed seconds into steps to make, for a round of
 * 2500 steps.
 */
#include <gtest/gtest.h>

#include "ui/RunPace.h"

namespace {

TEST(RunPaceTest, EachSpeedStepHalvesTheRoundTime) {
  TRunPace pace(2500, TRunPace::Slowest);
  EXPECT_DOUBLE_EQ(pace.SecondsPerRound(), 4.0);
  pace.SetSpeed(TRunPace::Default);
  EXPECT_DOUBLE_EQ(pace.SecondsPerRound(), 0.5);
  EXPECT_FALSE(pace.Unpaced());
  pace.SetSpeed(TRunPace::Fastest);
  EXPECT_TRUE(pace.Unpaced());
  // Speeds out of range are clamped to the nearer end.
  pace.SetSpeed(TRunPace::Fastest + 5);
  EXPECT_EQ(pace.Speed(), TRunPace::Fastest);
  pace.SetSpeed(-1);
  EXPECT_EQ(pace.Speed(), TRunPace::Slowest);
}

TEST(RunPaceTest, StepsFollowTheTimeWithFractionsCarriedOver) {
  TRunPace pace(2500, TRunPace::Default);  // 5000 steps a second
  EXPECT_EQ(pace.StepsDue(0.05), 250);
  // slowest: 625 steps a second, 0.625 per millisecond
  pace.SetSpeed(TRunPace::Slowest);
  std::int64_t total = 0;
  // Each call is due only 0.625 steps; without the carried fraction, rounding down would give 0 in
  // total instead of 8 * 0.625 = 5.
  for (int i = 0; i < 8; ++i) total += pace.StepsDue(0.001);
  EXPECT_EQ(total, 5);
  EXPECT_EQ(pace.StepsDue(0.0), 0);
}

TEST(RunPaceTest, AStallIsNotMadeUpInOneBurst) {
  TRunPace pace(2500, TRunPace::Default);
  // Ten seconds would be 50000 steps; the cap lets through 0.1 seconds' worth.
  EXPECT_EQ(pace.StepsDue(10.0), 500);  // MaxCatchUpSeconds of 5000 steps a second
  EXPECT_EQ(pace.StepsDue(-1.0), 0);
}

}  // namespace
