#pragma once

#include <QDialog>

class QTextBrowser;

// The window's help: the settings, what the map and the log show, and every
// key. A window of its own that stays open beside the program's; Esc or
// "Close" closes it.
class THelpWindow : public QDialog {
  Q_OBJECT

 public:
  explicit THelpWindow(QWidget* parent = nullptr);

  QTextBrowser* Text() const { return text_; }

 private:
  QTextBrowser* text_ = nullptr;
};
