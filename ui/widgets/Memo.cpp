#include "ui/widgets/Memo.h"

#include <QKeyEvent>
#include <QScrollBar>

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
  setReadOnly(true);
  setUndoRedoEnabled(false);
  // read-only boxes take no keyboard selection by default
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

bool TMemo::event(QEvent* event) {
  // Copying and selecting all are the box's own while it has the focus, as
  // in any text box, before any shortcut of the window.
  if (event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
      event->accept();
      return true;
    }
  }
  return QPlainTextEdit::event(event);
}

void TMemo::keyPressEvent(QKeyEvent* event) {
  // Enter types nothing here, and is not passed on to the window's default
  // button either: it is taken.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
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
