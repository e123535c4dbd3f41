#pragma once

#include <functional>
#include <string>
#include <vector>

#include "run/LogView.h"

// A run's view without a window: nothing is drawn or shown step by step; the
// log lines and the reports go where the owner says, as the run makes them.
class THeadlessView final : public TLogView {
 public:
  using TLineSink = std::function<void(std::string_view line)>;
  using TReportSink = std::function<void(const TRoundReport& report, const TSociety& society,
                                         const TSpareThreads& threads)>;

  THeadlessView(TLineSink onLine, TReportSink onReport, std::string decimalSeparator = ".")
      : TLogView(std::move(decimalSeparator)),
        onLine_(std::move(onLine)),
        onReport_(std::move(onReport)) {}
  // Keeps the log lines in *log when given, and the reports in Reports().
  explicit THeadlessView(std::vector<std::string>* log = nullptr)
      : onReport_([this](const TRoundReport& report, const TSociety&, const TSpareThreads&) {
          reports_.push_back(report);
        }) {
    if (log != nullptr) onLine_ = [log](std::string_view line) { log->emplace_back(line); };
  }
  THeadlessView(const THeadlessView&) = delete;
  THeadlessView& operator=(const THeadlessView&) = delete;

  void ShowRound(std::int32_t) override {}
  void ShowStep(std::int32_t) override {}
  // The log's lines are made only when they are wanted.
  void LogStart(double entropy) override {
    if (onLine_) TLogView::LogStart(entropy);
  }
  void LogRound(const TRoundLog& round) override {
    if (onLine_) TLogView::LogRound(round);
  }
  void LogEnd() override {
    if (onLine_) TLogView::LogEnd();
  }
  void AppendLine(std::string_view line) override {
    if (onLine_) onLine_(line);
  }
  void StrategyMap() override {}
  void DrawMap(const TSociety&) override {}
  void DrawAgent(const TSociety&, int, int) override {}
  void Report(const TRoundReport& report, const TSociety& society,
              const TSpareThreads& threads) override {
    if (onReport_) onReport_(report, society, threads);
  }
  bool FollowsSteps() const override { return false; }

  std::vector<TRoundReport>& Reports() { return reports_; }

 private:
  TLineSink onLine_;
  TReportSink onReport_;
  std::vector<TRoundReport> reports_;
};
