#pragma once

#include <vector>

#include "model/Society.h"
#include "ui/widgets/Color.h"
#include "ui/widgets/PaintBox.h"

// The map of a society: one CellPixels square per agent, trait 1 set in
// magenta, clear in blue, each with a black 1-pixel frame. The map is as
// large as the society it draws. It remembers the colour it last drew in
// every cell, so redrawing an agent whose colour has not changed costs
// nothing and leaves the same picture.
class TMapBox : public TPaintBox {
  Q_OBJECT

 public:
  static constexpr int CellPixels = 8;

  explicit TMapBox(QWidget* parent = nullptr);

  static TColor CellColor(const TAgent& agent) { return agent.Trait(1) != 0 ? clFuchsia : clBlue; }
  // The side in pixels of the map of a society.
  static int SideFor(const TSociety& society) { return society.Size() * CellPixels; }

  // Sizes the box to the society.
  void FitTo(const TSociety& society);
  // Draws the square of society.At(x, y) unconditionally.
  void DrawCell(const TSociety& society, int x, int y);
  // The run's redraw of an agent just updated: as DrawCell, skipped when the
  // cell already shows that colour. Called for every step of a run, so the
  // check is inline.
  void DrawAgent(const TSociety& society, int x, int y) {
    if (society.Size() == shownSide_ &&
        shown_[static_cast<std::size_t>(x - 1) * static_cast<std::size_t>(shownSide_) +
               static_cast<std::size_t>(y - 1)] == CellColor(society.At(x, y)))
      return;
    DrawCell(society, x, y);
  }
  // All squares, column by column.
  void DrawMap(const TSociety& society);
  // Black over the box, from (0, 0) to (width, height) clipped to the box.
  void StrategyMap(int width, int height);

 private:
  TColor& Shown(const TSociety& society, int x, int y);

  // the colour last drawn in each cell, column by column; clNone where the
  // cell was blacked out since
  std::vector<TColor> shown_;
  int shownSide_ = 0;
};
