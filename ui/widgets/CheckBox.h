/*
 * Wraps Qt's check box so that its state reads through Checked.
 */
#pragma once

#include <QCheckBox>

class TCheckBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit TCheckBox(const QString& caption, QWidget* parent = nullptr)
      : QCheckBox(caption, parent) {}

  bool Checked() const { return isChecked(); }
};
