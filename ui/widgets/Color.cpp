/*
 * Turns colour values into Qt colours and pixels, taking plain ones apart byte by byte and asking
 * the palette for system ones.
 */
#include "ui/widgets/Color.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

QColor FromRgbBytes(TColor color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

}  // namespace

QColor ToQColor(TColor color) {
  if (!IsSystemColor(color)) return FromRgbBytes(color);
  // Read anew on each call, so a colour fetched earlier does not follow a later palette change.
  const QPalette palette = QGuiApplication::palette();
  switch (color & 0xFF) {
    case 0x08:
      return palette.color(QPalette::Active, QPalette::WindowText);
    case 0x0E:
      return palette.color(QPalette::Active, QPalette::HighlightedText);
    case 0x0F:
      return palette.color(QPalette::Active, QPalette::Window);
    case 0x18:
      return palette.color(QPalette::Active, QPalette::ToolTipBase);
    case 0x00:
      // scroll bar track: Qt's palette has no such role
      return FromRgbBytes(0xC8C8C8);
    default:
      return FromRgbBytes(clBlack);
  }
}

QRgb ToRgb(TColor color) {
  // Plain colours skip the QColor: clBlue, 0xFF0000, has its blue in the third byte and becomes
  // the pixel 0xFF0000FF.
  if (!IsSystemColor(color)) {
    return qRgb(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
  }
  return ToQColor(color).rgb();
}
