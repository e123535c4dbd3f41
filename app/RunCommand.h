#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "experiment/CommandLine.h"
#include "experiment/StopControl.h"
#include "experiment/Sweep.h"

class TSweepExecutor;

// What the process around the command provides; tests pass their own.
struct TCommandEnvironment {
  // The log's decimal separator, taken from the locale by the caller.
  std::string DecimalSeparator = ".";
  // Whether err and out are terminals: a progress line is shown only on a
  // terminal, and not when the log or the table goes to the same screen.
  bool ErrIsTerminal = false;
  bool OutIsTerminal = false;
  // Asked to stop by signals; nothing stops the command without it.
  TStopControl* Stop = nullptr;
  // Ends the process at once, after a second request to stop.
  std::function<void(int status)> Exit = [](int status) { std::_Exit(status); };
  // The plotting module's file; empty: looked for where TPlotModule says.
  std::string PlotModule;
  // The processor cores and the memory available; the machine's when unset.
  unsigned Cores = 0;
  std::optional<std::int64_t> AvailableMemory;
  // The name in messages, --help and --version.
  std::string Program = "society-run";
  // Closes --help when not empty.
  std::string HelpFooter;
  // Where a sweep's runs are made; threads of this process when unset.
  TSweepExecutor* Sweeps = nullptr;
};

// The headless runner, society-run: parses the command line, runs one run or
// a sweep of many, and writes the run log, a table of results and a plot.
// Returns the process exit status: 0 on success; 2 for bad input (one line
// on err naming the option and what is allowed, no output file written);
// 1 when writing fails or memory runs out (one line naming the file and the
// reason; every finished run kept); 128 + the signal's number when stopped
// by a signal (every finished run kept).
int RunCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
               const TCommandEnvironment& environment = {});

// What a process that makes runs of another process's sweep needs (a rank of
// society-run-mpi): the experiment of the same command line, how many runs
// it makes at once (from --jobs, or its own cores and memory) and the runner
// that makes each run and its rows, reports and snapshots exactly as
// RunCommand's sweep does.
struct TSweepWork {
  TExperiment Experiment;
  int Jobs = 1;
  std::string Notice;  // why fewer runs at once than asked for; empty if none
  TSweep::TRunner Runner;
};

// Builds the sweep's work from the command line that RunCommand was given,
// with the base seed that RunCommand chose (used when the command line has no
// --seed). Opens, creates and writes nothing. Throws TBadInput.
TSweepWork PrepareSweepWork(int argc, const char* const* argv, std::uint32_t baseSeed,
                            const TCommandEnvironment& environment = {});
