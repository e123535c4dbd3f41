/*
 * Holds the drawing in a picture that follows the widget's size. Canvas calls change the picture
 * and reach MarkDirty, which schedules the paint event that copies it to the screen.
 */
#include "ui/widgets/PaintBox.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

TPaintBox::TPaintBox(QWidget* parent)
    : QWidget(parent),
      picture_(1, 1, QImage::Format_RGB32),
      canvas_(picture_, [this](const QRect& rect) { MarkDirty(rect); }) {
  picture_.fill(ToQColor(color_));
  // the picture covers the whole widget: Qt need not clear behind it
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBox::MarkDirty(const QRect& rect) {
  if (dirty_.contains(rect)) return;
  dirty_ |= rect;
  update(dirty_);
}

void TPaintBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = event->rect();
  painter.drawImage(area, picture_, area);
  dirty_ = QRect();
}

void TPaintBox::SetSize(int width, int height) {
  // A hidden widget gets its resize event only when shown, so the picture is fitted here too; the
  // later event finds equal sizes and does nothing.
  resize(width, height);
  FitPicture(QSize(width, height));
}

void TPaintBox::resizeEvent(QResizeEvent* event) {
  FitPicture(event->size());
}

void TPaintBox::FitPicture(QSize size) {
  // An empty size keeps the old picture, so its drawing outlasts a collapse to nothing.
  if (size == picture_.size() || size.isEmpty()) return;
  QImage resized(size, QImage::Format_RGB32);
  resized.fill(ToQColor(color_));
  {
    QPainter painter(&resized);
    painter.drawImage(0, 0, picture_);
  }
  // the canvas holds a reference to picture_: assign in place
  picture_ = resized;
  dirty_ = QRect();
  update();
}
