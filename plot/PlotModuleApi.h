#pragma once

#include <string>

#include "plot/PlotData.h"
#include "plot/PlotOptions.h"

// What the plotting module offers the programs that load it (society-run
// loads it only when a plot is asked for, so that nothing of Qt is loaded
// otherwise). Data crosses as C++ objects: a module is taken only when it
// was built with the same interface and program version as its loader.
constexpr int PlotModuleInterface = 2;

struct TPlotModuleApi {
  int Interface;
  const char* Version;
  // Makes the picture of data's plot (see PlotPicture) in picture. Returns
  // an empty string, or what went wrong; never throws.
  std::string (*Draw)(const TPlotData& data, const TPlotOptions& options, TPlotFormat format,
                      std::string& picture);
};

// The module's one exported symbol.
constexpr const char* PlotModuleEntry = "SocietyPlotModule";
extern "C" const TPlotModuleApi* SocietyPlotModule();
