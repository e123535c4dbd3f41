#include <unistd.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <iostream>

#include "RunCommand.h"

namespace {
std::atomic<bool> stopRequested{false};
extern "C" void OnInterrupt(int) {
  stopRequested.store(true);
}
}  // namespace

int main(int argc, char** argv) {
  TCommandEnvironment environment;
  // Only the log's decimal separator follows the user's locale; numbers are
  // parsed and tabulated in the C locale.
  if (std::setlocale(LC_ALL, "") != nullptr) {
    environment.DecimalSeparator = std::localeconv()->decimal_point;
  }
  std::setlocale(LC_ALL, "C");
  environment.ErrIsTerminal = isatty(STDERR_FILENO) == 1;
  environment.Stop = &stopRequested;
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  return RunCommand(argc, argv, std::cout, std::cerr, environment);
}
