/*
 * Colours a label through its own palette and pins its text to the top left.
 */
#include "ui/widgets/StaticText.h"

#include <QPalette>

TStaticText::TStaticText(const QString& caption, TColor background, TColor text, QWidget* parent)
    : QLabel(caption, parent) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ToQColor(background));
  palette.setColor(QPalette::WindowText, ToQColor(text));
  setPalette(palette);
  // Without this the label would leave its Window colour unpainted and show its parent behind the
  // text.
  setAutoFillBackground(true);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setFocusPolicy(Qt::NoFocus);
}
