#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFile>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "ui/Form1.h"
#include "ui/MapBox.h"
#include "ui/UserDialogs.h"
#include "ui/widgets/Memo.h"

// Test messages show text as text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

// The bytes of a file, or none where it cannot be read.
inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the event loop until the run under way ends, or the time is up.
// Returns whether it ended.
inline bool WaitForRunEnd(TRunControl& control, int timeoutMs = 30000) {
  if (!control.Running()) return true;
  QEventLoop loop;
  QObject::connect(&control, &TRunControl::RunEnded, &loop, &QEventLoop::quit);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  return !control.Running();
}

// Every agent's traits, row by row.
using TTraits = std::array<std::uint8_t, MaxTraits>;
inline std::vector<TTraits> Snapshot(const TSociety& society) {
  std::vector<TTraits> traits;
  for (int x = 1; x <= society.Size(); ++x)
    for (int y = 1; y <= society.Size(); ++y) traits.push_back(society.At(x, y).Traits);
  return traits;
}

// Right-clicks the widget at the point, as a user would, and returns the
// menu that opened (none if none did).
inline QMenu* OpenContextMenu(QWidget* widget, QPoint point) {
  QContextMenuEvent click(QContextMenuEvent::Mouse, point, widget->mapToGlobal(point));
  QApplication::sendEvent(widget, &click);
  return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// The window's control of that name, failing the test when there is none.
template <typename T>
T* FindControl(const TForm1& form, const char* name) {
  T* control = form.Find<T>(name);
  EXPECT_NE(control, nullptr) << name;
  return control;
}

inline QStringList LogLines(const TForm1& form) {
  return form.Find<TMemo>("Memo1")->Lines();
}

// The map shows exactly the society: every cell's interior in the colour
// of its agent's trait 1.
inline bool MapShowsSociety(const TForm1& form) {
  const TSociety& society = form.Control().Society();
  const QImage& picture = form.Find<TMapBox>("MapBox")->Picture();
  for (int x = 1; x <= society.Size(); ++x)
    for (int y = 1; y <= society.Size(); ++y) {
      const QRgb expected = ToRgb(TMapBox::CellColor(society.At(x, y)));
      const int cell = TMapBox::CellPixels;
      if (picture.pixel((x - 1) * cell + 3, (y - 1) * cell + 3) != expected) return false;
    }
  return true;
}

// Shows the window and makes it the active one, as a user's click would:
// shortcuts reach only the active window.
inline bool ShowActive(QWidget& window) {
  window.show();
  QApplication::setActiveWindow(&window);
  return QTest::qWaitForWindowActive(&window);
}

// Answers the window's dialogs from a script and records what was asked.
class TScriptedDialogs final : public TUserDialogs {
 public:
  std::deque<QString> FileNames;
  std::deque<std::optional<TSeedChoice>> Seeds;
  QStringList Errors;
  QStringList SuggestedFiles;
  std::optional<std::uint32_t> OfferedSeed;
  // Answers to "end the program?"; none left: Cancel, the dialog's default.
  std::deque<TEndAnswer> EndAnswers;
  QStringList EndQuestions;

  QString SaveFileName(QWidget*, const QString&, const QString& suggested,
                       const QString&) override {
    SuggestedFiles.append(suggested);
    if (FileNames.empty()) return {};
    QString name = FileNames.front();
    FileNames.pop_front();
    return name;
  }
  void ShowError(QWidget*, const QString&, const QString& message) override {
    Errors.append(message);
  }
  std::optional<TSeedChoice> AskSeed(QWidget*, std::optional<std::uint32_t> next) override {
    OfferedSeed = next;
    if (Seeds.empty()) return std::nullopt;
    auto choice = Seeds.front();
    Seeds.pop_front();
    return choice;
  }
  TEndAnswer AskEnd(QWidget*, const QString& message) override {
    EndQuestions.append(message);
    if (EndAnswers.empty()) return TEndAnswer::Cancel;
    const TEndAnswer answer = EndAnswers.front();
    EndAnswers.pop_front();
    return answer;
  }
  // Answers to the Model dialog; none left: cancelled. The model offered and
  // the side, as asked.
  std::deque<std::optional<TRunConfig>> Models;
  std::optional<TRunConfig> OfferedModel;
  int OfferedSide = 0;
  std::optional<TRunConfig> AskModel(QWidget*, const TRunConfig& current, int side,
                                     const std::function<void()>&) override {
    OfferedModel = current;
    OfferedSide = side;
    if (Models.empty()) return std::nullopt;
    auto answer = Models.front();
    Models.pop_front();
    return answer;
  }
};

// A shown, active window whose dialogs are answered from a script, with
// its controls by name and keys pressed where the focus is.
class TWindowFixture : public ::testing::Test {
 protected:
  explicit TWindowFixture(std::optional<std::uint32_t> seed = std::nullopt) : form_(seed) {
    auto dialogs = std::make_unique<TScriptedDialogs>();
    dialogs_ = dialogs.get();
    form_.SetDialogs(std::move(dialogs));
  }
  void SetUp() override { ASSERT_TRUE(ShowActive(form_)); }

  template <typename T>
  T* Get(const char* name) {
    return FindControl<T>(form_, name);
  }
  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = form_.focusWidget();
    QTest::keyClick(focus != nullptr ? focus : &form_, static_cast<Qt::Key>(key), modifiers);
  }

  TForm1 form_;
  TScriptedDialogs* dialogs_ = nullptr;
};
