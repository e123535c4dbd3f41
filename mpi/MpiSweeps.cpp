#include "mpi/MpiSweeps.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include "experiment/RunPool.h"

namespace {

// How often the other ranks are looked at: often while they may ask for runs
// or answer a stop, seldom once only results are to come (a look costs a
// little processor time).
constexpr std::chrono::milliseconds RanksPollInterval{1};
constexpr std::chrono::milliseconds RanksIdlePollInterval{10};
constexpr std::chrono::milliseconds ProgressInterval{10};

}  // namespace

TMpiSweeps::TMpiSweeps(TRankChannel& channel, TStopControl* stop, TMpiLimits limits)
    : channel_(channel), stop_(stop), limits_(limits) {
  here_.Host = channel_.Host();
  for (int rank = 1; rank < channel_.Size(); ++rank) {
    TWorker worker;
    worker.Rank = rank;
    worker.Name = "rank " + std::to_string(rank);
    workers_.push_back(worker);
  }
}

void TMpiSweeps::Lose(TWorker& worker, const std::string& why) {
  if (worker.Lost) return;
  worker.Lost = true;
  remarks_.push_back(worker.Name + " " + why);
}

std::vector<std::string> TMpiSweeps::Prepare(const TExperiment& experiment) {
  if (workers_.empty()) return {};
  TMessageWriter start;
  start.Put<std::uint32_t>(experiment.BaseSeed);
  start.Put<std::int64_t>(static_cast<std::int64_t>(experiment.Runs.size()));
  const std::string bytes = start.Take();
  for (TWorker& worker : workers_) channel_.Send(worker.Rank, TMpiTag::Start, bytes);

  // by rank, so that what is told does not depend on the order of the answers
  std::vector<std::pair<int, std::string>> notices, refusals;
  std::vector<bool> answered(workers_.size(), false);
  const auto deadline = TClock::now() + limits_.Ready;
  while (std::find(answered.begin(), answered.end(), false) != answered.end()) {
    std::optional<TRankChannel::TMessage> message = channel_.Receive();
    if (!message) {
      if (TClock::now() > deadline) {
        for (TWorker& worker : workers_) {
          if (!answered[static_cast<std::size_t>(worker.Rank - 1)]) {
            worker.Lost = true;
            throw TSweepFailure(worker.Name + " did not answer within " +
                                SecondsText(limits_.Ready) + " of the start");
          }
        }
      }
      channel_.Flush();
      std::this_thread::sleep_for(RanksPollInterval);
      continue;
    }
    TWorker& worker = Worker(message->Source);
    worker.Heard = TClock::now();
    if (message->Tag != TMpiTag::Ready) continue;
    TMessageReader reader(message->Bytes);
    const bool ready = reader.Get<std::uint8_t>() != 0;
    const int jobs = reader.Get<std::int32_t>();
    const std::string text = reader.GetText();
    worker.Host = reader.GetText();
    worker.Name = "rank " + std::to_string(worker.Rank) + " on " + worker.Host;
    answered[static_cast<std::size_t>(worker.Rank - 1)] = true;
    if (!ready) {
      refusals.emplace_back(worker.Rank, worker.Name + ": " + text);
      continue;
    }
    worker.Ready = true;
    worker.Wanted = jobs;
    worker.Jobs = jobs;
    if (!text.empty()) notices.emplace_back(worker.Rank, worker.Name + ": " + text);
  }
  std::sort(refusals.begin(), refusals.end());
  if (!refusals.empty()) throw TBadInput::Worded(refusals.front().second);
  std::sort(notices.begin(), notices.end());
  std::vector<std::string> told;
  for (auto& [rank, notice] : notices) told.push_back(std::move(notice));
  return told;
}

std::int64_t TMpiSweeps::Run(std::vector<TRunConfig> runs, const TSweep::TRunner& runner,
                             const TSweep::TOptions& options, const TSweep::TFinished& onFinished,
                             const TSweep::TProgress& onProgress) {
  const auto total = static_cast<std::int64_t>(runs.size());
  if (total == 0) return 0;
  std::mutex mutex;
  std::condition_variable wake;
  bool woken = false;
  TRunPool pool(runner, options.Jobs, [&] {
    {
      std::lock_guard lock(mutex);
      woken = true;
    }
    wake.notify_one();
  });
  here_.Jobs = pool.Threads();

  std::map<std::int64_t, TRunResult> finished;  // by position in runs
  std::int64_t next = 0;                        // the next position to hand out
  std::int64_t expected = 0;                    // the next position to hand back
  std::int64_t delivered = 0;
  bool stopped = false;
  bool stopSent = false;
  TClock::time_point stopDeadline;
  std::exception_ptr failure;      // the first run that failed
  std::exception_ptr handingBack;  // what onFinished threw
  auto lastProgress = TClock::now();

  auto fail = [&](std::exception_ptr error, const TWorker* worker) {
    if (!failure) {
      failure = std::move(error);
      if (worker != nullptr) remarks_.push_back("the failure was on " + worker->Name);
    }
    stopped = true;
  };
  auto handle = [&](TRankChannel::TMessage& message) {
    TWorker& worker = Worker(message.Source);
    worker.Heard = TClock::now();
    TMessageReader reader(message.Bytes);
    switch (message.Tag) {
      case TMpiTag::Want:
        worker.Wanted += reader.Get<std::int32_t>();
        break;
      case TMpiTag::Result: {
        const auto position = reader.Get<std::int64_t>();
        TRunResult result = reader.GetResult();
        result.Config = runs.at(static_cast<std::size_t>(position));
        finished.emplace(position, std::move(result));
        --worker.Underway;
        ++worker.Runs;
        break;
      }
      case TMpiTag::Failed: {
        reader.Get<std::int64_t>();
        const auto kind = static_cast<TMpiFailure>(reader.Get<std::uint8_t>());
        const std::string what = reader.GetText();
        --worker.Underway;
        fail(kind == TMpiFailure::Memory ? std::make_exception_ptr(std::bad_alloc())
                                         : std::make_exception_ptr(TSweepFailure(what)),
             &worker);
        break;
      }
      case TMpiTag::Stopped: {
        const auto signal = reader.Get<std::int32_t>();
        if (stop_ != nullptr) {
          stop_->StopFor(signal);
          stopped = true;
        } else {
          fail(std::make_exception_ptr(
                   TSweepFailure(worker.Name + " was stopped by signal " + std::to_string(signal))),
               nullptr);
        }
        break;
      }
      case TMpiTag::Done:
        worker.Done = true;
        break;
      default:  // Alive, and nothing else comes during a sweep
        break;
    }
  };
  auto handOut = [&](TWorker& worker) {
    if (!worker.Ready || worker.Lost || worker.NoMore) return;
    const std::int64_t count = std::min<std::int64_t>(worker.Wanted, total - next);
    if (count == 0 && next < total) return;
    TMessageWriter work;
    work.Put<std::uint8_t>(next + count < total ? 1 : 0);
    work.Put<std::uint32_t>(static_cast<std::uint32_t>(count));
    for (std::int64_t i = 0; i < count; ++i, ++next) {
      const TRunConfig& run = runs[static_cast<std::size_t>(next)];
      work.Put<std::int64_t>(next);
      work.Put<std::int64_t>(run.Index);
      work.Put<std::uint32_t>(run.Seed);
    }
    worker.Wanted -= static_cast<int>(count);
    worker.Underway += static_cast<int>(count);
    worker.NoMore = next == total;
    channel_.Send(worker.Rank, TMpiTag::Work, work.Take());
  };
  // Whether nothing is under way any more: every rank has seen the stop.
  auto allEnded = [&] {
    if (pool.Busy() > 0) return false;
    for (TWorker& worker : workers_) {
      if (!worker.Ready || worker.Done || worker.Lost) continue;
      if (!stopSent) return false;
      if (TClock::now() < stopDeadline) return false;
      Lose(worker, "did not answer the stop within " + SecondsText(limits_.Stop) +
                       ": it has ended or hangs, and the runs it was making are lost");
    }
    return true;
  };

  for (;;) {
    while (std::optional<TRankChannel::TMessage> message = channel_.Receive()) handle(*message);
    for (TRunPool::TFinished& done : pool.TakeFinished()) {
      if (done.Failure) {
        fail(done.Failure, nullptr);
      } else if (done.Result) {
        finished.emplace(done.Position, std::move(*done.Result));
        ++here_.Runs;
      }
    }
    if (options.Stop != nullptr && options.Stop->load(std::memory_order_relaxed)) stopped = true;
    const auto now = TClock::now();
    if (!stopped) {
      for (TWorker& worker : workers_) {
        if (worker.Ready && !worker.Lost && now - worker.Heard > limits_.Silence) {
          worker.Lost = true;
          fail(std::make_exception_ptr(TSweepFailure(
                   worker.Name + " has sent nothing for " + SecondsText(limits_.Silence) +
                   ": it has ended or hangs, and the runs it was making are lost")),
               nullptr);
        }
      }
    }
    if (!stopped) {
      while (next < total && pool.Free() > 0) {
        pool.Add(next, runs[static_cast<std::size_t>(next)]);
        ++next;
      }
      for (TWorker& worker : workers_) handOut(worker);
    }
    if (stopped && !stopSent) {
      pool.Stop();
      for (TWorker& worker : workers_) {
        if (worker.Ready && !worker.Done && !worker.Lost) channel_.Send(worker.Rank, TMpiTag::Stop);
      }
      stopSent = true;
      stopDeadline = TClock::now() + limits_.Stop;
    }
    const bool ended = stopped && allEnded();
    // In order while nothing is missing; once stopped and ended, whatever finished.
    while (!handingBack && !finished.empty() && (finished.begin()->first == expected || ended)) {
      auto node = finished.extract(finished.begin());
      expected = node.key() + 1;
      try {
        onFinished(node.mapped());
      } catch (...) {
        handingBack = std::current_exception();
        stopped = true;
        break;
      }
      ++delivered;
      if (onProgress) onProgress(delivered, total);
    }
    if (onProgress && TClock::now() - lastProgress >= ProgressInterval) {
      onProgress(delivered, total);
      lastProgress = TClock::now();
    }
    if (!stopped && delivered == total) break;
    if (ended && (finished.empty() || handingBack)) break;
    channel_.Flush();
    std::unique_lock lock(mutex);
    wake.wait_for(lock, next < total || stopped ? RanksPollInterval : RanksIdlePollInterval,
                  [&] { return woken; });
    woken = false;
  }
  channel_.Flush();
  if (handingBack) std::rethrow_exception(handingBack);
  if (failure) std::rethrow_exception(failure);
  return delivered;
}

std::string TMpiSweeps::Remarks() const {
  std::string text;
  for (const std::string& remark : remarks_) text += (text.empty() ? "" : "; ") + remark;
  return text;
}

std::vector<TSweepExecutor::TPlace> TMpiSweeps::Places() const {
  if (here_.Jobs == 0) return {};  // no sweep was made here
  std::vector<TPlace> places = {here_};
  for (const TWorker& worker : workers_) {
    if (worker.Ready) places.push_back({worker.Rank, worker.Host, worker.Jobs, worker.Runs});
  }
  return places;
}

bool TMpiSweeps::Release() {
  for (TWorker& worker : workers_) {
    if (worker.Lost || worker.Ended) continue;
    channel_.Send(worker.Rank, TMpiTag::End);
    worker.Ended = true;
  }
  // Whatever else is still on its way is dropped; Bye comes after it.
  const auto deadline = TClock::now() + limits_.Silence;
  auto waiting = [&] {
    return std::any_of(workers_.begin(), workers_.end(),
                       [](const TWorker& worker) { return !worker.Lost && !worker.Bye; });
  };
  while (waiting()) {
    if (std::optional<TRankChannel::TMessage> message = channel_.Receive()) {
      if (message->Tag == TMpiTag::Bye) Worker(message->Source).Bye = true;
      continue;
    }
    if (TClock::now() > deadline) {
      for (TWorker& worker : workers_) {
        if (!worker.Bye) worker.Lost = true;
      }
      break;
    }
    channel_.Flush();
    std::this_thread::sleep_for(RanksPollInterval);
  }
  const bool answered = std::none_of(workers_.begin(), workers_.end(),
                                     [](const TWorker& worker) { return worker.Lost; });
  while (answered && !channel_.Flush()) std::this_thread::sleep_for(RanksPollInterval);
  return answered;
}
