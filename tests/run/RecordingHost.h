#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/Society.h"
#include "run/LogView.h"
#include "run/RunInput.h"

// One call the run driver made on its host.
struct TCall {
  enum class TKind {
    ShowRound,
    ShowStep,
    AppendLine,
    StrategyMap,
    DrawMap,
    DrawAgent,
    Neumann,
    Report
  };
  TCall(TKind kind, std::int64_t a = 0, std::int64_t b = 0, std::string text = {})
      : Kind(kind), A(a), B(b), Text(std::move(text)) {}

  TKind Kind;
  std::int64_t A = 0;  // round, step, x, or the report's round
  std::int64_t B = 0;  // y, or the report's changes
  std::string Text;    // the log line

  bool operator==(const TCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TCall& call) {
  static const char* const names[] = {"ShowRound", "ShowStep",  "AppendLine", "StrategyMap",
                                      "DrawMap",   "DrawAgent", "Neumann",    "Report"};
  return out << names[static_cast<int>(call.Kind)] << '(' << call.A << ", " << call.B << ", \""
             << call.Text << "\")";
}

// A host that records every call in order. The neighbourhood answers come
// from a script indexed by the number of earlier questions, so a test can
// change the choice at any update. A test may also watch each call as it
// happens, with the society as the driver left it at that moment.
class TRecordingHost final : public TLogView, public TRunInput {
 public:
  using TScript = std::function<bool(std::int64_t question)>;
  using TWatcher = std::function<void(const TCall&, const TSociety*)>;

  explicit TRecordingHost(TScript neumann = [](std::int64_t) { return false; })
      : neumann_(std::move(neumann)) {}

  void ShowRound(std::int32_t round) override { Record({TCall::TKind::ShowRound, round}); }
  void ShowStep(std::int32_t step) override { Record({TCall::TKind::ShowStep, step}); }
  void AppendLine(std::string_view line) override {
    Record({TCall::TKind::AppendLine, 0, 0, std::string(line)});
  }
  void StrategyMap() override { Record({TCall::TKind::StrategyMap}); }
  void DrawMap(const TSociety& society) override {
    society_ = &society;
    Record({TCall::TKind::DrawMap});
  }
  void DrawAgent(const TSociety& society, int x, int y) override {
    society_ = &society;
    Record({TCall::TKind::DrawAgent, x, y});
  }
  bool NeumannChecked() override {
    const bool answer = neumann_(questions_++);
    Record({TCall::TKind::Neumann, answer ? 1 : 0});
    return answer;
  }
  void Report(const TRoundReport& report, const TSociety&, const TSpareThreads&) override {
    reports_.push_back(report);
    Record({TCall::TKind::Report, report.Round, report.Changed});
  }

  void Watch(TWatcher watcher) { watcher_ = std::move(watcher); }
  const std::vector<TCall>& Calls() const { return calls_; }
  const std::vector<TRoundReport>& Reports() const { return reports_; }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const TCall& call : calls_) {
      if (call.Kind == TCall::TKind::AppendLine) lines.push_back(call.Text);
    }
    return lines;
  }

 private:
  void Record(TCall call) {
    calls_.push_back(std::move(call));
    if (watcher_) watcher_(calls_.back(), society_);
  }

  TScript neumann_;
  TWatcher watcher_;
  std::int64_t questions_ = 0;
  const TSociety* society_ = nullptr;
  std::vector<TCall> calls_;
  std::vector<TRoundReport> reports_;
};
