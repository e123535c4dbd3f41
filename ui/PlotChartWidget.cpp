/*
 * Fits a chart that has its own size in points into a widget of whatever size: the size methods
 * tell the layout which shape suits the chart, and paintEvent scales it to the space given.
 */
#include "ui/PlotChartWidget.h"

#include <QElapsedTimer>
#include <QPainter>
#include <algorithm>
#include <cmath>

TPlotChartWidget::TPlotChartWidget(std::vector<TMeasure> measures, TPlotChart::TOnesUnit onesUnit,
                                   QWidget* parent)
    : QWidget(parent), chart_(std::move(measures), onesUnit) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Layouts consult heightForWidth only when the policy carries this flag.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void TPlotChartWidget::SetData(const TPlotData& plot,
                               const std::vector<TPlotData::TCombination>* greyed) {
  const double before = chart_.Size().height();
  chart_.SetData(plot, greyed);
  hasData_ = true;
  // New data can change the chart's height, and the layout keeps its old size hint until told; an
  // unchanged height spares that work.
  if (chart_.Size().height() != before) updateGeometry();
  update();
}

QSize TPlotChartWidget::sizeHint() const {
  // The printed size on the screen.
  const double scale = logicalDpiX() / 72.0;
  const QSizeF size = chart_.Size();
  return {static_cast<int>(std::lround(size.width() * scale)),
          static_cast<int>(std::lround(std::max(size.height(), size.width() / 2.0) * scale))};
}

int TPlotChartWidget::heightForWidth(int width) const {
  const QSizeF size = chart_.Size();
  return static_cast<int>(std::lround(width * std::max(size.height(), 1.0) / size.width()));
}

void TPlotChartWidget::paintEvent(QPaintEvent*) {
  QElapsedTimer timer;
  timer.start();
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (hasData_) {
    const QSizeF size = chart_.Size();
    // The tighter direction decides. A 400 by 200 chart in an 800 by 300 widget gets min(2, 1.5) =
    // 1.5, is 600 wide and starts at x = 100.
    const double scale = std::min(width() / size.width(), height() / std::max(size.height(), 1.0));
    painter.translate((width() - size.width() * scale) / 2.0, 0.0);
    painter.scale(scale, scale);
    chart_.Paint(painter);
  }
  lastPaintSeconds_ = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
}
