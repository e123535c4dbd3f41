#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <array>
#include <vector>

#include "Fonts.h"
#include "Form1.h"

namespace {

using TTraits = std::array<std::uint8_t, MaxTraits>;

std::vector<TTraits> Snapshot(const TSociety& society) {
  std::vector<TTraits> traits;
  for (int x = 1; x <= society.Size(); ++x)
    for (int y = 1; y <= society.Size(); ++y) traits.push_back(society.At(x, y).Traits);
  return traits;
}

QStringList LogLines(const TForm1& form) {
  const QString text = form.Memo1->toPlainText();
  return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// Runs the event loop until the window reports the end of its run, or the
// time is up. Returns whether the run ended.
bool WaitForRunEnd(TForm1& form, int timeoutMs = 30000) {
  if (!form.Running()) return true;
  QEventLoop loop;
  QObject::connect(&form, &TForm1::RunEnded, &loop, &QEventLoop::quit);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  return !form.Running();
}

// The map shows exactly the society: every cell's interior in the colour of
// its agent's trait 1.
bool MapShowsSociety(const TForm1& form) {
  const QImage& picture = form.MapBox->Picture();
  for (int x = 1; x <= GridSize; ++x) {
    for (int y = 1; y <= GridSize; ++y) {
      const QRgb expected = ToRgb(TMapBox::CellColor(form.Society().At(x, y)));
      if (picture.pixel((x - 1) * 8 + 3, (y - 1) * 8 + 3) != expected) return false;
    }
  }
  return true;
}

QString TextOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) return memo->toPlainText();
  return {};
}

struct TControlRow {
  const char* Name;
  const char* ClassName;
  QRect Geometry;  // relative to the parent
  const char* Parent;
  QString Text;
  QStringList Items;
  int Selected;  // ItemIndex for radio groups, checked state for check boxes, else -1
  int FontPixels;
  bool Bold;
  QStringList FamiliesStart;  // the named face and its first stand-in
};

class Form1Test : public ::testing::Test {
 protected:
  TForm1 form_;
};

TEST_F(Form1Test, ControlsAreLaidOutAsTheLayoutGivesThem) {
  const QStringList gothicP{QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                            QStringLiteral("IPAPGothic")};
  const QStringList gothic{QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
                           QStringLiteral("IPAGothic")};
  const QStringList arialBlack{QStringLiteral("Arial Black"), QStringLiteral("Liberation Sans")};
  const QStringList times{QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")};
  const TControlRow table[] = {
      {"Label3", "QLabel", {56, 510, 67, 16}, "Form1", "Iteration", {}, -1, 16, true, gothicP},
      {"Label2", "QLabel", {72, 480, 48, 16}, "Form1", "Round", {}, -1, 16, true, gothicP},
      {"MapBox", "TMapBox", {24, 40, 400, 400}, "Form1", "", {}, -1, 12, false, times},
      {"Image1", "TImage", {464, 8, 121, 153}, "Form1", "", {}, -1, 12, false, gothicP},
      {"Panel1", "TPanel", {232, 448, 361, 129}, "Form1", "", {}, -1, 12, false, gothicP},
      {"RadioGroup2",
       "TRadioGroup",
       {16, 72, 25, 17},
       "Panel1",
       "Pmutation",
       {"0.1", "0.2", "0.5"},
       1,
       13,
       true,
       gothic},
      {"BitBtn1", "TBitBtn", {488, 504, 75, 25}, "Form1", "Start", {}, -1, 13, true, gothic},
      {"BitBtn2", "TBitBtn", {488, 536, 75, 24}, "Form1", "End", {}, -1, 13, true, gothic},
      {"Edit1", "QLineEdit", {128, 480, 40, 21}, "Form1", "", {}, -1, 13, false, gothicP},
      {"Edit2", "QLineEdit", {128, 510, 40, 21}, "Form1", "", {}, -1, 13, false, gothicP},
      {"Memo1", "QPlainTextEdit", {432, 168, 161, 265}, "Form1", "", {}, -1, 12, false, gothicP},
      {"RadioGroup1",
       "TRadioGroup",
       {248, 464, 113, 50},
       "Form1",
       "Rounds",
       {"10", "20", "500", "1000"},
       0,
       13,
       true,
       gothic},
      {"StaticText1",
       "TStaticText",
       {61, 2, 265, 31},
       "Form1",
       "Social Impact Simulation",
       {},
       -1,
       19,
       true,
       arialBlack},
      {"StaticText2",
       "TStaticText",
       {342, 8, 84, 22},
       "Form1",
       "Model No.x",
       {},
       -1,
       13,
       true,
       arialBlack},
      {"RadioGroup3",
       "TRadioGroup",
       {248, 544, 25, 25},
       "Form1",
       "DimSize",
       {"10", " 4", " 2"},
       2,
       13,
       true,
       gothicP},
      {"CheckBox1",
       "TCheckBox",
       {480, 464, 97, 17},
       "Form1",
       "Neumann Distance",
       {},
       0,
       13,
       true,
       gothicP},
      {"RadioGroup4",
       "TRadioGroup",
       {368, 464, 97, 89},
       "Form1",
       "Initial Dist",
       {"0.5", "0.4", "0.3", "0.2", "0.1"},
       0,
       13,
       true,
       gothicP},
      {"CheckBox2", "TCheckBox", {280, 552, 97, 17}, "Form1", "...", {}, 0, 13, true, gothicP},
  };

  EXPECT_EQ(form_.windowTitle(), "Artificial society");
  EXPECT_EQ(form_.pos(), QPoint(202, 28));
  EXPECT_EQ(form_.size(), QSize(615, 583));
  // every control fits in the client area
  const QRect client = form_.rect();

  // creation order: later controls lie above earlier ones
  std::vector<QWidget*> created;
  for (QObject* child : form_.children())
    if (auto* widget = qobject_cast<QWidget*>(child)) created.push_back(widget);

  int previousIndex = -1;
  for (const TControlRow& row : table) {
    SCOPED_TRACE(row.Name);
    auto* widget = form_.findChild<QWidget*>(QLatin1String(row.Name));
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->inherits(row.ClassName));
    EXPECT_EQ(widget->parentWidget()->objectName(), QLatin1String(row.Parent));
    EXPECT_EQ(widget->geometry(), row.Geometry);
    EXPECT_TRUE(
        client.contains(widget->parentWidget()->mapTo(&form_, widget->geometry().topLeft())));
    EXPECT_EQ(TextOf(widget), row.Text);
    EXPECT_EQ(widget->font().pixelSize(), row.FontPixels);
    EXPECT_EQ(widget->font().bold(), row.Bold);
    EXPECT_EQ(widget->font().families().mid(0, row.FamiliesStart.size()), row.FamiliesStart);
    if (auto* group = qobject_cast<TRadioGroup*>(widget)) {
      QStringList items;
      for (QRadioButton* button : group->Buttons()) items.append(button->text());
      EXPECT_EQ(items, row.Items);
      EXPECT_EQ(group->ItemIndex(), row.Selected);
    }
    if (auto* box = qobject_cast<TCheckBox*>(widget)) {
      EXPECT_EQ(box->Checked(), row.Selected == 1);
      EXPECT_TRUE(box->font().underline());
    }
    if (widget->parentWidget() == &form_) {
      const auto at = std::find(created.begin(), created.end(), widget);
      ASSERT_NE(at, created.end());
      const int index = static_cast<int>(at - created.begin());
      EXPECT_GT(index, previousIndex);
      previousIndex = index;
    }
  }
  // colours that carry meaning
  EXPECT_EQ(form_.Label2->palette().color(QPalette::Window), QColor(0, 0, 128));
  EXPECT_EQ(form_.Label2->palette().color(QPalette::WindowText), QColor(255, 255, 255));
  EXPECT_EQ(form_.Panel1->palette().color(QPalette::Window), ToQColor(clScrollBar));
  EXPECT_EQ(form_.StaticText1->palette().color(QPalette::Window), ToQColor(clInfoBk));
  EXPECT_EQ(form_.StaticText1->palette().color(QPalette::WindowText), QColor(0, 0, 128));
  EXPECT_EQ(form_.RadioGroup1->palette().color(QPalette::WindowText), QColor(0, 0, 128));
  EXPECT_EQ(form_.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(form_.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_FALSE(form_.Memo1->isReadOnly());
  EXPECT_TRUE(form_.BitBtn2->isDefault());
  // the speed control sits in the free space below the step box
  EXPECT_GE(form_.TrackBar1->geometry().top(), form_.Edit2->geometry().bottom());
  EXPECT_EQ(form_.TrackBar1->value(), TRunPace::Default);
}

TEST_F(Form1Test, TabGoesThroughTheControlsInTheirTabOrder) {
  // radio buttons count as their group; controls that take no focus are left out
  QStringList order;
  QWidget* widget = form_.BitBtn1;
  do {
    if (widget->focusPolicy() & Qt::TabFocus) {
      QWidget* owner = qobject_cast<QRadioButton*>(widget) ? widget->parentWidget() : widget;
      if (order.isEmpty() || order.last() != owner->objectName()) order.append(owner->objectName());
    }
    widget = widget->nextInFocusChain();
  } while (widget != form_.BitBtn1);
  EXPECT_EQ(order, QStringList({"BitBtn1", "BitBtn2", "RadioGroup2", "Edit1", "Edit2", "Memo1",
                                "RadioGroup1", "RadioGroup3", "CheckBox1", "RadioGroup4",
                                "CheckBox2", "TrackBar1"}));
}

TEST_F(Form1Test, StartsWithADrawnSocietyForTheDefaultSettingsAndAnEmptyLog) {
  EXPECT_EQ(form_.Society().DimSize(), 2);
  const int ones = form_.Society().CountOnes();
  EXPECT_GT(ones, 1000);  // about half of 2500 with "Initial Dist" 0.5
  EXPECT_LT(ones, 1500);
  EXPECT_TRUE(MapShowsSociety(form_));
  EXPECT_TRUE(form_.Memo1->toPlainText().isEmpty());
  EXPECT_EQ(form_.focusWidget(), form_.BitBtn1);
}

TEST_F(Form1Test, FastestRunOfTenRoundsEndsWithTheFullLogAndFinalBoxes) {
  form_.show();
  form_.TrackBar1->setValue(TRunPace::Fastest);
  form_.BitBtn1->click();
  // during the run "Start" and the four settings do not respond
  EXPECT_TRUE(form_.Running());
  for (QWidget* control : std::initializer_list<QWidget*>{
           form_.BitBtn1, form_.RadioGroup1, form_.RadioGroup3, form_.RadioGroup4, form_.CheckBox1})
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  EXPECT_TRUE(form_.BitBtn2->isEnabled());

  ASSERT_TRUE(WaitForRunEnd(form_));
  const QString sep = QRegularExpression::escape(QLocale().decimalPoint());
  const QRegularExpression startLine("^0 : \\d+" + sep + "\\d{4}$");
  const QRegularExpression roundLine("^(\\d+) : \\d+  \\d+" + sep + "\\d{4}$");
  const QRegularExpression tallyLine("^\\d+  \\d+ \\d+ $");

  const QStringList lines = LogLines(form_);
  ASSERT_EQ(lines.size(), 1 + 2 * 10 + 1);
  EXPECT_TRUE(startLine.match(lines[0]).hasMatch()) << lines[0].toStdString();
  for (int round = 1; round <= 10; ++round) {
    const QString& line = lines[2 * round - 1];
    const auto match = roundLine.match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    EXPECT_EQ(match.captured(1).toInt(), round);
    EXPECT_TRUE(tallyLine.match(lines[2 * round]).hasMatch()) << lines[2 * round].toStdString();
  }
  EXPECT_EQ(lines.last(), "Normal End of Job");
  for (const QString& line : lines) EXPECT_LE(line.size(), 50);

  EXPECT_EQ(form_.Edit1->text(), "10");
  EXPECT_EQ(form_.Edit2->text(), "2500");
  EXPECT_TRUE(form_.BitBtn1->isEnabled());
  EXPECT_TRUE(form_.RadioGroup1->isEnabled());
  // Moore neighbourhood, no mutation: the map shows the final society
  EXPECT_TRUE(MapShowsSociety(form_));
  // the log shows its last line
  const QScrollBar* bar = form_.Memo1->verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(Form1Test, ASecondRunAppendsToTheLog) {
  form_.TrackBar1->setValue(TRunPace::Fastest);
  form_.BitBtn1->click();
  ASSERT_TRUE(WaitForRunEnd(form_));
  form_.BitBtn1->click();
  ASSERT_TRUE(WaitForRunEnd(form_));
  const QStringList lines = LogLines(form_);
  ASSERT_EQ(lines.size(), 2 * 22);
  EXPECT_EQ(lines[21], "Normal End of Job");
  EXPECT_TRUE(lines[22].startsWith("0 : "));
}

TEST_F(Form1Test, InitialDistAndDimSizeTakeEffectOnlyWhenARunStarts) {
  const auto before = Snapshot(form_.Society());
  const QImage pictureBefore = form_.MapBox->Picture();
  form_.RadioGroup4->SetItemIndex(4);  // 0.1
  form_.RadioGroup3->SetItemIndex(0);  // 10 traits
  form_.show();
  form_.MapBox->repaint();
  EXPECT_EQ(Snapshot(form_.Society()), before);
  EXPECT_EQ(form_.MapBox->Picture(), pictureBefore);
  EXPECT_EQ(form_.Society().DimSize(), 2);

  form_.TrackBar1->setValue(TRunPace::Slowest);
  form_.BitBtn1->click();
  // the run's society is made at the click, from the settings then in force
  EXPECT_EQ(form_.Society().DimSize(), 10);
  const int ones = form_.Society().CountOnes();
  EXPECT_GT(ones, 150);  // about a tenth of 2500
  EXPECT_LT(ones, 350);
  EXPECT_TRUE(MapShowsSociety(form_));
}

TEST_F(Form1Test, RoundsAreReadOnceAtTheClick) {
  form_.RadioGroup1->SetItemIndex(0);  // 10
  form_.TrackBar1->setValue(TRunPace::Fastest);
  form_.BitBtn1->click();
  form_.RadioGroup1->SetItemIndex(3);  // 1000, too late for this run
  ASSERT_TRUE(WaitForRunEnd(form_));
  EXPECT_EQ(LogLines(form_).size(), 22);
  EXPECT_EQ(form_.Edit1->text(), "10");
}

TEST_F(Form1Test, NeumannDistanceIsReadAtEveryUpdate) {
  EXPECT_FALSE(form_.NeumannChecked());
  form_.CheckBox1->setChecked(true);
  EXPECT_TRUE(form_.NeumannChecked());
  form_.CheckBox1->setChecked(false);
  EXPECT_FALSE(form_.NeumannChecked());
}

TEST_F(Form1Test, RepaintingKeepsTheSocietyAndItsPicture) {
  form_.TrackBar1->setValue(TRunPace::Fastest);
  form_.show();
  form_.BitBtn1->click();
  ASSERT_TRUE(WaitForRunEnd(form_));
  const auto after = Snapshot(form_.Society());
  const QImage picture = form_.MapBox->Picture();
  // covered and uncovered, minimised and restored: each asks for a repaint
  form_.hide();
  form_.show();
  form_.MapBox->repaint();
  const QImage painted = form_.MapBox->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(Snapshot(form_.Society()), after);
  EXPECT_EQ(form_.MapBox->Picture(), picture);
  EXPECT_EQ(painted, picture);
  EXPECT_TRUE(MapShowsSociety(form_));
}

TEST_F(Form1Test, SpeedCanChangeDuringARun) {
  form_.RadioGroup1->SetItemIndex(1);  // 20 rounds
  form_.TrackBar1->setValue(TRunPace::Fastest - 1);
  form_.BitBtn1->click();
  QTest::qWait(50);
  EXPECT_TRUE(form_.Running());
  form_.TrackBar1->setValue(TRunPace::Fastest);
  ASSERT_TRUE(WaitForRunEnd(form_));
  EXPECT_EQ(LogLines(form_).size(), 1 + 2 * 20 + 1);
}

// Ways to end the program, at rest and during a run.
struct TEndCase {
  const char* Name;
  bool DuringRun;
  void (*End)(TForm1&);
};

class Form1EndTest : public ::testing::TestWithParam<TEndCase> {};

TEST_P(Form1EndTest, ClosesTheWindowAndEndsTheRunAtOnce) {
  TForm1 form;
  form.show();
  if (GetParam().DuringRun) {
    form.RadioGroup1->SetItemIndex(3);  // 1000 rounds at half a second each
    form.BitBtn1->click();
    QTest::qWait(40);
    ASSERT_TRUE(form.Running());
  }
  GetParam().End(form);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.Running());
  const qsizetype lines = LogLines(form).size();
  QTest::qWait(60);  // nothing more happens once closed
  EXPECT_EQ(LogLines(form).size(), lines);
}

const TEndCase EndCases[] = {
    {"EndButton", false, [](TForm1& form) { form.BitBtn2->click(); }},
    {"EnterInEditBox", false, [](TForm1& form) { QTest::keyClick(form.Edit1, Qt::Key_Return); }},
    {"EnterOnCheckBox", false,
     [](TForm1& form) { QTest::keyClick(form.CheckBox1, Qt::Key_Enter); }},
    {"EnterOnRadioButton", false,
     [](TForm1& form) { QTest::keyClick(form.RadioGroup4->Buttons()[0], Qt::Key_Return); }},
    {"CloseBox", false, [](TForm1& form) { form.close(); }},
    {"EndButtonDuringRun", true, [](TForm1& form) { form.BitBtn2->click(); }},
    {"EnterOnEndDuringRun", true,
     [](TForm1& form) { QTest::keyClick(form.BitBtn2, Qt::Key_Return); }},
    {"EnterInStepBoxDuringRun", true,
     [](TForm1& form) { QTest::keyClick(form.Edit2, Qt::Key_Return); }},
    {"CloseBoxDuringRun", true, [](TForm1& form) { form.close(); }},
};

INSTANTIATE_TEST_SUITE_P(Form1, Form1EndTest, ::testing::ValuesIn(EndCases),
                         [](const ::testing::TestParamInfo<TEndCase>& param) {
                           return param.param.Name;
                         });

TEST_F(Form1Test, EnterOnStartStartsARunAndEnterInTheLogIsTyped) {
  form_.show();
  QTest::keyClick(form_.Memo1, Qt::Key_Return);
  EXPECT_TRUE(form_.isVisible());
  EXPECT_EQ(form_.Memo1->toPlainText(), "\n");
  form_.Memo1->clear();

  form_.TrackBar1->setValue(TRunPace::Fastest);
  QTest::keyClick(form_.BitBtn1, Qt::Key_Return);
  EXPECT_TRUE(form_.isVisible());
  EXPECT_TRUE(form_.Running());
  ASSERT_TRUE(WaitForRunEnd(form_));
  EXPECT_EQ(LogLines(form_).size(), 22);
}

TEST_F(Form1Test, PhotographIsCentredWithThreeRowsCutAtTheTop) {
  ASSERT_EQ(form_.Image1->Picture().size(), QSize(120, 160));
  EXPECT_EQ(form_.Image1->PictureOrigin(), QPoint(0, -3));
}

TEST_F(Form1Test, ButtonGlyphsHaveATransparentBackgroundAndADisabledLook) {
  for (TBitBtn* button : {form_.BitBtn1, form_.BitBtn2}) {
    SCOPED_TRACE(button->text().toStdString());
    EXPECT_EQ(button->iconSize(), QSize(18, 18));
    const QImage normal = button->icon().pixmap(18, QIcon::Normal).toImage();
    const QImage disabled = button->icon().pixmap(18, QIcon::Disabled).toImage();
    ASSERT_EQ(normal.size(), QSize(18, 18));
    EXPECT_EQ(qAlpha(normal.pixel(0, 0)), 0);  // olive corner
    EXPECT_EQ(qAlpha(disabled.pixel(0, 0)), 0);
    EXPECT_NE(normal, disabled);
  }
  // the check mark is green
  const QImage check = form_.BitBtn1->icon().pixmap(18, QIcon::Normal).toImage();
  int green = 0;
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 18; ++x) {
      const QRgb p = check.pixel(x, y);
      if (qAlpha(p) == 255 && qGreen(p) > 2 * qRed(p) && qGreen(p) > 2 * qBlue(p)) ++green;
    }
  EXPECT_GT(green, 20);
}

}  // namespace

namespace {

// The faces the window names are Windows faces; on the machines the project
// sets up, each resolves to one of the free faces listed after it.
TEST(FontsTest, EachFaceResolvesToAFaceOfItsList) {
  for (const TFace face :
       {TFace::GothicP, TFace::Gothic, TFace::ArialBlack, TFace::TimesNewRoman}) {
    const QFont font = MakeFont(face, 13);
    const QString resolved = QFontInfo(font).family();
    SCOPED_TRACE(resolved.toStdString());
    EXPECT_TRUE(FaceFamilies(face).contains(resolved));
  }
  EXPECT_EQ(QFontInfo(MakeFont(TFace::GothicP, 13)).family(), "IPAPGothic");
  EXPECT_EQ(QFontInfo(MakeFont(TFace::Gothic, 13)).family(), "IPAGothic");
  // fixed pitch: narrow and wide letters take the same room
  const QFontMetrics gothic(MakeFont(TFace::Gothic, 13));
  EXPECT_EQ(gothic.horizontalAdvance("iiii"), gothic.horizontalAdvance("MMMM"));
  const QFontMetrics gothicP(MakeFont(TFace::GothicP, 13));
  EXPECT_LT(gothicP.horizontalAdvance("iiii"), gothicP.horizontalAdvance("MMMM"));
}

// The log writes entropies with the locale's decimal separator.
TEST(Form1LocaleTest, EntropyUsesTheLocalesDecimalSeparator) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  {
    TForm1 form;
    form.TrackBar1->setValue(TRunPace::Fastest);
    form.BitBtn1->click();
    ASSERT_TRUE(WaitForRunEnd(form));
    const QStringList lines = LogLines(form);
    ASSERT_EQ(lines.size(), 22);
    EXPECT_TRUE(QRegularExpression("^0 : \\d+,\\d{4}$").match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression("^10 : \\d+  \\d+,\\d{4}$").match(lines[19]).hasMatch())
        << lines[19].toStdString();
  }
  QLocale::setDefault(saved);
}

}  // namespace
