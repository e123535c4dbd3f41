#include "ui/widgets/Memo.h"

#include <QScrollBar>

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
}

bool TMemo::AtBottom() const {
  const QScrollBar* bar = verticalScrollBar();
  return bar->value() == bar->maximum();
}

void TMemo::AppendLines(const QStringList& lines) {
  if (lines.isEmpty()) return;
  QScrollBar* bar = verticalScrollBar();
  const bool follow = AtBottom();
  const int kept = bar->value();
  appendPlainText(lines.join(QLatin1Char('\n')));
  bar->setValue(follow ? bar->maximum() : kept);
}

QStringList TMemo::Lines() const {
  const QString text = toPlainText();
  return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}
