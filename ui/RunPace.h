#pragma once

#include <cstdint>

// How fast a run in the window goes. Speeds run from Slowest, where one
// round takes SlowestRoundSeconds and its sweep can be followed agent by
// agent, each step twice as fast, up to Fastest, which is not paced at all:
// the window then runs whole rounds for as long as a frame lasts.
class TRunPace {
 public:
  static constexpr int Slowest = 0;
  static constexpr int Fastest = 8;
  static constexpr int Default = 3;  // half a second per round
  static constexpr double SlowestRoundSeconds = 4.0;
  // Steps owed after a stall (the window dragged, the machine busy) are
  // forgiven beyond this much time, so the run never lurches ahead.
  static constexpr double MaxCatchUpSeconds = 0.1;

  explicit TRunPace(std::int32_t agentCount, int speed = Default);

  int Speed() const { return speed_; }
  void SetSpeed(int speed);
  bool Unpaced() const { return speed_ >= Fastest; }
  double SecondsPerRound() const;

  // Agent updates due for elapsedSeconds of time at a paced speed; the
  // fraction of a step left over is carried to the next call.
  std::int64_t StepsDue(double elapsedSeconds);

 private:
  std::int32_t agentCount_;
  int speed_;
  double credit_ = 0.0;
};
