#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <string>

#include "run/HeadlessRun.h"
#include "tests/ui/FormTestSupport.h"
#include "ui/ModelDialog.h"
#include "ui/RunPace.h"
#include "ui/WindowHelp.h"
#include "ui/widgets/BitBtn.h"
#include "ui/widgets/RadioGroup.h"

// The Model dialog, which chooses the rule, range, strengths, temperature
// and schedule of the window's next runs, and the runs it gives.
namespace {

template <typename T>
T* ControlOf(const TModelDialog& dialog, const char* name) {
  auto* control = qobject_cast<T*>(dialog.Control(name));
  EXPECT_NE(control, nullptr) << name;
  return control;
}

struct TModelTextCase {
  const char* Setting;  // a setting typed as a real
  const char* Text;
  bool Allowed;
  double Value = 0.0;
  const char* Named = "";  // what the refusal names
};

TEST(ModelDialogTest, OffersOkOnlyForValuesSocietyRunTakes) {
  const TModelTextCase cases[] = {
      {"alpha", "3", true, 3.0},
      {"alpha", " 0.5 ", true, 0.5},
      {"alpha", "0", true, 0.0},
      {"alpha", "-1", false, 0.0, "Distance exponent α"},
      {"alpha", "101", false, 0.0, "Distance exponent α"},
      {"alpha", "three", false, 0.0, "Distance exponent α"},
      {"alpha", "", false, 0.0, "Distance exponent α"},
      {"temperature", "1.5", true, 1.5},
      {"temperature", "1e6", true, 1e6},
      {"temperature", "2e6", false, 0.0, "Social temperature T"},
      {"temperature", "-0.1", false, 0.0, "Social temperature T"},
      {"temperature", "nan", false, 0.0, "Social temperature T"},
  };
  TRunConfig impact;
  impact.Settings.Influence.Rule = TInfluenceRule::Impact;
  for (const TModelTextCase& c : cases) {
    SCOPED_TRACE(std::string(c.Setting) + " '" + c.Text + "'");
    TModelDialog dialog(impact, 50);
    ControlOf<QLineEdit>(dialog, c.Setting)->setText(QString::fromUtf8(c.Text));
    EXPECT_EQ(dialog.OkButton()->isEnabled(), c.Allowed);
    const auto choice = dialog.Choice();
    ASSERT_EQ(choice.has_value(), c.Allowed);
    if (c.Allowed) {
      EXPECT_EQ(FindRunSetting(c.Setting)->Get(*choice), c.Value);
      EXPECT_TRUE(dialog.Hint()->text().isEmpty());
    } else {
      EXPECT_TRUE(dialog.Hint()->text().contains(QString::fromUtf8(c.Named)))
          << dialog.Hint()->text().toStdString();
    }
  }
}

TEST(ModelDialogTest, OffersRangesTheLatticeTakesAndGreysWhatTheRuleIgnores) {
  struct TSideCase {
    int Side;
    int Largest;  // twice the range stays below the side
  };
  for (const TSideCase& c : {TSideCase{50, 24}, TSideCase{11, 5}, TSideCase{10, 4}}) {
    SCOPED_TRACE(c.Side);
    TModelDialog dialog(TRunConfig{}, c.Side);
    EXPECT_EQ(ControlOf<QSpinBox>(dialog, "range")->minimum(), 1);
    EXPECT_EQ(ControlOf<QSpinBox>(dialog, "range")->maximum(), c.Largest);
  }
  TModelDialog dialog(TRunConfig{}, 50);
  auto* rule = ControlOf<QComboBox>(dialog, "rule");
  // the distance exponent and the strengths weigh only under social impact
  for (const auto& [index, acts] : {std::pair{0, false}, std::pair{1, true}, std::pair{0, false}}) {
    rule->setCurrentIndex(index);
    EXPECT_EQ(dialog.Control("alpha")->isEnabled(), acts);
    EXPECT_EQ(dialog.Control("strengths")->isEnabled(), acts);
    EXPECT_TRUE(dialog.Control("range")->isEnabled());
    EXPECT_TRUE(dialog.Control("temperature")->isEnabled());
    EXPECT_TRUE(dialog.Control("schedule")->isEnabled());
  }
}

TEST(ModelDialogTest, DefaultsPutBackEverySettingOfTheFamilyAndKeepTheRest) {
  TRunConfig chosen;
  chosen.Settings.Rounds = 100;
  chosen.Settings.Influence = {TInfluenceRule::Impact, 3, 0.5, TStrengths::Equal, 2.0};
  chosen.Settings.Schedule = TSchedule::Synchronous;
  TModelDialog dialog(chosen, 50);
  ASSERT_TRUE(dialog.Choice().has_value());
  EXPECT_EQ(dialog.Choice()->Settings.Influence, chosen.Settings.Influence);
  EXPECT_EQ(dialog.Choice()->Settings.Schedule, TSchedule::Synchronous);
  EXPECT_EQ(ControlOf<QLineEdit>(dialog, "alpha")->text(), "0.5");
  dialog.DefaultsButton()->click();
  ASSERT_TRUE(dialog.Choice().has_value());
  EXPECT_EQ(dialog.Choice()->Settings.Influence, TInfluence{});
  EXPECT_EQ(dialog.Choice()->Settings.Schedule, TSchedule::RandomOrder);
  EXPECT_EQ(dialog.Choice()->Settings.Rounds, 100);
  // F1 asks for the help on the model
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QSignalSpy help(&dialog, &TModelDialog::HelpRequested);
  QTest::keyClick(dialog.Control("range"), Qt::Key_F1);
  EXPECT_EQ(help.count(), 1);
}

TEST(ModelDialogTest, TheHelpNamesEverySettingOfTheDialogByItsLabel) {
  const std::string text = WindowHelp::PlainText(79);
  const std::string html = WindowHelp::Html();
  // the plain text is ASCII, for terminals and the manual page
  EXPECT_TRUE(std::all_of(text.begin(), text.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 128; }));
  for (const TRunSettingRow& row : RunSettingRows()) {
    if (row.ModelLabel.empty()) continue;
    SCOPED_TRACE(row.Descriptor.Name);
    std::string label(row.ModelLabel);
    if (const auto alpha = label.find("\u03b1"); alpha != std::string::npos)
      label.replace(alpha, std::string("\u03b1").size(), "alpha");
    EXPECT_NE(text.find("\n  " + label), std::string::npos);
    EXPECT_NE(html.find(std::string(row.ModelLabel)), std::string::npos);
  }
  EXPECT_NE(html.find(std::string("name=\"") + WindowHelp::ModelAnchor + "\""), std::string::npos);
}

class WindowModelTest : public TWindowFixture {
 protected:
  WindowModelTest() : TWindowFixture(61u) {}
  void RunFastest() {
    Get<QSlider>("TrackBar1")->setValue(TRunPace::Fastest);
    Get<TBitBtn>("BitBtn1")->click();
    ASSERT_TRUE(WaitForRunEnd(form_.Control()));
  }
};

struct TWindowModelCase {
  const char* Name;
  TInfluence Influence;
  TSchedule Schedule;
  QStringList Options;  // society-run's for the same model
  const char* Caption;  // what the caption adds to the seed
};

void PrintTo(const TWindowModelCase& c, std::ostream* out) {
  *out << c.Name;
}

class WindowModelRunTest : public WindowModelTest,
                           public ::testing::WithParamInterface<TWindowModelCase> {};

// A run of the model chosen is society-run's run of the same options, log
// and table, and the caption names the model.
TEST_P(WindowModelRunTest, RunsTheModelChosenAsSocietyRunDoes) {
  const TWindowModelCase& c = GetParam();
  TRunConfig chosen;
  chosen.Settings.Influence = c.Influence;
  chosen.Settings.Schedule = c.Schedule;
  dialogs_->Models = {std::nullopt, chosen};
  Press(Qt::Key_M, Qt::ControlModifier);  // cancelled: no change
  EXPECT_EQ(form_.Model().Settings.Influence, TInfluence{});
  EXPECT_EQ(dialogs_->OfferedSide, form_.Control().Society().Size());
  Press(Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(form_.Model().Settings.Influence, c.Influence);
  EXPECT_EQ(form_.windowTitle(),
            QStringLiteral("Artificial society — seed 61 — ") + QString::fromUtf8(c.Caption));
  Get<TRadioGroup>("RadioGroup1")->SetItemIndex(1);  // 20 rounds
  RunFastest();
  TRunSettings settings{20, 0.5, 2};
  settings.Influence = c.Influence;
  settings.Schedule = c.Schedule;
  QStringList expected;
  const std::atomic<bool> never{false};
  RunHeadless(
      {0, 61u, settings, false}, QLocale().decimalPoint().toStdString(),
      [&](std::string_view line) {
        expected.append(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
      },
      {}, never);
  EXPECT_EQ(LogLines(form_), expected);
  // a model is offered again as it was chosen; none is chosen during a run
  dialogs_->Models = {};
  Press(Qt::Key_M, Qt::ControlModifier);
  ASSERT_TRUE(dialogs_->OfferedModel.has_value());
  EXPECT_EQ(dialogs_->OfferedModel->Settings.Influence, c.Influence);
  EXPECT_EQ(dialogs_->OfferedModel->Settings.Schedule, c.Schedule);
  // the table saved is society-run's for the same options
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("table.csv"));
  dialogs_->FileNames.push_back(path);
  form_.SaveTable();
  ASSERT_TRUE(dialogs_->Errors.isEmpty()) << dialogs_->Errors.join('|').toStdString();
  const QString theirs = folder.filePath(QStringLiteral("society-run.csv"));
  QProcess process;
  process.start(
      QStringLiteral(SOCIETY_RUN_PROGRAM),
      QStringList{"--seed", "61", "--rounds", "20", "--quiet", "--csv", theirs} + c.Options);
  ASSERT_TRUE(process.waitForFinished(60000));
  ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  const QByteArray table = ReadAll(path);
  ASSERT_FALSE(table.isEmpty());
  EXPECT_EQ(table, ReadAll(theirs));
}

INSTANTIATE_TEST_SUITE_P(
    Models, WindowModelRunTest,
    ::testing::Values(TWindowModelCase{"impact",
                                       {TInfluenceRule::Impact, 2, 3.0, TStrengths::Random, 0.0},
                                       TSchedule::RandomOrder,
                                       {"--rule", "impact", "--range", "2", "--alpha", "3"},
                                       "social impact, range 2, alpha 3"},
                      TWindowModelCase{"warm_synchronous_majority",
                                       {TInfluenceRule::Majority, 1, 2.0, TStrengths::Random, 0.5},
                                       TSchedule::Synchronous,
                                       {"--temperature", "0.5", "--schedule", "synchronous"},
                                       "temperature 0.5, synchronous"}));

TEST_F(WindowModelTest, TheModelCannotBeChangedDuringARun) {
  Get<QSlider>("TrackBar1")->setValue(TRunPace::Slowest);
  Get<TBitBtn>("BitBtn1")->click();
  ASSERT_TRUE(form_.Control().Running());
  EXPECT_FALSE(form_.Find<QAction>("ModelAction")->isEnabled());
  TRunConfig chosen;
  chosen.Settings.Influence.Range = 2;
  dialogs_->Models = {chosen};
  form_.AskModel();
  EXPECT_FALSE(dialogs_->OfferedModel.has_value());
  EXPECT_EQ(form_.Model().Settings.Influence, TInfluence{});
  form_.Control().Stop();
  EXPECT_TRUE(form_.Find<QAction>("ModelAction")->isEnabled());
}

}  // namespace
