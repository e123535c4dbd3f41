#pragma once

#include <string>
#include <vector>

#include "PlotData.h"

// How a plot is drawn: its panels, one per measure, and the resolution of a
// PNG picture.
struct TPlotOptions {
  std::vector<TMeasure> Measures = {TMeasure::Entropy, TMeasure::Ones, TMeasure::Clusters,
                                    TMeasure::Changed};
  int Dpi = 300;
};

// Writes the plot of data to path, as SVG or PNG by its ending (".svg",
// ".png"). Returns an empty string on success, else what went wrong.
std::string SavePlot(const TPlotData& data, const TPlotOptions& options, const std::string& path);

// Whether path ends in ".svg" or ".png".
bool IsPlotPath(const std::string& path);
