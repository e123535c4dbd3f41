#include "MapBox.h"

TMapBox::TMapBox(QWidget* parent) : TPaintBox(parent) {
  SetColor(clBlack);
  shown_.fill(clNone);
}

void TMapBox::DrawCell(const TSociety& society, int x, int y) {
  const TColor color = CellColor(society.At(x, y));
  TCanvas& canvas = Canvas();
  canvas.Pen().Color = clBlack;
  canvas.Brush().Color = color;
  canvas.Rectangle((x - 1) * CellPixels, (y - 1) * CellPixels, x * CellPixels, y * CellPixels);
  shown_[static_cast<std::size_t>((x - 1) * GridSize + (y - 1))] = color;
}

void TMapBox::DrawAgent(const TSociety& society, int x, int y) {
  const TColor color = CellColor(society.At(x, y));
  if (shown_[static_cast<std::size_t>((x - 1) * GridSize + (y - 1))] == color) return;
  DrawCell(society, x, y);
}

void TMapBox::DrawMap(const TSociety& society) {
  for (int x = 1; x <= GridSize; ++x)
    for (int y = 1; y <= GridSize; ++y) DrawCell(society, x, y);
}

void TMapBox::StrategyMap(int width, int height) {
  TCanvas& canvas = Canvas();
  canvas.Pen().Color = clBlack;
  canvas.Brush().Color = clBlack;
  canvas.Rectangle(0, 0, width, height);
  shown_.fill(clNone);
}
