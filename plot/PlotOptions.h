#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "plot/PlotData.h"

// How a plot is drawn: its panels, one per measure in this order, and the
// resolution of a PNG picture, whose size in pixels follows from it.
struct TPlotOptions {
  std::vector<TMeasure> Measures = {TMeasure::Entropy, TMeasure::Ones, TMeasure::Clusters,
                                    TMeasure::Changed};
  int Dpi = 300;
};

enum class TPlotFormat { Svg, Png, Pdf };

// The picture's format by the path's ending (".svg", ".png"); nothing for
// any other path.
inline std::optional<TPlotFormat> PlotFormatOf(std::string_view path) {
  auto endsWith = [&](std::string_view suffix) {
    return path.size() > suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
  };
  if (endsWith(".svg")) return TPlotFormat::Svg;
  if (endsWith(".png")) return TPlotFormat::Png;
  return {};
}
