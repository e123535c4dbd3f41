/*
 * Converts elapsed time into whole steps, carrying the fraction in credit_ so that rounding does
 * not slow the run.
 */
#include "ui/RunPace.h"

#include <algorithm>
#include <cmath>

TRunPace::TRunPace(std::int32_t agentCount, int speed) : agentCount_(agentCount), speed_(Default) {
  SetSpeed(speed);
}

void TRunPace::SetSpeed(int speed) {
  speed_ = std::clamp(speed, Slowest, Fastest);
  credit_ = 0.0;
}

double TRunPace::SecondsPerRound() const {
  return Unpaced() ? 0.0 : SlowestRoundSeconds / std::ldexp(1.0, speed_);
}

std::int64_t TRunPace::StepsDue(double elapsedSeconds) {
  if (Unpaced()) return agentCount_;
  const double stepsPerSecond = agentCount_ / SecondsPerRound();
  // With 100 agents at speed 3, 200 steps a second, 0.016 s adds 3.2: 3 are due and 0.2 stays.
  credit_ += std::clamp(elapsedSeconds, 0.0, MaxCatchUpSeconds) * stepsPerSecond;
  const double due = std::floor(credit_);
  credit_ -= due;
  return static_cast<std::int64_t>(due);
}
