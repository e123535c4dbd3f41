#pragma once

#include <QImage>
#include <QPainter>
#include <cmath>

#include "plot/PlotChart.h"

// The chart painted on white at the given pixels per point, as it would
// appear on a screen of that density.
inline QImage PaintedChart(const TPlotChart& chart, double pixelsPerPoint) {
  QImage image(static_cast<int>(std::ceil(chart.Size().width() * pixelsPerPoint)),
               static_cast<int>(std::ceil(chart.Size().height() * pixelsPerPoint)),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.scale(pixelsPerPoint, pixelsPerPoint);
  chart.Paint(painter);
  return image;
}
