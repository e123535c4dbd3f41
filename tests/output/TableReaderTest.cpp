#include "output/TableReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "output/CsvFormat.h"
#include "output/Gzip.h"
#include "run/MeasureTable.h"
#include "run/SettingTable.h"
#include "tests/output/OutputTestSupport.h"

namespace {

using OutputTest::EverySecond;
using OutputTest::Experiment;
using OutputTest::Line;
using OutputTest::Reported;
using OutputTest::TTable;
using OutputTest::TTempFolder;
using OutputTest::With;
using TKind = TTableProblem::TKind;
using TRuns = std::vector<TRunConfig>;

constexpr TReportPlan EveryRound{1, false};
constexpr TReportPlan EveryThird{3, false};
constexpr TReportPlan Summary{1, true};

// What a reading gave: the runs read whole and the problem that ended it.
struct TRead {
  std::vector<std::int64_t> Runs;
  std::vector<bool> Finished;
  std::vector<TTableRunRead> Read;
  TTableProblem Problem;
};

TRead ReadAll(const std::string& path, const TTableExperiment* experiment,
              std::optional<bool> compressed = std::nullopt) {
  TTableReader reader(path, {compressed, experiment});
  TRead read;
  TTableRunRead run;
  while (reader.Next(run)) {
    read.Runs.push_back(run.Run.Index);
    read.Finished.push_back(run.Finished);
    read.Read.push_back(run);
  }
  read.Problem = reader.Problem();
  return read;
}

// Whether message names line of path ("'PATH' line 12: ..." or "'PATH'
// line 12 is ...", never line 123).
bool NamesLine(const std::string& message, const std::string& path, std::int64_t line) {
  const std::string where = "'" + path + "' line " + std::to_string(line);
  const std::size_t at = message.find(where);
  if (at == std::string::npos) return false;
  const std::size_t after = at + where.size();
  return after < message.size() && (message[after] == ':' || message[after] == ' ');
}

// A table as an interrupted, foreign or damaged experiment may leave it:
// its builder adds the lines after the header and returns the number of the
// line that ends the reading, or 0 when every line is read.
using TBuild = std::int64_t (*)(TTable& table, const TRuns& runs);

namespace Build {

std::int64_t AllRuns(TTable& table, const TRuns& runs) {
  for (const TRunConfig& run : runs) table.Whole(run);
  return 0;
}
std::int64_t Nothing(TTable&, const TRuns&) {
  return 0;
}

// A stop in mid-write tears the last line; a torn line is no row, even when
// what is there reads as one.
std::int64_t TornLastRowOfARun(TTable& table, const TRuns& runs) {
  table.Whole(runs[0]).Rows(runs[1], {0, 2, 4});
  const std::string last = Line(runs[1], 5, EverySecond);
  table.Text(last.substr(0, last.size() - 1));
  return table.Lines() + 1;
}
std::int64_t TornHalfRow(TTable& table, const TRuns& runs) {
  table.Whole(runs[0]).Whole(runs[1]).Text(Line(runs[2], 0, EverySecond).substr(0, 20));
  return table.Lines() + 1;
}
std::int64_t TornSummaryRow(TTable& table, const TRuns& runs) {
  table.Whole(runs[0]).Whole(runs[1]);
  const std::string last = Line(runs[2], 5, Summary);
  table.Text(last.substr(0, last.size() - 1));
  return table.Lines() + 1;
}

// A run whose rows stop short is damage, but for a table's only run.
std::int64_t LastRunStopsShort(TTable& table, const TRuns& runs) {
  table.Whole(runs[0]).Whole(runs[1]).Rows(runs[2], {0, 2, 4});
  return table.Lines();
}
std::int64_t RunStopsShortBeforeTheNext(TTable& table, const TRuns& runs) {
  table.Whole(runs[0]).Rows(runs[1], {0, 2});
  const std::int64_t bad = table.Lines() + 1;
  table.Whole(runs[2]).Whole(runs[3]);
  return bad;
}
// Every 3: the last round, 5, is reported though no multiple of 3.
std::int64_t LastRoundOffTheEveryMissing(TTable& table, const TRuns& runs) {
  table.Rows(runs[0], {0, 3});
  const std::int64_t bad = table.Lines() + 1;
  table.Whole(runs[1]);
  return bad;
}
std::int64_t OnlyRunStopsShort(TTable& table, const TRuns& runs) {
  table.Rows(runs[0], {0, 2});
  return 0;
}
std::int64_t FirstRunMissing(TTable& table, const TRuns& runs) {
  table.Whole(runs[1]).Whole(runs[2]);
  return 0;
}
// A stopped sweep keeps every run that finished: 0, 1, 2 and 4.
std::int64_t GapInTheRuns(TTable& table, const TRuns& runs) {
  table.Whole(runs[0]).Whole(runs[1]).Whole(runs[2]).Whole(runs[4]);
  return 0;
}

// Rounds that the plan does not report, or not in their order.
std::int64_t MissingRoundInTheMiddle(TTable& table, const TRuns& runs) {
  table.Whole(runs[0]).Rows(runs[1], {0});
  const std::int64_t bad = table.Lines() + 1;
  table.Rows(runs[1], {4, 5});
  return bad;
}
std::int64_t MissingStart(TTable& table, const TRuns& runs) {
  table.Rows(runs[0], {2, 4, 5});
  return 2;
}
std::int64_t RoundOffTheEvery(TTable& table, const TRuns& runs) {
  table.Rows(runs[0], {0, 3, 5});
  return 3;
}
std::int64_t EveryRound(TTable& table, const TRuns& runs) {
  table.Rows(runs[0], {0, 1, 2, 3, 4, 5});
  return 3;
}
std::int64_t EverySecondRound(TTable& table, const TRuns& runs) {
  table.Whole(runs[0]).Rows(runs[1], {0});
  const std::int64_t bad = table.Lines() + 1;
  table.Rows(runs[1], {2, 4, 5});
  return bad;
}
std::int64_t RoundsOutOfOrder(TTable& table, const TRuns& runs) {
  table.Rows(runs[0], {0, 2, 5, 4});
  return 4;
}
std::int64_t DuplicatedRow(TTable& table, const TRuns& runs) {
  table.Rows(runs[0], {0, 2, 2, 4, 5});
  return 4;
}
std::int64_t RoundBeyondTheLast(TTable& table, const TRuns& runs) {
  table.Rows(runs[0], {0, 2, 4, 6});
  return 5;
}

// Runs out of the order of their index.
std::int64_t RunsOutOfOrder(TTable& table, const TRuns& runs) {
  table.Whole(runs[1]);
  const std::int64_t bad = table.Lines() + 1;
  table.Whole(runs[0]);
  return bad;
}
std::int64_t RunTwice(TTable& table, const TRuns& runs) {
  table.Whole(runs[0]).Whole(runs[1]);
  const std::int64_t bad = table.Lines() + 1;
  table.Whole(runs[1]);
  return bad;
}
std::int64_t RunGoesOnAfterTheNext(TTable& table, const TRuns& runs) {
  table.Rows(runs[0], {0, 2});
  const std::int64_t bad = table.Lines() + 1;
  table.Whole(runs[1]).Rows(runs[0], {4, 5});
  return bad;
}
std::int64_t RunStartsAgain(TTable& table, const TRuns& runs) {
  table.Rows(runs[0], {0, 2}).Whole(runs[0]);
  return 4;
}

// Rows of another experiment.
std::int64_t OtherSeed(TTable& table, const TRuns& runs) {
  table.Whole(runs[0]);
  const std::int64_t bad = table.Lines() + 1;
  table.Whole(With(runs[1], [](TRunConfig& run) { run.Seed = 99; }));
  return bad;
}
// The last row alone is of another setting.
std::int64_t OtherMutationInTheLastRow(TTable& table, const TRuns& runs) {
  table.Rows(runs[2], {0, 2, 4});
  table.Rows(With(runs[2], [](TRunConfig& run) { run.Settings.Mutation = 0.005; }), {5});
  return 5;
}
std::int64_t OtherNeighbourhood(TTable& table, const TRuns& runs) {
  table.Whole(With(runs[1], [](TRunConfig& run) { run.Neumann = false; }));
  return 2;
}
std::int64_t OtherRounds(TTable& table, const TRuns& runs) {
  table.Whole(With(runs[0], [](TRunConfig& run) { run.Settings.Rounds = 6; }));
  return 2;
}
std::int64_t OtherSize(TTable& table, const TRuns& runs) {
  table.Whole(With(runs[3], [](TRunConfig& run) { run.Side = 9; }));
  return 2;
}
std::int64_t RunNotInTheExperiment(TTable& table, const TRuns& runs) {
  table.Whole(runs[3]);
  const std::int64_t bad = table.Lines() + 1;
  table.Whole(With(runs[4], [](TRunConfig& run) { run.Index = 5; }));
  return bad;
}

// Lines that are no rows of the table.
std::int64_t SummaryRowInATableOfRounds(TTable& table, const TRuns& runs) {
  table.Whole(runs[0]);
  const std::int64_t bad = table.Lines() + 1;
  table.Text(Line(runs[1], 5, Summary));
  return bad;
}
std::int64_t RowOfRoundsInASummary(TTable& table, const TRuns& runs) {
  table.Whole(runs[0]).Text(Line(runs[1], 5, EverySecond));
  return 3;
}
std::int64_t EmptyLine(TTable& table, const TRuns& runs) {
  table.Whole(runs[0]).Text("\n").Whole(runs[1]);
  return 6;
}
std::int64_t LongLine(TTable& table, const TRuns& runs) {
  table.Whole(runs[0]).Text(std::string(5000, '\0') + "\n");
  return 6;
}
std::int64_t SummaryHeader(TTable& table, const TRuns& runs) {
  table = TTable(EverySecond, CsvFormat::Header({}, true));
  table.Whole(runs[0]);
  return 1;
}
std::int64_t HeaderOfRoundsInASummary(TTable& table, const TRuns& runs) {
  table = TTable(Summary, CsvFormat::Header({}, false));
  table.Whole(runs[0]);
  return 1;
}
std::int64_t OtherHeader(TTable& table, const TRuns& runs) {
  table = TTable(EverySecond, "a,b,c");
  table.Whole(runs[0]);
  return 1;
}
// CR LF line ends (a table saved by a Windows editor, or checked out so)
// read as the rows they end; a table must end its lines one way.
std::int64_t CrLfLineEnds(TTable& table, const TRuns& runs) {
  table = TTable(EverySecond, {}, "\r\n");
  table.Whole(runs[0]).Whole(runs[1]);
  return 0;
}
std::int64_t CrLfRows(TTable& table, const TRuns& runs) {
  TTable crlf(EverySecond, {}, "\r\n");
  crlf.Whole(runs[0]);
  table.Text(crlf.Str().substr(static_cast<std::size_t>(crlf.HeaderSize())));
  return 2;
}

}  // namespace Build

// How a reading ends: the runs read whole, and the problem's kind and part
// of its message (the line is the builder's). Empty runs is no run.
struct TOutcome {
  std::vector<std::int64_t> Runs;
  TKind Kind = TKind::None;
  const char* Says = "";
  // The line named, where it is not the builder's; 0: none.
  std::int64_t Line = -1;
};

// A table read for the experiment (as --resume reads it) and alone (as
// society-plot and read_table read it).
struct TReadCase {
  const char* Name;
  TReportPlan Plan;
  TBuild Build;
  TOutcome ForExperiment;
  TOutcome Alone;
};
void PrintTo(const TReadCase& c, std::ostream* out) {
  *out << c.Name;
}

const std::vector<std::int64_t> AllFive = {0, 1, 2, 3, 4};

const TReadCase Cases[] = {
    // Whole tables. Every 3 reports rounds 0, 3 and the last, 5 (4 for run
    // 3); every 10 the start and the last round alone.
    {"WholeTable", EverySecond, Build::AllRuns, {AllFive}, {AllFive}},
    {"EveryRound", EveryRound, Build::AllRuns, {AllFive}, {AllFive}},
    {"EveryThirdRound", EveryThird, Build::AllRuns, {AllFive}, {AllFive}},
    {"EveryBeyondTheRounds", {10, false}, Build::AllRuns, {AllFive}, {AllFive}},
    {"Summary", Summary, Build::AllRuns, {AllFive}, {AllFive}},
    {"HeaderAlone", EverySecond, Build::Nothing, {}, {}},
    {"CrLfLineEnds", EverySecond, Build::CrLfLineEnds, {{0, 1}}, {{0, 1}}},
    // Tables of a stopped experiment.
    {"OnlyRunStopsShort", EverySecond, Build::OnlyRunStopsShort, {{0}}, {{0}}},
    {"FirstRunMissing", EverySecond, Build::FirstRunMissing, {{1, 2}}, {{1, 2}}},
    {"GapInTheRuns", EverySecond, Build::GapInTheRuns, {{0, 1, 2, 4}}, {{0, 1, 2, 4}}},
    // Tables cut off, or damaged: the whole runs before the damage.
    {"TornLastRowOfARun",
     EverySecond,
     Build::TornLastRowOfARun,
     {{0},
      TKind::Damaged,
      "has no line end; the table may have been cut off; the table is "
      "damaged from run 1 on, with 1 whole run before it"},
     {{0}, TKind::Damaged, "has no line end"}},
    {"TornHalfRow",
     EverySecond,
     Build::TornHalfRow,
     {{0, 1},
      TKind::Damaged,
      "has no line end; the table may have been cut off; the table is "
      "damaged after run 1, with 2 whole runs before it"},
     {{0, 1}, TKind::Damaged, "has no line end"}},
    {"TornSummaryRow",
     Summary,
     Build::TornSummaryRow,
     {{0, 1}, TKind::Damaged, "has no line end"},
     {{0, 1}, TKind::Damaged, "has no line end"}},
    {"LastRunStopsShort",
     EverySecond,
     Build::LastRunStopsShort,
     {{0, 1}, TKind::Damaged, "run 2 stops at round 4 of 5; the table may have been cut off"},
     {{0, 1}, TKind::Damaged, "run 2 stops at round 4 of 5; the table may have been cut off"}},
    {"RunStopsShortBeforeTheNext",
     EverySecond,
     Build::RunStopsShortBeforeTheNext,
     {{0}, TKind::Damaged, "run 1 stops at round 2 of 5, before the rows of run 2"},
     {{0}, TKind::Damaged, "run 1 stops at round 2 of 5, before the rows of run 2"}},
    {"LastRoundOffTheEveryMissing",
     EveryThird,
     Build::LastRoundOffTheEveryMissing,
     {{}, TKind::Damaged, "run 0 stops at round 3 of 5, before the rows of run 1"},
     {{}, TKind::Damaged, "run 0 stops at round 3 of 5, before the rows of run 1"}},
    {"RunGoesOnAfterTheNext",
     EverySecond,
     Build::RunGoesOnAfterTheNext,
     {{}, TKind::Damaged, "run 0 stops at round 2 of 5, before the rows of run 1"},
     {{}, TKind::Damaged, "run 0 stops at round 2 of 5, before the rows of run 1"}},
    {"RoundBeyondTheLast",
     EverySecond,
     Build::RoundBeyondTheLast,
     {{}, TKind::Damaged, "round '6' is not a round of a run of 5 rounds"},
     {{}, TKind::Damaged, "round '6' is not a round of a run of 5 rounds"}},
    {"SummaryRowInATableOfRounds",
     EverySecond,
     Build::SummaryRowInATableOfRounds,
     {{0}, TKind::Damaged, "is not a row of the table (16 columns where the header has 15)"},
     {{0}, TKind::Damaged, "is not a row of the table (16 columns where the header has 15)"}},
    {"RowOfRoundsInASummary",
     Summary,
     Build::RowOfRoundsInASummary,
     {{0}, TKind::Damaged, "is not a row of the table (15 columns where the header has 16)"},
     {{0}, TKind::Damaged, "is not a row of the table"}},
    {"EmptyLine",
     EverySecond,
     Build::EmptyLine,
     {{0}, TKind::Damaged, "is not a row of the table (1 column where"},
     {{0}, TKind::Damaged, "is not a row of the table (1 column where"}},
    {"LongLine",
     EverySecond,
     Build::LongLine,
     {{0}, TKind::Damaged, "is longer than any row of the table"},
     {{0}, TKind::Damaged, "is longer than any row of the table"}},
    {"CrLfRows",
     EverySecond,
     Build::CrLfRows,
     {{}, TKind::Damaged, "ends in CR LF where the header's line ends in LF"},
     {{}, TKind::Damaged, "ends in CR LF where the header's line ends in LF"}},
    // Runs and rounds out of their order.
    {"MissingRoundInTheMiddle",
     EverySecond,
     Build::MissingRoundInTheMiddle,
     {{0}, TKind::Refused, "run 1 has round 4 where round 2 belongs"},
     {{0}, TKind::Refused, "run 1 has round 4 where round 2 belongs"}},
    {"MissingStart",
     EverySecond,
     Build::MissingStart,
     {{}, TKind::Refused, "run 0 has round 2 where round 0 belongs"},
     {{}, TKind::Refused, "run 0 has round 2 where round 0 belongs"}},
    // Alone, rounds 0, 3 and 5 are a whole run reported every third round.
    {"RoundOffTheEvery",
     EverySecond,
     Build::RoundOffTheEvery,
     {{}, TKind::Refused, "run 0 has round 3 where round 2 belongs"},
     {{0}}},
    {"EveryRoundWhereEverySecondBelongs",
     EverySecond,
     Build::EveryRound,
     {{}, TKind::Refused, "run 0 has round 1 where round 2 belongs"},
     {{0}}},
    {"EverySecondWhereEveryThirdBelongs",
     EveryThird,
     Build::EverySecondRound,
     {{0}, TKind::Refused, "run 1 has round 2 where round 3 belongs"},
     {{0}, TKind::Refused, "run 1 has round 2 where round 3 belongs"}},
    {"RoundsOutOfOrder",
     EverySecond,
     Build::RoundsOutOfOrder,
     {{}, TKind::Refused, "run 0 has round 5 where round 4 belongs"},
     {{}, TKind::Refused, "run 0 has round 5 where round 4 belongs"}},
    {"DuplicatedRow",
     EverySecond,
     Build::DuplicatedRow,
     {{}, TKind::Refused, "run 0 has round 2 where round 4 belongs"},
     {{}, TKind::Refused, "run 0 has round 2 where round 4 belongs"}},
    {"RunsOutOfOrder",
     EverySecond,
     Build::RunsOutOfOrder,
     {{1}, TKind::Refused, "run 0 comes after run 1"},
     {{1}, TKind::Refused, "run 0 comes after run 1"}},
    {"RunTwice",
     EverySecond,
     Build::RunTwice,
     {{0, 1}, TKind::Refused, "run 1 comes after run 1"},
     {{0, 1}, TKind::Refused, "run 1 comes after run 1"}},
    {"RunStartsAgain",
     EverySecond,
     Build::RunStartsAgain,
     {{}, TKind::Refused, "run 0 has round 0 where round 4 belongs"},
     {{}, TKind::Refused, "run 0 has round 0 where round 4 belongs"}},
    // Rows of another experiment: a table of its own alone.
    {"OtherSeed",
     EverySecond,
     Build::OtherSeed,
     {{0}, TKind::Refused, "run 1 has seed 99 where this experiment has 12"},
     {{0}, TKind::Refused, "run 1 has seed 99 where the runs before it give 12"}},
    {"OtherMutationInTheLastRow",
     EverySecond,
     Build::OtherMutationInTheLastRow,
     {{}, TKind::Refused, "run 2 has mutation 0.005 where this experiment has 1e-07"},
     {{}, TKind::Refused, "the seed or settings of run 2 differ from those of its earlier rows"}},
    {"OtherNeighbourhood",
     EverySecond,
     Build::OtherNeighbourhood,
     {{}, TKind::Refused, "run 1 has neighbourhood moore where this experiment has neumann"},
     {{1}}},
    {"OtherRounds",
     EverySecond,
     Build::OtherRounds,
     {{}, TKind::Refused, "run 0 has rounds 6 where this experiment has 5"},
     {{0}}},
    {"OtherSize",
     EverySecond,
     Build::OtherSize,
     {{}, TKind::Refused, "run 3 has size 9 where this experiment has 8"},
     {{3}}},
    {"RunNotInTheExperiment",
     EverySecond,
     Build::RunNotInTheExperiment,
     {{3}, TKind::Refused, "run 5 is not in this experiment of 5 runs"},
     {{3}, TKind::Refused, "run 5 has seed 15 where the runs before it give 16"}},
    {"SummaryHeader",
     EverySecond,
     Build::SummaryHeader,
     {{}, TKind::Refused, "is not the header of this experiment's table"},
     {{}, TKind::Damaged, "is not a row of the table (15 columns where the header has 16)", 2}},
    {"HeaderOfRoundsInASummary",
     Summary,
     Build::HeaderOfRoundsInASummary,
     {{}, TKind::Refused, "is not the header of this experiment's table"},
     {{}, TKind::Damaged, "is not a row of the table (16 columns where the header has 15)", 2}},
    {"OtherHeader",
     EverySecond,
     Build::OtherHeader,
     {{}, TKind::Refused, "is not a table of society-run --csv", 0},
     {{}, TKind::Refused, "is not a table of society-run --csv", 0}},
};

void Expect(const TRead& read, const TOutcome& outcome, const std::string& path,
            std::int64_t line) {
  SCOPED_TRACE(read.Problem.Message);
  EXPECT_EQ(read.Runs, outcome.Runs);
  EXPECT_EQ(read.Problem.Kind, outcome.Kind) << read.Problem.Message;
  if (outcome.Kind == TKind::None) return;
  EXPECT_EQ(read.Problem.WholeRuns, static_cast<std::int64_t>(outcome.Runs.size()));
  const std::string& message = read.Problem.Message;
  EXPECT_NE(message.find(outcome.Says), std::string::npos) << message;
  if (outcome.Line >= 0 && line > 0) line = outcome.Line;
  if (line > 0) {
    EXPECT_TRUE(NamesLine(message, path, line)) << message << "\nnot line " << line;
  }
  EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

class TableReader : public testing::TestWithParam<TReadCase> {};

// Each table, plain and compressed (a member for its header and for each
// run, as the writer makes it), read for the experiment and alone.
TEST_P(TableReader, ReadsTheWholeRunsAndTellsTheFirstProblem) {
  const TReadCase& c = GetParam();
  const TRuns runs = Experiment();
  TTable table(c.Plan);
  const std::int64_t line = c.Build(table, runs);
  TTempFolder folder;
  const std::string plain = folder.Write("table.csv", table.Str());
  const TTableExperiment experiment{&runs, c.Plan, {}};
  {
    SCOPED_TRACE("for the experiment");
    Expect(ReadAll(plain, &experiment), c.ForExperiment, plain, line);
  }
  {
    SCOPED_TRACE("alone");
    Expect(ReadAll(plain, nullptr), c.Alone, plain, line);
  }
  const std::string gz = folder.Write("table.csv.gz", Gzip::Member(table.Str()));
  SCOPED_TRACE("compressed");
  Expect(ReadAll(gz, nullptr), c.Alone, gz, -1);
}

INSTANTIATE_TEST_SUITE_P(Tables, TableReader, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TReadCase>& param) {
                           return std::string(param.param.Name);
                         });

// The runs read back are the rows they were read from, under every plan:
// their reports, the text the writer makes of them, and where they are.
TEST(TableReaderRuns, ReadBackAsTheirRows) {
  const TRuns runs = Experiment();
  for (const TReportPlan plan :
       {EveryRound, EverySecond, EveryThird, TReportPlan{10, false}, Summary}) {
    SCOPED_TRACE(testing::Message() << "every " << plan.Every << (plan.Summary ? " summary" : ""));
    TTable table(plan);
    table.Whole(runs[0]).Whole(runs[2]).Whole(runs[4]);
    TTempFolder folder;
    const std::string path = folder.Write("table.csv", table.Str());
    const TTableExperiment experiment{&runs, plan, {}};
    const TRead read = ReadAll(path, &experiment);
    ASSERT_EQ(read.Runs, (std::vector<std::int64_t>{0, 2, 4}));
    EXPECT_FALSE(read.Problem);
    for (const TTableRunRead& run : read.Read) {
      const OutputTest::TSpan span = table.Span(run.Run.Index);
      EXPECT_EQ(run.TextStart, span.Offset);
      EXPECT_EQ(run.TextEnd, span.Offset + span.Length);
      EXPECT_EQ(run.WholeUpTo.Text, run.TextEnd);
      EXPECT_EQ(RowsText({}, run, plan.Summary),
                table.Str().substr(static_cast<std::size_t>(span.Offset),
                                   static_cast<std::size_t>(span.Length)));
      EXPECT_TRUE(run.Run.SameSettings(runs[static_cast<std::size_t>(run.Run.Index)]));
      EXPECT_EQ(run.Reports.size(), Reported(run.Run, plan).size());
    }
    EXPECT_NE(read.Read[0].Digest, read.Read[1].Digest);
    EXPECT_EQ(read.Read[0].Digest, ReadAll(path, nullptr).Read[0].Digest);
  }
}

// A row with one field changed.
std::string WithField(std::string row, std::size_t column, const std::string& text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < column; ++i) start = row.find(',', start) + 1;
  const std::size_t end = row.find_first_of(",\n", start);
  return row.replace(start, end - start, text);
}

// Every value a column cannot take, and every spelling of a value the
// writer does not write, in a row in the middle of run 1: the table is
// damaged from run 1 on. The columns come from the settings' and measures'
// rows, so that a column added later is tried too: the table has a column
// for every setting.
TEST(TableReaderValues, WhatAColumnCannotTakeIsDamage) {
  const TRuns runs = Experiment();
  const CsvFormat::TTableColumns columns = OutputTest::EveryColumn();
  struct TBad {
    std::size_t Column;
    std::string Text;
    std::string Says;
  };
  std::vector<TBad> bad = {
      {0, "01", "run '01' is not a run's index"},
      {0, "-1", "run '-1' is not a run's index"},
      {1, "4294967296", "seed '4294967296' is not a seed"},
      {1, "+12", "seed '+12' is not a seed"},
  };
  std::size_t column = 2;
  for (const TRunSettingRow& setting : RunSettingRows()) {
    const TSettingDescriptor& descriptor = setting.Descriptor;
    const std::string name(descriptor.Name);
    bad.push_back({column, "x", name + " 'x' is not"});
    if (descriptor.Kind == TValueKind::Name) {
      bad.push_back({column, "MOORE", name + " 'MOORE' is not one of"});
    } else {
      const bool real = descriptor.Kind == TValueKind::Real;
      const std::string below = real
                                    ? CsvFormat::ShortReal(descriptor.Low - 0.5)
                                    : std::to_string(static_cast<std::int64_t>(descriptor.Low) - 1);
      const std::string above =
          real ? CsvFormat::ShortReal(descriptor.High + 3.2)
               : std::to_string(static_cast<std::int64_t>(descriptor.High) + 1);
      bad.push_back({column, below, name + " '" + below + "' is outside"});
      bad.push_back({column, above, name + " '" + above + "' is outside"});
      if (real) {
        bad.push_back({column, "nan", name + " 'nan' is outside"});
        bad.push_back({column, "0.30", name + " '0.30' is not written as society-run writes it"});
        // Bytes that are no text, and a value longer than any, are quoted
        // as one short line of plain text.
        bad.push_back({column, "0.0\xb5\x01", name + " '0.0\\xb5\\x01' is not a number"});
        bad.push_back({column, std::string(200, '7'),
                       name + " '" + std::string(40, '7') + "...' is outside"});
      } else {
        bad.push_back({column, "05", name + " '05' is not written as society-run writes it"});
      }
    }
    // a value that does not go with the run's others: run 1's side of 20
    // takes a range of 9 at most
    if (setting.Id == TSetting::Range) {
      bad.push_back({column, "10",
                     "range '10' does not go with the run's other settings (10 does not fit a "
                     "lattice of side 20 (size), which takes 1 to 9"});
    }
    ++column;
  }
  bad.push_back({column, "-1", "round '-1' is not a round of a run of 5 rounds"});
  ++column;
  for (const TMeasureRow* measure : MeasureColumns()) {
    const std::string name(measure->Name);
    for (const std::string text : {"-1", "99999", "1e308"}) {
      bad.push_back({column, text, name + " '" + text + "'"});
    }
    if (measure->Real) {
      for (const std::string text : {"nan", "inf", "-0", "0.33333333333333331e0"}) {
        bad.push_back({column, text, name + " '" + text + "'"});
      }
    } else {
      bad.push_back({column, "0520", name + " '0520' is not"});
    }
    ++column;
  }
  TTempFolder folder;
  for (const TBad& b : bad) {
    SCOPED_TRACE(b.Says);
    TTable table(EverySecond, {}, "\n", columns);
    table.Whole(runs[0]).Rows(runs[1], {0});
    const std::int64_t line = table.Lines() + 1;
    table.Text(WithField(Line(runs[1], 2, EverySecond, columns), b.Column, b.Text))
        .Rows(runs[1], {4, 5});
    table.Whole(runs[2]);
    const std::string path = folder.Write("table.csv", table.Str());
    for (const bool forExperiment : {true, false}) {
      const TTableExperiment experiment{&runs, EverySecond, columns};
      const TRead read = ReadAll(path, forExperiment ? &experiment : nullptr);
      EXPECT_EQ(read.Runs, std::vector<std::int64_t>{0});
      EXPECT_EQ(read.Problem.Kind, TKind::Damaged) << read.Problem.Message;
      EXPECT_TRUE(NamesLine(read.Problem.Message, path, line)) << read.Problem.Message;
      EXPECT_NE(read.Problem.Message.find(b.Says), std::string::npos) << read.Problem.Message;
      EXPECT_NE(read.Problem.Message.find("damaged from run 1 on, with 1 whole run before it"),
                std::string::npos)
          << read.Problem.Message;
    }
  }
}

// A table has the columns of the settings every table has, and one for each
// later setting that a run of it has away from its default: its runs read
// back with those settings, read for the experiment and alone, plain and
// compressed; an experiment's table must have the experiment's columns and
// its runs' values in them.
TEST(TableReaderColumns, TheLaterSettingsColumnsAreReadByTheirRows) {
  TRuns runs = Experiment();
  RunSettingRow(TSetting::Rule).Set(runs[1], 1);  // impact
  RunSettingRow(TSetting::Range).Set(runs[1], 2);
  RunSettingRow(TSetting::Temperature).Set(runs[1], 0.5);
  RunSettingRow(TSetting::Schedule).Set(runs[3], 1);  // synchronous
  const CsvFormat::TTableColumns columns = CsvFormat::TTableColumns::Of(runs);
  ASSERT_EQ(CsvFormat::Header(columns),
            "run,seed,size,rounds,initial,traits,neighbourhood,mutation,rule,range,temperature,"
            "schedule,round,changed,entropy,ones,clusters,largest,interface");
  TTempFolder folder;
  for (const TReportPlan plan : {EverySecond, Summary}) {
    SCOPED_TRACE(plan.Summary ? "summary" : "every second round");
    TTable table(plan, {}, "\n", columns);
    for (const TRunConfig& run : runs) table.Whole(run);
    const std::string plain = folder.Write("table.csv", table.Str());
    const std::string gz = folder.Write("table.csv.gz", Gzip::Member(table.Str()));
    const TTableExperiment experiment{&runs, plan, columns};
    for (const auto& [path, reading] :
         {std::pair(plain, &experiment),
          std::pair(plain, static_cast<const TTableExperiment*>(nullptr)),
          std::pair(gz, &experiment)}) {
      SCOPED_TRACE(path + (reading != nullptr ? " for the experiment" : " alone"));
      TTableReader reader(path, {std::nullopt, reading});
      ASSERT_TRUE(reader.ReadHeader()) << reader.Problem().Message;
      EXPECT_EQ(reader.Columns(), columns);
      TTableRunRead run;
      std::string rows;
      std::int64_t read = 0;
      while (reader.Next(run)) {
        const TRunConfig& expected = runs[static_cast<std::size_t>(run.Run.Index)];
        EXPECT_TRUE(run.Run.SameSettings(expected)) << "run " << run.Run.Index;
        rows += RowsText(reader.Columns(), run, plan.Summary);
        ++read;
      }
      EXPECT_FALSE(reader.Problem()) << reader.Problem().Message;
      EXPECT_EQ(read, 5);
      EXPECT_EQ(CsvFormat::Header(columns, plan.Summary) + "\n" + rows, table.Str());
    }
    // the experiment's table must have the experiment's columns
    const TTableExperiment plainExperiment{&runs, plan, {}};
    const TRead other = ReadAll(plain, &plainExperiment);
    EXPECT_EQ(other.Problem.Kind, TKind::Refused);
    EXPECT_NE(other.Problem.Message.find("line 1 is not the header of this experiment's table"),
              std::string::npos)
        << other.Problem.Message;
  }
  // A run's value in a later setting's column is the experiment's.
  TRuns warmer = runs;
  RunSettingRow(TSetting::Temperature).Set(warmer[1], 0.25);
  TTable table(EverySecond, {}, "\n", columns);
  table.Whole(warmer[0]).Whole(warmer[1]);
  const std::string path = folder.Write("warmer.csv", table.Str());
  const TTableExperiment experiment{&runs, EverySecond, columns};
  const TRead read = ReadAll(path, &experiment);
  EXPECT_EQ(read.Runs, std::vector<std::int64_t>{0});
  EXPECT_EQ(read.Problem.Kind, TKind::Refused);
  EXPECT_NE(read.Problem.Message.find("run 1 has temperature 0.25 where this experiment has 0.5"),
            std::string::npos)
      << read.Problem.Message;
  // Read alone, a row of a table without those columns is no row of it.
  TTable mixed(EverySecond, {}, "\n", columns);
  mixed.Whole(runs[0]).Text(Line(runs[1], 0, EverySecond));
  const TRead alone = ReadAll(folder.Write("mixed.csv", mixed.Str()), nullptr);
  EXPECT_EQ(alone.Runs, std::vector<std::int64_t>{0});
  EXPECT_EQ(alone.Problem.Kind, TKind::Damaged);
  EXPECT_NE(alone.Problem.Message.find("(15 columns where the header has 19)"), std::string::npos)
      << alone.Problem.Message;
}

// The start of a run has no round, and so no changes in it.
TEST(TableReaderValues, ChangesAtTheStartAreDamage) {
  const TRuns runs = Experiment();
  TTable table(EverySecond);
  table.Text(WithField(Line(runs[0], 0, EverySecond), 9, "1"));
  TTempFolder folder;
  const std::string path = folder.Write("table.csv", table.Str());
  const TRead read = ReadAll(path, nullptr);
  EXPECT_EQ(read.Problem.Kind, TKind::Damaged);
  EXPECT_NE(read.Problem.Message.find("changed '1' is not 0 at the start of a run"),
            std::string::npos)
      << read.Problem.Message;
}

// A compressed table as the writer makes it: the header's member, then one
// member for each run.
struct TMembers {
  std::vector<std::string> Members;
  std::string Bytes() const {
    std::string bytes;
    for (const std::string& member : Members) bytes += member;
    return bytes;
  }
  std::size_t Start(std::size_t member) const {
    std::size_t start = 0;
    for (std::size_t i = 0; i < member; ++i) start += Members[i].size();
    return start;
  }
};
TMembers Compressed(const TRuns& runs, std::size_t count) {
  TMembers members;
  members.Members.push_back(Gzip::Member(CsvFormat::Header({}) + "\n"));
  for (std::size_t i = 0; i < count; ++i) {
    TTable table(EverySecond);
    table.Whole(runs[i]);
    members.Members.push_back(
        Gzip::Member(table.Str().substr(static_cast<std::size_t>(table.HeaderSize()))));
  }
  return members;
}

// A bit flipped in any member's data or trailer, and the file cut at every
// member's end and inside every member: the runs of the members before the
// damage are read, and the damage names its member and its run.
TEST(TableReaderGzip, DamageNamesTheMemberAndTheRunsBeforeIt) {
  const TRuns runs = Experiment();
  const TTableExperiment experiment{&runs, EverySecond, {}};
  const TMembers members = Compressed(runs, 4);
  const std::string bytes = members.Bytes();
  TTempFolder folder;
  for (std::size_t m = 0; m < members.Members.size(); ++m) {
    const std::size_t start = members.Start(m), size = members.Members[m].size();
    const std::vector<std::int64_t> before = [&] {
      std::vector<std::int64_t> whole;
      for (std::size_t i = 0; i + 1 < m; ++i) whole.push_back(static_cast<std::int64_t>(i));
      return whole;
    }();
    const std::string member =
        "gzip member " + std::to_string(m + 1) + " (from byte " + std::to_string(start) + ")";
    // the damaged run is named where a row of it could be read
    auto namesFrom = [&](const std::string& message) {
      const std::string whole = ", with " + std::to_string(before.size()) +
                                (before.size() == 1 ? " whole run" : " whole runs") + " before it";
      const std::string unread =
          m < 2 ? std::string("from its first run on") : "after run " + std::to_string(m - 2);
      return message.find("damaged " + unread + whole) != std::string::npos ||
             (m > 0 && message.find("damaged from run " + std::to_string(m - 1) + " on" + whole) !=
                           std::string::npos);
    };
    // the gzip header's own fields but its magic (times, flags) are not
    // checked by anyone: from the deflate data on
    for (const std::size_t at :
         {start + 10, start + size / 2, start + size - 8, start + size - 1}) {
      std::string flipped = bytes;
      flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
      const std::string path = folder.Write("flipped.csv.gz", flipped);
      for (const TTableExperiment* reading :
           {&experiment, static_cast<const TTableExperiment*>(nullptr)}) {
        const TRead read = ReadAll(path, reading);
        EXPECT_EQ(read.Runs, before) << "flip at " << at;
        EXPECT_EQ(read.Problem.Kind, TKind::Damaged) << "flip at " << at;
        EXPECT_NE(read.Problem.Message.find("'" + path + "' " + member + " is damaged ("),
                  std::string::npos)
            << read.Problem.Message;
        EXPECT_TRUE(namesFrom(read.Problem.Message)) << read.Problem.Message;
      }
    }
    // cut at the member's end: a whole table of the runs so far
    {
      const std::string path = folder.Write("cut.csv.gz", bytes.substr(0, start + size));
      const TRead read = ReadAll(path, &experiment);
      std::vector<std::int64_t> whole = before;
      if (m > 0) whole.push_back(static_cast<std::int64_t>(m - 1));
      EXPECT_EQ(read.Runs, whole);
      EXPECT_FALSE(read.Problem) << read.Problem.Message;
    }
    for (const std::size_t cut : {std::size_t{1}, std::size_t{9}, size / 2, size - 1}) {
      const std::string path = folder.Write("cut.csv.gz", bytes.substr(0, start + cut));
      const TRead read = ReadAll(path, &experiment);
      EXPECT_EQ(read.Runs, before) << "cut at " << start + cut;
      EXPECT_EQ(read.Problem.Kind, TKind::Damaged);
      EXPECT_NE(
          read.Problem.Message.find(member + " is cut short; the table may have been cut off"),
          std::string::npos)
          << read.Problem.Message;
      EXPECT_EQ(read.Problem.NoText, m == 0);
    }
  }
  // bytes after the last member that are no member
  const std::string path = folder.Write("tail.csv.gz", bytes + std::string(16, '\0'));
  const TRead read = ReadAll(path, &experiment);
  EXPECT_EQ(read.Runs, (std::vector<std::int64_t>{0, 1, 2, 3}));
  EXPECT_EQ(read.Problem.Kind, TKind::Damaged);
  EXPECT_NE(read.Problem.Message.find("gzip member 6"), std::string::npos) << read.Problem.Message;
}

// Where the runs end in the file and in its text, as a part file is
// continued: at the end of the last whole member before the end of a run.
TEST(TableReaderGzip, RunsKnowTheLastWholeMemberBeforeTheirEnd) {
  const TRuns runs = Experiment();
  TTable table(EverySecond);
  table.Whole(runs[0]).Whole(runs[1]);
  const std::string text = table.Str();
  const auto header = static_cast<std::size_t>(table.HeaderSize());
  const OutputTest::TSpan first = table.Span(0);
  // the header and half of run 0; the rest of run 0 and run 1
  const std::size_t half = static_cast<std::size_t>(first.Offset) + 30;
  const std::string one = Gzip::Member(text.substr(0, half));
  const std::string two = Gzip::Member(text.substr(half));
  TTempFolder folder;
  const std::string path = folder.Write("t.csv.gz", one + two);
  TTableReader reader(path);
  ASSERT_TRUE(reader.ReadHeader());
  EXPECT_TRUE(reader.Compressed());
  EXPECT_EQ(reader.HeaderEnd(), static_cast<std::int64_t>(header));
  EXPECT_EQ(reader.HeaderWholeUpTo().Text, 0);
  TTableRunRead run;
  ASSERT_TRUE(reader.Next(run));
  EXPECT_EQ(run.WholeUpTo.Text, static_cast<std::int64_t>(half));
  EXPECT_EQ(run.WholeUpTo.File, static_cast<std::int64_t>(one.size()));
  ASSERT_TRUE(reader.Next(run));
  EXPECT_EQ(run.WholeUpTo.Text, static_cast<std::int64_t>(text.size()));
  EXPECT_EQ(run.WholeUpTo.File, static_cast<std::int64_t>(one.size() + two.size()));
  EXPECT_FALSE(reader.Next(run));
  EXPECT_FALSE(reader.Problem());
}

// A fault in a line is blamed on its gzip member when the member does not
// end whole, but the member is read on for no more than 16 MB of text: a
// member of megabytes may inflate to gigabytes of one line. Here the member
// is cut short 24 MB after the line, and the line is blamed.
TEST(TableReaderGzip, AMemberIsReadOnForAFewMegabytesAfterAFault) {
  const TRuns runs = Experiment();
  const TTableExperiment experiment{&runs, EverySecond, {}};
  const TMembers members = Compressed(runs, 1);
  const std::string huge = Gzip::Member(std::string(32u << 20, '\0') + "\n");
  TTable table(EverySecond);
  table.Whole(runs[0]);
  const std::string says = " line " + std::to_string(table.Lines() + 1) +
                           " (in gzip member 3) is longer than any row of the table (over " +
                           std::to_string(TTableReader::LongestLine()) + " bytes)";
  TTempFolder folder;
  const std::string path =
      folder.Write("huge.csv.gz", members.Bytes() + huge.substr(0, huge.size() - huge.size() / 4));
  for (const TTableExperiment* reading :
       {&experiment, static_cast<const TTableExperiment*>(nullptr)}) {
    const TRead read = ReadAll(path, reading);
    EXPECT_EQ(read.Runs, std::vector<std::int64_t>{0});
    EXPECT_EQ(read.Problem.Kind, TKind::Damaged);
    EXPECT_EQ(read.Problem.Message.rfind("'" + path + "'" + says, 0), 0u) << read.Problem.Message;
  }
}

// Compressed or not is told by the name, and else by gzip's magic: the part
// file of a compressed table (".t.csv.gz.part") reads as its rows.
TEST(TableReaderGzip, FormatByNameOrMagic) {
  const TRuns runs = Experiment();
  TTable table(EverySecond);
  table.Whole(runs[0]);
  TTempFolder folder;
  const std::string member = Gzip::Member(table.Str());
  for (const std::string name : {".t.csv.gz.part", "t.csv", "T.CSV.GZ"}) {
    const TRead read = ReadAll(folder.Write(name, member), nullptr);
    EXPECT_EQ(read.Runs, std::vector<std::int64_t>{0}) << name;
    EXPECT_FALSE(read.Problem) << read.Problem.Message;
  }
  const std::string plain = folder.Write("plain.csv.gz", table.Str());
  const TRead read = ReadAll(plain, nullptr);
  EXPECT_EQ(read.Problem.Kind, TKind::Refused);
  EXPECT_EQ(read.Problem.Message, "'" + plain + "' is not a gzip file");
  // told how it is to be read, a gzip file read as plain text is no table
  const TRead asPlain = ReadAll(folder.Write("x.csv", member), nullptr, false);
  EXPECT_TRUE(asPlain.Problem && asPlain.Runs.empty());
}

// Files that hold no table at all, and files that cannot be read.
TEST(TableReaderFiles, EmptyFilesAndFilesThatCannotBeRead) {
  TTempFolder folder;
  struct TEmpty {
    std::string Name, Bytes, Says;
  };
  const TEmpty empty[] = {
      {"t.csv", "", " is empty; expected a table of society-run --csv"},
      {"t.csv.gz", "", " is empty; expected a table of society-run --csv"},
      {"e.csv.gz", Gzip::Member(""), " holds no text once decompressed"},
      {"h.csv", CsvFormat::Header({}), " line 1 has no line end"},
  };
  for (const TEmpty& e : empty) {
    const std::string path = folder.Write(e.Name, e.Bytes);
    const TRead read = ReadAll(path, nullptr);
    EXPECT_TRUE(read.Problem.NoText) << e.Name;
    EXPECT_EQ(read.Problem.Message.rfind("'" + path + "'" + e.Says, 0), 0u) << read.Problem.Message;
  }
  const std::string missing = folder / "missing.csv";
  try {
    TTableReader reader(missing);
    FAIL() << "opened a missing file";
  } catch (const TTableReadError& error) {
    EXPECT_EQ(error.Error(), ENOENT);
    EXPECT_EQ(std::string(error.what()), "cannot read '" + missing + "': " + SystemReason(ENOENT));
  }
  EXPECT_THROW(
      {
        TTableReader reader(folder.Path().string());
        reader.ReadHeader();
      },
      TTableReadError);
}

}  // namespace
