#pragma once

#include <cstdint>

#include "run/RunDriver.h"

// One run of an experiment: its place in the experiment, its own seed and
// settings.
struct TRunConfig {
  std::int64_t Index = 0;
  std::uint32_t Seed = 0;
  TRunSettings Settings;
  bool Neumann = false;
  int Side = GridSize;

  // Whether two runs differ in nothing but their place and seed.
  bool SameSettings(const TRunConfig& other) const {
    return Side == other.Side && Settings.Rounds == other.Settings.Rounds &&
           Settings.InitialShare == other.Settings.InitialShare &&
           Settings.DimSize == other.Settings.DimSize &&
           Settings.Mutation == other.Settings.Mutation && Neumann == other.Neumann;
  }
};
