#pragma once

#include <string>

#include "plot/PlotData.h"
#include "plot/PlotOptions.h"

// Draws an experiment's figure and writes it, for the experiment that has no
// drawing of its own (the drawing needs Qt, which a front end loads only when
// a figure is asked for).
class TFigureWriter {
 public:
  virtual ~TFigureWriter() = default;
  // Writes the figure of data to path, in the format its ending names, whole
  // or not at all. Returns an empty string, or what went wrong ("cannot write
  // 'p.png': No space left on device").
  virtual std::string Save(const TPlotData& data, const TPlotOptions& options,
                           const std::string& path) const = 0;
};
