#include "experiment/Sweep.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

TSweep::TSweep(std::vector<TRunConfig> runs, TRunner runner, TOptions options)
    : runs_(std::move(runs)), runner_(std::move(runner)), options_(options) {
  if (options_.Jobs < 1) options_.Jobs = 1;
}

std::int64_t TSweep::Run(const TFinished& onFinished, const TProgress& onProgress) {
  const auto total = static_cast<std::int64_t>(runs_.size());
  std::mutex mutex;
  std::condition_variable ready;
  std::map<std::int64_t, TRunResult> finished;  // by position in runs_
  std::exception_ptr failure;                   // the first run that failed
  std::int64_t running = 0;
  std::atomic<std::int64_t> next{0};
  // What the runs look at: set by a stop from outside or by a failure.
  std::atomic<bool> stop{false};

  auto stopSeen = [&] {
    if (options_.Stop != nullptr && options_.Stop->load(std::memory_order_relaxed)) stop = true;
    return stop.load(std::memory_order_relaxed);
  };
  auto work = [&] {
    for (;;) {
      if (stopSeen()) break;
      const std::int64_t position = next.fetch_add(1);
      if (position >= total) break;
      try {
        std::optional<TRunResult> result = runner_(runs_[static_cast<std::size_t>(position)], stop);
        std::lock_guard lock(mutex);
        if (result) finished.emplace(position, std::move(*result));
        ready.notify_one();
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
        stop = true;
        ready.notify_one();
      }
    }
    std::lock_guard lock(mutex);
    --running;
    ready.notify_one();
  };

  const int jobs =
      static_cast<int>(std::min<std::int64_t>(options_.Jobs, std::max<std::int64_t>(total, 1)));
  std::vector<std::thread> workers;
  workers.reserve(static_cast<std::size_t>(jobs));
  auto joinAll = [&] {
    for (std::thread& worker : workers) worker.join();
  };
  running = jobs;
  for (int i = 0; i < jobs; ++i) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      // The system gives no more threads: go on with those there are.
      std::lock_guard lock(mutex);
      running -= jobs - i;
      if (workers.empty()) throw;
      break;
    }
  }

  std::int64_t delivered = 0;
  std::int64_t expected = 0;  // next position to hand back in order
  try {
    std::unique_lock lock(mutex);
    for (;;) {
      // In order while nothing is missing; once stopped, whatever finished.
      auto deliverable = [&] {
        return !finished.empty() && (finished.begin()->first == expected || (stop && running == 0));
      };
      // Runs under way look only at the sweep's own flag: a stop from
      // outside is passed on to it at least every 10 ms.
      ready.wait_for(lock, std::chrono::milliseconds(10),
                     [&] { return deliverable() || running == 0; });
      stopSeen();
      while (deliverable()) {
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
  } catch (...) {
    stop = true;
    joinAll();
    throw;
  }
  joinAll();
  if (failure) std::rethrow_exception(failure);
  return delivered;
}
