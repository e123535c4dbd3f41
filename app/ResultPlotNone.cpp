#include "ResultPlot.h"

// Builds without Qt have no chart renderer.
std::string SavePlot(const TPlotData&, const TPlotOptions&, const std::string&) {
  return "this build of society-run has no plotting (it was built without Qt)";
}
