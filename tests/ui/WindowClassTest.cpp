// What a class meets in the window: a log that stays the program's, controls
// that say when they do nothing, and a seed given twice.

#include <QApplication>
#include <QClipboard>
#include <QSlider>
#include <QTest>

#include "tests/ui/FormTestSupport.h"
#include "ui/Form1.h"
#include "ui/RunPace.h"
#include "ui/WindowOptions.h"
#include "ui/widgets/BitBtn.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/Memo.h"
#include "ui/widgets/RadioGroup.h"

namespace {

// Each test gets its own window, started without a seed, so no log or setting carries over from
// another test.
class WindowClassTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ShowActive(form_)); }
  // Makes one whole run and leaves its lines in the log. The settings come before the click
  // because the run starts with it. A failed assertion here returns only from this helper, so the
  // calling test still goes on.
  void RunFastest() {
    FindControl<TRadioGroup>(form_, "RadioGroup1")->SetItemIndex(0);
    FindControl<QSlider>(form_, "TrackBar1")->setValue(TRunPace::Fastest);
    FindControl<TBitBtn>(form_, "BitBtn1")->click();
    ASSERT_TRUE(WaitForRunEnd(form_.Control()));
  }
  TForm1 form_;
};

TEST_F(WindowClassTest, TheLogCannotBeEditedButCanBeSelectedAndCopied) {
  RunFastest();
  TMemo* log = FindControl<TMemo>(form_, "Memo1");
  const QStringList written = log->Lines();
  ASSERT_FALSE(written.isEmpty());
  log->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return log->hasFocus(); }, 5000));
  // With the cursor at the end, the keys that follow would add to or shorten the last line if the
  // log took edits.
  QTest::keyClick(log, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(log, "typed");
  QTest::keyClick(log, Qt::Key_Return);
  QTest::keyClick(log, Qt::Key_Backspace);
  QTest::keyClick(log, Qt::Key_Z, Qt::ControlModifier);  // no undo of the program's lines
  QTest::keyClick(log, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(log->Lines(), written);
  // selecting and copying still work
  QTest::keyClick(log, Qt::Key_Home, Qt::ControlModifier);
  // From the top of the log, Shift+End selects to the end of the first line, so the clipboard must
  // hold exactly that line.
  QTest::keyClick(log, Qt::Key_End, Qt::ShiftModifier);
  QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), written.front());
  // and Tab leaves it
  QTest::keyClick(log, Qt::Key_Tab);
  EXPECT_FALSE(log->hasFocus());
}

TEST_F(WindowClassTest, ControlsWithoutEffectSaySoAndNameTheRateThatApplies) {
  const QString pmutation = FindControl<TRadioGroup>(form_, "RadioGroup2")->toolTip();
  EXPECT_TRUE(pmutation.contains(QStringLiteral("no effect"))) << pmutation.toStdString();
  // The rate is formatted from the model's constant, so the tooltip has to change along with it.
  EXPECT_TRUE(pmutation.contains(QString::number(MutationRate))) << pmutation.toStdString();
  const QString box = FindControl<TCheckBox>(form_, "CheckBox2")->toolTip();
  EXPECT_TRUE(box.contains(QStringLiteral("No effect"))) << box.toStdString();
}

// The second case repeats the same value and mixes the two spellings of the option: repetition
// alone is refused, whether or not the values agree.
TEST(WindowOptions, ASeedGivenTwiceIsRefused) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"artificial-society", "--seed", "5", "--seed", "6"},
        {"artificial-society", "--seed=5", "--seed", "5"}}) {
    const auto parsed = WindowOptions::Parse(args, false);
    EXPECT_EQ(parsed.Error, "--seed: given more than once; give it once");
  }
  EXPECT_TRUE(WindowOptions::Parse({"artificial-society", "--seed", "5"}, false).Error.empty());
}

}  // namespace

namespace {

TEST_F(WindowClassTest, ARunStartedFromTheKeyboardKeepsTheFocusVisibleAndAwayFromEnd) {
  auto* start = FindControl<TBitBtn>(form_, "BitBtn1");
  auto* end = FindControl<TBitBtn>(form_, "BitBtn2");
  // At 4 seconds a round the run is still under way while the focus is checked.
  FindControl<QSlider>(form_, "TrackBar1")->setValue(TRunPace::Slowest);
  start->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return start->hasFocus(); }, 5000));
  QTest::keyClick(start, Qt::Key_Return);
  ASSERT_TRUE(form_.Control().Running());
  // a control that shows the focus holds it, and Tab goes on from there
  QWidget* holder = form_.focusWidget();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder, FindControl<TMemo>(form_, "Memo1"));
  EXPECT_NE(holder->focusPolicy() & Qt::TabFocus, 0);
  QTest::keyClick(holder, Qt::Key_Tab);
  // Enter on "End" closes the window even during a run, so one Tab after starting must not land
  // there.
  EXPECT_NE(form_.focusWidget(), end);
  form_.Control().Stop();
}

// Makes its own window because the fixture's has no seed. Neither a run nor showing the window is
// needed: the caption is already set once the form is constructed.
TEST(WindowSeed, TheCaptionShowsTheSeedOfTheSocietyShownFromStartUp) {
  TForm1 form(1234u);
  EXPECT_EQ(form.windowTitle(), "Artificial society — seed 1234");
}

}  // namespace
