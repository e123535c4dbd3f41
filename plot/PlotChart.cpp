#include "plot/PlotChart.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace {

// Sizes in points at the printed width.
constexpr double Margin = 4.0;
constexpr double PanelHeight = 84.0;
constexpr double PanelGap = 8.0;
constexpr double TickLength = 2.5;
constexpr double MinorTickLength = 1.5;
constexpr double TickLabelGap = 1.5;
constexpr double AxisTitleGap = 3.0;
constexpr double TitleGap = 5.0;
constexpr double LegendGap = 6.0;
constexpr double LegendSample = 18.0;
constexpr double LegendSampleGap = 3.0;
constexpr double LegendColumnGap = 9.0;
constexpr double LegendRowGap = 1.0;
// On a logarithmic axis with a line for 0: the 0 line above the plot area's
// bottom, and the logarithmic range's bottom above it.
constexpr double ZeroOffset = 2.5;
constexpr double ZeroBand = 11.0;

constexpr double TitlePoints = 8.0;
constexpr double NotePoints = 7.0;
constexpr double AxisTitlePoints = 8.0;
constexpr double TickPoints = 7.0;
constexpr double LegendPoints = 7.0;
constexpr double LetterPoints = 8.0;

constexpr double LineWidth = 1.0;
constexpr double AxisWidth = 0.6;
constexpr double GridWidth = 0.4;
const QColor GridColor(225, 225, 225);
constexpr int BandAlpha = 46;  // of 255
// Earlier runs of a live chart: thin, pale, behind everything drawn in colour.
constexpr double GreyedWidth = 0.6;
const QColor GreyedLine(0xBB, 0xBB, 0xBB);

// The Okabe-Ito colours without their yellow, which is too pale on white.
const std::array<QColor, TPlotChart::ColorCount> Colors = {
    QColor(0x00, 0x72, 0xB2), QColor(0xD5, 0x5E, 0x00), QColor(0x00, 0x9E, 0x73),
    QColor(0xCC, 0x79, 0xA7), QColor(0xE6, 0x9F, 0x00), QColor(0x56, 0xB4, 0xE9),
    QColor(0x00, 0x00, 0x00)};

// Dash patterns in line widths.
QList<qreal> DashPattern(int dash) {
  switch (dash) {
    case 1:
      return {5.0, 2.2};
    case 2:
      return {1.2, 1.6};
    case 3:
      return {5.0, 1.8, 1.2, 1.8};
    default:
      return {5.0, 1.6, 1.2, 1.6, 1.2, 1.6};
  }
}

QPen SeriesPen(const TPlotChart::TSeriesStyle& style) {
  QPen pen(style.Color, LineWidth);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::RoundJoin);
  if (style.Dash != 0) pen.setDashPattern(DashPattern(style.Dash));
  return pen;
}

QColor BandColor(const QColor& color) {
  QColor band = color;
  band.setAlpha(BandAlpha);
  return band;
}

// Measures of text in points.
struct TMetrics {
  explicit TMetrics(double points, bool bold = false) : metrics(TPlotChart::Font(points, bold)) {}
  double Width(const QString& text) const { return metrics.horizontalAdvance(text) / 100.0; }
  double Ascent() const { return metrics.ascent() / 100.0; }
  double Descent() const { return metrics.descent() / 100.0; }
  double LineSpacing() const { return metrics.lineSpacing() / 100.0; }
  QFontMetricsF metrics;
};

double TextWidth(const TPlotChart::TText& text) {
  return TMetrics(text.Points, text.Bold).Width(text.Text);
}

// Breaks text into lines no wider than width at its spaces; a word wider
// than width gets a line of its own.
std::vector<TPlotChart::TText> Wrap(const QString& text, double points, bool bold, double width) {
  const TMetrics metrics(points, bold);
  std::vector<TPlotChart::TText> lines;
  QString line;
  for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
    const QString longer = line.isEmpty() ? word : line + ' ' + word;
    if (!line.isEmpty() && metrics.Width(longer) > width) {
      lines.push_back({line, points, bold});
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.isEmpty() || lines.empty()) lines.push_back({line, points, bold});
  return lines;
}

// Draws text with its baseline's left end at at, turned by angle degrees.
void DrawText(QPainter& painter, const TPlotChart::TText& text, QPointF at, double angle = 0.0) {
  painter.save();
  painter.translate(at);
  if (angle != 0.0) painter.rotate(angle);
  painter.scale(0.01, 0.01);
  painter.setFont(TPlotChart::Font(text.Points, text.Bold));
  painter.setPen(Qt::black);
  painter.drawText(QPointF(0.0, 0.0), text.Text);
  painter.restore();
}

// A step of 1, 2, 2.5 or 5 times a power of ten of at least rough (2.5 only
// where allowFraction: a step of whole rounds stays whole).
double NiceStep(double rough, bool allowQuarter) {
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (factor == 2.5 && !allowQuarter) continue;
    if (factor * power >= rough * (1.0 - 1e-9)) return factor * power;
  }
  return 10.0 * power;
}

// The decimals that show every multiple of step exactly.
int Decimals(double step) {
  for (int decimals = 0; decimals < 8; ++decimals) {
    const double scaled = step * std::pow(10.0, decimals);
    if (std::abs(scaled - std::round(scaled)) < 1e-6 * scaled) return decimals;
  }
  return 8;
}

QString Number(double value, int decimals) {
  if (value == 0.0) value = 0.0;  // no "-0"
  return QString::number(value, 'f', decimals);
}

QString Superscript(int exponent) {
  static const QString digits = QStringLiteral(u"⁰¹²³⁴⁵⁶⁷⁸⁹");
  QString text = exponent < 0 ? QStringLiteral(u"⁻") : QString();
  for (const QChar digit : QString::number(std::abs(exponent))) {
    text += digits[digit.digitValue()];
  }
  return text;
}

// A power of ten as a tick's label: written out from 0.001 to 100000,
// else as 10 with its exponent.
QString PowerOfTen(int exponent) {
  if (exponent >= -3 && exponent <= 5)
    return Number(std::pow(10.0, exponent), std::max(0, -exponent));
  return "10" + Superscript(exponent);
}

// The measure's axis title and its unit.
struct TAxisName {
  const char* Name;
  const char* Unit;
};
TAxisName AxisName(TMeasure measure, TPlotChart::TOnesUnit onesUnit) {
  switch (measure) {
    case TMeasure::Entropy:
      return {"Entropy", "nats"};
    case TMeasure::Changed:
      return {"Changes", "agents"};
    case TMeasure::Ones:
      if (onesUnit == TPlotChart::TOnesUnit::Share) return {"Share of 1s", ""};
      return {"Ones", "agents"};
    case TMeasure::Clusters:
      return {"Clusters", ""};
    case TMeasure::Largest:
      return {"Largest cluster", "agents"};
    case TMeasure::Interface:
      return {"Interface", "pairs"};
  }
  return {"", ""};
}

// Opinion changes are counted in rounds: the start has none to show.
bool Shown(TMeasure measure, std::int32_t round) {
  return measure != TMeasure::Changed || round > 0;
}

// The settings in the order TPlotData::Describe names them.
constexpr std::array<bool TPlotData::TVarying::*, 6> SettingFlags = {
    &TPlotData::TVarying::Side,          &TPlotData::TVarying::Rounds,
    &TPlotData::TVarying::Initial,       &TPlotData::TVarying::Traits,
    &TPlotData::TVarying::Neighbourhood, &TPlotData::TVarying::Mutation};

double SettingValue(const TRunConfig& run, std::size_t setting) {
  switch (setting) {
    case 0:
      return run.Side;
    case 1:
      return run.Settings.Rounds;
    case 2:
      return run.Settings.InitialShare;
    case 3:
      return run.Settings.DimSize;
    case 4:
      return run.Neumann ? 1.0 : 0.0;
    default:
      return run.Settings.Mutation;
  }
}

QString Text(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QFont TPlotChart::Font(double points, bool bold) {
  QFont font;
  font.setFamilies({"Liberation Sans", "Arial", "Helvetica", "DejaVu Sans"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(static_cast<int>(std::lround(points * 100.0)));
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::PreferOutline);
  return font;
}

TPlotChart::TPlotChart(std::vector<TMeasure> measures, TOnesUnit onesUnit)
    : measures_(std::move(measures)), onesUnit_(onesUnit) {}

QColor TPlotChart::GreyedColor() {
  return GreyedLine;
}

double TPlotChart::PanelValue(TMeasure measure, const TRunConfig& run, double value) const {
  if (measure == TMeasure::Ones && onesUnit_ == TOnesUnit::Share) {
    return value / (static_cast<double>(run.Side) * static_cast<double>(run.Side));
  }
  return value;
}

TPlotChart::TStyling TPlotChart::Styling(const TPlotData& data) {
  const auto& combinations = data.Combinations();
  TStyling styling;
  styling.Styles.resize(combinations.size());
  const TPlotData::TVarying varying = data.Varying();
  // The place of key among keys, added at the end when new.
  auto place = [](std::vector<std::vector<double>>& keys, const std::vector<double>& key) {
    const auto found = std::find(keys.begin(), keys.end(), key);
    if (found != keys.end()) return static_cast<std::size_t>(found - keys.begin());
    keys.push_back(key);
    return keys.size() - 1;
  };
  int varyingCount = 0;
  for (const auto flag : SettingFlags) varyingCount += varying.*flag ? 1 : 0;
  if (varyingCount >= 2) {
    for (std::size_t dashSetting = SettingFlags.size(); dashSetting-- > 0;) {
      if (!(varying.*SettingFlags[dashSetting])) continue;
      std::vector<std::vector<double>> dashKeys, colorKeys;
      std::vector<std::size_t> dashes, colors;
      for (const TPlotData::TCombination& combination : combinations) {
        std::vector<double> others;
        for (std::size_t s = 0; s < SettingFlags.size(); ++s) {
          if (varying.*SettingFlags[s] && s != dashSetting) {
            others.push_back(SettingValue(combination.First, s));
          }
        }
        dashes.push_back(place(dashKeys, {SettingValue(combination.First, dashSetting)}));
        colors.push_back(place(colorKeys, others));
      }
      if (dashKeys.size() <= DashCount && colorKeys.size() <= ColorCount) {
        for (std::size_t i = 0; i < combinations.size(); ++i) {
          styling.Styles[i] = {Colors[colors[i]], static_cast<int>(dashes[i])};
        }
        styling.DashSetting = static_cast<int>(dashSetting);
        styling.Row = colors;
        styling.Column = dashes;
        return styling;
      }
    }
  }
  for (std::size_t i = 0; i < combinations.size(); ++i) {
    styling.Styles[i] = {Colors[i % ColorCount], static_cast<int>((i / ColorCount) % DashCount)};
  }
  return styling;
}

void TPlotChart::SetData(const TPlotData& data,
                         const std::vector<TPlotData::TCombination>* greyed) {
  data_ = &data;
  greyed_ = greyed != nullptr && !greyed->empty() ? greyed : nullptr;
  const auto& combinations = data.Combinations();
  styling_ = Styling(data);

  // The title: the lattice and the runs, then the settings all share.
  title_.clear();
  roundsEnd_ = 1.0;
  const double textWidth = Width - 2.0 * Margin;
  if (!combinations.empty()) {
    int lowSide = combinations.front().First.Side, highSide = lowSide;
    std::int64_t fewest = combinations.front().Runs, most = fewest;
    std::int32_t longest = 1;
    bool bands = false;
    for (const TPlotData::TCombination& combination : combinations) {
      lowSide = std::min(lowSide, combination.First.Side);
      highSide = std::max(highSide, combination.First.Side);
      fewest = std::min(fewest, combination.Runs);
      most = std::max(most, combination.Runs);
      longest = std::max(longest, combination.First.Settings.Rounds);
      bands |= combination.Runs > 1;
    }
    QString heading = lowSide == highSide
                          ? QString::fromUtf8("%1 × %1 lattice").arg(lowSide)
                          : QString("lattice sides %1 to %2").arg(lowSide).arg(highSide);
    heading[0] = heading[0].toUpper();
    if (data.Runs() == 1) {
      heading += QString(", 1 run (seed %1)").arg(combinations.front().First.Seed);
    } else {
      heading += QString(", %1 runs").arg(data.Runs());
      if (combinations.size() > 1) {
        heading += fewest == most ? QString(" (%1 per setting)").arg(most)
                                  : QString(" (%1 to %2 per setting)").arg(fewest).arg(most);
      }
    }
    title_ = Wrap(heading, TitlePoints, true, textWidth);
    QString note = Text(data.Shared(false));
    if (bands) note += QString(note.isEmpty() ? "" : "; ") + "line: mean, band: min to max";
    if (!note.isEmpty()) {
      for (const TText& line : Wrap(note, NotePoints, false, textWidth)) title_.push_back(line);
    }
    if (greyed_ != nullptr) {
      // a line of its own, which a live chart's settings do not push about
      const std::size_t earlier = greyed_->size();
      const QString grey =
          QString(earlier == 1 ? "grey: %1 earlier run" : "grey: %1 earlier runs").arg(earlier);
      for (const TText& line : Wrap(grey, NotePoints, false, textWidth)) title_.push_back(line);
    }
    roundsEnd_ = longest;
  }

  // The panels' axes, then the left margin that the widest of them needs,
  // so that every plot area has the same left edge and width.
  panels_.assign(measures_.size(), TPanel());
  double tickLabels = 0.0, axisTitles = 0.0;
  const TMetrics tickMetrics(TickPoints);
  const TMetrics letterMetrics(LetterPoints, true);
  for (std::size_t p = 0; p < measures_.size(); ++p) {
    TPanel& panel = panels_[p];
    panel.Measure = measures_[p];
    LayOutPanel(panel, 0.0);
    for (const TTick& tick : panel.Ticks)
      tickLabels = std::max(tickLabels, tickMetrics.Width(tick.Label));
    // The title beside the panel's letter, on one line when it fits at
    // 8 pt or a little smaller, else on two.
    const TAxisName name = AxisName(panel.Measure, onesUnit_);
    QString title = name.Name;
    QString unit = name.Unit;
    if (panel.ScaleExponent != 0) {
      unit = "10" + Superscript(panel.ScaleExponent) + (unit.isEmpty() ? "" : " ") + unit;
    }
    if (!unit.isEmpty()) title += " (" + unit + ")";
    const double room = PanelHeight - letterMetrics.LineSpacing() - 2.0;
    panel.Title.clear();
    for (const double points : {AxisTitlePoints, 7.5, SmallestText}) {
      if (TMetrics(points).Width(title) <= room) {
        panel.Title = {{title, points, false}};
        break;
      }
    }
    if (panel.Title.empty()) panel.Title = Wrap(title, SmallestText, false, room);
    axisTitles = std::max(axisTitles, static_cast<double>(panel.Title.size()) *
                                          TMetrics(panel.Title.front().Points).LineSpacing());
  }
  axisTitleX_ = Margin;
  plotLeft_ = Margin + std::max(axisTitles, letterMetrics.Width("m")) + AxisTitleGap + tickLabels +
              TickLabelGap + TickLength;

  // The round axis under the last panel: whole rounds, about five ticks,
  // fewer where their labels would meet.
  const double plotWidth = Width - Margin - plotLeft_;
  for (double roundStep = NiceStep(std::max(1.0, roundsEnd_ / 5.0), false);;
       roundStep = NiceStep(roundStep * 1.01, false)) {
    roundTicks_.clear();
    double widest = 0.0;
    for (double round = 0.0; round <= roundsEnd_ * (1.0 + 1e-12); round += roundStep) {
      roundTicks_.push_back({round, Number(round, 0)});
      widest = std::max(widest, tickMetrics.Width(roundTicks_.back().Label));
    }
    if (widest + 4.0 <= roundStep / roundsEnd_ * plotWidth || roundTicks_.size() <= 2) break;
  }
  // Room on the right for half the last round's label.
  const double lastLabel =
      roundTicks_.empty() ? 0.0 : tickMetrics.Width(roundTicks_.back().Label) / 2.0;
  plotRight_ = Width - std::max(Margin + 2.0, lastLabel + Margin);

  double top = Margin;
  for (const TText& line : title_) top += TMetrics(line.Points, line.Bold).LineSpacing();
  if (!title_.empty()) top += TitleGap;
  for (TPanel& panel : panels_) {
    LayOutPanel(panel, top);
    top += PanelHeight + PanelGap;
  }
  top -= PanelGap;
  roundLabelsY_ = top + TickLength + TickLabelGap + tickMetrics.Ascent();
  const TMetrics axisTitleMetrics(AxisTitlePoints);
  roundTitleY_ = roundLabelsY_ + tickMetrics.Descent() + 1.5 + axisTitleMetrics.Ascent();
  top = roundTitleY_ + axisTitleMetrics.Descent();

  top = LayOutLegend(top);
  height_ = std::ceil(top + Margin);
}

double TPlotChart::LayOutLegend(double top) {
  legend_.clear();
  legendHeadings_.clear();
  const auto& combinations = data_->Combinations();
  // One combination is named by the title.
  if (combinations.size() < 2) return top;
  top += LegendGap;
  double bottom = top;
  if (styling_.DashSetting >= 0 && LayOutGrid(top, bottom)) return bottom;

  // A list of every combination, in rows of as many columns as fit, each
  // name wrapped where it is wider than the figure.
  const double textWidth = Width - 2.0 * Margin;
  const TMetrics metrics(LegendPoints);
  const double textRoom = textWidth - LegendSample - LegendSampleGap;
  double entryWidth = 0.0;
  for (std::size_t i = 0; i < combinations.size(); ++i) {
    TLegendEntry entry;
    entry.Combination = i;
    entry.Style = styling_.Styles[i];
    entry.Band = combinations[i].Runs > 1;
    entry.Lines = Wrap(Text(data_->Label(combinations[i])), LegendPoints, false, textRoom);
    double widest = 0.0;
    for (const TText& line : entry.Lines) widest = std::max(widest, TextWidth(line));
    entryWidth = std::max(entryWidth, LegendSample + LegendSampleGap + widest);
    legend_.push_back(entry);
  }
  std::size_t columns = std::max<std::size_t>(
      1, static_cast<std::size_t>((textWidth + LegendColumnGap) / (entryWidth + LegendColumnGap)));
  columns = std::min(columns, legend_.size());
  const double blockWidth = static_cast<double>(columns) * entryWidth +
                            static_cast<double>(columns - 1) * LegendColumnGap;
  const double left = (Width - blockWidth) / 2.0;
  for (std::size_t row = 0; row * columns < legend_.size(); ++row) {
    std::size_t lines = 1;
    for (std::size_t column = 0; column < columns; ++column) {
      const std::size_t i = row * columns + column;
      if (i >= legend_.size()) break;
      TLegendEntry& entry = legend_[i];
      const double x = left + static_cast<double>(column) * (entryWidth + LegendColumnGap);
      entry.Sample = QRectF(x, top, LegendSample, metrics.LineSpacing());
      lines = std::max(lines, entry.Lines.size());
    }
    top += static_cast<double>(lines) * metrics.LineSpacing() + LegendRowGap;
  }
  return top - LegendRowGap;
}

// The legend as a grid: a column per value of the dash's setting, a row per
// colour, named by the other settings; false when it is wider than the
// figure.
bool TPlotChart::LayOutGrid(double top, double& bottom) {
  const auto& combinations = data_->Combinations();
  const TPlotData::TVarying varying = data_->Varying();
  const auto dashSetting = static_cast<std::size_t>(styling_.DashSetting);
  TPlotData::TVarying dashOnly, others = varying;
  dashOnly.*SettingFlags[dashSetting] = true;
  others.*SettingFlags[dashSetting] = false;
  std::vector<QString> rows, columns;
  for (std::size_t i = 0; i < combinations.size(); ++i) {
    const std::size_t row = styling_.Row[i], column = styling_.Column[i];
    if (row >= rows.size()) rows.resize(row + 1);
    if (column >= columns.size()) columns.resize(column + 1);
    rows[row] = Text(TPlotData::Describe(combinations[i].First, others));
    columns[column] = Text(TPlotData::Describe(combinations[i].First, dashOnly));
  }
  const TMetrics metrics(LegendPoints);
  double rowHeadings = 0.0, columnWidth = LegendSample;
  for (const QString& row : rows) rowHeadings = std::max(rowHeadings, metrics.Width(row));
  for (const QString& column : columns) columnWidth = std::max(columnWidth, metrics.Width(column));
  const double gridWidth =
      rowHeadings + static_cast<double>(columns.size()) * (LegendColumnGap + columnWidth);
  if (gridWidth > Width - 2.0 * Margin) return false;

  const double left = (Width - gridWidth) / 2.0;
  auto columnLeft = [&](std::size_t column) {
    return left + rowHeadings + LegendColumnGap +
           static_cast<double>(column) * (columnWidth + LegendColumnGap);
  };
  const double rowHeight = metrics.LineSpacing() + LegendRowGap;
  for (std::size_t column = 0; column < columns.size(); ++column) {
    const TText heading{columns[column], LegendPoints, false};
    legendHeadings_.push_back(
        {heading, QPointF(columnLeft(column) + (columnWidth - TextWidth(heading)) / 2.0,
                          top + metrics.Ascent())});
  }
  for (std::size_t row = 0; row < rows.size(); ++row) {
    legendHeadings_.push_back(
        {{rows[row], LegendPoints, false},
         QPointF(left, top + static_cast<double>(row + 1) * rowHeight + metrics.Ascent())});
  }
  for (std::size_t i = 0; i < combinations.size(); ++i) {
    TLegendEntry entry;
    entry.Combination = i;
    entry.Style = styling_.Styles[i];
    entry.Band = combinations[i].Runs > 1;
    entry.Sample = QRectF(columnLeft(styling_.Column[i]) + (columnWidth - LegendSample) / 2.0,
                          top + static_cast<double>(styling_.Row[i] + 1) * rowHeight, LegendSample,
                          metrics.LineSpacing());
    legend_.push_back(entry);
  }
  bottom = top + static_cast<double>(rows.size() + 1) * rowHeight - LegendRowGap;
  return true;
}

void TPlotChart::LayOutPanel(TPanel& panel, double top) const {
  panel.Area = QRectF(QPointF(plotLeft_, top), QPointF(plotRight_, top + PanelHeight));
  panel.Logarithmic = panel.Measure == TMeasure::Changed;
  panel.Ticks.clear();
  // The values drawn: means, and the bands' edges where there are bands.
  double low = HUGE_VAL, high = -HUGE_VAL, lowPositive = HUGE_VAL;
  bool zero = false;
  auto include = [&](double value) {
    low = std::min(low, value);
    high = std::max(high, value);
    if (value > 0.0) lowPositive = std::min(lowPositive, value);
    zero |= value <= 0.0;
  };
  if (data_ != nullptr) {
    for (const TPlotData::TCombination& combination : data_->Combinations()) {
      const TPlotData::TSeries& series = combination.Of(panel.Measure);
      for (std::size_t i = 0; i < series.Mean.size(); ++i) {
        if (!Shown(panel.Measure, combination.Rounds[i])) continue;
        for (const double value :
             {series.Mean[i], combination.Runs > 1 ? series.Min[i] : series.Mean[i],
              combination.Runs > 1 ? series.Max[i] : series.Mean[i]}) {
          include(PanelValue(panel.Measure, combination.First, value));
        }
      }
    }
  }
  if (greyed_ != nullptr) {
    for (const TPlotData::TCombination& run : *greyed_) {
      const TPlotData::TSeries& series = run.Of(panel.Measure);
      for (std::size_t i = 0; i < series.Mean.size() && run.Rounds[i] <= roundsEnd_; ++i) {
        if (Shown(panel.Measure, run.Rounds[i])) {
          include(PanelValue(panel.Measure, run.First, series.Mean[i]));
        }
      }
    }
  }
  const TMetrics tickMetrics(TickPoints);
  if (panel.Logarithmic) {
    panel.ZeroLine = zero;
    if (lowPositive == HUGE_VAL) {
      panel.Low = 0.0;
      panel.High = 1.0;
    } else {
      panel.Low = std::floor(std::log10(lowPositive) + 1e-9);
      panel.High = std::ceil(std::log10(high) - 1e-9);
      if (panel.High <= panel.Low) panel.High = panel.Low + 1.0;
    }
    panel.ZeroY = panel.Area.bottom() - ZeroOffset;
    if (panel.ZeroLine) panel.Ticks.push_back({0.0, "0"});
    // Every decade labelled where there is room, else every second or more.
    const double logHeight = PanelHeight - (panel.ZeroLine ? ZeroBand : 0.0);
    const int decades = static_cast<int>(panel.High - panel.Low);
    const double perDecade = logHeight / decades;
    const int every =
        std::max(1, static_cast<int>(std::ceil(1.6 * tickMetrics.LineSpacing() / perDecade)));
    for (int exponent = static_cast<int>(panel.Low); exponent <= static_cast<int>(panel.High);
         ++exponent) {
      const bool labelled = (exponent - static_cast<int>(panel.Low)) % every == 0;
      panel.Ticks.push_back(
          {std::pow(10.0, exponent), labelled ? PowerOfTen(exponent) : QString()});
      if (perDecade >= 18.0 && exponent < static_cast<int>(panel.High)) {
        for (int factor = 2; factor <= 9; ++factor) {
          panel.Ticks.push_back({factor * std::pow(10.0, exponent), QString()});
        }
      }
    }
    return;
  }
  panel.ZeroLine = false;
  if (low == HUGE_VAL || (panel.Measure == TMeasure::Ones && onesUnit_ == TOnesUnit::Share)) {
    low = 0.0;
    high = 1.0;
  }
  // Counts start at 0 unless they all lie far above it.
  if (low >= 0.0 && low < 0.4 * high) low = 0.0;
  if (high - low < 1e-9 * std::max(1.0, std::abs(high))) {
    high = low + std::max(1.0, std::abs(low) * 0.1);
  }
  const double step = NiceStep((high - low) / 4.0, true);
  panel.Low = std::floor(low / step + 1e-9) * step;
  panel.High = std::ceil(high / step - 1e-9) * step;
  // Large counts are labelled in thousands or millions, said in the title.
  const double largest = std::max(std::abs(panel.Low), std::abs(panel.High));
  panel.ScaleExponent =
      largest >= 10000.0 ? 3 * static_cast<int>(std::floor(std::log10(largest) / 3.0)) : 0;
  const double scale = std::pow(10.0, panel.ScaleExponent);
  const int decimals = Decimals(step / scale);
  const int steps = static_cast<int>(std::lround((panel.High - panel.Low) / step));
  for (int i = 0; i <= steps; ++i) {
    const double value = panel.Low + i * step;
    panel.Ticks.push_back({value, Number(value / scale, decimals)});
  }
}

double TPlotChart::X(double round) const {
  return plotLeft_ + round / roundsEnd_ * (plotRight_ - plotLeft_);
}

double TPlotChart::Y(const TPanel& panel, double value) {
  const QRectF& area = panel.Area;
  if (!panel.Logarithmic) {
    return area.bottom() - (value - panel.Low) / (panel.High - panel.Low) * area.height();
  }
  if (value <= 0.0) return panel.ZeroLine ? panel.ZeroY : area.bottom();
  const double bottom = area.bottom() - (panel.ZeroLine ? ZeroBand : 0.0);
  return bottom -
         (std::log10(value) - panel.Low) / (panel.High - panel.Low) * (bottom - area.top());
}

void TPlotChart::Paint(QPainter& painter) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.fillRect(QRectF(QPointF(0.0, 0.0), Size()), Qt::white);
  if (data_ == nullptr) {
    painter.restore();
    return;
  }
  double y = Margin;
  for (const TText& line : title_) {
    const TMetrics metrics(line.Points, line.Bold);
    y += metrics.Ascent();
    DrawText(painter, line, QPointF((Width - TextWidth(line)) / 2.0, y));
    y += metrics.LineSpacing() - metrics.Ascent();
  }
  for (std::size_t p = 0; p < panels_.size(); ++p) {
    DrawPanel(painter, panels_[p], p + 1 == panels_.size(), static_cast<char>('a' + p % 26));
  }
  const TMetrics legendMetrics(LegendPoints);
  for (const TLabel& heading : legendHeadings_) DrawText(painter, heading.Text, heading.At);
  for (const TLegendEntry& entry : legend_) {
    const QRectF& sample = entry.Sample;
    const double middle = sample.center().y();
    if (entry.Band) {
      painter.fillRect(QRectF(sample.left(), middle - 3.0, sample.width(), 6.0),
                       BandColor(entry.Style.Color));
    }
    painter.setPen(SeriesPen(entry.Style));
    painter.drawLine(QPointF(sample.left(), middle), QPointF(sample.right(), middle));
    // Text is centred on the sample's line as the grid's row headings are.
    double baseline = sample.top() + legendMetrics.Ascent();
    for (const TText& line : entry.Lines) {
      DrawText(painter, line, QPointF(sample.right() + LegendSampleGap, baseline));
      baseline += legendMetrics.LineSpacing();
    }
  }
  painter.restore();
}

void TPlotChart::DrawPanel(QPainter& painter, const TPanel& panel, bool lastPanel,
                           char letter) const {
  const QRectF& area = panel.Area;
  const auto& combinations = data_->Combinations();
  // Grid lines at the labelled ticks.
  painter.setPen(QPen(GridColor, GridWidth));
  for (const TTick& tick : panel.Ticks) {
    if (tick.Label.isEmpty() || (panel.ZeroLine && tick.Value == 0.0)) continue;
    const double y = Y(panel, tick.Value);
    painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
  }

  painter.save();
  painter.setClipRect(area.adjusted(-2.0, -2.0, 2.0, 2.0));
  // Greyed runs behind the rest, then bands under all lines, then the means
  // in the combinations' order.
  if (greyed_ != nullptr) {
    QPen greyPen(GreyedLine, GreyedWidth);
    greyPen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(greyPen);
    for (const TPlotData::TCombination& run : *greyed_) {
      const TPlotData::TSeries& series = run.Of(panel.Measure);
      QPolygonF line;
      for (std::size_t i = 0; i < series.Mean.size() && run.Rounds[i] <= roundsEnd_; ++i) {
        if (Shown(panel.Measure, run.Rounds[i])) {
          line << QPointF(X(run.Rounds[i]),
                          Y(panel, PanelValue(panel.Measure, run.First, series.Mean[i])));
        }
      }
      painter.drawPolyline(line);
    }
  }
  for (std::size_t c = 0; c < combinations.size(); ++c) {
    const TPlotData::TCombination& combination = combinations[c];
    if (combination.Runs < 2) continue;
    const TPlotData::TSeries& series = combination.Of(panel.Measure);
    QPolygonF band;
    for (std::size_t i = 0; i < series.Max.size(); ++i) {
      if (Shown(panel.Measure, combination.Rounds[i])) {
        band << QPointF(X(combination.Rounds[i]),
                        Y(panel, PanelValue(panel.Measure, combination.First, series.Max[i])));
      }
    }
    for (std::size_t i = series.Min.size(); i-- > 0;) {
      if (Shown(panel.Measure, combination.Rounds[i])) {
        band << QPointF(X(combination.Rounds[i]),
                        Y(panel, PanelValue(panel.Measure, combination.First, series.Min[i])));
      }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(BandColor(styling_.Styles[c].Color));
    painter.drawPolygon(band);
  }
  painter.setBrush(Qt::NoBrush);
  for (std::size_t c = 0; c < combinations.size(); ++c) {
    const TPlotData::TCombination& combination = combinations[c];
    const TPlotData::TSeries& series = combination.Of(panel.Measure);
    QPolygonF line;
    for (std::size_t i = 0; i < series.Mean.size(); ++i) {
      if (Shown(panel.Measure, combination.Rounds[i])) {
        line << QPointF(X(combination.Rounds[i]),
                        Y(panel, PanelValue(panel.Measure, combination.First, series.Mean[i])));
      }
    }
    painter.setPen(SeriesPen(styling_.Styles[c]));
    painter.drawPolyline(line);
    if (line.size() == 1) {
      // A lone point (a run of one round has one count of changes) as a dot.
      painter.setPen(Qt::NoPen);
      painter.setBrush(styling_.Styles[c].Color);
      painter.drawEllipse(line.front(), 1.5 * LineWidth, 1.5 * LineWidth);
      painter.setBrush(Qt::NoBrush);
    }
  }
  painter.restore();

  // The axes: left and bottom, ticks outwards.
  QPen axisPen(Qt::black, AxisWidth);
  axisPen.setCapStyle(Qt::SquareCap);
  painter.setPen(axisPen);
  painter.drawLine(area.bottomLeft(), area.topLeft());
  painter.drawLine(area.bottomLeft(), area.bottomRight());
  const TMetrics tickMetrics(TickPoints);
  for (const TTick& tick : panel.Ticks) {
    const double y = Y(panel, tick.Value);
    const double length = tick.Label.isEmpty() && panel.Logarithmic ? MinorTickLength : TickLength;
    painter.setPen(axisPen);
    painter.drawLine(QPointF(area.left() - length, y), QPointF(area.left(), y));
    if (tick.Label.isEmpty()) continue;
    const TText label{tick.Label, TickPoints, false};
    DrawText(painter, label,
             QPointF(area.left() - TickLength - TickLabelGap - TextWidth(label),
                     y + (tickMetrics.Ascent() - tickMetrics.Descent()) / 2.0));
  }
  if (panel.ZeroLine) {
    // The break between the 0 line and the logarithmic range.
    const double middle = (panel.ZeroY + area.bottom() - ZeroBand) / 2.0;
    painter.fillRect(QRectF(area.left() - 3.0, middle - 1.3, 6.0, 2.6), Qt::white);
    painter.setPen(axisPen);
    for (const double offset : {-1.3, 1.3}) {
      painter.drawLine(QPointF(area.left() - 3.0, middle + offset + 1.0),
                       QPointF(area.left() + 3.0, middle + offset - 1.0));
    }
  }
  for (const TTick& tick : roundTicks_) {
    const double x = X(tick.Value);
    painter.setPen(axisPen);
    painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + TickLength));
    if (!lastPanel) continue;
    const TText label{tick.Label, TickPoints, false};
    DrawText(painter, label, QPointF(x - TextWidth(label) / 2.0, roundLabelsY_));
  }
  if (lastPanel) {
    const TText title{"Round", AxisTitlePoints, false};
    DrawText(painter, title, QPointF(area.center().x() - TextWidth(title) / 2.0, roundTitleY_));
  }

  // The panel's letter at its top left, the axis title turned beside the
  // axis, centred in the height below the letter.
  const TMetrics letterMetrics(LetterPoints, true);
  DrawText(painter, {QString(QChar(letter)), LetterPoints, true},
           QPointF(axisTitleX_, area.top() + letterMetrics.Ascent()));
  const double below = area.top() + letterMetrics.LineSpacing() + 2.0;
  const double centre = (below + area.bottom()) / 2.0;
  double x = axisTitleX_;
  for (const TText& line : panel.Title) {
    const TMetrics metrics(line.Points, line.Bold);
    x += metrics.Ascent();
    DrawText(painter, line, QPointF(x, centre + TextWidth(line) / 2.0), -90.0);
    x += metrics.LineSpacing() - metrics.Ascent();
  }
}
