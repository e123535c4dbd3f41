#include "ResultPlot.h"

bool IsPlotPath(const std::string& path) {
  auto endsWith = [&](const std::string& suffix) {
    return path.size() > suffix.size() &&
           path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return endsWith(".svg") || endsWith(".png");
}
