/*
 * Checks the window program's command line at two levels. A table of argument lists goes straight
 * through WindowOptions::Parse, which hands back options and an error text in one result. Then the
 * built program is started as a child process, to see the exit status and the output a user gets.
 * The environment of each child decides whether Qt could open a display, which shows what is
 * answered before Qt needs one.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <ostream>
#include <string>
#include <vector>

#include "ui/WindowOptions.h"

namespace {

// Where Error is empty, the test compares Seed and Help; otherwise it looks at the error text
// alone, and the row's Seed and Help play no part.
struct TArgumentsCase {
  const char* Name;
  std::vector<std::string> Args;  // after the program's name
  bool AllowUnknown;
  std::optional<std::uint32_t> Seed;
  bool Help;
  // a piece of the one-line error; empty where the arguments are allowed
  std::string Error;
};

// GoogleTest finds this overload through the namespace of the type, so it must stay beside the
// struct; a failure then shows the case's name instead of raw bytes.
void PrintTo(const TArgumentsCase& c, std::ostream* out) {
  *out << c.Name;
}

class WindowOptionsTest : public ::testing::TestWithParam<TArgumentsCase> {};

TEST_P(WindowOptionsTest, ParsesTheSeedAndNamesWhatIsWrong) {
  const TArgumentsCase& c = GetParam();
  // Parse takes the whole list as in argv, so the program's name goes in front of the case's
  // arguments.
  std::vector<std::string> args{"artificial-society"};
  args.insert(args.end(), c.Args.begin(), c.Args.end());
  const TWindowArguments parsed = WindowOptions::Parse(args, c.AllowUnknown);
  if (c.Error.empty()) {
    EXPECT_EQ(parsed.Error, "");
    EXPECT_EQ(parsed.Options.Seed, c.Seed);
    EXPECT_EQ(parsed.Options.Help, c.Help);
  } else {
    EXPECT_NE(parsed.Error.find(c.Error), std::string::npos) << parsed.Error;
    EXPECT_EQ(parsed.Error.find('\n'), std::string::npos);
  }
}

// 4294967295 is the largest 32-bit unsigned value, so 4294967296 is the first seed refused. The
// bad seeds are tried with unknown options allowed, to show that leaving options to Qt does not
// let a wrong seed through.
const TArgumentsCase ArgumentsCases[] = {
    {"None", {}, false, std::nullopt, false, ""},
    {"Seed", {"--seed", "42"}, false, 42u, false, ""},
    {"SeedWithEquals", {"--seed=0"}, false, 0u, false, ""},
    {"LargestSeed", {"--seed", "4294967295"}, false, 4294967295u, false, ""},
    {"Help", {"-h"}, false, std::nullopt, true, ""},
    {"ToolkitOptionsLeftForQt", {"-platform", "offscreen", "--seed", "3"}, true, 3u, false, ""},
    {"SeedTooLarge",
     {"--seed", "4294967296"},
     true,
     std::nullopt,
     false,
     "--seed: '4294967296' is not allowed; expected a whole number from 0 to 4294967295"},
    {"SeedNegative", {"--seed=-1"}, true, std::nullopt, false, "--seed: '-1' is not allowed"},
    {"SeedNotANumber", {"--seed", "abc"}, true, std::nullopt, false, "--seed: 'abc'"},
    {"SeedWithSign", {"--seed", "+5"}, true, std::nullopt, false, "--seed: '+5'"},
    {"SeedEmpty", {"--seed="}, true, std::nullopt, false, "--seed: ''"},
    {"SeedMissing", {"--seed"}, true, std::nullopt, false, "--seed: a value is missing"},
    {"UnknownOption",
     {"--seeds", "4"},
     false,
     std::nullopt,
     false,
     "'--seeds' is not an option of this program; allowed: --seed N"},
};

INSTANTIATE_TEST_SUITE_P(Window, WindowOptionsTest, ::testing::ValuesIn(ArgumentsCases),
                         [](const ::testing::TestParamInfo<TArgumentsCase>& param) {
                           return param.param.Name;
                         });

struct TRunResult {
  int Status;
  QString Out, Err;
};

// Gives status -1 if the program does not start, crashes or runs longer than 20 seconds, so it
// cannot be taken for the expected 0 or 2.
TRunResult RunProgram(const QStringList& args, const QProcessEnvironment& environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(ARTIFICIAL_SOCIETY_PATH), args);
  if (!process.waitForFinished(20000)) {
    process.kill();
    // Waits for the killed child to be gone before the QProcess is destroyed.
    process.waitForFinished();
    return {-1, {}, {}};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

// A bad seed is refused before the window would need a display; an unknown
// option once Qt has taken its own.
TEST(WindowProgramTest, BadInputGetsOneLineAndStatusTwo) {
  // With the xcb platform and no display named, Qt could not start, so an orderly exit shows that
  // the answer came earlier.
  QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
  noDisplay.remove(QStringLiteral("DISPLAY"));
  noDisplay.remove(QStringLiteral("WAYLAND_DISPLAY"));
  noDisplay.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  const TRunResult bad = RunProgram({"--seed", "12x"}, noDisplay);
  EXPECT_EQ(bad.Status, 2);
  EXPECT_EQ(bad.Err,
            "artificial-society: --seed: '12x' is not allowed; expected a whole number from 0 to "
            "4294967295\n");
  EXPECT_TRUE(bad.Out.isEmpty());

  QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
  offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  const TRunResult unknown = RunProgram({"-style", "fusion", "--colour", "red"}, offscreen);
  EXPECT_EQ(unknown.Status, 2);
  // Qt may have its own say first; the program says one line
  const QStringList said =
      unknown.Err.split('\n').filter(QRegularExpression("^artificial-society:"));
  ASSERT_EQ(said.size(), 1) << unknown.Err.toStdString();
  EXPECT_TRUE(said[0].startsWith("artificial-society: '--colour' is not an option"));

  const TRunResult help = RunProgram({"--help"}, noDisplay);
  EXPECT_EQ(help.Status, 0);
  EXPECT_TRUE(help.Out.startsWith("Usage: artificial-society [--seed N]"));
}

}  // namespace
