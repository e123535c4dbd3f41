/*
 * Cuts a picture into the icon a push button shows when enabled and when disabled, once the key
 * colour is cleared.
 */
#include "ui/widgets/BitBtn.h"

#include <QIcon>
#include <QPixmap>
#include <algorithm>

TBitBtn::TBitBtn(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

void TBitBtn::SetGlyph(const QImage& glyph, TColor transparent) {
  const int side = glyph.height();
  if (side <= 0) return;
  QImage looks = glyph.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = ToRgb(transparent);
  for (int y = 0; y < looks.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(looks.scanLine(y));
    for (int x = 0; x < looks.width(); ++x)
      if ((row[x] | 0xFF000000u) == key) row[x] = qRgba(0, 0, 0, 0);
  }
  // The height is the side of one look: a 32 by 16 picture gives count 2 and a disabled look from
  // column 16, a 16 by 16 one gives count 1.
  const int count = std::max(1, looks.width() / side);
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(looks.copy(0, 0, side, side)), QIcon::Normal);
  icon.addPixmap(QPixmap::fromImage(looks.copy(count > 1 ? side : 0, 0, side, side)),
                 QIcon::Disabled);
  setIcon(icon);
  setIconSize(QSize(side, side));
}
