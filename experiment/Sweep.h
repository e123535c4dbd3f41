#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "run/RunConfig.h"

// What one finished run leaves for the experiment's outputs.
struct TRunResult {
  TRunConfig Config;
  std::string Rows;                    // its rows of the table, each with its line end
  std::vector<TRoundReport> Reports;   // the reports behind them, when asked for
  std::vector<std::string> Log;        // its log, when asked for
  std::optional<std::int32_t> Frozen;  // its first round without a change
};

// Runs independent runs on several threads and hands the results back on
// the calling thread in run order, whatever the number of threads, so the
// output never depends on it.
class TSweep {
 public:
  // Makes one whole run. Returns nothing when stop was set before its end;
  // it should look at stop at least once a round.
  using TRunner =
      std::function<std::optional<TRunResult>(const TRunConfig&, const std::atomic<bool>& stop)>;
  struct TOptions {
    int Jobs = 1;
    // Set from outside (a signal, say) to stop: no run starts after it is
    // seen, runs under way are abandoned, finished ones are still handed
    // back in run order.
    const std::atomic<bool>* Stop = nullptr;
  };
  using TFinished = std::function<void(const TRunResult&)>;
  // Called on the calling thread at every finished run and every hundredth
  // of a second or so.
  using TProgress = std::function<void(std::int64_t done, std::int64_t total)>;

  TSweep(std::vector<TRunConfig> runs, TRunner runner, TOptions options);

  // Runs the runs and returns the number handed back. When a run fails (it
  // throws, say for want of memory), the sweep stops as it would from
  // outside, hands back the runs that finished and then rethrows the
  // failure. When onFinished throws, the sweep stops, waits for its threads
  // and rethrows.
  std::int64_t Run(const TFinished& onFinished, const TProgress& onProgress = {});

 private:
  std::vector<TRunConfig> runs_;
  TRunner runner_;
  TOptions options_;
};
