#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plot/PlotData.h"
#include "run/RunConfig.h"
#include "run/RunView.h"

// The runs of a window's session as its live chart shows them: the reports
// of the run under way (or of the last one) as its rounds end, and the
// earlier runs, each reduced to a line of its own. Plain data, used on the
// window's thread.
class TRunHistory {
 public:
  // Earlier runs beyond this many are forgotten, oldest first, so that a long
  // session keeps its memory and the chart its drawing time.
  static constexpr std::size_t MaxEarlier = 100;

  // A run begins with this configuration; the one before, if any, joins the
  // earlier runs.
  void BeginRun(const TRunConfig& config);
  // The next report of the current run, in round order.
  void Add(const TRoundReport& report);
  // Forgets the earlier runs; the current run stays.
  void ClearEarlier();

  bool HasRun() const { return hasRun_; }
  // The current run: the one under way, or the last one. Only with HasRun.
  const TRunConfig& Current() const { return current_; }
  const std::vector<TRoundReport>& CurrentReports() const { return reports_; }
  // The current run's reports so far as plot data: the very data a run
  // without a window gives for the same configuration and reports.
  TPlotData CurrentData() const;
  // The earlier runs, oldest first: each a combination of one run whose
  // means are its values (its least and greatest are left empty).
  const std::vector<TPlotData::TCombination>& Earlier() const { return earlier_; }
  // Runs begun in the session, forgotten ones included.
  std::int64_t RunCount() const { return runCount_; }
  // Changes with every change of the history, so that a chart can tell
  // whether it shows the latest.
  std::uint64_t Version() const { return version_; }

 private:
  bool hasRun_ = false;
  TRunConfig current_;
  std::vector<TRoundReport> reports_;
  std::vector<TPlotData::TCombination> earlier_;
  std::int64_t runCount_ = 0;
  std::uint64_t version_ = 0;
};
