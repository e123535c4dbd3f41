#include <QApplication>
#include <QAreaSeries>
#include <QBuffer>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QSvgGenerator>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <optional>

#include <vector>
#include "OutputFile.h"
#include "ResultPlot.h"

// Charts are drawn with Qt Charts on the offscreen platform, so plotting
// needs no display. Only society-run's --plot reaches this code.
namespace {

constexpr int ImageWidth = 1000;
constexpr int ChartHeight = 420;

const QColor& SeriesColor(std::size_t i) {
  static const QColor colors[] = {
      QColor(31, 119, 180),  QColor(214, 39, 40), QColor(44, 160, 44),   QColor(255, 127, 14),
      QColor(148, 103, 189), QColor(140, 86, 75), QColor(227, 119, 194), QColor(127, 127, 127),
      QColor(188, 189, 34),  QColor(23, 190, 207)};
  return colors[i % std::size(colors)];
}

// One chart of a band per combination: the mean as a line, the min-to-max
// range as a lighter area where a combination has several runs.
QChart* MakeChart(const TPlotData& data, TMeasure measure, const QString& title,
                  const QString& yTitle, const char* yFormat) {
  auto* chart = new QChart();
  chart->setTitle(title);
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->legend()->setAlignment(Qt::AlignRight);
  auto* xAxis = new QValueAxis();
  auto* yAxis = new QValueAxis();
  xAxis->setTitleText("Round");
  xAxis->setLabelFormat("%d");
  yAxis->setTitleText(yTitle);
  yAxis->setLabelFormat(yFormat);
  chart->addAxis(xAxis, Qt::AlignBottom);
  chart->addAxis(yAxis, Qt::AlignLeft);

  // Opinion changes are counted in rounds: the start has none.
  const std::size_t firstPoint = measure == TMeasure::Changed ? 1 : 0;
  double xMin = 0.0, xMax = 1.0, yMin = 0.0, yMax = 0.0;
  const auto& combinations = data.Combinations();
  for (std::size_t i = 0; i < combinations.size(); ++i) {
    const TPlotData::TCombination& combination = combinations[i];
    const TPlotData::TSeries& values = combination.Of(measure);
    const QColor color = SeriesColor(i);
    auto* mean = new QLineSeries();
    mean->setName(QString::fromStdString(data.Label(combination)));
    mean->setPen(QPen(color, 1.6));
    std::unique_ptr<QLineSeries> low, high;
    if (combination.Runs > 1) {
      low = std::make_unique<QLineSeries>();
      high = std::make_unique<QLineSeries>();
    }
    for (std::size_t point = firstPoint; point < values.Mean.size(); ++point) {
      const auto x = static_cast<double>(combination.Rounds[point]);
      mean->append(x, values.Mean[point]);
      if (low) {
        low->append(x, values.Min[point]);
        high->append(x, values.Max[point]);
      }
      if (point == firstPoint) xMin = i == 0 ? x : std::min(xMin, x);
      xMax = std::max(xMax, x);
      yMax = std::max(yMax, values.Max[point]);
    }
    if (low) {
      // The area series draws the two boundary series but does not own
      // them: they become its children.
      auto* area = new QAreaSeries(high.get(), low.get());
      high.release()->setParent(area);
      low.release()->setParent(area);
      QColor fill = color;
      fill.setAlpha(50);
      area->setBrush(fill);
      area->setPen(Qt::NoPen);
      chart->addSeries(area);
      area->attachAxis(xAxis);
      area->attachAxis(yAxis);
      for (QLegendMarker* marker : chart->legend()->markers(area)) marker->setVisible(false);
    }
    chart->addSeries(mean);
    mean->attachAxis(xAxis);
    mean->attachAxis(yAxis);
  }
  xAxis->setRange(xMin, xMax);
  // Round ticks at 1, 2 or 5 times a power of ten.
  const double rough = std::max(1.0, xMax / 5.0);
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  const double step = rough / power < 2 ? power : rough / power < 5 ? 2 * power : 5 * power;
  xAxis->setTickType(QValueAxis::TicksDynamic);
  xAxis->setTickAnchor(0.0);
  xAxis->setTickInterval(step);
  yAxis->setRange(yMin, yMax > 0 ? yMax * 1.05 : 1.0);
  yAxis->applyNiceNumbers();

  return chart;
}

}  // namespace

std::string SavePlot(const TPlotData& data, const TPlotOptions& options, const std::string& path) {
  if (data.Empty()) return "no finished runs to plot";
  // Qt's notes about the offscreen platform are no concern of the user's.
  const QtMessageHandler previousHandler =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  struct TRestore {
    QtMessageHandler handler;
    ~TRestore() { qInstallMessageHandler(handler); }
  } restore{previousHandler};
  std::optional<QApplication> application;
  if (QApplication::instance() == nullptr) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "society-run";
    static char* argv[] = {name, nullptr};
    application.emplace(argc, argv);
  }

  QString subject;
  if (data.Runs() == 1) {
    subject = QString(" (seed %1)").arg(data.Combinations().front().First.Seed);
  } else {
    subject = QString(": mean and min-max range of %1 runs").arg(data.Runs());
  }
  // The scene owns the charts and lays them out one above the other.
  QGraphicsScene scene;
  std::vector<QChart*> charts;
  for (const TMeasure measure : options.Measures) {
    const QString name = QString::fromUtf8(MeasureName(measure).data(),
                                           static_cast<qsizetype>(MeasureName(measure).size()));
    QChart* chart = MakeChart(data, measure, name + " per round" + subject, name,
                              measure == TMeasure::Entropy ? "%.2f" : "%d");
    scene.addItem(chart);
    chart->setGeometry(
        QRectF(0, static_cast<double>(charts.size()) * ChartHeight, ImageWidth, ChartHeight));
    chart->layout()->activate();
    charts.push_back(chart);
  }

  const QSize size(ImageWidth, static_cast<int>(charts.size()) * ChartHeight);
  const QRectF whole(QPointF(0, 0), QSizeF(size));
  auto paint = [&](QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(whole, Qt::white);
    scene.render(&painter, whole, whole);
  };
  // The picture is made in memory and written through a checked file that
  // is put in place only when whole.
  QBuffer bytes;
  bytes.open(QIODevice::WriteOnly);
  if (QString::fromStdString(path).endsWith(".svg")) {
    QSvgGenerator generator;
    generator.setOutputDevice(&bytes);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle("society-run");
    QPainter painter;
    if (!painter.begin(&generator)) return "cannot draw the plot";
    paint(painter);
    painter.end();
  } else {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    paint(painter);
    painter.end();
    if (!image.save(&bytes, "PNG")) return "cannot encode the plot as PNG";
  }
  try {
    TOutputFile file(path);
    file.Write(std::string_view(bytes.data().constData(), static_cast<std::size_t>(bytes.size())));
    file.Mark();
    file.Commit();
  } catch (const TOutputError& error) {
    return error.what();
  }
  return {};
}
