#include "PlotChartWidget.h"

#include <QPainter>
#include <cmath>

TPlotChartWidget::TPlotChartWidget(std::vector<TMeasure> measures, QWidget* parent)
    : QWidget(parent), chart_(std::move(measures)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void TPlotChartWidget::SetData(const TPlotData& plot) {
  const double before = chart_.Size().height();
  chart_.SetData(plot);
  hasData_ = true;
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
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (!hasData_) return;
  const double scale = width() / chart_.Size().width();
  painter.scale(scale, scale);
  chart_.Paint(painter);
}
