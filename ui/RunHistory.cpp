/*
 * Collects the current run's reports and, when another run begins, condenses them into one line
 * among the earlier runs. Each change raises version_.
 */
#include "ui/RunHistory.h"

void TRunHistory::BeginRun(const TRunConfig& config) {
  if (hasRun_) {
    // Must come before current_ and reports_ are overwritten below, as it is built from both.
    const TPlotData data = CurrentData();
    if (!data.Empty()) {
      TPlotData::TCombination line = data.Combinations().front();
      // one run: its least and greatest are its means
      for (TPlotData::TSeries& series : line.Measures) {
        series.Min = {};
        series.Max = {};
      }
      // Room is made first, so the list never exceeds MaxEarlier.
      if (earlier_.size() == MaxEarlier) earlier_.erase(earlier_.begin());
      earlier_.push_back(std::move(line));
    }
  }
  hasRun_ = true;
  current_ = config;
  reports_.clear();
  ++runCount_;
  ++version_;
}

void TRunHistory::Add(const TRoundReport& report) {
  if (!hasRun_) return;
  reports_.push_back(report);
  ++version_;
}

void TRunHistory::ClearEarlier() {
  earlier_.clear();
  earlier_.shrink_to_fit();
  ++version_;
}

TPlotData TRunHistory::CurrentData() const {
  TPlotData data;
  if (hasRun_) data.Add(current_, reports_);
  return data;
}
