#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

#include "ui/widgets/Canvas.h"
#include "ui/widgets/Color.h"

// A box to draw in. It keeps its own picture: drawing on its canvas writes
// into that picture and marks the touched area for the screen, and painting
// the widget only copies the picture, so whatever was drawn survives being
// covered, minimised or moved off screen. Drawing may happen at any time on
// the widget's thread, inside or outside a paint event.
class TPaintBox : public QWidget {
  Q_OBJECT

 public:
  explicit TPaintBox(QWidget* parent = nullptr);

  TCanvas& Canvas() { return canvas_; }
  const QImage& Picture() const { return picture_; }
  // The colour a new or enlarged picture starts with.
  void SetColor(TColor color) { color_ = color; }
  // Resizes the widget and its picture at once, shown or not; the picture
  // keeps what was drawn where it still fits.
  void SetSize(int width, int height);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void MarkDirty(const QRect& rect);
  void FitPicture(QSize size);

  TColor color_ = clBtnFace;
  QImage picture_;
  TCanvas canvas_;
  // The area drawn since the last paint. Each update asks for the whole of
  // it, so Qt's pending region stays one rectangle however many small
  // drawings come in between two frames.
  QRect dirty_;
};
