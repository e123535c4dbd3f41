#pragma once

#include <cstdint>
#include <string_view>

class TSociety;

// What the run driver reports after the start and after every round.
struct TRoundReport {
  std::int32_t Round = 0;    // 0 for the start of the run
  std::int32_t Changed = 0;  // opinion changes in the round, 0 at the start
  double Entropy = 0.0;      // full precision
  std::int32_t Ones = 0;     // agents whose trait 1 is set
};

// The run driver's surroundings: the window, the headless runner and the
// tests each plug in their own. All calls come from the thread that
// advances the driver, in the order the run makes them.
class TRunHost {
 public:
  virtual ~TRunHost() = default;

  virtual void ShowRound(std::int32_t round) = 0;
  // The position in the visiting order (1..agent count), not the agent number.
  virtual void ShowStep(std::int32_t step) = 0;
  virtual void AppendLine(std::string_view line) = 0;
  virtual void StrategyMap() = 0;
  virtual void DrawMap(const TSociety& society) = 0;
  virtual void DrawAgent(const TSociety& society, int x, int y) = 0;
  // Read anew at every agent update and after every round.
  virtual bool NeumannChecked() = 0;
  // The figures behind each start or round line, for tables of results.
  virtual void Report(const TRoundReport& /*report*/) {}
};
