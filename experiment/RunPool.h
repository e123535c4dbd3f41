#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "experiment/Sweep.h"

// Threads that make the runs they are handed, one at a time each, for a
// process whose runs come from elsewhere as it asks for them (a sweep spread
// over processes). Runs are handed in with Add and taken back with
// TakeFinished, both on the owner's thread; the owner learns of a finished
// run through onFinished, called on the thread that made it.
class TRunPool {
 public:
  struct TFinished {
    std::int64_t Position = 0;         // as given to Add
    std::optional<TRunResult> Result;  // nothing when the run was stopped or failed
    std::exception_ptr Failure;        // what the runner threw, if it did
  };

  // Starts jobs threads, or as many as the system gives (at least one, else
  // it throws std::system_error).
  TRunPool(TSweep::TRunner runner, int jobs, std::function<void()> onFinished);
  TRunPool(const TRunPool&) = delete;
  TRunPool& operator=(const TRunPool&) = delete;
  // Stops the runs under way and waits for the threads.
  ~TRunPool();

  void Add(std::int64_t position, const TRunConfig& config);
  // Threads that have no run, under way or waiting for them.
  int Free() const;
  // Runs under way or waiting.
  int Busy() const;
  std::vector<TFinished> TakeFinished();
  // Abandons every run: those waiting are dropped, those under way see the
  // stop at their next look. Nothing runs after it; Busy() is 0 once the
  // runs under way have seen it.
  void Stop();
  int Threads() const { return static_cast<int>(threads_.size()); }

 private:
  void Work();

  TSweep::TRunner runner_;
  std::function<void()> onFinished_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::int64_t, TRunConfig>> waiting_;
  std::vector<TFinished> finished_;
  int running_ = 0;
  bool ending_ = false;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};
