// A write that fails part-way through a run leaves nothing of it behind.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <csignal>

#include "output/OutputFile.h"
#include "output/TableWriter.h"
#include "tests/output/OutputTestSupport.h"

namespace {
using namespace OutputTest;

// As an experiment ends after a failed write: it flushes, copies the earlier
// runs left and commits. A write that failed half-way (the file grew past a
// limit, then space came back) must not end up in the table, and what comes
// after it must follow the last whole run.
TEST(PartialWrite, FailedRunIsNotKeptByALaterMark) {
  const auto runs = Experiment();
  TTempFolder folder;
  TTable earlierTable(EverySecond);
  earlierTable.Whole(runs[2]);
  const std::string earlierPath = folder.Write("earlier.csv", earlierTable.Str());
  TEarlierTable earlier;
  earlier.Path = earlierPath;
  earlier.Experiment = {&runs, EverySecond, {}};
  {
    TTableReader reader(earlierPath, {std::nullopt, &earlier.Experiment});
    TTableRunRead run;
    ASSERT_TRUE(reader.Next(run));
    earlier.Runs.push_back({run.Run.Index, run.Digest});
  }
  const std::string path = folder / "out.csv";
  TOutputFile file(path, TOutputFile::TTemporary::Resumable);
  TTableWriter writer(file, earlier);
  writer.WriteHeader(CsvFormat::Header({}));
  TTable rows0(EverySecond);
  rows0.Whole(runs[0]);
  TTable rows1(EverySecond);
  rows1.Whole(runs[1]);
  writer.WriteRun(0, rows0.Str().substr(rows0.HeaderSize()));
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  struct sigaction ignore {
  }, oldAction{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &oldAction);
  rlimit lower = old;
  lower.rlim_cur = static_cast<rlim_t>(rows0.Size() + 40);
  ::setrlimit(RLIMIT_FSIZE, &lower);
  bool failed = false;
  try {
    writer.WriteRun(1, rows1.Str().substr(rows1.HeaderSize()));
  } catch (const TOutputError&) {
    failed = true;
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::sigaction(SIGXFSZ, &oldAction, nullptr);  // space again
  ASSERT_TRUE(failed);
  writer.Flush();
  writer.CopyRest();
  file.Commit();
  TTable expected(EverySecond);
  expected.Whole(runs[0]).Whole(runs[2]);
  EXPECT_EQ(ReadFile(path), expected.Str());
  const TTableExperiment experiment{&runs, EverySecond, {}};
  TTableReader reader(path, {std::nullopt, &experiment});
  TTableRunRead run;
  while (reader.Next(run)) {
  }
  EXPECT_FALSE(reader.Problem()) << reader.Problem().Message;
}
}  // namespace
