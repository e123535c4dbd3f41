// What a class does around the runs: set up a society and step a run from
// its start, read the help, save the run's table, the chart as a figure, and
// find the chart beside the window on a small screen.

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "output/CsvFormat.h"
#include "tests/ui/FormTestSupport.h"
#include "ui/ChartWindow.h"
#include "ui/Form1.h"
#include "ui/HelpWindow.h"
#include "ui/RunPace.h"
#include "ui/WindowHelp.h"
#include "ui/WindowOptions.h"
#include "ui/WindowPlacement.h"
#include "ui/widgets/BitBtn.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/RadioGroup.h"

namespace {

// Common ground for the tests that drive the whole form. The seed goes on to the base fixture;
// without one the window has to find its own, which is why the default is an empty optional.
class WindowSetUpTest : public TWindowFixture {
 protected:
  explicit WindowSetUpTest(std::optional<std::uint32_t> seed = std::nullopt)
      : TWindowFixture(seed) {}
  // Settings other than the window's first ones: 20 rounds, initial 0.3,
  // 4 traits.
  void ChooseSettings(bool neumann) {
    // WindowTableTest repeats these choices as options of society-run (20 rounds, initial 0.3, 4
    // traits), so a change here has to be made there too.
    Get<TRadioGroup>("RadioGroup1")->SetItemIndex(1);
    Get<TRadioGroup>("RadioGroup4")->SetItemIndex(2);
    Get<TRadioGroup>("RadioGroup3")->SetItemIndex(1);
    Get<TCheckBox>("CheckBox1")->setChecked(neumann);
  }
  // Sets the pace before pressing the button and returns once the run has ended. A failed ASSERT
  // leaves this helper but not the test that called it.
  void RunFastest() {
    Get<QSlider>("TrackBar1")->setValue(TRunPace::Fastest);
    Get<TBitBtn>("BitBtn1")->click();
    ASSERT_TRUE(WaitForRunEnd(form_.Control()));
  }
};

// The tests built on this expect the number 41 in the run's seed, in the table's description and
// in society-run's arguments.
class SeededWindowSetUpTest : public WindowSetUpTest {
 protected:
  SeededWindowSetUpTest() : WindowSetUpTest(41) {}
};

// A window started with the base seed of a case of a table.
template <typename TCase>
class TCaseSeededWindow : public TWindowFixture, public ::testing::WithParamInterface<TCase> {
 protected:
  TCaseSeededWindow() : TWindowFixture(this->GetParam().BaseSeed) {}
};

// "New society" shows the very society the next run starts from, with a
// seed or without one.
void ExpectNewSocietyIsTheNextRunsStart(TForm1& form, std::optional<std::uint32_t> seed) {
  QTest::keyClick(&form, Qt::Key_N, Qt::ControlModifier);
  // Taken before the run starts, as the copy that the run's own society is compared with below.
  const std::vector<TTraits> shown = Snapshot(form.Control().Society());
  EXPECT_TRUE(MapShowsSociety(form));
  // A seed must be named even when none was given, since the society shown has to be the one the
  // next run starts from.
  const std::optional<std::uint32_t> named = form.Control().CaptionSeed();
  ASSERT_TRUE(named.has_value());
  if (seed) {
    EXPECT_EQ(*named, *seed);
  }
  EXPECT_TRUE(form.windowTitle().contains(QString::number(*named)))
      << form.windowTitle().toStdString();
  // the run's start is made as "Start" is pressed, before any round
  FindControl<QSlider>(form, "TrackBar1")->setValue(TRunPace::Slowest);
  // At the slowest pace the driver still stands at round 0, step 0 when it is looked at, so the
  // society is compared before the run has changed it.
  FindControl<TBitBtn>(form, "BitBtn1")->click();
  ASSERT_TRUE(form.Control().Running());
  ASSERT_EQ(form.Control().Driver()->Round(), 0);
  ASSERT_EQ(form.Control().Driver()->Step(), 0);
  EXPECT_TRUE(Snapshot(form.Control().Society()) == shown);
  EXPECT_EQ(form.Control().RunSeed(), named);
  // Ends the run so that the caller can ask for a new society again; the action is disabled while
  // a run is under way.
  form.StopRun();
}

TEST_F(WindowSetUpTest, NewSocietyWithoutASeedIsTheStartOfTheNextRun) {
  ChooseSettings(false);
  ExpectNewSocietyIsTheNextRunsStart(form_, std::nullopt);
  // and again after a run
  ExpectNewSocietyIsTheNextRunsStart(form_, std::nullopt);
}

TEST_F(SeededWindowSetUpTest, NewSocietyWithASeedIsTheStartOfTheRunOfThatSeed) {
  ChooseSettings(true);
  ExpectNewSocietyIsTheNextRunsStart(form_, 41);
  // The run in between has used 41, so the next new society is expected to carry 41 + 1 = 42.
  ExpectNewSocietyIsTheNextRunsStart(form_, 42);
}

struct TShapingCase {
  const char* Name;
  std::optional<std::uint32_t> BaseSeed;
  const char* Group;
  int Index;
};

void PrintTo(const TShapingCase& change, std::ostream* out) {
  *out << change.Name;
}

class WindowShapingSettingTest : public TCaseSeededWindow<TShapingCase> {};

// After "New society", a change of "Initial Dist" or "DimSize" draws the
// society made from the same seed for the new setting: what is shown is
// still what the next run starts from.
TEST_P(WindowShapingSettingTest, AChangedSettingRedrawsTheNextRunsStart) {
  Press(Qt::Key_N, Qt::ControlModifier);
  const std::optional<std::uint32_t> seed = form_.Control().CaptionSeed();
  Get<TRadioGroup>(GetParam().Group)->SetItemIndex(GetParam().Index);
  const std::vector<TTraits> shown = Snapshot(form_.Control().Society());
  const int traits = form_.Control().Society().DimSize();
  EXPECT_TRUE(MapShowsSociety(form_));
  EXPECT_EQ(form_.Control().CaptionSeed(), seed);
  // the run starts from it
  Get<QSlider>("TrackBar1")->setValue(TRunPace::Slowest);
  Get<TBitBtn>("BitBtn1")->click();
  ASSERT_TRUE(form_.Control().Running());
  ASSERT_EQ(form_.Control().Driver()->Step(), 0);
  EXPECT_EQ(form_.Control().RunSeed(), seed);
  EXPECT_TRUE(Snapshot(form_.Control().Society()) == shown);
  EXPECT_EQ(form_.Control().Society().DimSize(), traits);
  form_.StopRun();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, WindowShapingSettingTest,
    ::testing::Values(TShapingCase{"InitialDistWithoutASeed", std::nullopt, "RadioGroup4", 4},
                      TShapingCase{"DimSizeWithoutASeed", std::nullopt, "RadioGroup3", 0},
                      TShapingCase{"InitialDistWithASeed", 41, "RadioGroup4", 3},
                      TShapingCase{"DimSizeWithASeed", 41, "RadioGroup3", 1}),
    [](const ::testing::TestParamInfo<TShapingCase>& change) {
      return std::string(change.param.Name);
    });

// Checks both sides of the rule: the key leaves the running society as it was, and the action is
// disabled until the run is stopped.
TEST_F(SeededWindowSetUpTest, NewSocietyDoesNothingDuringARun) {
  Get<QSlider>("TrackBar1")->setValue(TRunPace::Slowest);
  Get<TBitBtn>("BitBtn1")->click();
  const std::vector<TTraits> before = Snapshot(form_.Control().Society());
  Press(Qt::Key_N, Qt::ControlModifier);
  EXPECT_TRUE(Snapshot(form_.Control().Society()) == before);
  EXPECT_FALSE(form_.Find<QAction>("NewSocietyAction")->isEnabled());
  form_.StopRun();
  EXPECT_TRUE(form_.Find<QAction>("NewSocietyAction")->isEnabled());
}

// Follows one run through its states: started and paused by F10, moved on by a second F10, then
// released by F8 to its normal end.
TEST_F(SeededWindowSetUpTest, F10WithNoRunUnderWayRunsTheFirstRoundOfANewRunAndPauses) {
  ChooseSettings(true);
  Press(Qt::Key_N, Qt::ControlModifier);
  Press(Qt::Key_F10);
  ASSERT_TRUE(form_.Control().Running());
  EXPECT_TRUE(form_.Control().Paused());
  EXPECT_EQ(form_.Control().Driver()->Round(), 1);
  // Still 41 and not 42: F10 starts from the society that Ctrl+N has just made instead of moving
  // on to another seed.
  EXPECT_EQ(form_.Control().RunSeed(), std::optional<std::uint32_t>(41));
  // the start line, then round 1's two lines
  EXPECT_EQ(LogLines(form_).size(), 3) << LogLines(form_).join('|').toStdString();
  EXPECT_TRUE(form_.windowTitle().endsWith(QStringLiteral(" — paused")));
  // the clock does not move a paused run; F10 goes on a round at a time
  form_.Control().AdvanceSlice(1.0);
  // The slice of time was handed over directly, so this needs no waiting; a paused run must stay
  // at round 1.
  EXPECT_EQ(form_.Control().Driver()->Round(), 1);
  Press(Qt::Key_F10);
  EXPECT_EQ(form_.Control().Driver()->Round(), 2);
  // One start line and two lines for each of the two rounds, 1 + 2 * 2 = 5.
  EXPECT_EQ(LogLines(form_).size(), 5);
  // F8 lets it run to its end
  Get<QSlider>("TrackBar1")->setValue(TRunPace::Fastest);
  Press(Qt::Key_F8);
  ASSERT_TRUE(WaitForRunEnd(form_.Control()));
  EXPECT_EQ(LogLines(form_).last(), "Normal End of Job");
}

TEST_F(WindowSetUpTest, F1OpensTheHelpWhichTellsEveryKeyOfTheWindow) {
  Press(Qt::Key_F1);
  THelpWindow* help = form_.Help();
  ASSERT_NE(help, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
  const QString text = help->Text()->toPlainText();
  for (const char* word : {"Pmutation", "Initial Dist", "DimSize", "Neumann", "magenta",
                           "Normal End of Job", "/usr/share/doc/artificial-society"})
    EXPECT_TRUE(text.contains(QLatin1String(word))) << word;
  // every key of every entry, in the help window and in --help (the man page)
  const QString usage = QString::fromStdString(WindowOptions::Usage());
  // and what Enter does where it ends the program
  for (const QString& told : {text, usage}) {
    const QString flat = told.simplified();
    EXPECT_TRUE(flat.contains(QStringLiteral("presses \"End\""))) << flat.toStdString();
    EXPECT_TRUE(flat.contains(QStringLiteral("asks first while the last run is in no saved log")))
        << flat.toStdString();
  }
  for (const QAction* action : form_.actions()) {
    for (const QKeySequence& key : action->shortcuts()) {
      const QString name = key.toString(QKeySequence::PortableText);
      EXPECT_TRUE(text.contains(name))
          << action->objectName().toStdString() << " " << name.toStdString();
      EXPECT_TRUE(usage.contains(name))
          << action->objectName().toStdString() << " " << name.toStdString();
    }
  }
  // a second F1 brings back the same window; Esc closes it
  Press(Qt::Key_F1);
  EXPECT_EQ(form_.Help(), help);
  QTest::keyClick(help, Qt::Key_Escape);
  EXPECT_FALSE(help->isVisible());
  EXPECT_TRUE(form_.isVisible());
}

TEST(WindowHelp, ThePlainTextKeepsToItsWidth) {
  std::istringstream lines(WindowHelp::PlainText(79));
  // size() counts bytes, so a character outside ASCII takes more than one of the 79.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

// The table society-run --csv writes for the seed and settings.
QByteArray SocietyRunTable(const QStringList& settings, const QString& path) {
  // Gives an empty array if the program does not finish within 60 seconds or ends with a status
  // other than 0. The caller has already required its own table to be non-empty, so such a failure
  // cannot pass as a match.
  QProcess process;
  process.start(QStringLiteral(SOCIETY_RUN_PROGRAM),
                settings + QStringList{QStringLiteral("--quiet"), QStringLiteral("--csv"), path});
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
  return ReadAll(path);
}

// Saves the window's table as table.csv in the folder, answering the
// dialog; its path, or nothing when the window told of an error.
QString SaveTableIn(TForm1& form, TScriptedDialogs& dialogs, const QTemporaryDir& folder) {
  const QString path = folder.filePath(QStringLiteral("table.csv"));
  dialogs.FileNames.push_back(path);
  const qsizetype errors = dialogs.Errors.size();
  form.SaveTable();
  return dialogs.Errors.size() == errors ? path : QString();
}

// The same choice twice: as the state of the window's check box and as the word society-run takes
// for it.
struct TTableCase {
  bool Neumann;
  const char* Neighbourhood;
};

// Failures name the case.
void PrintTo(const TTableCase& c, std::ostream* out) {
  *out << c.Neighbourhood;
}

// The window fixture is not itself a parameterised one, so GetParam comes from the second base.
class WindowTableTest : public SeededWindowSetUpTest,
                        public ::testing::WithParamInterface<TTableCase> {};

TEST_P(WindowTableTest, SaveTableWritesTheTableSocietyRunWritesForTheRunsSeedAndSettings) {
  ChooseSettings(GetParam().Neumann);
  EXPECT_FALSE(form_.Find<QAction>("SaveTableAction")->isEnabled());
  RunFastest();
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("table.csv"));
  dialogs_->FileNames.push_back(path);
  Press(Qt::Key_T, Qt::ControlModifier);
  ASSERT_TRUE(dialogs_->Errors.isEmpty()) << dialogs_->Errors.join('|').toStdString();
  const QByteArray table = ReadAll(path);
  ASSERT_FALSE(table.isEmpty());
  EXPECT_EQ(table, SocietyRunTable({"--seed", "41", "--rounds", "20", "--initial", "0.3",
                                    "--traits", "4", "--neighbourhood", GetParam().Neighbourhood},
                                   folder.filePath(QStringLiteral("society-run.csv"))));
  // its rows are the rounds the window showed
  const std::vector<TRoundReport>& shown = form_.History().CurrentReports();
  const QList<QByteArray> lines = table.trimmed().split('\n');
  ASSERT_EQ(lines.size(), static_cast<qsizetype>(shown.size()) + 1);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto row = CsvFormat::ParseRow({}, lines[static_cast<qsizetype>(i) + 1].toStdString());
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->Report.Round, shown[i].Round);
    EXPECT_EQ(row->Report.Changed, shown[i].Changed);
    EXPECT_EQ(row->Report.Entropy, shown[i].Entropy);
    EXPECT_EQ(row->Report.Ones, shown[i].Ones);
  }
  // with its description, which tells how to make it again
  const auto description =
      nlohmann::json::parse(ReadAll(path + QStringLiteral(".json")).toStdString());
  EXPECT_EQ(description.at("program"), "artificial-society");
  EXPECT_EQ(description.at("status"), "finished");
  EXPECT_EQ(description.at("finished_runs"), 1);
  EXPECT_EQ(description.at("command"),
            nlohmann::json({"society-run", "--seed", "41", "--rounds", "20", "--initial", "0.3",
                            "--traits", "4", "--neighbourhood", GetParam().Neighbourhood, "--csv",
                            path.toStdString()}));
}

INSTANTIATE_TEST_SUITE_P(Neighbourhoods, WindowTableTest,
                         ::testing::Values(TTableCase{false, "moore"},
                                           TTableCase{true, "neumann"}));

struct TCutCase {
  const char* Name;
  int Steps;  // rounds run with F10 from the start
  bool Stop;  // Esc after them; else the run stays paused
  // a Moore run, which no round changes after its 7th: the rest of the
  // table is written without being computed
  bool Moore = false;
};

void PrintTo(const TCutCase& cut, std::ostream* out) {
  *out << cut.Name;
}

class WindowCutTableTest : public SeededWindowSetUpTest,
                           public ::testing::WithParamInterface<TCutCase> {};

// A run stopped (or paused) before its end gives the table of the rounds it
// ran, which are the first rows of the whole run's, and a description that
// says where it stopped.
TEST_P(WindowCutTableTest, SaveTableWritesTheRoundsRunAndTellsWhereTheRunStopped) {
  const TCutCase& cut = GetParam();
  ChooseSettings(!cut.Moore);  // 20 rounds
  if (cut.Steps == 0) {
    // started at the slowest pace and paused before its first step
    Get<QSlider>("TrackBar1")->setValue(TRunPace::Slowest);
    Get<TBitBtn>("BitBtn1")->click();
    Press(Qt::Key_F8);
  }
  for (int i = 0; i < cut.Steps; ++i) Press(Qt::Key_F10);
  ASSERT_TRUE(form_.Control().Paused());
  if (cut.Stop) Press(Qt::Key_Escape);
  ASSERT_EQ(form_.Control().Running(), !cut.Stop);
  QTemporaryDir folder;
  const QString path = SaveTableIn(form_, *dialogs_, folder);
  ASSERT_FALSE(path.isEmpty()) << dialogs_->Errors.join('|').toStdString();
  const QByteArray whole =
      SocietyRunTable({"--seed", "41", "--rounds", "20", "--initial", "0.3", "--traits", "4",
                       "--neighbourhood", cut.Moore ? "moore" : "neumann"},
                      folder.filePath(QStringLiteral("society-run.csv")));
  // the header and rounds 0 to Steps
  const QByteArray expected = whole.split('\n').first(cut.Steps + 2).join('\n') + '\n';
  EXPECT_EQ(ReadAll(path).toStdString(), expected.toStdString());
  EXPECT_EQ(form_.History().CurrentReports().back().Round, cut.Steps);
  const auto description =
      nlohmann::json::parse(ReadAll(path + QStringLiteral(".json")).toStdString());
  EXPECT_EQ(description.at("status"),
            "stopped after round " + std::to_string(cut.Steps) + " of 20");
  EXPECT_EQ(description.at("finished_runs"), 0);
  if (form_.Control().Running()) form_.StopRun();
}

INSTANTIATE_TEST_SUITE_P(Cuts, WindowCutTableTest,
                         ::testing::Values(TCutCase{"StoppedAtTheStart", 0, true},
                                           TCutCase{"StoppedAfterRound12", 12, true},
                                           TCutCase{"PausedAfterRound3", 3, false},
                                           TCutCase{"MooreStoppedAfterRound12", 12, true, true}),
                         [](const ::testing::TestParamInfo<TCutCase>& cut) {
                           return std::string(cut.param.Name);
                         });

struct TSeedSourceCase {
  const char* Name;
  std::optional<std::uint32_t> BaseSeed;
  bool NewSocietyFirst;  // the run starts from a society made ahead (Ctrl+N)
  bool FromClock;
};

void PrintTo(const TSeedSourceCase& source, std::ostream* out) {
  *out << source.Name;
}

class WindowTableSeedTest : public TCaseSeededWindow<TSeedSourceCase> {};

// The description of a saved table says where its seed came from.
TEST_P(WindowTableSeedTest, TheTablesDescriptionTellsWhetherTheSeedWasTheClocks) {
  if (GetParam().NewSocietyFirst) Press(Qt::Key_N, Qt::ControlModifier);
  Get<QSlider>("TrackBar1")->setValue(TRunPace::Fastest);
  Get<TBitBtn>("BitBtn1")->click();
  ASSERT_TRUE(WaitForRunEnd(form_.Control()));
  QTemporaryDir folder;
  const QString path = SaveTableIn(form_, *dialogs_, folder);
  ASSERT_FALSE(path.isEmpty()) << dialogs_->Errors.join('|').toStdString();
  const auto description =
      nlohmann::json::parse(ReadAll(path + QStringLiteral(".json")).toStdString());
  EXPECT_EQ(description.at("seed_from_clock"), GetParam().FromClock);
  ASSERT_TRUE(form_.Control().RunSeed().has_value());
  EXPECT_EQ(description.at("seed"), *form_.Control().RunSeed());
}

INSTANTIATE_TEST_SUITE_P(
    SeedSources, WindowTableSeedTest,
    ::testing::Values(TSeedSourceCase{"BaseSeed", 41, false, false},
                      TSeedSourceCase{"BaseSeedAndNewSociety", 41, true, false},
                      TSeedSourceCase{"Clock", std::nullopt, false, true},
                      TSeedSourceCase{"ClockAndNewSociety", std::nullopt, true, true}),
    [](const ::testing::TestParamInfo<TSeedSourceCase>& source) {
      return std::string(source.param.Name);
    });

TEST_F(SeededWindowSetUpTest, ATableThatCannotBeWrittenIsToldAndWritesNothing) {
  RunFastest();
  QTemporaryDir folder;
  dialogs_->FileNames.push_back(folder.filePath(QStringLiteral("no-such-folder/t.csv")));
  form_.SaveTable();
  ASSERT_EQ(dialogs_->Errors.size(), 1);
  EXPECT_TRUE(dialogs_->Errors.front().contains(QStringLiteral("folder does not exist")))
      << dialogs_->Errors.front().toStdString();
  // The user of the window never typed that option, so the message must not speak of it.
  EXPECT_FALSE(dialogs_->Errors.front().contains(QStringLiteral("--csv")));
  // Neither the table nor its description, nor a folder made for them, may be left behind.
  EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST(SaveDialog, IsWideEnoughForTheDetailsAndGivesANameTheChosenTypesExtension) {
  QTemporaryDir folder;
  const std::unique_ptr<QFileDialog> dialog =
      MakeSaveDialog(nullptr, QStringLiteral("Save chart"), folder.filePath(QStringLiteral("x")),
                     QStringLiteral("PNG pictures (*.png);;SVG drawings (*.svg)"));
  EXPECT_EQ(dialog->viewMode(), QFileDialog::Detail);
  EXPECT_GE(dialog->width(), 760);
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  // Before a type is chosen, the suffix comes from the first filter in the list.
  EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("png"));
  // the type chosen in the dialog gives its extension
  emit dialog->filterSelected(QStringLiteral("SVG drawings (*.svg)"));
  EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("svg"));
  dialog->selectFile(folder.filePath(QStringLiteral("figure")));
  // accept() is protected in QFileDialog but public in QDialog; the cast allows the call, which
  // still reaches QFileDialog's own version because it is virtual.
  static_cast<QDialog*>(dialog.get())->accept();
  ASSERT_EQ(dialog->selectedFiles().size(), 1);
  EXPECT_EQ(dialog->selectedFiles().front(), folder.filePath(QStringLiteral("figure.svg")));
}

// Sends the keys to the chart window itself, so it is the chart's own shortcuts that are tested,
// not those of the main form.
TEST_F(SeededWindowSetUpTest, TheChartSavesAndCopiesItselfAsAFigure) {
  RunFastest();
  RunFastest();  // one earlier run, in grey
  form_.ShowChart();
  TChartWindow* chart = form_.Chart();
  ASSERT_NE(chart, nullptr);
  // the keys below are the chart's once it is the application's active window
  ASSERT_TRUE(QTest::qWaitFor([chart] { return QApplication::activeWindow() == chart; }, 10000));
  QTemporaryDir folder;
  // Each file is known by its first bytes, so a picture in the wrong format under the right
  // extension would fail. The PNG start is given with its length, 4: the byte 0x89 and three
  // letters.
  const std::vector<std::pair<const char*, QByteArray>> formats = {
      {"chart.png", QByteArray("\x89PNG", 4)}, {"chart.svg", "<?xml"}, {"chart.pdf", "%PDF-"}};
  for (const auto& [name, start] : formats) {
    SCOPED_TRACE(name);
    const QString path = folder.filePath(QLatin1String(name));
    dialogs_->FileNames.push_back(path);
    QTest::keyClick(chart, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(dialogs_->Errors.isEmpty()) << dialogs_->Errors.join('|').toStdString();
    EXPECT_TRUE(ReadAll(path).startsWith(start));
  }
  // the PDF's text is text, in a font it carries
  const QByteArray pdf = ReadAll(folder.filePath(QStringLiteral("chart.pdf")));
  // The name is also the beginning of /FontFile2 and /FontFile3, so the kinds of embedded font
  // that use those keys match as well.
  EXPECT_TRUE(pdf.contains("/FontFile")) << "no embedded font";
  // an extension that is no figure's is refused, and nothing is written
  const QString odd = folder.filePath(QStringLiteral("chart.gif"));
  dialogs_->FileNames.push_back(odd);
  QTest::keyClick(chart, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(dialogs_->Errors.size(), 1);
  EXPECT_FALSE(QFile::exists(odd));
  // Ctrl+C: the figure on the clipboard, of the saved PNG's shape
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(chart, Qt::Key_C, Qt::ControlModifier);
  const QImage copied = QGuiApplication::clipboard()->image();
  ASSERT_FALSE(copied.isNull());
  QImage saved;
  ASSERT_TRUE(saved.load(folder.filePath(QStringLiteral("chart.png"))));
  // Compares width to height and not the sizes, as the copy and the file may differ in resolution.
  EXPECT_NEAR(static_cast<double>(copied.width()) / copied.height(),
              static_cast<double>(saved.width()) / saved.height(), 0.01);
  // and F1 gives the help from here too
  QTest::keyClick(chart, Qt::Key_F1);
  ASSERT_NE(form_.Help(), nullptr);
  EXPECT_TRUE(form_.Help()->isVisible());
}

// MainMoves tells whether the main window is expected to give way to make room for the chart.
struct TScreenCase {
  const char* Name;
  QRect Available;
  QPoint MainAt;  // the main window's frame
  bool MainMoves;
};

// Failures name the case.
void PrintTo(const TScreenCase& c, std::ostream* out) {
  *out << c.Name;
}

class ChartPlacementTest : public ::testing::TestWithParam<TScreenCase> {};

// The main window's frame, with "Start", "End" and the log in its right part.
constexpr QMargins Frame{4, 24, 4, 4};
constexpr QSize MainClient{615, 583};
// Adds the frame to the client size, 615 + 8 by 583 + 28, which makes 623 x 611.
QRect MainFrameAt(QPoint at) {
  return {at, MainClient + QSize(Frame.left() + Frame.right(), Frame.top() + Frame.bottom())};
}
// The part of the main window that must stay uncovered, in screen coordinates. For a frame at
// (202, 28) the client area starts at (206, 52) and this part at (206 + 432, 52 + 168) = (638,
// 220).
QRect KeepOf(const QRect& mainFrame) {
  const QPoint client = mainFrame.topLeft() + QPoint(Frame.left(), Frame.top());
  return QRect(client + QPoint(432, 168), QSize(161, 392));
}

TEST_P(ChartPlacementTest, TheChartStaysOnTheScreenAndOffStartEndAndTheLog) {
  const TScreenCase& screen = GetParam();
  const QRect mainFrame = MainFrameAt(screen.MainAt);
  const QSize wanted(480, 560);
  const TChartPlacement placed =
      PlaceChart(screen.Available, Frame, mainFrame, KeepOf(mainFrame), wanted, 320);
  // An empty position means that the main window stays where it was; the checks below use the
  // place it ends up at.
  const QRect movedMain =
      placed.MainFramePosition ? MainFrameAt(*placed.MainFramePosition) : mainFrame;
  EXPECT_EQ(placed.MainFramePosition.has_value(), screen.MainMoves);
  EXPECT_TRUE(screen.Available.contains(movedMain));
  const QRect chart(
      placed.Chart.FramePosition,
      placed.Chart.ClientSize + QSize(Frame.left() + Frame.right(), Frame.top() + Frame.bottom()));
  EXPECT_TRUE(screen.Available.contains(chart))
      << chart.x() << "," << chart.y() << " " << chart.width() << "x" << chart.height();
  // Tested against the main window's final place. The chart may lie over the rest of that window,
  // but not over this part.
  EXPECT_FALSE(chart.intersects(KeepOf(movedMain)));
  // its shape is kept
  EXPECT_NEAR(
      static_cast<double>(placed.Chart.ClientSize.width()) / placed.Chart.ClientSize.height(),
      480.0 / 560.0, 0.02);
}

// In Xga the main frame ends at 202 + 623 = 825 and leaves 199 columns on its right; at the left
// edge it would leave 1024 - 623 = 401, and a move is expected. In Svga the part to keep clear
// starts at 100 + 4 + 432 = 536, which leaves room on its left for a chart frame 488 wide, and the
// main window stays.
INSTANTIATE_TEST_SUITE_P(
    Screens, ChartPlacementTest,
    ::testing::Values(TScreenCase{"FullHd", QRect(0, 0, 1920, 1050), QPoint(202, 28), false},
                      TScreenCase{"FullHdMainRight", QRect(0, 0, 1920, 1050), QPoint(1290, 28),
                                  false},
                      TScreenCase{"Xga", QRect(0, 0, 1024, 740), QPoint(202, 28), true},
                      TScreenCase{"XgaMainAtLeft", QRect(0, 0, 1024, 740), QPoint(0, 0), false},
                      TScreenCase{"Svga", QRect(0, 0, 800, 620), QPoint(100, 0), false}),
    [](const ::testing::TestParamInfo<TScreenCase>& screen) {
      return std::string(screen.param.Name);
    });

}  // namespace
