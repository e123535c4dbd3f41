#include "experiment/RunPool.h"

#include <algorithm>
#include <system_error>

TRunPool::TRunPool(TSweep::TRunner runner, int jobs, std::function<void()> onFinished)
    : runner_(std::move(runner)), onFinished_(std::move(onFinished)) {
  threads_.reserve(static_cast<std::size_t>(std::max(jobs, 1)));
  for (int i = 0; i < std::max(jobs, 1); ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // The system gives no more threads: go on with those there are.
      if (threads_.empty()) throw;
      break;
    }
  }
}

TRunPool::~TRunPool() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    stop_ = true;
    waiting_.clear();
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void TRunPool::Add(std::int64_t position, const TRunConfig& config) {
  {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    waiting_.emplace_back(position, config);
  }
  wake_.notify_one();
}

int TRunPool::Free() const {
  std::lock_guard lock(mutex_);
  if (stop_) return 0;
  return std::max(0, Threads() - running_ - static_cast<int>(waiting_.size()));
}

int TRunPool::Busy() const {
  std::lock_guard lock(mutex_);
  return running_ + static_cast<int>(waiting_.size());
}

std::vector<TRunPool::TFinished> TRunPool::TakeFinished() {
  std::lock_guard lock(mutex_);
  return std::exchange(finished_, {});
}

void TRunPool::Stop() {
  std::lock_guard lock(mutex_);
  stop_ = true;
  waiting_.clear();
}

void TRunPool::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
    if (ending_) return;
    auto [position, config] = std::move(waiting_.front());
    waiting_.pop_front();
    ++running_;
    lock.unlock();
    TFinished finished;
    finished.Position = position;
    try {
      finished.Result = runner_(config, stop_);
    } catch (...) {
      finished.Failure = std::current_exception();
    }
    lock.lock();
    --running_;
    finished_.push_back(std::move(finished));
    if (onFinished_) {
      lock.unlock();
      onFinished_();
      lock.lock();
    }
  }
}
