#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPaintEvent>
#include <QTest>

#include "model/RandomSource.h"
#include "model/Society.h"
#include "ui/MapBox.h"

namespace {

constexpr QRgb Black = qRgb(0, 0, 0);
constexpr QRgb Magenta = qRgb(255, 0, 255);
constexpr QRgb Blue = qRgb(0, 0, 255);

class MapBoxTest : public ::testing::Test {
 protected:
  MapBoxTest() {
    TRandomSource random(12345u);
    society_.DefaultValues(0.5, 2, random);
    map_.FitTo(society_);
  }

  // Every pixel of the 8 x 8 block at (left, top): frame black, interior
  // the given colour. Returns the first mismatch as text, empty if none.
  std::string CheckBlock(const QImage& picture, int left, int top, QRgb interior) const {
    for (int dy = 0; dy < 8; ++dy) {
      for (int dx = 0; dx < 8; ++dx) {
        const bool frame = dx == 0 || dy == 0 || dx == 7 || dy == 7;
        const QRgb expected = frame ? Black : interior;
        const QRgb got = picture.pixel(left + dx, top + dy);
        if (got != expected)
          return "pixel (" + std::to_string(left + dx) + ", " + std::to_string(top + dy) + ")";
      }
    }
    return {};
  }

  TSociety society_{GridSize};
  TMapBox map_;
};

struct TCellCase {
  int X, Y;
  std::uint8_t Trait1;
  int Left, Top;  // the block's top-left pixel
};

TEST_F(MapBoxTest, DrawMapPutsEachAgentInItsFramedSquare) {
  // agent 1, 50, 51, 2500 and the middle of every edge
  const TCellCase cases[] = {{1, 1, 1, 0, 0},       {50, 1, 0, 392, 0},    {1, 2, 1, 0, 8},
                             {50, 50, 1, 392, 392}, {1, 50, 0, 0, 392},    {25, 1, 1, 192, 0},
                             {50, 25, 0, 392, 192}, {25, 50, 1, 192, 392}, {1, 25, 0, 0, 192},
                             {2, 1, 0, 8, 0}};
  for (const TCellCase& c : cases) society_.SetTrait(c.X, c.Y, 1, c.Trait1);
  map_.DrawMap(society_);
  for (const TCellCase& c : cases) {
    SCOPED_TRACE("cell (" + std::to_string(c.X) + ", " + std::to_string(c.Y) + ")");
    EXPECT_EQ(CheckBlock(map_.Picture(), c.Left, c.Top, c.Trait1 ? Magenta : Blue), "");
  }
  // only trait 1 decides the colour
  EXPECT_EQ(TMapBox::CellColor(society_.At(1, 1)), clFuchsia);
  society_.SetTrait(1, 1, 2, 0);
  EXPECT_EQ(TMapBox::CellColor(society_.At(1, 1)), clFuchsia);
}

TEST_F(MapBoxTest, StrategyMapBlacksOutTheWholeBox) {
  map_.DrawMap(society_);
  map_.StrategyMap(623, 610);  // larger than the box: clipped
  const QImage& picture = map_.Picture();
  ASSERT_EQ(picture.size(), QSize(400, 400));
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) ASSERT_EQ(picture.pixel(x, y), Black) << x << ", " << y;
}

TEST_F(MapBoxTest, RedrawingChangedAgentsGivesTheSamePictureAsDrawingAll) {
  map_.DrawMap(society_);
  // flip a scattered set of agents, then redraw every agent the way a round
  // does, in a shuffled order
  for (int x = 1; x <= GridSize; x += 3)
    for (int y = 1; y <= GridSize; y += 7)
      society_.SetTrait(x, y, 1, society_.At(x, y).Trait(1) ^ 1);
  for (int i = 0; i < GridSize * GridSize; ++i) {
    const int v = (i * 7919) % (GridSize * GridSize) + 1;
    const auto [x, y] = society_.LocateAgent(v);
    map_.DrawAgent(society_, x, y);
  }
  TMapBox fresh;
  fresh.FitTo(society_);
  fresh.DrawMap(society_);
  EXPECT_EQ(map_.Picture(), fresh.Picture());
}

TEST_F(MapBoxTest, AgentsAreDrawnAgainAfterTheMapWasBlackedOut) {
  map_.DrawMap(society_);
  map_.StrategyMap(400, 400);
  map_.DrawAgent(society_, 1, 1);
  map_.DrawAgent(society_, 50, 50);
  const auto colour = [](const TAgent& agent) { return agent.Trait(1) ? Magenta : Blue; };
  EXPECT_EQ(CheckBlock(map_.Picture(), 0, 0, colour(society_.At(1, 1))), "");
  EXPECT_EQ(CheckBlock(map_.Picture(), 392, 392, colour(society_.At(50, 50))), "");
  EXPECT_EQ(map_.Picture().pixel(12, 12), Black);  // not redrawn: still black
}

TEST_F(MapBoxTest, PaintingShowsTheKeptPicture) {
  map_.DrawMap(society_);
  // grab() paints the widget through its paint event
  const QImage painted = map_.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(painted, map_.Picture());
}

// Records the areas the widget is asked to paint.
class TPaintRecorder : public QObject {
 public:
  QRegion Painted;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) Painted += static_cast<QPaintEvent*>(event)->region();
    return false;
  }
};

// Drawing outside a paint event must reach the screen by itself: each
// drawing asks for a repaint of the squares it changed.
TEST_F(MapBoxTest, DrawingAnAgentOnAShownMapRepaintsItsSquare) {
  QWidget window;
  window.resize(450, 450);
  map_.setParent(&window);
  map_.show();
  map_.DrawMap(society_);
  TPaintRecorder recorder;
  map_.installEventFilter(&recorder);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // the first paint of the whole map is over, and nothing else is pending
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return QRegion(map_.rect()).subtracted(recorder.Painted).isEmpty(); }, 10000));
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  recorder.Painted = QRegion();
  society_.SetTrait(7, 3, 1, society_.At(7, 3).Trait(1) ^ 1);
  map_.DrawAgent(society_, 7, 3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.Painted.isEmpty(); }, 10000));
  // every repaint still pending is counted too
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  map_.removeEventFilter(&recorder);
  map_.setParent(nullptr);
  // the square's area, and no more
  EXPECT_EQ(recorder.Painted.boundingRect(), QRect(48, 16, 8, 8));
}

// The map is as large as its society, whatever the society's size.
TEST(MapBoxSizeTest, TheMapTakesItsSizeFromTheSociety) {
  for (const int side : {3, 7, 50, 64}) {
    SCOPED_TRACE(side);
    TSociety society(side);
    TRandomSource random(1u);
    society.DefaultValues(0.5, 2, random);
    society.SetTrait(side, side, 1, 1);
    TMapBox map;
    map.FitTo(society);
    EXPECT_EQ(map.size(), QSize(side * 8, side * 8));
    map.DrawMap(society);
    map.StrategyMap(side * 8, side * 8);
    map.DrawAgent(society, side, side);  // after blacking out, drawn again
    const QImage& picture = map.Picture();
    ASSERT_EQ(picture.size(), QSize(side * 8, side * 8));
    EXPECT_EQ(picture.pixel(side * 8 - 5, side * 8 - 5), Magenta);
    EXPECT_EQ(picture.pixel(side * 8 - 1, side * 8 - 1), Black);
  }
  // a map that drew a small society draws a larger one whole
  TSociety small(5), large(9);
  TRandomSource random(3u);
  small.DefaultValues(1.0, 2, random);
  large.DefaultValues(1.0, 2, random);
  TMapBox map;
  map.FitTo(small);
  map.DrawMap(small);
  map.FitTo(large);
  map.DrawMap(large);
  EXPECT_EQ(map.Picture().pixel(8 * 8 + 3, 8 * 8 + 3), Magenta);
}

}  // namespace
