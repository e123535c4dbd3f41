#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>

#include "ui/UserDialogs.h"

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the base seed of the next runs: a whole number from 0 to
// 4294967295, or nothing for the clock. "OK" is offered only for such input.
class TSeedDialog : public QDialog {
  Q_OBJECT

 public:
  // Offers next, the next run's seed, where there is one.
  explicit TSeedDialog(std::optional<std::uint32_t> next, QWidget* parent = nullptr);

  QLineEdit* Edit() const { return edit_; }
  QPushButton* OkButton() const { return ok_; }
  // The choice the current text makes; nothing while the text is not allowed.
  std::optional<TSeedChoice> Choice() const;

 private:
  void Check();

  QLineEdit* edit_;
  QLabel* hint_;
  QPushButton* ok_;
};
