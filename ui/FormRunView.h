#pragma once

#include <QLineEdit>
#include <QStringList>
#include <QWidget>
#include <cstdint>

#include "run/LogView.h"
#include "ui/MapBox.h"
#include "ui/RunHistory.h"
#include "ui/widgets/Memo.h"

// What a run shows in the window: the squares are drawn into the map's
// picture as the run reports them; the round and step boxes and the log are
// only recorded and brought up to date by Flush, once per slice of the run,
// when the screen is. The figures of each round go to the session's history
// for the chart as they come. The controls and the history are borrowed and
// must outlive the view.
class TFormRunView final : public TLogView {
 public:
  TFormRunView(QWidget& client, TMapBox& map, QLineEdit& roundBox, QLineEdit& stepBox, TMemo& log,
               TRunHistory& history)
      : client_(client),
        map_(map),
        roundBox_(roundBox),
        stepBox_(stepBox),
        log_(log),
        history_(history) {}

  void ShowRound(std::int32_t round) override;
  void ShowStep(std::int32_t step) override;
  void AppendLine(std::string_view line) override;
  // Black from the client area's top-left to its size, clipped to the map.
  void StrategyMap() override;
  void DrawMap(const TSociety& society) override;
  void DrawAgent(const TSociety& society, int x, int y) override { map_.DrawAgent(society, x, y); }
  void Report(const TRoundReport& report, const TSociety&, const TSpareThreads&) override {
    history_.Add(report);
  }

  // Shows what the run reported since the last call.
  void Flush();

 private:
  QWidget& client_;
  TMapBox& map_;
  QLineEdit& roundBox_;
  QLineEdit& stepBox_;
  TMemo& log_;
  TRunHistory& history_;

  std::int32_t round_ = 0;
  std::int32_t step_ = 0;
  bool roundShown_ = true;
  bool stepShown_ = true;
  QStringList pendingLines_;
};
