#include "ui/ChartWindow.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHideEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QStackedLayout>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <string>

#include "output/OutputFile.h"
#include "plot/PlotPicture.h"
#include "ui/Utf8Text.h"

TChartWindow::TChartWindow(TRunHistory& history, QWidget* parent)
    : QWidget(parent, Qt::Window), history_(history) {
  setObjectName(QStringLiteral("ChartWindow"));
  setWindowTitle(tr("Artificial society — chart"));
  setAttribute(Qt::WA_QuitOnClose, false);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);

  chart_ = new TPlotChartWidget(Measures(), TPlotChart::TOnesUnit::Share, this);
  chart_->setObjectName(QStringLiteral("Chart"));
  placeholder_ = new QLabel(tr("Entropy, share of 1s and opinion changes per round\n"
                               "are drawn here as the next run goes."),
                            this);
  placeholder_->setObjectName(QStringLiteral("ChartPlaceholder"));
  placeholder_->setAlignment(Qt::AlignCenter);
  placeholder_->setWordWrap(true);
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(placeholder_);
  stack_->addWidget(chart_);

  saveAction_ = new QAction(tr("&Save chart…"), this);
  saveAction_->setObjectName(QStringLiteral("SaveChartAction"));
  saveAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  saveAction_->setShortcutVisibleInContextMenu(true);
  connect(saveAction_, &QAction::triggered, this, &TChartWindow::SaveFigure);
  addAction(saveAction_);
  copyAction_ = new QAction(tr("&Copy chart"), this);
  copyAction_->setObjectName(QStringLiteral("CopyChartAction"));
  copyAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  copyAction_->setShortcutVisibleInContextMenu(true);
  connect(copyAction_, &QAction::triggered, this, &TChartWindow::CopyFigure);
  addAction(copyAction_);
  clearAction_ = new QAction(tr("C&lear earlier runs"), this);
  clearAction_->setObjectName(QStringLiteral("ClearEarlierAction"));
  clearAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  clearAction_->setShortcutVisibleInContextMenu(true);
  connect(clearAction_, &QAction::triggered, this, &TChartWindow::ClearEarlier);
  addAction(clearAction_);
  closeAction_ = new QAction(tr("Close c&hart"), this);
  closeAction_->setObjectName(QStringLiteral("CloseChartAction"));
  // the key that opens the chart closes it again
  closeAction_->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_G)});
  closeAction_->setShortcutVisibleInContextMenu(true);
  connect(closeAction_, &QAction::triggered, this, &QWidget::close);
  addAction(closeAction_);
}

std::vector<TMeasure> TChartWindow::Measures() {
  return {TMeasure::Entropy, TMeasure::Ones, TMeasure::Changed};
}

QSize TChartWindow::DefaultSize() {
  constexpr int Width = 480;
  TPlotData run;
  run.Add({}, {TRoundReport()});
  const std::vector<TPlotData::TCombination> earlier = run.Combinations();
  TPlotChart chart(Measures(), TPlotChart::TOnesUnit::Share);
  chart.SetData(run, &earlier);
  const QSizeF size = chart.Size();
  return {Width, static_cast<int>(std::lround(Width * size.height() / size.width()))};
}

void TChartWindow::ShareActions(const QList<QAction*>& actions) {
  shared_ = actions;
  addActions(actions);
}

void TChartWindow::SetFrameRate(double perSecond) {
  frameRate_ = perSecond > 1.0 ? perSecond : 60.0;
}

void TChartWindow::HistoryChanged() {
  if (!isVisible() || UpToDate() || timer_.isActive()) return;
  // The time a redraw costs, layout and painting, is allowed once in every
  // 1 / TimeShare of that time; never more than once a frame.
  const double cost = lastLayOutSeconds_ + chart_->LastPaintSeconds();
  const double interval = std::max(1.0 / frameRate_, cost / TimeShare);
  const double waited = static_cast<double>(sinceRefresh_.nsecsElapsed()) * 1e-9;
  const auto wait = static_cast<int>(std::ceil(std::max(0.0, interval - waited) * 1000.0));
  timer_.start(wait, Qt::PreciseTimer, this);
}

void TChartWindow::Refresh() {
  timer_.stop();
  sinceRefresh_.start();
  shownVersion_ = history_.Version();
  clearAction_->setEnabled(!history_.Earlier().empty());
  saveAction_->setEnabled(history_.HasRun());
  copyAction_->setEnabled(history_.HasRun());
  if (!history_.HasRun()) {
    stack_->setCurrentWidget(placeholder_);
    return;
  }
  data_ = history_.CurrentData();
  chart_->SetData(data_, &history_.Earlier());
  stack_->setCurrentWidget(chart_);
  lastLayOutSeconds_ = static_cast<double>(sinceRefresh_.nsecsElapsed()) * 1e-9;
}

namespace {

// The format by the path's ending, in any case ("chart.PNG").
std::optional<TPlotFormat> FigureFormatOf(const QString& path) {
  return PlotFormatOf(path.toLower().toStdString());
}

}  // namespace

QString TChartWindow::WriteFigure(const QString& path) const {
  if (!history_.HasRun()) return tr("No run has been made yet");
  const std::optional<TPlotFormat> format = FigureFormatOf(path);
  // pictures of pixels first, as the save dialog offers them
  if (!format) return tr("\"%1\" must end in %2").arg(path, Utf8Text(FigureEndings(true)));
  TPlotOptions options;
  options.Measures = Measures();
  std::string picture;
  try {
    picture = PlotPicture(history_.CurrentData(), options, *format, &history_.Earlier(),
                          TPlotChart::TOnesUnit::Share);
    WriteWholeFile(QFile::encodeName(path).toStdString(), picture);
  } catch (const std::exception& error) {
    return QString::fromLocal8Bit(error.what());
  }
  return {};
}

void TChartWindow::CopyFigure() const {
  if (!history_.HasRun()) return;
  TPlotOptions options;
  options.Measures = Measures();
  // at twice the screen's usual 96 dpi: sharp where it is pasted
  options.Dpi = 192;
  const std::string png = PlotPicture(history_.CurrentData(), options, TPlotFormat::Png,
                                      &history_.Earlier(), TPlotChart::TOnesUnit::Share);
  QImage image;
  image.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()),
                     "PNG");
  QGuiApplication::clipboard()->setImage(image);
}

void TChartWindow::SaveFigure() {
  TUserDialogs* dialogs = dialogs_ ? dialogs_() : nullptr;
  if (dialogs == nullptr || !history_.HasRun()) return;
  const QString folder = lastFolder_.isEmpty() ? QDir::currentPath() : lastFolder_;
  const QString name = QStringLiteral("society-chart-seed-%1.png").arg(history_.Current().Seed);
  // pictures of pixels first: the chart is saved as one unless another is chosen
  QStringList filters;
  for (const TFigureFormatRow& format : FigureFormatsInOrder(true)) {
    filters << QStringLiteral("%1 (*%2)").arg(Utf8Text(format.Files), Utf8Text(format.Ending));
  }
  const QString path = dialogs->SaveFileName(this, tr("Save chart"), QDir(folder).filePath(name),
                                             filters.join(QStringLiteral(";;")));
  if (path.isEmpty()) return;
  if (const QString error = WriteFigure(path); !error.isEmpty())
    dialogs->ShowError(this, tr("Save chart"), error);
  else
    lastFolder_ = QFileInfo(path).absolutePath();
}

void TChartWindow::ClearEarlier() {
  history_.ClearEarlier();
  Refresh();
}

void TChartWindow::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) {
    QWidget::timerEvent(event);
    return;
  }
  Refresh();
}

void TChartWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Refresh();
  emit ShownChanged(true);
}

void TChartWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // a minimised window still counts as shown
  if (event->spontaneous()) return;
  timer_.stop();
  emit ShownChanged(false);
}

void TChartWindow::ShowMenu(const QPoint& globalPos) {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("ChartMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addActions(shared_);
  menu->addSeparator();
  menu->addAction(saveAction_);
  menu->addAction(copyAction_);
  menu->addAction(clearAction_);
  menu->addAction(closeAction_);
  menu->popup(globalPos);
}

void TChartWindow::contextMenuEvent(QContextMenuEvent* event) {
  ShowMenu(event->globalPos());
  event->accept();
}
