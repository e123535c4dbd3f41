#include "app/PlotCommand.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <string>

#include "app/Options.h"
#include "experiment/BadInput.h"
#include "output/OutputFile.h"
#include "output/OutputTarget.h"
#include "plot/PlotPicture.h"
#include "plot/PlotTable.h"

int PlotCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{
      "Draws the measures per round of a table that society-run --csv wrote, as society-run "
      "--plot does: the mean of each combination of settings, with the min-to-max range of its "
      "runs.",
      "society-plot"};
  const TOption& measuresOption = RunOption("--measures");
  const TOption& dpiOption = RunOption("--plot-dpi");
  std::string table, plot, measures = measuresOption.Default, dpi = dpiOption.Default;
  app.add_option("TABLE", table, "the table, a row per reported round (not a --summary)")
      ->required()
      ->type_name("FILE");
  app.add_option("--plot", plot, "the picture to write (.svg or .png)")
      ->required()
      ->type_name("FILE");
  app.add_option(measuresOption.Name, measures, measuresOption.Help())
      ->capture_default_str()
      ->type_name(measuresOption.TypeName);
  app.add_option(dpiOption.Name, dpi, dpiOption.Help())
      ->capture_default_str()
      ->type_name(dpiOption.TypeName);
  app.set_version_flag("--version", std::string("society-plot ") + SOCIETY_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e, out, err);
  } catch (const CLI::ParseError& e) {
    err << "society-plot: " << e.what() << " (see --help)\n";
    return 2;
  }

  TPlotOptions options;
  TPlotData data;
  try {
    for (const auto& [option, value] : {std::pair{"TABLE", &table},
                                        {"--plot", &plot},
                                        {"--measures", &measures},
                                        {"--plot-dpi", &dpi}}) {
      if (value->empty()) throw TBadInput(std::string(option) + ": an empty value is not allowed");
    }
    options = ParsePlotOptions(measures, dpi);
    if (!PlotFormatOf(plot)) throw TBadInput("--plot: '" + plot + "' must end in .svg or .png");
    if (const std::string problem = FileTargetProblem(plot); !problem.empty()) {
      throw TBadInput("--plot: " + problem);
    }
    if (SameFile(table, plot)) {
      throw TBadInput("--plot: '" + plot + "' is the table itself");
    }
    data = ReadPlotTable(table);
  } catch (const TBadInput& e) {
    err << "society-plot: " << e.what() << '\n';
    return 2;
  } catch (const TPlotTableError& e) {
    err << "society-plot: " << e.what() << '\n';
    return 2;
  }

  std::string picture;
  try {
    const TOffscreenGui gui;
    picture = PlotPicture(data, options, *PlotFormatOf(plot));
  } catch (const std::exception& e) {
    err << "society-plot: " << e.what() << '\n';
    return 1;
  }
  try {
    WriteWholeFile(plot, picture);
  } catch (const TOutputError& e) {
    err << "society-plot: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
