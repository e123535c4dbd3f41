#include <gtest/gtest.h>

#include <QApplication>

// One application for all window tests. Listing the tests (as CTest's
// discovery does at build time) needs no display, so none is opened then.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
