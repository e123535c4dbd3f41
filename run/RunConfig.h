#pragma once

#include <cstdint>

#include "RunDriver.h"

// One run of an experiment: its place in the experiment, its own seed and
// settings.
struct TRunConfig {
  std::int64_t Index = 0;
  std::uint32_t Seed = 0;
  TRunSettings Settings;
  bool Neumann = false;
};
