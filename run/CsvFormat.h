#pragma once

#include <cstdint>
#include <string>

#include "RunDriver.h"

// Rows of results, one per report of a run (its start and every round end).
// Numbers are written locale-independently; the entropy with 17 significant
// digits so that it reads back to the same double.
namespace CsvFormat {

struct TRunInfo {
  std::int64_t Run = 0;  // index of the run within its experiment
  std::uint32_t Seed = 0;
  TRunSettings Settings;
  bool Neumann = false;
};

std::string Header();
std::string Row(const TRunInfo& run, const TRoundReport& report);
// Shortest text that reads back to the same double ("0.5", "0.1").
std::string ShortReal(double value);
std::string FullReal(double value);

}  // namespace CsvFormat
