// The window's live chart: it follows data as it grows.

#include "ui/PlotChartWidget.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

void AddRun(TPlotData& data, std::int64_t index, bool neumann, int rounds) {
  TRunConfig run;
  run.Index = index;
  run.Neumann = neumann;
  run.Settings.Rounds = 20;
  std::vector<TRoundReport> reports;
  for (int round = 0; round <= rounds; ++round) {
    TRoundReport report;
    report.Round = round;
    report.Entropy = 1.0 + 0.01 * round;
    report.Changed = 100 - round;
    report.Ones = 1000 + 10 * round;
    report.Clusters = 50 - round;
    reports.push_back(report);
  }
  data.Add(run, reports);
}

// Pixels of the colour of the chart's first line.
int FirstLinePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      count += image.pixelColor(x, y) == QColor(0x00, 0x72, 0xB2) ? 1 : 0;
    }
  }
  return count;
}

}  // namespace

TEST(PlotChartWidget, RedrawsAndGrowsWithItsData) {
  TPlotChartWidget widget;
  widget.resize(600, widget.heightForWidth(600));
  EXPECT_EQ(FirstLinePixels(widget.grab().toImage()), 0) << "drawn before any data";

  // A run under way: its first rounds.
  TPlotData data;
  AddRun(data, 0, false, 3);
  widget.SetData(data);
  const int height = widget.heightForWidth(600);
  EXPECT_NEAR(height, 600 * widget.Chart().Size().height() / widget.Chart().Size().width(), 1.0);
  widget.resize(600, height);
  const int early = FirstLinePixels(widget.grab().toImage());
  EXPECT_GT(early, 0);

  // More rounds: the lines grow along the same axis.
  data = TPlotData();
  AddRun(data, 0, false, 20);
  widget.SetData(data);
  EXPECT_EQ(widget.heightForWidth(600), height);
  EXPECT_GT(FirstLinePixels(widget.grab().toImage()), 2 * early);

  // A second combination: its legend makes the figure taller.
  AddRun(data, 1, true, 20);
  widget.SetData(data);
  EXPECT_GT(widget.heightForWidth(600), height + 10);
}
