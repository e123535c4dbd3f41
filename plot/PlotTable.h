#pragma once

#include <stdexcept>
#include <string>

#include "plot/PlotData.h"

// A table that cannot be plotted. The message names the file and, where the
// fault is on a line, the line ("'sweep.csv', line 12: ...").
class TPlotTableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a table that society-run --csv wrote, a row per reported round, into
// the data of its plot. Each run's rows must come together, with its seed
// and settings on every row and its rounds ascending; runs may come in any
// order. A run cut short (a stopped single run) is plotted as far as it
// goes. Lines may end in CR LF. Throws TPlotTableError: the file cannot be
// read, is empty, is not such a table or is a --summary, a line is not a
// row of it (the last line too when it has no line end: it may be torn),
// or it holds no runs.
// keepValues: see TPlotData(bool).
TPlotData ReadPlotTable(const std::string& path, bool keepValues = false);
