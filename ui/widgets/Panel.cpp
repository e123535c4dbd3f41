/*
 * Colours a frame through the Window role of its own palette, which the automatic background fill
 * uses.
 */
#include "ui/widgets/Panel.h"

#include <QPalette>

TPanel::TPanel(TColor color, QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  setPalette(palette);
  setAutoFillBackground(true);
}
