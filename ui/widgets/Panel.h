#pragma once

#include <QFrame>

#include "ui/widgets/Color.h"

// A plain backdrop with a raised 1-pixel bevel, filled with its colour.
class TPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TPanel(TColor color, QWidget* parent = nullptr);
};
