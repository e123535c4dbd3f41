#include "plot/PlotTable.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "output/CsvFormat.h"
#include "output/Gzip.h"

namespace fs = std::filesystem;

namespace {

class PlotTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // the process's id in the name: the same test may run at the same time
    // from another build
    folder_ = fs::temp_directory_path() /
              ("society-plot-table-" + std::to_string(::getpid()) + "-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Write(const std::string& name, const std::string& text) const {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  fs::path folder_;
};

TRunConfig TableRun(std::int64_t index, double initial, bool neumann) {
  TRunConfig run;
  run.Index = index;
  run.Seed = static_cast<std::uint32_t>(7 + index);
  run.Settings = {4, initial, 2, 0.005};
  run.Neumann = neumann;
  return run;
}

std::vector<TRoundReport> TableReports(std::int64_t index, std::vector<std::int32_t> rounds) {
  std::vector<TRoundReport> reports;
  for (const std::int32_t round : rounds) {
    TRoundReport report;
    report.Round = round;
    report.Changed = round == 0 ? 0 : static_cast<std::int32_t>(100 / round + index);
    report.Entropy = 1.0 / (3.0 + static_cast<double>(round) + 0.1 * static_cast<double>(index));
    report.Ones = static_cast<std::int32_t>(1200 + index);
    report.Clusters = 30 - round;
    report.Largest = 900 + round;
    report.Interface = 4000 - 10 * round;
    reports.push_back(report);
  }
  return reports;
}

std::string Rows(const TRunConfig& run, const std::vector<TRoundReport>& reports) {
  std::string rows;
  for (const TRoundReport& report : reports) rows += CsvFormat::Row({}, run, report) + "\n";
  return rows;
}

const std::string Header = CsvFormat::Header({}) + "\n";

}  // namespace

TEST_F(PlotTable, ReadsBackWhatTheRunsGave) {
  // Runs of two combinations, every second round reported, written with LF
  // and with CR LF.
  const std::vector<std::pair<TRunConfig, std::vector<TRoundReport>>> runs = {
      {TableRun(0, 0.3, false), TableReports(0, {0, 2, 4})},
      {TableRun(1, 0.3, true), TableReports(1, {0, 2, 4})},
      {TableRun(2, 0.3, false), TableReports(2, {0, 2, 4})},
      {TableRun(3, 0.3, true), TableReports(3, {0, 2, 4})},
  };
  TPlotData expected;
  std::string table = Header;
  for (const auto& [run, reports] : runs) {
    expected.Add(run, reports);
    table += Rows(run, reports);
  }
  for (const bool crlf : {false, true}) {
    std::string text;
    for (const char c : table) {
      if (crlf && c == '\n') text += '\r';
      text += c;
    }
    const TPlotData read = ReadPlotTable(Write("table.csv", text));
    ASSERT_EQ(read.Combinations().size(), 2u) << "CR LF " << crlf;
    EXPECT_EQ(read.Runs(), 4);
    for (std::size_t c = 0; c < 2; ++c) {
      const auto& want = expected.Combinations()[c];
      const auto& got = read.Combinations()[c];
      EXPECT_TRUE(got.First.SameSettings(want.First));
      EXPECT_EQ(got.First.Seed, want.First.Seed);
      EXPECT_EQ(got.Runs, want.Runs);
      EXPECT_EQ(got.Rounds, want.Rounds);
      for (int m = 0; m < MeasureCount; ++m) {
        const auto measure = static_cast<TMeasure>(m);
        EXPECT_EQ(got.Of(measure).Mean, want.Of(measure).Mean) << MeasureRow(measure).Name;
        EXPECT_EQ(got.Of(measure).Min, want.Of(measure).Min) << MeasureRow(measure).Name;
        EXPECT_EQ(got.Of(measure).Max, want.Of(measure).Max) << MeasureRow(measure).Name;
      }
      EXPECT_EQ(read.Label(got), expected.Label(want));
    }
  }
  // A table's only run may stop short (a stopped single run's table ends
  // so): it is plotted as far as it goes.
  const TPlotData stopped = ReadPlotTable(
      Write("stopped.csv", Header + Rows(TableRun(0, 0.3, false), TableReports(0, {0, 1}))));
  ASSERT_EQ(stopped.Combinations().size(), 1u);
  EXPECT_EQ(stopped.Combinations()[0].Rounds, (std::vector<std::int32_t>{0, 1}));
}

TEST_F(PlotTable, WhatCannotBePlottedIsNamedWithItsLine) {
  const TRunConfig run0 = TableRun(0, 0.3, false), run1 = TableRun(1, 0.3, false);
  const std::string first = Rows(run0, TableReports(0, {0, 1, 2}));
  const std::string whole = Rows(run0, TableReports(0, {0, 1, 2, 3, 4}));
  TRunConfig otherSeed = run0;
  otherSeed.Seed = 99;
  TRoundReport late = TableReports(0, {5}).front();
  const std::string row0 = CsvFormat::Row({}, run0, TableReports(0, {0}).front());
  struct TCase {
    const char* Name;
    std::string Text;  // of the file; "" for none at all
    std::string Says;
  };
  const std::vector<TCase> cases = {
      {"no file", "", "cannot read '"},
      {"empty", "\n", "is not a table of society-run --csv"},
      {"nothing at all", "-", "is empty"},
      {"another table", "a,b,c\n1,2,3\n", "is not a table of society-run --csv"},
      {"a summary",
       CsvFormat::Header({}, true) + "\n" +
           CsvFormat::SummaryRow({}, run0, TableReports(0, {4}).front(), std::nullopt) + "\n",
       "is a --summary table"},
      {"only the header", Header, "holds no runs"},
      {"a short row", Header + first + "0,7,50,4\n",
       "line 5 is not a row of the table (4 columns where the header has 15)"},
      {"a word for a number", Header + "0,7,50,4,0.3,2,moore,0.005,zero,0,1,1,1,1,1\n",
       "line 2: round 'zero' is not a round of a run of 4 rounds"},
      {"a summary's row", Header + CsvFormat::SummaryRow({}, run0, late, 3) + "\n",
       "line 2 is not a row of the table (16 columns where the header has 15)"},
      {"a torn last line", Header + first + row0.substr(0, row0.size() - 1),
       "line 5 has no line end; the table may have been cut off"},
      {"a run again later",
       Header + whole + Rows(run1, TableReports(1, {0, 1, 2, 3, 4})) + row0 + "\n",
       "line 12: run 0 comes after run 1"},
      {"a run that stops short before the next", Header + first + Rows(run1, TableReports(1, {0})),
       "line 5: run 0 stops at round 2 of 4, before the rows of run 1; the table is damaged from "
       "run 0 on, with 0 whole runs before it"},
      {"another seed within a run",
       Header + row0 + "\n" + CsvFormat::Row({}, otherSeed, TableReports(0, {1}).front()) + "\n",
       "line 3: the seed or settings of run 0 differ"},
      {"rounds backwards",
       Header + Rows(run0, TableReports(0, {0, 2})) + Rows(run0, TableReports(0, {1})),
       "line 4: run 0 has round 1 where round 4 belongs"},
      {"a round past the run's end", Header + Rows(run0, TableReports(0, {0, 5})),
       "line 3: round '5' is not a round of a run of 4 rounds"},
      {"runs of one setting with other rounds",
       Header + whole + Rows(run1, TableReports(1, {0, 2, 4})),
       "line 8: run 1 has round 2 where round 1 belongs"},
  };
  for (const TCase& c : cases) {
    std::string path = (folder_ / "absent.csv").string();
    if (!c.Text.empty()) path = Write("table.csv", c.Text == "-" ? "" : c.Text);
    try {
      ReadPlotTable(path);
      ADD_FAILURE() << c.Name << ": read without complaint";
    } catch (const TPlotTableError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(c.Says), std::string::npos) << c.Name << ": " << message;
      EXPECT_NE(message.find("'" + path + "'"), std::string::npos) << c.Name << ": " << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << c.Name << ": " << message;
    }
  }
  try {
    ReadPlotTable(folder_.string());
    ADD_FAILURE() << "a folder was read";
  } catch (const TPlotTableError& error) {
    EXPECT_NE(std::string(error.what()).find("Is a directory"), std::string::npos) << error.what();
  }
}

TEST_F(PlotTable, ACompressedTableIsReadAsItsPlainText) {
  std::string table = Header;
  for (std::int64_t i = 0; i < 3; ++i) {
    table += Rows(TableRun(i, 0.3, i == 1), TableReports(i, {0, 1, 2, 3, 4}));
  }
  const TPlotData plain = ReadPlotTable(Write("table.csv", table));
  // in two members, as a table written in two pieces is
  const std::string half = table.substr(0, table.size() / 2);
  const TPlotData compressed = ReadPlotTable(
      Write("table.csv.gz", Gzip::Member(half) + Gzip::Member(table.substr(half.size()))));
  ASSERT_EQ(compressed.Combinations().size(), plain.Combinations().size());
  EXPECT_EQ(compressed.Runs(), 3);
  for (std::size_t c = 0; c < plain.Combinations().size(); ++c) {
    EXPECT_EQ(compressed.Combinations()[c].Rounds, plain.Combinations()[c].Rounds);
    EXPECT_EQ(compressed.Combinations()[c].Of(TMeasure::Entropy).Mean,
              plain.Combinations()[c].Of(TMeasure::Entropy).Mean);
  }
  // a file named .gz that is not gzip is told as such
  const std::string notGzip = Write("plain.csv.gz", table);
  try {
    ReadPlotTable(notGzip);
    FAIL() << "read a plain file as gzip";
  } catch (const TPlotTableError& error) {
    EXPECT_EQ(std::string(error.what()), "'" + notGzip + "' is not a gzip file");
  }
}
