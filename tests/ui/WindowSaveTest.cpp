// Saving the log and the picture onto a file system that is full: the file
// that was there stays whole and the user is told why.

#include <signal.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "tests/output/FileSizeLimit.h"
#include "tests/ui/FormTestSupport.h"
#include "ui/Form1.h"
#include "ui/RunPace.h"
#include "ui/widgets/BitBtn.h"
#include "ui/widgets/RadioGroup.h"

namespace {

TEST(WindowSaveTest, ASaveThatCannotBeWrittenWholeKeepsTheOldFileAndSaysWhy) {
  TForm1 form;
  auto dialogs = std::make_unique<TScriptedDialogs>();
  TScriptedDialogs& told = *dialogs;
  form.SetDialogs(std::move(dialogs));
  ASSERT_TRUE(ShowActive(form));
  // a run, for a log longer than the room left
  FindControl<TRadioGroup>(form, "RadioGroup1")->SetItemIndex(0);
  FindControl<QSlider>(form, "TrackBar1")->setValue(TRunPace::Fastest);
  FindControl<TBitBtn>(form, "BitBtn1")->click();
  ASSERT_TRUE(WaitForRunEnd(form.Control()));
  QTemporaryDir folder;
  const QByteArray old = "what was saved before\n";
  for (const auto& [name, modifiers] :
       {std::pair{"log.txt", Qt::KeyboardModifiers(Qt::ControlModifier)},
        std::pair{"map.png", Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}}) {
    const QString path = folder.filePath(QString::fromLatin1(name));
    {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(old);
    }
    told.FileNames = {path};
    {
      // Room for the log's first lines and a part of the picture only.
      const TFileSizeLimit full(40);
      QWidget* focus = form.focusWidget();
      QTest::keyClick(focus != nullptr ? focus : &form, Qt::Key_S, modifiers);
    }
    ASSERT_EQ(told.Errors.size(), 1) << name;
    EXPECT_TRUE(told.Errors[0].contains(path)) << told.Errors[0].toStdString();
    EXPECT_TRUE(told.Errors[0].contains(QStringLiteral("File too large")))
        << told.Errors[0].toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), old) << name;
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Hidden | QDir::Files).size(),
              QDir(folder.path()).entryList(QDir::Files).size())
        << name << ": a temporary file was left";
    told.Errors.clear();
  }
}

}  // namespace
