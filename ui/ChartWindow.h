#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/PlotChartWidget.h"
#include "ui/RunHistory.h"
#include "ui/UserDialogs.h"

class QAction;
class QLabel;
class QStackedLayout;

// The window's live chart, a window of its own: entropy, share of 1s and
// opinion changes per round of the current run, drawn as its rounds end,
// with the earlier runs of the session in grey behind them. It draws the
// history it is given with the same chart as society-run's plots.
//
// Redrawing is paced: never more often than the display refreshes, and less
// often when drawing takes long, so that the chart costs a fast run a small
// share of the thread they share. Hidden, it does nothing; shown again, it
// catches up at once. The history is borrowed and must outlive the window.
class TChartWindow : public QWidget {
  Q_OBJECT

 public:
  // At most this share of the window's thread goes to redrawing the chart.
  static constexpr double TimeShare = 0.05;

  explicit TChartWindow(TRunHistory& history, QWidget* parent = nullptr);

  // The panels: entropy, the share of 1s and the opinion changes.
  static std::vector<TMeasure> Measures();
  // The size it opens at: 480 pixels wide and as high as the chart of a run
  // with earlier ones is at that width.
  static QSize DefaultSize();

  // The history has grown or changed: redraw when the pace allows.
  void HistoryChanged();
  // Redraw now with the history as it is.
  void Refresh();
  // Forgets the earlier runs, keeping the current one.
  void ClearEarlier();
  void SetFrameRate(double perSecond);
  // Entries of the main window that also work here: their keys act in this
  // window too, and its menu offers them.
  void ShareActions(const QList<QAction*>& actions);
  // Where the dialogs come from, asked each time one is needed.
  void SetDialogs(std::function<TUserDialogs*()> dialogs) { dialogs_ = std::move(dialogs); }

  // The chart as a figure, drawn as society-run --plot draws it: the
  // current run, with the earlier runs in grey. The format follows the
  // path's extension (.png, .svg or .pdf); PNG at the chart's 300 dpi.
  // Writes path only once the whole file is made. Returns what went wrong,
  // empty on success.
  QString WriteFigure(const QString& path) const;
  // The chart as a picture on the clipboard.
  void CopyFigure() const;
  // Asks where, then writes the figure there.
  void SaveFigure();
  const TPlotChartWidget& Chart() const { return *chart_; }
  // Whether the chart shows the history's latest state.
  bool UpToDate() const { return shownVersion_ == history_.Version(); }
  // Opens the context menu at a position on the screen; it deletes itself
  // once closed.
  void ShowMenu(const QPoint& globalPos);

 signals:
  void ShownChanged(bool shown);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  TRunHistory& history_;
  TPlotChartWidget* chart_ = nullptr;
  QLabel* placeholder_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  QAction* saveAction_ = nullptr;
  QAction* copyAction_ = nullptr;
  QAction* clearAction_ = nullptr;
  QAction* closeAction_ = nullptr;
  QList<QAction*> shared_;
  std::function<TUserDialogs*()> dialogs_;
  QString lastFolder_;

  // The current run's data as the chart borrows it, rebuilt at each redraw.
  TPlotData data_;
  std::uint64_t shownVersion_ = 0;
  double frameRate_ = 60.0;
  double lastLayOutSeconds_ = 0.0;
  QElapsedTimer sinceRefresh_;
  QBasicTimer timer_;
};
