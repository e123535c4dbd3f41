#pragma once

#include <QWidget>

#include "PlotChart.h"

// A live chart in a window: draws a TPlotChart scaled to the widget's width
// (its height follows, so place it in a scroll area or a layout that honours
// heightForWidth). Call SetData whenever the data has grown; the data is
// borrowed as TPlotChart::SetData says.
class TPlotChartWidget : public QWidget {
  Q_OBJECT

 public:
  explicit TPlotChartWidget(std::vector<TMeasure> measures = TPlotOptions().Measures,
                            QWidget* parent = nullptr);

  void SetData(const TPlotData& plot);
  const TPlotChart& Chart() const { return chart_; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TPlotChart chart_;
  bool hasData_ = false;
};
