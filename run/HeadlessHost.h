#pragma once

#include <string>
#include <vector>

#include "RunHost.h"

// The surroundings of a run without a window: nothing is drawn or shown, the
// log lines are kept when a list is given, the reports always. The
// neighbourhood is fixed for the whole run.
class THeadlessHost final : public TRunHost {
 public:
  THeadlessHost(bool neumann, std::vector<std::string>* log) : neumann_(neumann), log_(log) {}

  void ShowRound(std::int32_t) override {}
  void ShowStep(std::int32_t) override {}
  void AppendLine(std::string_view line) override {
    if (log_ != nullptr) log_->emplace_back(line);
  }
  void StrategyMap() override {}
  void DrawMap(const TSociety&) override {}
  void DrawAgent(const TSociety&, int, int) override {}
  bool NeumannChecked() override { return neumann_; }
  void Report(const TRoundReport& report) override { reports_.push_back(report); }

  std::vector<TRoundReport>& Reports() { return reports_; }

 private:
  bool neumann_;
  std::vector<std::string>* log_;
  std::vector<TRoundReport> reports_;
};
