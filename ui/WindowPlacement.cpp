#include "ui/WindowPlacement.h"

#include <algorithm>

TWindowPlacement PlaceWindow(const QRect& available, const QMargins& frame,
                             const QPoint& wantedFramePosition, const QSize& wantedClient,
                             int scrollBarExtent) {
  const int roomWidth = std::max(1, available.width() - frame.left() - frame.right());
  const int roomHeight = std::max(1, available.height() - frame.top() - frame.bottom());
  int width = wantedClient.width();
  int height = wantedClient.height();
  const bool cutHeight = height > roomHeight;
  if (cutHeight) {
    height = roomHeight;
    width += scrollBarExtent;  // the vertical scroll bar
  }
  const bool cutWidth = width > roomWidth;
  if (cutWidth) {
    width = roomWidth;
    if (!cutHeight) height = std::min(roomHeight, height + scrollBarExtent);
  }
  const int frameWidth = width + frame.left() + frame.right();
  const int frameHeight = height + frame.top() + frame.bottom();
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
  if (client.height() > roomHeight) {
    client =
        QSize(std::max(1, client.width() * roomHeight / std::max(1, client.height())), roomHeight);
  }
  const int frameWidth = client.width() + frame.left() + frame.right();
  int x = beside.right() + 1;
  if (x + frameWidth > available.right() + 1) {
    x = beside.left() - frameWidth;
    if (x < available.left()) x = available.right() + 1 - frameWidth;
  }
  return PlaceWindow(available, frame, QPoint(x, beside.top()), client, 0);
}
