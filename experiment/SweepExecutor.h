#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "experiment/BadInput.h"
#include "experiment/Experiment.h"
#include "experiment/Sweep.h"

// A sweep that cannot go on for a reason of where its runs are made (a
// process that stopped answering, a failure there that is not a failed write
// or a want of memory); the message says what happened.
class TSweepFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the runs of a sweep are made: society-run makes them on threads of
// its own process, society-run-mpi spreads them over the processes of a job.
// Either way every result comes back on the calling thread in run order, so
// no output depends on where or how many runs were made at once.
class TSweepExecutor {
 public:
  virtual ~TSweepExecutor() = default;

  // Called for a sweep once its experiment is checked and before any output
  // is opened: the executor gets ready to make the experiment's runs.
  // Returns what the user should be told (lines without the program's name).
  // Throws TBadInput when the command line asks for what cannot be done
  // there, TSweepFailure when the runs cannot be made there for another
  // reason; nothing is written then.
  virtual std::vector<std::string> Prepare(const TExperiment& experiment) = 0;
  // Makes the runs, options.Jobs of them at once in this process, with the
  // contract of TSweep::Run.
  virtual std::int64_t Run(std::vector<TRunConfig> runs, const TSweep::TRunner& runner,
                           const TSweep::TOptions& options, const TSweep::TFinished& onFinished,
                           const TSweep::TProgress& onProgress) = 0;
  // What the user should know of a sweep that did not end normally beyond
  // the stop or failure itself ("no answer from rank 2"); empty for nothing.
  virtual std::string Remarks() const { return {}; }

  // The processes that made runs, for the experiment's description; none
  // when the runs are made by this process alone.
  struct TPlace {
    int Rank = 0;
    std::string Host;
    int Jobs = 0;           // runs it made at once
    std::int64_t Runs = 0;  // runs it finished
  };
  virtual std::vector<TPlace> Places() const { return {}; }
};

// The runs on threads of this process.
class TThreadSweeps final : public TSweepExecutor {
 public:
  std::vector<std::string> Prepare(const TExperiment& /*experiment*/) override { return {}; }
  std::int64_t Run(std::vector<TRunConfig> runs, const TSweep::TRunner& runner,
                   const TSweep::TOptions& options, const TSweep::TFinished& onFinished,
                   const TSweep::TProgress& onProgress) override {
    TSweep sweep(std::move(runs), runner, options);
    return sweep.Run(onFinished, onProgress);
  }
};
