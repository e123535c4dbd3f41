#pragma once

#include <optional>
#include <string>

#include "app/RunCommand.h"
#include "experiment/ExperimentSettings.h"
#include "mpi/MpiChannel.h"
#include "mpi/MpiLimits.h"

// A rank other than 0 of society-run-mpi: makes runs of rank 0's sweep on
// threads of its own, asking for a run whenever a thread is free, and sends
// each result back as it finishes (see MpiMessage.h for the exchange). It
// opens and writes no output but the snapshots of its runs, which go into the
// folder rank 0 made (a folder all ranks share).
//
// A stop signal to this process abandons its runs under way and stops the
// whole experiment through rank 0.
class TMpiSweepWorker {
 public:
  TMpiSweepWorker(TMpiChannel& channel, const TCommandEnvironment& environment,
                  TMpiLimits limits = {})
      : channel_(channel), environment_(environment), limits_(limits) {}

  // Serves rank 0 until it ends the command. settings: the experiment of the
  // command line all ranks were given, read by this rank; nothing when it
  // asks for no experiment, with refusal saying why. Returns the process's
  // exit status.
  int Serve(const std::optional<TExperimentSettings>& settings, const std::string& refusal);

 private:
  TMpiChannel& channel_;
  const TCommandEnvironment& environment_;
  TMpiLimits limits_;
};
