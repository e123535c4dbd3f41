/*
 * Worker threads claim positions in the list of runs from a shared counter, make each run with
 * objects of its own, and file the results by position in a map under one mutex. The calling
 * thread takes them out lowest position first and calls both callbacks with the mutex released, so
 * a slow callback does not hold up the workers. The stop flag is polled before a claim and between
 * the rounds of a run.
 */
#include "Sweep.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "HeadlessView.h"

namespace {

bool StopRequested(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}

}  // namespace

TSweep::TSweep(std::vector<TRunConfig> runs, TOptions options)
    : runs_(std::move(runs)), options_(std::move(options)) {
  // Without a worker, Run would return at once with nothing handed back.
  if (options_.Jobs < 1) options_.Jobs = 1;
}

TRunResult TSweep::RunOne(const TRunConfig& config, const TOptions& options) {
  TRunResult result;
  result.Config = config;
  TSociety society(options.Size);
  TRandomSource random(config.Seed);
  THeadlessView view(options.KeepLog ? &result.Log : nullptr);
  TFixedNeighbourhood neighbourhood(config.Neumann);
  TRunDriver driver(society, random, view, neighbourhood, config.Settings,
                    options.DecimalSeparator);
  driver.Start();
  // Whole rounds at a time, so that a stop request is seen within a round.
  while (!driver.Advance(society.AgentCount())) {
    // Run recognises an abandoned run by its empty Reports and does not file it.
    if (StopRequested(options.Stop)) return TRunResult{config, {}, {}};
  }
  result.Reports = std::move(view.Reports());
  return result;
}

std::int64_t TSweep::Run(const TFinished& onFinished, const TProgress& onProgress) {
  const auto total = static_cast<std::int64_t>(runs_.size());
  std::mutex mutex;
  std::condition_variable ready;
  std::map<std::int64_t, TRunResult> finished;  // by position in runs_
  std::int64_t running = 0;
  std::atomic<std::int64_t> next{0};

  auto work = [&] {
    for (;;) {
      if (StopRequested(options_.Stop)) break;
      // Each position goes to one worker. With 3 runs and 2 workers, one worker draws 3 and the
      // other 4, and both leave.
      const std::int64_t position = next.fetch_add(1);
      if (position >= total) break;
      TRunResult result = RunOne(runs_[static_cast<std::size_t>(position)], options_);
      std::lock_guard lock(mutex);
      if (!result.Reports.empty()) finished.emplace(position, std::move(result));
      ready.notify_one();
    }
    std::lock_guard lock(mutex);
    --running;
    ready.notify_one();
  };

  const int jobs =
      static_cast<int>(std::min<std::int64_t>(options_.Jobs, std::max<std::int64_t>(total, 1)));
  std::vector<std::thread> workers;
  // Set before any thread starts, since a worker may count itself out at once.
  running = jobs;
  workers.reserve(static_cast<std::size_t>(jobs));
  for (int i = 0; i < jobs; ++i) workers.emplace_back(work);

  std::int64_t delivered = 0;
  std::int64_t expected = 0;  // next position to hand back in order
  bool stopped = false;
  {
    std::unique_lock lock(mutex);
    for (;;) {
      // In order while nothing is missing; once stopped, whatever finished.
      auto deliverable = [&] {
        // If run 1 was abandoned and run 2 finished, expected stays at 1, and run 2 is held until
        // the last worker has left.
        return !finished.empty() &&
               (finished.begin()->first == expected || (stopped && running == 0));
      };
      ready.wait_for(lock, std::chrono::milliseconds(250),
                     [&] { return deliverable() || running == 0; });
      if (StopRequested(options_.Stop)) stopped = true;
      while (deliverable()) {
        // Extracting the node keeps the result valid while the lock is open and workers insert
        // others.
        auto node = finished.extract(finished.begin());
        expected = node.key() + 1;
        lock.unlock();
        onFinished(node.mapped());
        ++delivered;
        if (onProgress) onProgress(delivered, total);
        lock.lock();
      }
      if (onProgress) {
        lock.unlock();
        onProgress(delivered, total);
        lock.lock();
      }
      if (running == 0 && finished.empty()) break;
    }
  }
  for (std::thread& worker : workers) worker.join();
  return delivered;
}
