/*
 * Splits a run's reports into work done at once and work held back: squares are painted on
 * arrival, while the numbers and log lines wait for Flush.
 */
#include "ui/FormRunView.h"

void TFormRunView::ShowRound(std::int32_t round) {
  round_ = round;
  roundShown_ = false;
}

void TFormRunView::ShowStep(std::int32_t step) {
  step_ = step;
  stepShown_ = false;
}

void TFormRunView::AppendLine(std::string_view line) {
  pendingLines_.append(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
}

void TFormRunView::StrategyMap() {
  map_.StrategyMap(client_.width(), client_.height());
}

void TFormRunView::DrawMap(const TSociety& society) {
  map_.DrawMap(society);
}

// Of several rounds or steps reported between two calls only the last reaches its box, whereas
// pendingLines_ keeps each log line in order.
void TFormRunView::Flush() {
  if (!roundShown_) {
    roundBox_.setText(QString::number(round_));
    roundShown_ = true;
  }
  if (!stepShown_) {
    stepBox_.setText(QString::number(step_));
    stepShown_ = true;
  }
  if (!pendingLines_.isEmpty()) {
    log_.AppendLines(pendingLines_);
    pendingLines_.clear();
  }
}
