#include "ResultPlot.h"

// Builds without Qt have no chart renderer.
std::string TResultPlot::Save(const std::string&) const {
  return "this build of society-run has no plotting (it was built without Qt)";
}
