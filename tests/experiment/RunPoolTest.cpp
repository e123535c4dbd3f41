// TRunPool: every run handed in comes back once, a failure comes back as
// one, and a stop drops the waiting runs and ends those under way.

#include "experiment/RunPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TRunConfig Config(std::int64_t index) {
  TRunConfig config;
  config.Index = index;
  config.Seed = static_cast<std::uint32_t>(1000 + index);
  return config;
}

// Takes back what the pool finishes until it is idle; fails after a minute.
std::vector<TRunPool::TFinished> TakeAll(TRunPool& pool) {
  std::vector<TRunPool::TFinished> all;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    const bool idle = pool.Busy() == 0;
    for (TRunPool::TFinished& finished : pool.TakeFinished()) all.push_back(std::move(finished));
    if (idle) return all;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the pool did not become idle";
      return all;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(RunPool, EveryRunComesBackOnceWithItsPositionWhateverFails) {
  std::atomic<int> woken{0};
  // held in an optional, to be ended before the wakes are counted
  std::optional<TRunPool> held;
  TRunPool& pool = held.emplace(
      [](const TRunConfig& config, const std::atomic<bool>&) {
        if (config.Index % 7 == 3) throw std::runtime_error("run " + std::to_string(config.Index));
        TRunResult result;
        result.Config = config;
        result.Rows = std::to_string(config.Seed);
        return std::optional<TRunResult>(result);
      },
      3, [&] { ++woken; });
  ASSERT_EQ(pool.Threads(), 3);
  EXPECT_EQ(pool.Free(), 3);
  constexpr int Runs = 40;
  for (int i = 0; i < Runs; ++i) pool.Add(100 + i, Config(i));
  const auto all = TakeAll(pool);
  ASSERT_EQ(all.size(), static_cast<std::size_t>(Runs));
  std::set<std::int64_t> positions;
  for (const TRunPool::TFinished& finished : all) {
    positions.insert(finished.Position);
    const std::int64_t index = finished.Position - 100;
    if (index % 7 == 3) {
      EXPECT_FALSE(finished.Result) << index;
      ASSERT_TRUE(finished.Failure) << index;
      try {
        std::rethrow_exception(finished.Failure);
      } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "run " + std::to_string(index));
      }
    } else {
      ASSERT_TRUE(finished.Result) << index;
      EXPECT_FALSE(finished.Failure) << index;
      EXPECT_EQ(finished.Result->Rows, std::to_string(1000 + index));
    }
  }
  EXPECT_EQ(positions.size(), static_cast<std::size_t>(Runs));
  EXPECT_EQ(pool.Free(), 3);
  // Each finished run woke the owner once; the last wake may come just after
  // its result was taken, so the wakes are counted once the threads have ended.
  held.reset();
  EXPECT_EQ(woken.load(), Runs);
}

TEST(RunPool, AStopDropsTheWaitingRunsAndEndsThoseUnderWay) {
  std::atomic<int> started{0};
  TRunPool pool(
      [&](const TRunConfig&, const std::atomic<bool>& stop) {
        ++started;
        while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::optional<TRunResult>();
      },
      2, {});
  for (int i = 0; i < 10; ++i) pool.Add(i, Config(i));
  EXPECT_EQ(pool.Free(), 0);
  while (started.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(pool.Busy(), 10);
  pool.Stop();
  pool.Add(10, Config(10));  // nothing runs after a stop
  const auto all = TakeAll(pool);
  ASSERT_EQ(all.size(), 2u);
  for (const TRunPool::TFinished& finished : all) {
    EXPECT_FALSE(finished.Result);
    EXPECT_FALSE(finished.Failure);
  }
  EXPECT_EQ(started.load(), 2);
  EXPECT_EQ(pool.Free(), 0);
}

}  // namespace
