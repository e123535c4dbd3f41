/*
 * Draws an outlined, filled box row by row, clipped to the picture, then reports the clipped area
 * once.
 */
#include "ui/widgets/Canvas.h"

#include <algorithm>
#include <utility>

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int left = std::max(x1, 0), right = std::min(x2, picture_.width());
  const int top = std::max(y1, 0), bottom = std::min(y2, picture_.height());
  if (left >= right || top >= bottom) return;
  const QRgb pen = ToRgb(pen_.Color);
  const QRgb brush = ToRgb(brush_.Color);
  for (int y = top; y < bottom; ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture_.scanLine(y));
    // Edges are compared with the unclipped bounds: with x1 = -5, left is 0 and no pen column is
    // drawn, rather than a false edge appearing at column 0.
    if (y == y1 || y == y2 - 1) {
      std::fill(row + left, row + right, pen);
      continue;
    }
    const int innerLeft = std::max(x1 + 1, left), innerRight = std::min(x2 - 1, right);
    if (innerLeft < innerRight) std::fill(row + innerLeft, row + innerRight, brush);
    if (x1 >= left) row[x1] = pen;
    if (x2 - 1 < right) row[x2 - 1] = pen;
  }
  changed_(QRect(left, top, right - left, bottom - top));
}
