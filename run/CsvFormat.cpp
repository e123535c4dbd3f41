#include "CsvFormat.h"

#include <charconv>

namespace CsvFormat {

std::string ShortReal(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string FullReal(double value) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
  return std::string(buffer, result.ptr);
}

std::string Header() {
  return "run,seed,rounds,initial,traits,neighbourhood,round,changed,entropy,ones";
}

std::string Row(const TRunConfig& run, const TRoundReport& report) {
  std::string row;
  row.reserve(96);
  row += std::to_string(run.Index);
  row += ',';
  row += std::to_string(run.Seed);
  row += ',';
  row += std::to_string(run.Settings.Rounds);
  row += ',';
  row += ShortReal(run.Settings.InitialShare);
  row += ',';
  row += std::to_string(run.Settings.DimSize);
  row += run.Neumann ? ",neumann," : ",moore,";
  row += std::to_string(report.Round);
  row += ',';
  row += std::to_string(report.Changed);
  row += ',';
  row += FullReal(report.Entropy);
  row += ',';
  row += std::to_string(report.Ones);
  return row;
}

}  // namespace CsvFormat
