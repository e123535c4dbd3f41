/*
 * Hands its loader, through one C-named function, a constant table holding the module's interface,
 * version and Draw, which sets up offscreen Qt for each picture and returns standard exceptions as
 * text, an empty text meaning success.
 */
#include <exception>
#include <new>

#include "plot/PlotModuleApi.h"
#include "plot/PlotPicture.h"

// The plotting module: Qt is loaded with it, and only with it.
namespace {

std::string Draw(const TPlotData& data, const TPlotOptions& options, TPlotFormat format,
                 std::string& picture) {
  try {
    const TOffscreenGui gui;
    picture = PlotPicture(data, options, format);
    return {};
  } catch (const std::bad_alloc&) {
    return "out of memory while drawing the plot";
  } catch (const std::exception& error) {
    return error.what();
  }
}

const TPlotModuleApi Api = {PlotModuleInterface, SOCIETY_VERSION, &Draw};

}  // namespace

extern "C" __attribute__((visibility("default"))) const TPlotModuleApi* SocietyPlotModule() {
  return &Api;
}
