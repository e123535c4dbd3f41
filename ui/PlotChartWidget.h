#pragma once

#include <QWidget>

#include "plot/PlotChart.h"

// A live chart in a window: draws a TPlotChart as large as the widget holds
// it at its own proportions, at the top and centred across (heightForWidth gives the height at
// which it fills the width). Call SetData whenever the data has grown; the
// data and the greyed runs are borrowed as TPlotChart::SetData says.
class TPlotChartWidget : public QWidget {
  Q_OBJECT

 public:
  explicit TPlotChartWidget(std::vector<TMeasure> measures = TPlotOptions().Measures,
                            TPlotChart::TOnesUnit onesUnit = TPlotChart::TOnesUnit::Agents,
                            QWidget* parent = nullptr);

  void SetData(const TPlotData& plot, const std::vector<TPlotData::TCombination>* greyed = nullptr);
  const TPlotChart& Chart() const { return chart_; }
  // How long the last paint took, for pacing the updates.
  double LastPaintSeconds() const { return lastPaintSeconds_; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TPlotChart chart_;
  bool hasData_ = false;
  double lastPaintSeconds_ = 0.0;
};
