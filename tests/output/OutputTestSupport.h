#pragma once

// What the tests of the output files and tables share: a fresh folder per
// test, and tables written as the program writes them, with the place of
// every run's rows.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output/CsvFormat.h"
#include "run/ReportPlan.h"
#include "run/RunConfig.h"

namespace OutputTest {

namespace fs = std::filesystem;

// A folder of its own, removed with everything in it.
class TTempFolder {
 public:
  TTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "society-output-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TTempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const fs::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // Writes text as the whole of the file name; returns its path.
  std::string Write(const std::string& name, std::string_view text) const {
    const std::string path = *this / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
    return path;
  }
  // The names in the folder, hidden ones included, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A report of every second round, as most tables here are written.
inline constexpr TReportPlan EverySecond{2, false};

// run with one change made to it.
inline TRunConfig With(TRunConfig run, void (*change)(TRunConfig&)) {
  change(run);
  return run;
}

// Five runs that differ in their seed and in every setting a row names;
// run 3 has fewer rounds, a multiple of 2.
inline std::vector<TRunConfig> Experiment() {
  return {
      {0, 11u, {5, 0.5, 2, 0.005}, false, 50}, {1, 12u, {5, 0.3, 3, 0.005}, true, 20},
      {2, 13u, {5, 0.5, 2, 1e-7}, true, 50},   {3, 14u, {4, 0.1, 4, 0.05}, false, 8},
      {4, 15u, {5, 0.9, 2, 0.0}, false, 3},
  };
}

// A report whose numbers differ from round to round and run to run, each
// within what its measure can take on the run's lattice.
inline TRoundReport Report(const TRunConfig& run, std::int32_t round) {
  const auto index = static_cast<std::int32_t>(run.Index);
  const std::int32_t agents = run.Side * run.Side;
  const std::int64_t pairs = std::int64_t{agents} * (run.Neumann ? 2 : 4);
  TRoundReport report;
  report.Round = round;
  report.Changed = round == 0 ? 0 : (7 * round + index) % (agents + 1);
  report.Entropy = 1.0 / (3.0 + round + 0.1 * index);
  report.Ones = (agents / 3 + 10 * index + round) % (agents + 1);
  report.Clusters = 1 + (round + index) % agents;
  report.Largest = (agents / 2 + round + index) % (agents + 1);
  report.Interface = (agents + 10 * round) % (pairs + 1);
  return report;
}

// A row of the table of plan in these columns, with its line end.
inline std::string Line(const TRunConfig& run, std::int32_t round, const TReportPlan& plan,
                        const CsvFormat::TTableColumns& columns = {}) {
  const TRoundReport report = Report(run, round);
  if (plan.Summary) {
    const std::optional<std::int32_t> frozen =
        run.Index % 2 == 0 ? std::optional<std::int32_t>(round - 1) : std::nullopt;
    return CsvFormat::SummaryRow(columns, run, report, frozen) + "\n";
  }
  return CsvFormat::Row(columns, run, report) + "\n";
}

// The columns of a table with a column for every setting.
inline CsvFormat::TTableColumns EveryColumn() {
  CsvFormat::TTableColumns columns;
  for (const TRunSettingRow& setting : RunSettingRows()) columns.Add(setting.Id);
  return columns;
}

// The rounds of run that plan reports, in order.
inline std::vector<std::int32_t> Reported(const TRunConfig& run, const TReportPlan& plan) {
  std::vector<std::int32_t> rounds;
  for (std::int32_t round = 0; round <= run.Settings.Rounds; ++round) {
    if (plan.Reports(round, run.Settings.Rounds)) rounds.push_back(round);
  }
  return rounds;
}

// A row read back, written again: rows compare as text.
inline std::string Rewritten(const CsvFormat::TRow& row) {
  return row.Summary ? CsvFormat::SummaryRow({}, row.Run, row.Report, row.Frozen) + "\n"
                     : CsvFormat::Row({}, row.Run, row.Report) + "\n";
}

// Where a run's rows are in a table's text.
struct TSpan {
  std::int64_t Index = 0;
  std::int64_t Offset = 0;
  std::int64_t Length = 0;
};

// A table built piece by piece that knows where each run's rows are.
class TTable {
 public:
  // lineEnd is what ends every line of the table; its settings' columns are
  // columns, whose header it has unless it is given another.
  explicit TTable(const TReportPlan& plan, std::string header = {}, std::string lineEnd = "\n",
                  const CsvFormat::TTableColumns& columns = {})
      : plan_(plan), lineEnd_(std::move(lineEnd)), columns_(columns) {
    text_ = (header.empty() ? CsvFormat::Header(columns, plan.Summary) : header) + lineEnd_;
  }

  // The rows of the given rounds of run, in the given order.
  TTable& Rows(const TRunConfig& run, const std::vector<std::int32_t>& rounds) {
    const auto offset = static_cast<std::int64_t>(text_.size());
    for (const std::int32_t round : rounds) {
      const std::string line = Line(run, round, plan_, columns_);
      text_ += line.substr(0, line.size() - 1) + lineEnd_;
    }
    spans_.push_back({run.Index, offset, static_cast<std::int64_t>(text_.size()) - offset});
    return *this;
  }
  // All the rows of run.
  TTable& Whole(const TRunConfig& run) { return Rows(run, Reported(run, plan_)); }
  // Anything else: a torn line, a line that does not belong.
  TTable& Text(std::string_view text) {
    text_ += text;
    return *this;
  }

  const std::string& Str() const { return text_; }
  std::int64_t Size() const { return static_cast<std::int64_t>(text_.size()); }
  std::int64_t HeaderSize() const { return static_cast<std::int64_t>(text_.find('\n')) + 1; }
  // Where the last rows added for run index are.
  TSpan Span(std::int64_t index) const {
    for (auto it = spans_.rbegin(); it != spans_.rend(); ++it) {
      if (it->Index == index) return *it;
    }
    throw std::logic_error("no rows of run " + std::to_string(index));
  }
  // The lines so far, the header included: the number of the next line is Lines() + 1.
  std::int64_t Lines() const { return std::count(text_.begin(), text_.end(), '\n'); }

 private:
  TReportPlan plan_;
  std::string lineEnd_;
  CsvFormat::TTableColumns columns_;
  std::string text_;
  std::vector<TSpan> spans_;
};

}  // namespace OutputTest
