#pragma once

#include <QImage>
#include <QPushButton>

#include "ui/widgets/Color.h"

// A push button with a glyph: a picture holding the normal and the disabled
// look side by side, square, on a background colour that is drawn
// transparent.
class TBitBtn : public QPushButton {
  Q_OBJECT

 public:
  explicit TBitBtn(const QString& caption, QWidget* parent = nullptr);

  // Splits glyph into its two looks and makes every pixel of the colour
  // transparent. A glyph holding only one look uses it for both.
  void SetGlyph(const QImage& glyph, TColor transparent);
};
