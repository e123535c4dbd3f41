#pragma once

#include <QImage>
#include <QRect>
#include <functional>
#include <utility>

#include "ui/widgets/Color.h"

struct TPen {
  TColor Color = clBlack;
};

struct TBrush {
  TColor Color = clWhite;
};

// Drawing onto a picture with a pen and a brush. Clipping to the picture is
// done here, not by the caller; every change is reported through the
// callback with the rectangle of pixels it touched, so the owner can bring
// just that part to the screen.
class TCanvas {
 public:
  using TChanged = std::function<void(const QRect&)>;

  // The picture must be of format RGB32 and outlive the canvas.
  TCanvas(QImage& picture, TChanged changed) : picture_(picture), changed_(std::move(changed)) {}

  TPen& Pen() { return pen_; }
  TBrush& Brush() { return brush_; }

  // The rectangle of a GDI Rectangle call: a 1-pixel outline in the pen
  // colour along the inside of the box from (x1, y1) to (x2, y2), right and
  // bottom bounds excluded, the interior filled with the brush colour.
  void Rectangle(int x1, int y1, int x2, int y2);

 private:
  QImage& picture_;
  TChanged changed_;
  TPen pen_;
  TBrush brush_;
};
