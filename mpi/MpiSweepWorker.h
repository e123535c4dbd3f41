#pragma once

#include "app/RunCommand.h"
#include "mpi/MpiChannel.h"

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
  TMpiSweepWorker(TMpiChannel& channel, const TCommandEnvironment& environment)
      : channel_(channel), environment_(environment) {}

  // Serves rank 0 until it ends the command; argv is the command line all
  // ranks were given. Returns the process's exit status.
  int Serve(int argc, const char* const* argv);

 private:
  TMpiChannel& channel_;
  const TCommandEnvironment& environment_;
};
