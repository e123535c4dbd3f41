#pragma once

#include <QLabel>

#include "ui/widgets/Color.h"

// A line of text on a background of its own colour, never taking focus.
class TStaticText : public QLabel {
  Q_OBJECT

 public:
  TStaticText(const QString& caption, TColor background, TColor text, QWidget* parent = nullptr);
};
