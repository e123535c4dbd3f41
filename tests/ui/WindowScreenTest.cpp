#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "ui/Form1.h"

// Run on a 1920 x 1080 screen at 200 % scaling (see CMakeLists.txt): the
// screen offers 960 x 540 of the window's pixels.
namespace {

// Fault 5: at 200 % on a 1920 x 1080 screen "Start", "End" and the speed
// slider lay below the screen's edge, and the window could not be resized.
TEST(WindowScreenTest, OnAScreenTooSmallTheWindowStaysOnItAndItsClientAreaScrolls) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->availableGeometry(), QRect(0, 0, 960, 540));
  ASSERT_EQ(screen->devicePixelRatio(), 2.0);

  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // the placement once the frame is known, and after it any placement still
  // pending
  const auto onScreen = [&] { return screen->availableGeometry().contains(form.frameGeometry()); };
  EXPECT_TRUE(QTest::qWaitFor(onScreen, 10000)) << form.frameGeometry().bottom();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(onScreen()) << form.frameGeometry().bottom();
  EXPECT_LT(form.minimumSize().height(), form.maximumSize().height());  // resizable

  auto* scroller = form.findChild<QScrollArea*>();
  ASSERT_NE(scroller, nullptr);
  for (const char* name : {"BitBtn1", "BitBtn2", "TrackBar1", "RadioGroup3", "CheckBox2"}) {
    SCOPED_TRACE(name);
    auto* control = form.findChild<QWidget*>(QLatin1String(name));
    ASSERT_NE(control, nullptr);
    scroller->ensureWidgetVisible(control, 0, 0);
    const QRect onWindow(control->mapTo(&form, QPoint(0, 0)), control->size());
    EXPECT_TRUE(scroller->viewport()->geometry().contains(onWindow));
  }
  // Tab to a control below the edge brings it into view
  scroller->verticalScrollBar()->setValue(0);
  auto* end = form.findChild<QWidget*>(QStringLiteral("BitBtn2"));
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.findChild<QWidget*>(QStringLiteral("BitBtn1"))->setFocus();
  QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(form.focusWidget(), end);
  const QRect onWindow(end->mapTo(&form, QPoint(0, 0)), end->size());
  EXPECT_TRUE(scroller->viewport()->geometry().contains(onWindow));
}

}  // namespace
