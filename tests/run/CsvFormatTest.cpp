/*
 * Checks the text that CsvFormat makes of a run and its report, character by character, along with
 * the header and the two ways of writing a real number. Whole rows are driven by a table of cases,
 * while the number formats are also tested alone by reading them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "CsvFormat.h"

namespace {

struct TRowCase {
  const char* Name;
  TRunConfig Run;
  TRoundReport Report;
  std::string Expected;
};

// The initial share is written in the shortest form and the entropy with up to 17 significant
// digits, so 0.3 stays "0.3" while 1/3 becomes "0.33333333333333331".
const TRowCase RowCases[] = {
    {"StartOfAMooreRun",
     {0, 12345u, {10, 0.5, 2}, false},
     {0, 0, std::log(4.0), 1250},
     "0,12345,10,0.5,2,moore,0,0,1.3862943611198906,1250"},
    {"RoundOfANeumannRun",
     {7, 4294967295u, {1000, 0.1, 10}, true},
     {999, 17, 0.5, 3},
     "7,4294967295,1000,0.1,10,neumann,999,17,0.5,3"},
    // 0.3 is not exact in binary: the shortest text that reads back, not 0.29999999999999999.
    {"ShortestInitialShare",
     {1, 0u, {20, 0.3, 4}, false},
     {3, 0, 0.0, 0},
     "1,0,20,0.3,4,moore,3,0,0,0"},
    // 17 significant digits, enough to read back the same double.
    {"FullEntropy",
     {2, 86399999u, {500, 0.2, 4}, true},
     {12, 2500, 2.7725848863243434, 2500},
     "2,86399999,500,0.2,4,neumann,12,2500,2.7725848863243434,2500"},
    {"ThirdOfAUnit",
     {0, 1u, {10, 1.0, 2}, false},
     {1, 1, 1.0 / 3.0, 0},
     "0,1,10,1,2,moore,1,1,0.33333333333333331,0"},
};

class CsvRow : public testing::TestWithParam<TRowCase> {};

TEST_P(CsvRow, ReadsExactly) {
  const TRowCase& c = GetParam();
  EXPECT_EQ(CsvFormat::Row(c.Run, c.Report), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, CsvRow, testing::ValuesIn(RowCases),
                         [](const testing::TestParamInfo<TRowCase>& param) {
                           // GoogleTest takes this as part of the test's name, so each Name must
                           // be unique and made of letters and digits only.
                           return std::string(param.param.Name);
                         });

TEST(CsvFormat, HeaderNamesTheColumnsOfARow) {
  EXPECT_EQ(CsvFormat::Header(),
            "run,seed,rounds,initial,traits,neighbourhood,round,changed,entropy,ones");
}

TEST(CsvFormat, RealsReadBackToTheSameDouble) {
  // Both forms must give back the identical double, hence == without a tolerance; they differ only
  // in length, as 0.1 shows below.
  for (const double value : {0.1, 0.4, 1.0 / 3.0, std::log(4.0), 6.910974555658546, 1e-300}) {
    EXPECT_EQ(std::strtod(CsvFormat::FullReal(value).c_str(), nullptr), value);
    EXPECT_EQ(std::strtod(CsvFormat::ShortReal(value).c_str(), nullptr), value);
  }
  EXPECT_EQ(CsvFormat::ShortReal(0.1), "0.1");
  EXPECT_EQ(CsvFormat::FullReal(0.1), "0.10000000000000001");
}

}  // namespace
