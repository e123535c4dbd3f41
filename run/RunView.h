#pragma once

#include <cstdint>
#include <string_view>

#include "model/Society.h"
#include "run/RunConfig.h"

// The run's threads, offered with a report to share out work on the society
// while the run has nothing else for them: RunParts(parts, body) runs
// body(0) .. body(parts - 1) at once, parts at most Members, and returns once
// all have finished. Members is 1 and RunParts empty when the threads are
// busy or the run has only its own.
struct TSpareThreads {
  int Members = 1;
  TSociety::TPartRunner RunParts;
};

// A round's end as the log tells it: its opinion changes and entropy, and the
// changes so far of three watched agents, (1,1), (2,2) and (3,2).
struct TRoundLog {
  std::int32_t Round = 0;
  std::int32_t Changed = 0;
  double Entropy = 0.0;
  std::int32_t Tally11 = 0, Tally22 = 0, Tally32 = 0;
};

// What a run shows: the window draws it, a run without a window writes its
// log and table, the tests record it. All calls come from the thread that
// advances the driver, in the order the run makes them.
class TRunView {
 public:
  virtual ~TRunView() = default;

  virtual void ShowRound(std::int32_t round) = 0;
  // The position in the visiting order (1..agent count), not the agent number.
  virtual void ShowStep(std::int32_t step) = 0;
  virtual void StrategyMap() = 0;
  virtual void DrawMap(const TSociety& society) = 0;
  virtual void DrawAgent(const TSociety& society, int x, int y) = 0;
  // The figures behind each start or round line, with the society as it is
  // at that moment (after the round's updates, before its mutation), and
  // the run's threads when they are free until the call returns.
  virtual void Report(const TRoundReport& /*report*/, const TSociety& /*society*/,
                      const TSpareThreads& /*threads*/) {}
  // The log's events: the start, each round's end and the run's normal end.
  // A view that keeps a log makes its lines from them (see TLogView); one
  // that does not ignores them, and no text is made.
  virtual void LogStart(double /*entropy*/) {}
  virtual void LogRound(const TRoundLog& /*round*/) {}
  virtual void LogEnd() {}
  // Whether the view follows the run step by step. One that does not gets no
  // ShowStep or DrawAgent calls, so a run without a window makes no call out
  // of its step loop.
  virtual bool FollowsSteps() const { return true; }
};
