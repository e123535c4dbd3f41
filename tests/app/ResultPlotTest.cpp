#include "ResultPlot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

TRunResult MakeResult(std::int64_t index, double initial, bool neumann,
                      std::vector<std::pair<double, int>> rounds) {
  TRunResult result;
  result.Config.Index = index;
  result.Config.Seed = static_cast<std::uint32_t>(100 + index);
  result.Config.Settings = {static_cast<std::int32_t>(rounds.size()) - 1, initial, 2};
  result.Config.Neumann = neumann;
  for (std::size_t i = 0; i < rounds.size(); ++i) {
    result.Reports.push_back({static_cast<std::int32_t>(i), rounds[i].second, rounds[i].first, 0});
  }
  return result;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(ResultPlot, GroupsRunsByCombinationWithMeanAndRange) {
  TResultPlot plot;
  plot.Add(MakeResult(0, 0.5, false, {{1.0, 0}, {0.5, 10}}));
  plot.Add(MakeResult(1, 0.5, false, {{3.0, 0}, {0.7, 30}}));
  plot.Add(MakeResult(2, 0.5, true, {{2.0, 0}, {0.1, 4}}));
  plot.Add(MakeResult(3, 0.5, false, {{2.0, 0}, {0.6, 20}}));
  ASSERT_EQ(plot.Combinations().size(), 2u);
  const auto& moore = plot.Combinations()[0];
  EXPECT_EQ(moore.Runs, 3);
  EXPECT_EQ(moore.First.Index, 0);
  EXPECT_DOUBLE_EQ(moore.Entropy.Mean[0], 2.0);
  EXPECT_DOUBLE_EQ(moore.Entropy.Min[0], 1.0);
  EXPECT_DOUBLE_EQ(moore.Entropy.Max[0], 3.0);
  EXPECT_DOUBLE_EQ(moore.Entropy.Mean[1], 0.6);
  EXPECT_DOUBLE_EQ(moore.Changed.Mean[1], 20.0);
  EXPECT_DOUBLE_EQ(moore.Changed.Min[1], 10.0);
  EXPECT_DOUBLE_EQ(moore.Changed.Max[1], 30.0);
  const auto& neumann = plot.Combinations()[1];
  EXPECT_EQ(neumann.Runs, 1);
  EXPECT_DOUBLE_EQ(neumann.Entropy.Mean[1], 0.1);
  EXPECT_NE(neumann.Label().find("von Neumann"), std::string::npos);
  EXPECT_NE(moore.Label().find("(3 runs)"), std::string::npos);
}

TEST(ResultPlot, WritesPngAndSvg) {
  TResultPlot plot;
  plot.Add(MakeResult(0, 0.5, false, {{1.38, 0}, {1.2, 700}, {1.1, 80}}));
  plot.Add(MakeResult(1, 0.5, false, {{1.37, 0}, {1.1, 650}, {1.0, 60}}));
  const fs::path folder = fs::temp_directory_path() / "society-plot-test";
  fs::create_directories(folder);
  const fs::path png = folder / "plot.png", svg = folder / "plot.svg";
  ASSERT_EQ(plot.Save(png.string()), "");
  ASSERT_EQ(plot.Save(svg.string()), "");
  const std::string pngData = ReadFile(png);
  ASSERT_GT(pngData.size(), 24u);
  EXPECT_EQ(pngData.substr(1, 3), "PNG");
  // Width and height, big-endian, in the header chunk.
  auto word = [&](std::size_t at) {
    return (static_cast<unsigned char>(pngData[at]) << 24) |
           (static_cast<unsigned char>(pngData[at + 1]) << 16) |
           (static_cast<unsigned char>(pngData[at + 2]) << 8) |
           static_cast<unsigned char>(pngData[at + 3]);
  };
  EXPECT_EQ(word(16), 1000);
  EXPECT_EQ(word(20), 840);
  const std::string svgData = ReadFile(svg);
  EXPECT_NE(svgData.find("<svg"), std::string::npos);
  EXPECT_NE(svgData.find("Entropy per round"), std::string::npos);
  EXPECT_NE(svgData.find("Opinion changes per round"), std::string::npos);
  fs::remove_all(folder);
  EXPECT_NE(TResultPlot().Save(png.string()), "");  // nothing to plot
  EXPECT_NE(plot.Save((folder / "missing" / "plot.png").string()), "");
}
