#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

// Where a window goes so that it lies wholly inside the screen's available
// area: its frame at the wanted position where it fits, moved in where it
// does not; where the area is too small for the whole client area, the
// client area is cut to what fits and scrolls, with room for the scroll bar
// that cutting one side brings on the other side where there is room.
struct TWindowPlacement {
  QPoint FramePosition;  // top-left of the frame
  QSize ClientSize;
  bool Scrolls = false;  // the client area is smaller than wanted
};

TWindowPlacement PlaceWindow(const QRect& available, const QMargins& frame,
                             const QPoint& wantedFramePosition, const QSize& wantedClient,
                             int scrollBarExtent);

// Where a second window of the given client size goes beside a first one
// whose frame is beside: to its right where the available area has room,
// else to its left, else as far right as the area allows; level with its top.
// A client taller than the area holds is made lower and narrower alike.
TWindowPlacement PlaceBeside(const QRect& available, const QMargins& frame, const QRect& beside,
                             const QSize& wantedClient);

// Where a chart's window goes beside the main window, whose frame is
// mainFrame, so that it never covers keep (the main window's controls that
// must stay in sight, in screen coordinates). In order of preference: at its
// wanted size to the right or to the left of the main window; shrunk, its
// shape kept, into the wider side where that leaves it at least minWidth
// wide; with the main window moved to an edge of the area so that the
// other side has room (tiled); as a last resort beside keep, over the part
// of the main window away from it.
struct TChartPlacement {
  TWindowPlacement Chart;
  // where the main window's frame goes, when it has to move
  std::optional<QPoint> MainFramePosition;
};

TChartPlacement PlaceChart(const QRect& available, const QMargins& frame, const QRect& mainFrame,
                           const QRect& keep, const QSize& wantedClient, int minWidth);
