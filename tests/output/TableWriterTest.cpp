#include "output/TableWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "output/CsvFormat.h"
#include "output/Gzip.h"
#include "tests/output/OutputTestSupport.h"

namespace {

using OutputTest::EverySecond;
using OutputTest::Experiment;
using OutputTest::Line;
using OutputTest::Reported;
using OutputTest::TTable;
using OutputTest::TTempFolder;
using OutputTest::With;
using TRuns = std::vector<TRunConfig>;
using TMarks = std::vector<std::size_t>;

// Keeps what is written and where it was marked whole; with FailAt set, a
// write that would go beyond that many bytes writes up to it and fails, as
// a full disk does.
class TRecordingSink final : public TOutputSink {
 public:
  void Write(std::string_view bytes) override {
    if (FailAt && Text.size() + bytes.size() > *FailAt) {
      Text += bytes.substr(0, *FailAt - Text.size());
      throw TOutputError(name_, "No space left on device");
    }
    Text += bytes;
  }
  void Mark() override { Marks.push_back(Text.size()); }
  const std::string& Name() const override { return name_; }

  std::string Text;
  TMarks Marks;
  std::optional<std::size_t> FailAt;

 private:
  std::string name_ = "table.csv";
};

// The rows of run as the table of an experiment has them.
std::string RowsOf(const TRunConfig& run) {
  std::string rows;
  for (const std::int32_t round : Reported(run, EverySecond)) rows += Line(run, round, EverySecond);
  return rows;
}

// The table an uninterrupted experiment writes: every run whole, in order.
std::string WholeTable(const TRuns& runs) {
  TTable table(EverySecond);
  for (const TRunConfig& run : runs) table.Whole(run);
  return table.Str();
}

// Where each run of a whole table ends: where a table is whole.
TMarks RunEnds(const TRuns& runs) {
  TTable table(EverySecond);
  TMarks ends{static_cast<std::size_t>(table.Size())};
  for (const TRunConfig& run : runs)
    ends.push_back(static_cast<std::size_t>(table.Whole(run).Size()));
  return ends;
}

// An earlier table on disk with some of the runs, as an experiment that
// continues it finds them: plain, or compressed in a member per run.
class TEarlierFile {
 public:
  TEarlierFile(const TRuns& runs, const std::vector<std::int64_t>& indices, bool gzip = false)
      : runs_(runs) {
    TTable table(EverySecond);
    std::string bytes = gzip ? Gzip::Member(table.Str()) : std::string();
    for (const std::int64_t index : indices) {
      const std::int64_t start = table.Size();
      table.Whole(runs[static_cast<std::size_t>(index)]);
      if (gzip) bytes += Gzip::Member(table.Str().substr(static_cast<std::size_t>(start)));
    }
    path_ = folder_.Write(gzip ? "earlier.csv.gz" : "earlier.csv", gzip ? bytes : table.Str());
    table_.Path = path_;
    table_.Experiment = {&runs_, EverySecond, {}};
    TTableReader reader(path_, {std::nullopt, &table_.Experiment});
    TTableRunRead run;
    while (reader.Next(run)) table_.Runs.push_back({run.Run.Index, run.Digest});
    if (reader.Problem() || table_.Runs.size() != indices.size()) {
      throw std::runtime_error("cannot read " + path_ + ": " + reader.Problem().Message);
    }
  }
  const TEarlierTable& Table() const { return table_; }
  const std::string& Path() const { return path_; }

 private:
  TTempFolder folder_;
  TRuns runs_;
  std::string path_;
  TEarlierTable table_;
};

TEST(TableWriter, WritesRunsInOrderEachMarkedWhole) {
  const TRuns runs = Experiment();
  TRecordingSink sink;
  TTableWriter writer(sink);
  writer.WriteHeader(CsvFormat::Header({}));
  for (const TRunConfig& run : runs) writer.WriteRun(run.Index, RowsOf(run));
  EXPECT_EQ(sink.Text, WholeTable(runs));
  EXPECT_EQ(sink.Marks, RunEnds(runs));
  EXPECT_EQ(writer.Runs(), 5);
  // Without an earlier table there is nothing else to copy.
  writer.CopyRest();
  EXPECT_EQ(sink.Text, WholeTable(runs));
  EXPECT_EQ(writer.Runs(), 5);
}

// A continued experiment runs 1 and 4 alone; 0, 2 and 3 come from the
// earlier table, each before the first later run, so that the table is the
// one an uninterrupted experiment makes.
TEST(TableWriter, CopiesTheEarlierRunsThatComeBeforeARun) {
  const TRuns runs = Experiment();
  for (const bool gzip : {false, true}) {
    SCOPED_TRACE(gzip ? "compressed" : "plain");
    const TEarlierFile earlier(runs, {0, 2, 3}, gzip);
    std::vector<std::string> copied;
    TRecordingSink sink;
    TTableWriter writer(sink, earlier.Table(), [&](const TTableRunRead& run) {
      copied.push_back(RowsText({}, run, false));
    });
    writer.WriteHeader(CsvFormat::Header({}));
    writer.WriteRun(1, RowsOf(runs[1]));
    EXPECT_EQ(sink.Text, WholeTable({runs[0], runs[1]}));
    EXPECT_EQ(copied, std::vector<std::string>{RowsOf(runs[0])});
    EXPECT_EQ(writer.Runs(), 2);

    writer.WriteRun(4, RowsOf(runs[4]));
    EXPECT_EQ(sink.Text, WholeTable(runs));
    EXPECT_EQ(sink.Marks, RunEnds(runs));
    EXPECT_EQ(copied,
              (std::vector<std::string>{RowsOf(runs[0]), RowsOf(runs[2]), RowsOf(runs[3])}));
    EXPECT_EQ(writer.Runs(), 5);

    // Everything is copied once.
    writer.CopyRest();
    EXPECT_EQ(sink.Text, WholeTable(runs));
    EXPECT_EQ(copied.size(), 3u);
  }
}

// An earlier run that reads back otherwise than it read when the table was
// first read is never copied: the earlier table changed in between.
TEST(TableWriter, AnEarlierRunThatChangedIsNotCopied) {
  const TRuns runs = Experiment();
  const TEarlierFile earlier(runs, {0, 2});
  TTable changed(EverySecond);
  changed.Whole(runs[0]).Whole(With(runs[2], [](TRunConfig& run) { run.Seed = 13; }));
  std::string text = changed.Str();
  // the last entropy of run 2 a little other
  const std::size_t entropy = text.rfind(",0.") + 3;
  text[entropy] = text[entropy] == '1' ? '2' : '1';
  std::ofstream(earlier.Path(), std::ios::binary | std::ios::trunc) << text;
  TRecordingSink sink;
  TTableWriter writer(sink, earlier.Table());
  writer.WriteHeader(CsvFormat::Header({}));
  writer.WriteRun(1, RowsOf(runs[1]));
  try {
    writer.WriteRun(3, RowsOf(runs[3]));
    FAIL() << "copied a run that changed";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "cannot read back finished run 2 of '" + earlier.Path() +
                                             "': the file changed after it was read");
  }
  EXPECT_EQ(sink.Text, WholeTable({runs[0], runs[1]}));
}

// Runs of the earlier table after the last run of this one are copied by
// CopyRest, which an experiment stopped early calls too.
TEST(TableWriter, CopyRestCopiesTheEarlierRunsLeft) {
  const TRuns runs = Experiment();
  const TEarlierFile earlier(runs, {1, 3, 4});
  std::vector<std::string> copied;
  TRecordingSink sink;
  TTableWriter writer(sink, earlier.Table(), [&](const TTableRunRead& run) {
    copied.push_back(RowsText({}, run, false));
  });
  writer.WriteHeader(CsvFormat::Header({}));
  writer.WriteRun(0, RowsOf(runs[0]));
  EXPECT_EQ(writer.Runs(), 1);
  writer.CopyRest();
  EXPECT_EQ(sink.Text, WholeTable({runs[0], runs[1], runs[3], runs[4]}));
  EXPECT_EQ(sink.Marks, RunEnds({runs[0], runs[1], runs[3], runs[4]}));
  EXPECT_EQ(copied, (std::vector<std::string>{RowsOf(runs[1]), RowsOf(runs[3]), RowsOf(runs[4])}));
  EXPECT_EQ(writer.Runs(), 4);
}

// A write that fails is never marked whole, and its run is not counted.
TEST(TableWriter, FailedRunIsNotMarkedNorCounted) {
  const TRuns runs = Experiment();
  TRecordingSink sink;
  TTableWriter writer(sink);
  writer.WriteHeader(CsvFormat::Header({}));
  writer.WriteRun(0, RowsOf(runs[0]));
  const TMarks marks = sink.Marks;
  sink.FailAt = sink.Text.size() + 30;
  EXPECT_THROW(writer.WriteRun(1, RowsOf(runs[1])), TOutputError);
  EXPECT_EQ(sink.Marks, marks);
  EXPECT_EQ(writer.Runs(), 1);
}

// The rows of a run under way reach the sink in whole batches, each
// marked; the run counts once it is ended.
TEST(TableWriter, StreamedRowsReachTheSinkInWholeBatches) {
  const TRuns runs = Experiment();
  const TRunConfig& run = runs[0];
  TRecordingSink sink;
  TTableWriter writer(sink);
  writer.WriteHeader(CsvFormat::Header({}));
  const std::size_t header = sink.Text.size();
  // Batches of one row and of two.
  const std::vector<std::string> batches{Line(run, 0, EverySecond),
                                         Line(run, 2, EverySecond) + Line(run, 4, EverySecond),
                                         Line(run, 5, EverySecond)};
  TMarks batchEnds{header};
  std::string streamed = sink.Text;
  for (const std::string& batch : batches) {
    writer.StreamRows(batch);
    streamed += batch;
    batchEnds.push_back(streamed.size());
    // Whatever reached the sink so far is whole batches, each marked.
    EXPECT_TRUE(streamed.starts_with(sink.Text));
    for (const std::size_t mark : sink.Marks) {
      EXPECT_NE(std::find(batchEnds.begin(), batchEnds.end(), mark), batchEnds.end()) << mark;
    }
    EXPECT_NE(std::find(batchEnds.begin(), batchEnds.end(), sink.Text.size()), batchEnds.end());
  }
  EXPECT_EQ(writer.Runs(), 0);
  writer.Flush();
  EXPECT_EQ(sink.Text, WholeTable({run}));
  EXPECT_EQ(sink.Marks.back(), sink.Text.size());
  // A stopped run is flushed and not counted; a finished one is ended.
  EXPECT_EQ(writer.Runs(), 0);
  writer.EndStream();
  EXPECT_EQ(writer.Runs(), 1);
  EXPECT_EQ(sink.Text, WholeTable({run}));
}

// Rows streamed reach the sink within an interval without a Flush.
TEST(TableWriter, StreamedRowsReachTheSinkWithoutAFlush) {
  const TRuns runs = Experiment();
  TRecordingSink sink;
  TTableWriter writer(sink);
  writer.WriteHeader(CsvFormat::Header({}));
  const std::size_t header = sink.Text.size();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string streamed = sink.Text;
  for (std::int32_t round = 0; sink.Text.size() == header; ++round) {
    ASSERT_TRUE(std::chrono::steady_clock::now() < deadline) << "nothing written in 30 s";
    const std::string row = Line(runs[0], round % 6, EverySecond);
    writer.StreamRows(row);
    streamed += row;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(streamed.starts_with(sink.Text));
  EXPECT_EQ(sink.Text.back(), '\n');
  EXPECT_EQ(sink.Marks.back(), sink.Text.size());
}

}  // namespace
