#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

// The window's tests on a 1920 x 1080 screen at 200 % scaling: the
// offscreen platform makes the screen from its description, and Qt scales
// by two, as a desktop set to 200 % does.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + FULL_HD_SCREEN);
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
