/*
 * Works out window positions and sizes from rectangles alone, without touching a window.
 * PlaceWindow is the base: PlaceBeside and PlaceChart choose a side and a size, then pass through
 * it, so its limits hold for their results too. Client sizes exclude the frame, while positions
 * are those of the frame, so margins are added or taken off at each change between the two.
 * QRect's right() is the last pixel inside, which explains the + 1 and - 1 steps.
 */
#include "ui/WindowPlacement.h"

#include <algorithm>

TWindowPlacement PlaceWindow(const QRect& available, const QMargins& frame,
                             const QPoint& wantedFramePosition, const QSize& wantedClient,
                             int scrollBarExtent) {
  // At least one pixel is kept, even where the frame alone fills the area.
  const int roomWidth = std::max(1, available.width() - frame.left() - frame.right());
  const int roomHeight = std::max(1, available.height() - frame.top() - frame.bottom());
  int width = wantedClient.width();
  int height = wantedClient.height();
  const bool cutHeight = height > roomHeight;
  // Height goes first because its scroll bar widens the window and may force a cut in width. With
  // room for 1000 x 700, a wanted 990 x 800 and a bar of 17, the width becomes 1007 and is cut to
  // 1000.
  if (cutHeight) {
    height = roomHeight;
    width += scrollBarExtent;  // the vertical scroll bar
  }
  const bool cutWidth = width > roomWidth;
  if (cutWidth) {
    width = roomWidth;
    // The horizontal bar gets extra height only as far as there is room: 690 + 17 in a room of 700
    // gives 700. A height already cut has none left.
    if (!cutHeight) height = std::min(roomHeight, height + scrollBarExtent);
  }
  const int frameWidth = width + frame.left() + frame.right();
  const int frameHeight = height + frame.top() + frame.bottom();
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires. A frame wider than the area thus starts at its left edge and runs over on the right.
  const int x =
      std::clamp(wantedFramePosition.x(), available.left(),
                 std::max(available.left(), available.left() + available.width() - frameWidth));
  const int y =
      std::clamp(wantedFramePosition.y(), available.top(),
                 std::max(available.top(), available.top() + available.height() - frameHeight));
  return {QPoint(x, y), QSize(width, height), cutHeight || cutWidth};
}

TWindowPlacement PlaceBeside(const QRect& available, const QMargins& frame, const QRect& beside,
                             const QSize& wantedClient) {
  const int roomHeight = std::max(1, available.height() - frame.top() - frame.bottom());
  QSize client = wantedClient;
  // Scales the width by the same ratio: 800 x 1200 in a room 600 high becomes 400 x 600.
  if (client.height() > roomHeight) {
    client =
        QSize(std::max(1, client.width() * roomHeight / std::max(1, client.height())), roomHeight);
  }
  const int frameWidth = client.width() + frame.left() + frame.right();
  int x = beside.right() + 1;
  // In an area of columns 0 to 1919, with the first window on 400 to 1199 and a frame 800 wide,
  // the right side would end at 2000 and the left start at -400, so x becomes 1120 and the windows
  // overlap.
  if (x + frameWidth > available.right() + 1) {
    x = beside.left() - frameWidth;
    if (x < available.left()) x = available.right() + 1 - frameWidth;
  }
  return PlaceWindow(available, frame, QPoint(x, beside.top()), client, 0);
}

namespace {

// The client size of wanted's shape that fits a frame of room's size.
QSize Fitted(const QSize& wanted, const QMargins& frame, const QSize& room) {
  const int width = room.width() - frame.left() - frame.right();
  const int height = room.height() - frame.top() - frame.bottom();
  // The default QSize is -1 x -1, so callers see it as empty and as narrower than any minWidth
  // from 0 up.
  if (width <= 0 || height <= 0) return {};
  // The limit of 1.0 means a window is never enlarged. Without margins, 800 x 600 in a room of 500
  // x 1000 scales by 0.625 to 500 x 375.
  const double scale = std::min({1.0, static_cast<double>(width) / wanted.width(),
                                 static_cast<double>(height) / wanted.height()});
  return {std::max(1, static_cast<int>(wanted.width() * scale)),
          std::max(1, static_cast<int>(wanted.height() * scale))};
}

// A client of that size in the column [left, right] of the area, level with
// top where it can be.
TWindowPlacement InColumn(const QRect& available, const QMargins& frame, int left, int right,
                          const QSize& client, int top, bool alignRight) {
  const int frameWidth = client.width() + frame.left() + frame.right();
  const int x = alignRight ? right + 1 - frameWidth : left;
  return PlaceWindow(available, frame, QPoint(x, top), client, 0);
}

}  // namespace

// Tries the placements in turn and returns the first that fits; only the tiled one asks for the
// main window to move.
TChartPlacement PlaceChart(const QRect& available, const QMargins& frame, const QRect& mainFrame,
                           const QRect& keep, const QSize& wantedClient, int minWidth) {
  const int wantedFrameWidth = wantedClient.width() + frame.left() + frame.right();
  const int rightRoom = available.right() - mainFrame.right();
  const int leftRoom = mainFrame.left() - available.left();
  // beside the main window, at the wanted size, where a side has the room
  if (rightRoom >= wantedFrameWidth || leftRoom >= wantedFrameWidth)
    return {PlaceBeside(available, frame, mainFrame, wantedClient), std::nullopt};
  // shrunk into the wider side
  const bool right = rightRoom >= leftRoom;
  const int room = std::max(rightRoom, leftRoom);
  if (const QSize client = Fitted(wantedClient, frame, QSize(room, available.height()));
      client.width() >= minWidth) {
    const TWindowPlacement chart =
        right ? InColumn(available, frame, mainFrame.right() + 1, available.right(), client,
                         mainFrame.top(), false)
              : InColumn(available, frame, available.left(), mainFrame.left() - 1, client,
                         mainFrame.top(), true);
    return {chart, std::nullopt};
  }
  // tiled: the main window to the left edge, the chart in the rest
  const int mainWidth = mainFrame.width();
  // Moving the main window joins the free space of both sides: at 800 wide in an area of 1600,
  // with 300 free on the left and 500 on the right, the chart gets 800. A main window as wide as
  // the area leaves no room, and Fitted's empty size fails the test.
  if (const QSize client =
          Fitted(wantedClient, frame, QSize(available.width() - mainWidth, available.height()));
      client.width() >= minWidth) {
    // The chart's place counts on this move; unless the caller carries it out, the two windows can
    // overlap.
    const QPoint mainAt(available.left(), mainFrame.top());
    const TWindowPlacement chart = InColumn(available, frame, available.left() + mainWidth,
                                            available.right(), client, mainFrame.top(), false);
    return {chart, mainAt};
  }
  // a screen too small for both: the chart over the main window's side away
  // from keep, the wider of the two
  const int keepRightRoom = available.right() - keep.right();
  const int keepLeftRoom = keep.left() - available.left();
  const bool pastKeep = keepRightRoom >= keepLeftRoom;
  // minWidth no longer applies here: the chart takes whatever the wider side of keep allows.
  const QSize client =
      Fitted(wantedClient, frame, QSize(std::max(keepRightRoom, keepLeftRoom), available.height()));
  // PlaceWindow needs a real size, so an empty fit is replaced by a single pixel.
  const QSize shown = client.isEmpty() ? QSize(1, 1) : client;
  const TWindowPlacement chart = pastKeep
                                     ? InColumn(available, frame, keep.right() + 1,
                                                available.right(), shown, mainFrame.top(), false)
                                     : InColumn(available, frame, available.left(), keep.left() - 1,
                                                shown, mainFrame.top(), true);
  return {chart, std::nullopt};
}
