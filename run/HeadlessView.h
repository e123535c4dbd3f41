#pragma once

#include <string>
#include <vector>

#include "RunView.h"

// A run's view without a window: nothing is drawn or shown step by step, the
// log lines are kept when a list is given, the reports always.
class THeadlessView final : public TRunView {
 public:
  explicit THeadlessView(std::vector<std::string>* log = nullptr) : log_(log) {}

  void ShowRound(std::int32_t) override {}
  void ShowStep(std::int32_t) override {}
  void AppendLine(std::string_view line) override {
    if (log_ != nullptr) log_->emplace_back(line);
  }
  void StrategyMap() override {}
  void DrawMap(const TSociety&) override {}
  void DrawAgent(const TSociety&, int, int) override {}
  void Report(const TRoundReport& report, const TSociety&) override { reports_.push_back(report); }
  bool FollowsSteps() const override { return false; }

  std::vector<TRoundReport>& Reports() { return reports_; }

 private:
  std::vector<std::string>* log_;
  std::vector<TRoundReport> reports_;
};
