/*
 * Paints a society as squares and records each painted colour in shown_, the record by which
 * DrawAgent decides whether a square needs painting again.
 */
#include "ui/MapBox.h"

#include <algorithm>

TMapBox::TMapBox(QWidget* parent) : TPaintBox(parent) {
  SetColor(clBlack);
}

void TMapBox::FitTo(const TSociety& society) {
  SetSize(SideFor(society), SideFor(society));
}

// A new side refills the record with clNone, since old indices would name other cells. Coordinates
// start at 1: with side 50, cell (2, 3) has index 1 * 50 + 2 = 52.
TColor& TMapBox::Shown(const TSociety& society, int x, int y) {
  const int side = society.Size();
  if (side != shownSide_) {
    shown_.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), clNone);
    shownSide_ = side;
  }
  return shown_[static_cast<std::size_t>(x - 1) * static_cast<std::size_t>(side) +
                static_cast<std::size_t>(y - 1)];
}

void TMapBox::DrawCell(const TSociety& society, int x, int y) {
  const TColor color = CellColor(society.At(x, y));
  TCanvas& canvas = Canvas();
  canvas.Pen().Color = clBlack;
  canvas.Brush().Color = color;
  canvas.Rectangle((x - 1) * CellPixels, (y - 1) * CellPixels, x * CellPixels, y * CellPixels);
  Shown(society, x, y) = color;
}

void TMapBox::DrawMap(const TSociety& society) {
  const int side = society.Size();
  for (int x = 1; x <= side; ++x)
    for (int y = 1; y <= side; ++y) DrawCell(society, x, y);
}

void TMapBox::StrategyMap(int width, int height) {
  TCanvas& canvas = Canvas();
  canvas.Pen().Color = clBlack;
  canvas.Brush().Color = clBlack;
  canvas.Rectangle(0, 0, width, height);
  // Without this, DrawAgent would find an unchanged colour recorded for a blacked-out cell and
  // leave it black.
  std::fill(shown_.begin(), shown_.end(), clNone);
}
