#pragma once

#include <string>
#include <string_view>

#include "run/RunLog.h"
#include "run/RunView.h"

// A view that keeps the run's log: it makes the log's lines from the run's
// events, with its decimal separator, and takes them one by one.
class TLogView : public TRunView {
 public:
  explicit TLogView(std::string decimalSeparator = ".") : separator_(std::move(decimalSeparator)) {}

  void SetDecimalSeparator(std::string separator) { separator_ = std::move(separator); }

  void LogStart(double entropy) override { AppendLine(RunLog::StartLine(entropy, separator_)); }
  void LogRound(const TRoundLog& round) override {
    AppendLine(RunLog::RoundLine(round.Round, round.Changed, round.Entropy, separator_));
    AppendLine(RunLog::TallyLine(round.Tally11, round.Tally22, round.Tally32));
  }
  void LogEnd() override { AppendLine(RunLog::EndLine); }

  // Takes each line of the log, without its line end.
  virtual void AppendLine(std::string_view line) = 0;

 private:
  std::string separator_;
};
