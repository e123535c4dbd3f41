/*
 * Checks the arithmetic that fits windows onto a screen, using plain rectangles and no real
 * window. PlaceWindow places the main window and may make its client area scroll; PlaceBeside puts
 * a second window next to the first one's frame. Both tests compare the result with exact numbers,
 * then rebuild the whole frame from it and require that it lies in the available area.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "ui/Form1Layout.h"
#include "ui/WindowPlacement.h"

namespace {

// Wanted and FramePosition are the frame's top left corner, while ClientSize leaves the frame out.
// OffTheRightEdge shows it: 1297 + 615 + 4 + 4 = 1920.
struct TPlacementCase {
  const char* Name;
  QRect Available;
  QMargins Frame;
  QPoint Wanted;
  QPoint FramePosition;
  QSize ClientSize;
  bool Scrolls;
};

void PrintTo(const TPlacementCase& c, std::ostream* out) {
  *out << c.Name;
}

class WindowPlacementTest : public ::testing::TestWithParam<TPlacementCase> {};

constexpr int ScrollBar = 15;
constexpr QMargins Decorated{4, 24, 4, 4};

// In FullHdAt200 the frame would be 583 + 28 = 611 high on 540 rows, so it moves up to 0, the
// client keeps 540 - 28 = 512 rows, and the vertical scroll bar widens it to 615 + 15 = 630.
// NarrowOnly is the same sideways: 600 - 8 = 592 wide and 583 + 15 = 598 high.
TEST_P(WindowPlacementTest, TheWholeFrameLiesInTheAvailableArea) {
  const TPlacementCase& c = GetParam();
  const TWindowPlacement placed =
      PlaceWindow(c.Available, c.Frame, c.Wanted, Form1Layout::ClientSize, ScrollBar);
  EXPECT_EQ(placed.FramePosition, c.FramePosition);
  EXPECT_EQ(placed.ClientSize, c.ClientSize);
  EXPECT_EQ(placed.Scrolls, c.Scrolls);
  const QRect frame(placed.FramePosition, placed.ClientSize.grownBy(c.Frame));
  EXPECT_TRUE(c.Available.contains(frame));
}

// The layout's window is 615 x 583 at (202, 28).
const TPlacementCase PlacementCases[] = {
    {"FullHdAt100", {0, 0, 1920, 1040}, Decorated, {202, 28}, {202, 28}, {615, 583}, false},
    {"FullHdAt150", {0, 0, 1280, 720}, Decorated, {202, 28}, {202, 28}, {615, 583}, false},
    // 1920 x 1080 at 200 %: 540 rows, too few; the client area scrolls
    // vertically and is a scroll bar wider
    {"FullHdAt200", {0, 0, 960, 540}, Decorated, {202, 28}, {202, 0}, {630, 512}, true},
    {"BelowATopPanel", {0, 32, 960, 508}, Decorated, {202, 28}, {202, 32}, {630, 480}, true},
    {"OffTheRightEdge", {0, 0, 1920, 1040}, Decorated, {1800, 28}, {1297, 28}, {615, 583}, false},
    {"OffTheTopLeft", {0, 0, 1920, 1040}, Decorated, {-50, -10}, {0, 0}, {615, 583}, false},
    {"SecondScreen", {1920, 0, 1280, 1024}, Decorated, {1000, 28}, {1920, 28}, {615, 583}, false},
    {"NarrowAndLow", {0, 0, 600, 400}, Decorated, {202, 28}, {0, 0}, {592, 372}, true},
    {"NarrowOnly", {0, 0, 600, 1000}, Decorated, {202, 28}, {0, 28}, {592, 598}, true},
    {"NoFrameYet", {0, 0, 800, 600}, {}, {202, 28}, {185, 17}, {615, 583}, false},
};

INSTANTIATE_TEST_SUITE_P(Screens, WindowPlacementTest, ::testing::ValuesIn(PlacementCases),
                         [](const ::testing::TestParamInfo<TPlacementCase>& param) {
                           return param.param.Name;
                         });

struct TBesideCase {
  const char* Name;
  QRect Available;
  QRect Beside;  // the first window's frame
  QSize Wanted;
  QPoint FramePosition;
  QSize ClientSize;
};

void PrintTo(const TBesideCase& c, std::ostream* out) {
  *out << c.Name;
}

class PlaceBesideTest : public ::testing::TestWithParam<TBesideCase> {};

// The second window's frame is 480 + 8 = 488 wide. RightOfIt starts at 202 + 623 = 825; LeftOfIt
// has no room on the right and starts at 1200 - 488 = 712.
TEST_P(PlaceBesideTest, ASecondWindowGoesBesideTheFirstAndOnTheScreen) {
  const TBesideCase& c = GetParam();
  const TWindowPlacement placed = PlaceBeside(c.Available, Decorated, c.Beside, c.Wanted);
  EXPECT_EQ(placed.FramePosition, c.FramePosition);
  EXPECT_EQ(placed.ClientSize, c.ClientSize);
  const QRect frame(placed.FramePosition, placed.ClientSize.grownBy(Decorated));
  EXPECT_TRUE(c.Available.contains(frame));
}

// The window's frame at its place: 623 x 611 at (202, 28).
constexpr QRect Window{202, 28, 623, 611};
// In LowScreen the height is cut to 540 - 28 = 512 and the width follows in proportion, 480 * 512
// / 650 = 378; the frame then starts at 960 - 386 = 574.
const TBesideCase BesideCases[] = {
    {"RightOfIt", {0, 0, 1920, 1040}, Window, {480, 650}, {825, 28}, {480, 650}},
    {"LeftOfIt", {0, 0, 1920, 1040}, {1200, 28, 623, 611}, {480, 650}, {712, 28}, {480, 650}},
    // no room either side: as far right as the screen allows, over it
    {"OverIt", {0, 0, 1280, 1024}, {300, 28, 623, 611}, {480, 650}, {792, 28}, {480, 650}},
    // 1920 x 1080 at 200 %: lower and narrower alike
    {"LowScreen", {0, 0, 960, 540}, {202, 0, 623, 540}, {480, 650}, {574, 0}, {378, 512}},
    {"SecondScreen",
     {1920, 0, 1280, 1024},
     {1920, 28, 623, 611},
     {480, 650},
     {2543, 28},
     {480, 650}},
};

INSTANTIATE_TEST_SUITE_P(Screens, PlaceBesideTest, ::testing::ValuesIn(BesideCases),
                         [](const ::testing::TestParamInfo<TBesideCase>& param) {
                           return param.param.Name;
                         });

}  // namespace
