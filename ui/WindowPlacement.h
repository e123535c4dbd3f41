#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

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
