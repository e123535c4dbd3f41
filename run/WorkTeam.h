#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The threads of one run: the calling thread (member 0) and Size() - 1
// workers that wait for jobs. A job can be run by every member at once, or
// handed to one worker to run while the caller goes on with its own work.
// Only the thread that made the team gives it jobs.
class TWorkTeam {
 public:
  explicit TWorkTeam(int size);
  ~TWorkTeam();
  TWorkTeam(const TWorkTeam&) = delete;
  TWorkTeam& operator=(const TWorkTeam&) = delete;

  int Size() const { return static_cast<int>(workers_.size()) + 1; }

  // Runs job(member) on members 0 .. members - 1 (the caller is member 0)
  // and returns once all have finished. members is at most Size().
  void RunAll(int members, const std::function<void(int member)>& job);
  // Hands job to worker member (1 .. Size() - 1), which must be idle, and
  // returns at once.
  void Post(int member, std::function<void()> job);
  // Waits until worker member has finished what it was handed; throws what
  // the job threw.
  void Wait(int member);

 private:
  struct TWorker {
    std::mutex Mutex;
    std::condition_variable Wake;
    std::function<void()> Job;
    std::exception_ptr Failure;  // of the last job, until Wait passes it on
    bool Busy = false;
    // Busy, readable without the lock: a job handed over or a wait for its
    // end is first watched for a moment before the thread sleeps, since a
    // round hands over a few jobs each a millisecond or less long.
    std::atomic<bool> Pending{false};
    bool Quit = false;
    std::thread Thread;
  };
  static void Serve(TWorker& worker);

  std::vector<std::unique_ptr<TWorker>> workers_;
};
