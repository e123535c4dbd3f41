#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "RunConfig.h"
#include "RunDriver.h"

struct TRunResult {
  TRunConfig Config;
  std::vector<TRoundReport> Reports;  // the start, then every round
  std::vector<std::string> Log;       // the run log, when asked for
};

// Runs independent runs on several threads, each with its own society and
// random source, and hands the results back on the calling thread in run
// order, whatever the number of threads, so the output never depends on it.
class TSweep {
 public:
  struct TOptions {
    int Size = GridSize;
    int Jobs = 1;
    bool KeepLog = false;
    std::string DecimalSeparator = ".";
    // Set from outside (a signal handler, say) to stop: no run starts after
    // it is seen, runs under way are abandoned, finished ones are still handed
    // back in run order.
    const std::atomic<bool>* Stop = nullptr;
  };
  using TFinished = std::function<void(const TRunResult&)>;
  // Called on the calling thread at every finished run and every quarter of a
  // second or so.
  using TProgress = std::function<void(std::int64_t done, std::int64_t total)>;

  TSweep(std::vector<TRunConfig> runs, TOptions options);

  // Returns the number of runs handed back.
  std::int64_t Run(const TFinished& onFinished, const TProgress& onProgress = {});

  // One whole run on the calling thread; its Reports are empty when it was
  // stopped before its end.
  static TRunResult RunOne(const TRunConfig& config, const TOptions& options);

 private:
  std::vector<TRunConfig> runs_;
  TOptions options_;
};
