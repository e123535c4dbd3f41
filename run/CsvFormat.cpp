/*
 * Turns a run and one of its round reports into a comma-separated line, and turns such a line back
 * into the two structures. Writing goes from RunPrefix through Row, reading from SplitFields
 * through the whole-text number parsers to ParseRow. The column order is held separately by
 * Header, Row and ParseRow, so a change to one must be made in all three.
 */
#include "CsvFormat.h"

#include <charconv>
#include <vector>

namespace CsvFormat {
namespace {

// Succeeds only when the number fills the whole text: "12x" stops at the x and gives nothing, as
// do a leading space, a plus sign, or a value too large for T.
template <typename T>
std::optional<T> ParseWhole(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
  return value;
}

// Gives one field more than there are commas, so "a,,b" has an empty middle field and an empty
// line yields one empty field. The views point into the caller's text and last no longer than it
// does.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t comma = line.find(',');
    fields.push_back(line.substr(0, comma));
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
  return fields;
}

}  // namespace

std::string ShortReal(double value) {
  if (value == 0.0) value = 0.0;  // no "-0"
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars writes no terminating zero, so the string is built from the range it filled.
  return std::string(buffer, result.ptr);
}

std::string FullReal(double value) {
  if (value == 0.0) value = 0.0;
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
  return std::string(buffer, result.ptr);
}

std::optional<double> ParseReal(std::string_view text) {
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
  return value;
}

std::string Header() {
  return "run,seed,rounds,initial,traits,neighbourhood,round,changed,entropy,ones";
}

// Ends with a comma so that Row can append the round directly, as in "3,42,100,0.5,2,moore,".
std::string RunPrefix(const TRunConfig& run) {
  std::string prefix;
  prefix.reserve(64);
  prefix += std::to_string(run.Index);
  prefix += ',';
  prefix += std::to_string(run.Seed);
  prefix += ',';
  prefix += std::to_string(run.Settings.Rounds);
  prefix += ',';
  prefix += ShortReal(run.Settings.InitialShare);
  prefix += ',';
  prefix += std::to_string(run.Settings.DimSize);
  prefix += run.Neumann ? ",neumann," : ",moore,";
  return prefix;
}

std::string Row(const TRunConfig& run, const TRoundReport& report) {
  std::string row = RunPrefix(run);
  row += std::to_string(report.Round);
  row += ',';
  row += std::to_string(report.Changed);
  row += ',';
  row += FullReal(report.Entropy);
  row += ',';
  row += std::to_string(report.Ones);
  return row;
}

std::optional<TRow> ParseRow(std::string_view line) {
  const std::vector<std::string_view> fields = SplitFields(line);
  // The header line also has ten fields; it is turned away below because "run" is not a number.
  if (fields.size() != 10) return {};
  TRow row;
  const auto index = ParseWhole<std::int64_t>(fields[0]);
  const auto seed = ParseWhole<std::uint32_t>(fields[1]);
  const auto rounds = ParseWhole<std::int32_t>(fields[2]);
  const auto initial = ParseReal(fields[3]);
  const auto traits = ParseWhole<int>(fields[4]);
  const bool neumann = fields[5] == "neumann";
  const auto round = ParseWhole<std::int32_t>(fields[6]);
  const auto changed = ParseWhole<std::int32_t>(fields[7]);
  const auto entropy = ParseReal(fields[8]);
  const auto ones = ParseWhole<std::int32_t>(fields[9]);
  // One bad field rejects the whole row. A trailing carriage return is enough, since it stays
  // attached to the last field.
  if (!index || !seed || !rounds || !initial || !traits || (!neumann && fields[5] != "moore") ||
      !round || !changed || !entropy || !ones) {
    return {};
  }
  row.Run.Index = *index;
  row.Run.Seed = *seed;
  // The braces fill members by position, so this order is tied to the order of declaration in the
  // settings, and likewise for the report below.
  row.Run.Settings = {*rounds, *initial, *traits};
  row.Run.Neumann = neumann;
  row.Report = {*round, *changed, *entropy, *ones};
  return row;
}

}  // namespace CsvFormat
