#pragma once

#include <atomic>
#include <functional>
#include <mutex>

// How a run of society-run is asked to stop. Signals (or tests) call
// Request: the first request stops the experiment cleanly, at the next look
// at Flag(); a later one calls the urgent action, which keeps what is
// finished and ends the process at once.
class TStopControl {
 public:
  void Request(int signal) {
    std::function<void(int)> urgent;
    {
      std::lock_guard lock(mutex_);
      if (!requested_) {
        requested_ = true;
        if (!stop_.load()) {
          signal_ = signal;
          stop_ = true;
        }
        return;
      }
      urgent = urgent_;
    }
    if (urgent) urgent(signal_);
  }
  // A stop for a signal that reached another process of the same job: stops
  // as a first request does, but is no request of this process's own, so
  // the next Request is still a first one and not an urgent one.
  void StopFor(int signal) {
    std::lock_guard lock(mutex_);
    if (stop_.load()) return;
    signal_ = signal;
    stop_ = true;
  }
  const std::atomic<bool>& Flag() const { return stop_; }
  // The signal of the first request; 0 before any.
  int Signal() const {
    std::lock_guard lock(mutex_);
    return signal_;
  }
  // Called with the first request's signal on the thread of a later
  // request; it must end the process. An empty action clears it.
  void SetUrgentAction(std::function<void(int signal)> action) {
    std::lock_guard lock(mutex_);
    urgent_ = std::move(action);
  }

 private:
  mutable std::mutex mutex_;
  std::atomic<bool> stop_{false};
  bool requested_ = false;
  int signal_ = 0;
  std::function<void(int)> urgent_;
};
