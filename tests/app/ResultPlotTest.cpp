/*
 * Saves a small made-up data set through SavePlot as PNG and as SVG and checks what the files
 * contain, then checks two saves that must fail. SavePlot returns an empty string on success and
 * some text otherwise, so each check compares its result with "".
 */
#include "ResultPlot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TPlotData TwoRuns() {
  TPlotData plot;
  TRunConfig run;
  run.Settings = {2, 0.5, 2};
  for (int index = 0; index < 2; ++index) {
    run.Index = index;
    std::vector<TRoundReport> reports;
    for (int round = 0; round <= 2; ++round) {
      TRoundReport report;
      report.Round = round;
      // Run 1 stays 0.01 below run 0, so the two curves differ: at round 2 they are at 1.17 and
      // 1.18.
      report.Entropy = 1.38 - 0.1 * round - 0.01 * index;
      report.Changed = round == 0 ? 0 : 700 / round;
      report.Ones = 1250;
      report.Clusters = 300 - 100 * round;
      reports.push_back(report);
    }
    plot.Add(run, reports);
  }
  return plot;
}

}  // namespace

TEST(ResultPlot, WritesPngAndSvg) {
  const TPlotData plot = TwoRuns();
  const fs::path folder = fs::temp_directory_path() / "society-plot-test";
  fs::create_directories(folder);
  const fs::path png = folder / "plot.png", svg = folder / "plot.svg";
  ASSERT_EQ(SavePlot(plot, {}, png.string()), "");
  ASSERT_EQ(SavePlot(plot, {}, svg.string()), "");
  const std::string pngData = ReadFile(png);
  ASSERT_GT(pngData.size(), 24u);
  // A PNG file starts with the byte 0x89, so the letters begin at offset 1.
  EXPECT_EQ(pngData.substr(1, 3), "PNG");
  const std::string svgData = ReadFile(svg);
  EXPECT_NE(svgData.find("<svg"), std::string::npos);
  EXPECT_NE(svgData.find("entropy"), std::string::npos);
  EXPECT_NE(svgData.find("clusters"), std::string::npos);
  fs::remove_all(folder);
  EXPECT_NE(SavePlot(TPlotData(), {}, png.string()), "");  // nothing to plot
  EXPECT_NE(SavePlot(plot, {}, (folder / "missing" / "plot.png").string()), "");
}
