#include "ui/widgets/Image.h"

#include <QPainter>

void TImage::SetPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

QPoint TImage::PictureOrigin() const {
  // integer halves rounded towards zero: a 160-row picture in a 153-row
  // frame starts 3 rows above it, so 3 rows are cut at the top and 4 below
  return {(width() - picture_.width()) / 2, (height() - picture_.height()) / 2};
}

void TImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(PictureOrigin(), picture_);
}
