#pragma once

#include <atomic>
#include <ostream>
#include <string>

// What the process around the command provides; tests pass their own.
struct TCommandEnvironment {
  // The log's decimal separator, taken from the locale by the caller.
  std::string DecimalSeparator = ".";
  // Whether err is a terminal: only then is a progress line shown.
  bool ErrIsTerminal = false;
  // Set (by a signal handler, say) to stop a sweep cleanly.
  const std::atomic<bool>* Stop = nullptr;
};

// The headless runner, society-run: parses the command line, runs one run or
// a sweep of many, and writes the run log, a table of results and a plot.
// Returns the process exit status: 0 on success, 2 for bad input (one line
// on err naming the option and what is allowed, no output file written),
// 1 when writing fails, 130 when stopped.
int RunCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
               const TCommandEnvironment& environment = {});
