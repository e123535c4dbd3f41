#pragma once

#include <cstdint>
#include <string>

#include "RunConfig.h"

// Rows of results, one per report of a run (its start and every round end).
// Numbers are written locale-independently; the entropy with 17 significant
// digits so that it reads back to the same double.
namespace CsvFormat {

std::string Header();
std::string Row(const TRunConfig& run, const TRoundReport& report);
// Shortest text that reads back to the same double ("0.5", "0.1").
std::string ShortReal(double value);
std::string FullReal(double value);

}  // namespace CsvFormat
