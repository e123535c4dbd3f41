#pragma once

#include <QPlainTextEdit>
#include <QStringList>

// A box of text lines that the program writes and the user reads: it can be
// selected and copied, by mouse and keyboard, but not edited, so what is
// saved from it is what the program wrote. Tab and Shift+Tab move the focus
// on, so the controls after it can be reached from the keyboard. New lines are followed only while
// the view shows the last line: a user who has scrolled back to read keeps their place.
class TMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TMemo(QWidget* parent = nullptr);

  // Appends the lines at the end, each as a line of its own.
  void AppendLines(const QStringList& lines);
  // The text as lines; an empty box has none.
  QStringList Lines() const;
  bool AtBottom() const;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};
