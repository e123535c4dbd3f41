#pragma once

#include <QtGlobal>
#include <memory>
#include <string>

#include <vector>

#include "plot/PlotChart.h"
#include "plot/PlotData.h"
#include "plot/PlotOptions.h"

class QGuiApplication;

// The picture of data's plot (see TPlotChart) as the bytes of a file. An
// SVG is sized in millimetres, with its text as text; a PNG has the figure's
// printed size at options.Dpi (85 mm is 1004 pixels wide at 300 dpi) and
// records that resolution; a PDF is one page of the figure's printed size,
// its text as text with the fonts embedded. The same data and options give
// the same SVG and PNG bytes. A window's chart passes the runs it shows in
// grey behind the data, and its unit for the share of 1s.
// Needs a QGuiApplication (see TOffscreenGui). Throws std::runtime_error when
// the picture cannot be made.
std::string PlotPicture(const TPlotData& data, const TPlotOptions& options, TPlotFormat format,
                        const std::vector<TPlotData::TCombination>* greyed = nullptr,
                        TPlotChart::TOnesUnit onesUnit = TPlotChart::TOnesUnit::Agents);

// Qt's graphics for drawing without a display: makes a QGuiApplication on
// the offscreen platform while it lives, unless the process has one. Qt's
// messages are kept quiet meanwhile, and the C library's locale, which Qt
// sets from the environment, is put back as it was.
class TOffscreenGui {
 public:
  TOffscreenGui();
  TOffscreenGui(const TOffscreenGui&) = delete;
  TOffscreenGui& operator=(const TOffscreenGui&) = delete;
  ~TOffscreenGui();

 private:
  QtMessageHandler previousHandler_;
  int argc_ = 3;
  char name_[13] = "society-plot";
  char platformOption_[10] = "-platform";
  char platform_[10] = "offscreen";
  char* argv_[4] = {name_, platformOption_, platform_, nullptr};
  std::unique_ptr<QGuiApplication> application_;
};
