#include "mpi/MpiSweepWorker.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include "experiment/BadInput.h"
#include "experiment/ExperimentRun.h"
#include "experiment/RunPool.h"

namespace {

using TClock = std::chrono::steady_clock;
// How often rank 0 is looked at: often while a run asked for is awaited,
// seldom otherwise (a look costs a little processor time).
constexpr std::chrono::milliseconds RankZeroPollInterval{1};
constexpr std::chrono::milliseconds RankZeroIdlePollInterval{10};

}  // namespace

TMpiSweepWorker::TMpiSweepWorker(TRankChannel& channel, TEnvironment environment, TMpiLimits limits)
    : channel_(channel), environment_(std::move(environment)), limits_(limits) {
  if (!environment_.LauncherGone) {
    environment_.LauncherGone = [launcher = ::getppid()] {
      return launcher > 1 && ::getppid() != launcher;
    };
  }
}

int TMpiSweepWorker::Serve(const std::optional<TExperimentSettings>& settings,
                           const std::string& refusal) {
  // The pool's threads wake this one: it goes first and ends last.
  std::mutex mutex;
  std::condition_variable wake;
  bool woken = false;
  std::optional<TSweepWork> work;
  std::unique_ptr<TRunPool> pool;
  int requested = 0;  // runs asked for and not yet handed over
  bool noMore = false, stopping = false, stopAsked = false, doneSent = false, signalSent = false;
  auto lastSent = TClock::now();

  auto send = [&](TMpiTag tag, std::string bytes = {}) {
    channel_.Send(0, tag, std::move(bytes));
    lastSent = TClock::now();
  };
  auto stopRuns = [&] {
    stopping = true;
    if (pool != nullptr) pool->Stop();
  };
  auto failed = [&](std::int64_t position, std::exception_ptr failure) {
    TMessageWriter message;
    message.Put<std::int64_t>(position);
    try {
      std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
      message.Put(TMpiFailure::Memory);
      message.PutText("out of memory");
    } catch (const std::exception& error) {
      message.Put(TMpiFailure::Other);
      message.PutText(error.what());
    } catch (...) {
      message.Put(TMpiFailure::Other);
      message.PutText("a run failed");
    }
    send(TMpiTag::Failed, message.Take());
    stopRuns();
  };
  auto start = [&](TMessageReader& reader) {
    const auto seed = reader.Get<std::uint32_t>();
    const auto runs = reader.Get<std::int64_t>();
    TMessageWriter ready;
    try {
      if (!settings) throw TBadInput::Worded("the command line makes no sweep: " + refusal);
      work = PrepareSweepWork(*settings, seed, environment_.Cores, environment_.AvailableMemory);
      if (static_cast<std::int64_t>(work->Experiment.Runs.size()) != runs) {
        throw TBadInput::Worded("the command line gives " +
                                std::to_string(work->Experiment.Runs.size()) + " runs here and " +
                                std::to_string(runs) + " on rank 0");
      }
      pool = std::make_unique<TRunPool>(work->Runner, work->Jobs, [&] {
        {
          std::lock_guard lock(mutex);
          woken = true;
        }
        wake.notify_one();
      });
      requested = pool->Threads();
      ready.Put<std::uint8_t>(1);
      ready.Put<std::int32_t>(requested);
      ready.PutText(work->Notice);
    } catch (const std::exception& error) {
      work.reset();
      ready.Put<std::uint8_t>(0);
      ready.Put<std::int32_t>(0);
      ready.PutText(error.what());
    }
    ready.PutText(channel_.Host());
    send(TMpiTag::Ready, ready.Take());
  };
  auto take = [&](TMessageReader& reader) {
    const bool more = reader.Get<std::uint8_t>() != 0;
    const auto count = reader.Get<std::uint32_t>();
    for (std::uint32_t i = 0; i < count; ++i) {
      const auto position = reader.Get<std::int64_t>();
      const auto index = reader.Get<std::int64_t>();
      const auto seed = reader.Get<std::uint32_t>();
      --requested;
      if (!work || stopping) continue;
      const auto& runs = work->Experiment.Runs;
      if (index < 0 || index >= static_cast<std::int64_t>(runs.size()) ||
          runs[static_cast<std::size_t>(index)].Seed != seed) {
        failed(position,
               std::make_exception_ptr(std::runtime_error("run " + std::to_string(index) +
                                                          " is another run here than on rank 0")));
        continue;
      }
      pool->Add(position, runs[static_cast<std::size_t>(index)]);
    }
    if (!more) {
      noMore = true;
      requested = 0;
    }
  };

  for (;;) {
    if (environment_.LauncherGone()) {
      launcherGone_ = true;
      pool.reset();
      return 1;
    }
    bool ended = false;
    while (std::optional<TRankChannel::TMessage> message = channel_.Receive(0)) {
      TMessageReader reader(message->Bytes);
      switch (message->Tag) {
        case TMpiTag::Start:
          start(reader);
          break;
        case TMpiTag::Work:
          take(reader);
          break;
        case TMpiTag::Stop:
          stopAsked = true;
          stopRuns();
          break;
        case TMpiTag::End:
          ended = true;
          break;
        default:
          break;
      }
      if (ended) break;
    }
    if (ended) break;
    if (pool != nullptr) {
      const bool idle = pool->Busy() == 0;
      for (TRunPool::TFinished& finished : pool->TakeFinished()) {
        if (finished.Failure) {
          failed(finished.Position, finished.Failure);
        } else if (finished.Result) {
          TMessageWriter result;
          result.Put<std::int64_t>(finished.Position);
          result.PutResult(*finished.Result);
          try {
            send(TMpiTag::Result, result.Take());
          } catch (const std::length_error&) {
            failed(finished.Position, std::current_exception());
          }
        }
      }
      if (environment_.Stop != nullptr && environment_.Stop->Flag() && !signalSent) {
        TMessageWriter stopped;
        stopped.Put<std::int32_t>(environment_.Stop->Signal());
        send(TMpiTag::Stopped, stopped.Take());
        signalSent = true;
        stopRuns();
      }
      if (!stopping && !noMore) {
        const int want = pool->Free() - requested;
        if (want > 0) {
          TMessageWriter message;
          message.Put<std::int32_t>(want);
          send(TMpiTag::Want, message.Take());
          requested += want;
        }
      }
      // Done comes after every result: nothing was under way before they were taken.
      if (stopAsked && !doneSent && idle) {
        send(TMpiTag::Done);
        doneSent = true;
      }
      if (TClock::now() - lastSent >= limits_.Alive()) send(TMpiTag::Alive);
    }
    channel_.Flush();
    std::unique_lock lock(mutex);
    wake.wait_for(lock, requested > 0 ? RankZeroPollInterval : RankZeroIdlePollInterval,
                  [&] { return woken; });
    woken = false;
  }

  // The command is over: runs still under way are of no use to anyone.
  pool.reset();
  send(TMpiTag::Bye);
  const auto deadline = TClock::now() + limits_.Silence;
  while (!channel_.Flush()) {
    if (TClock::now() > deadline) return 1;
    if (environment_.LauncherGone()) {
      launcherGone_ = true;
      return 1;
    }
    std::this_thread::sleep_for(RankZeroPollInterval);
  }
  return 0;
}
