#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "model/ClusterCounter.h"
#include "model/Society.h"
#include "tests/model/LatticeText.h"
#include "tests/model/ReferenceMeasures.h"

void PrintTo(const TLatticeMeasures& m, std::ostream* os) {
  *os << "{clusters " << m.Clusters << ", largest " << m.Largest << ", interface " << m.Interface
      << "}";
}

namespace {

using TPicture = std::vector<std::string>;

TSociety Painted(const TPicture& picture) {
  TSociety society(static_cast<int>(LatticeText::Cells(picture).size()));
  LatticeText::Paint(society, picture);
  return society;
}

// ------------------------------------------------------ small drawn lattices

struct TMeasureCase {
  const char* Name;
  TPicture Lattice;  // the whole torus
  TLatticeMeasures Neumann;
  TLatticeMeasures Moore;
};

void PrintTo(const TMeasureCase& c, std::ostream* os) {
  *os << c.Name;
}

const TMeasureCase MeasureCases[] = {
    {"UniformZerosSide3", {". . .", ". . .", ". . ."}, {1, 9, 0}, {1, 9, 0}},
    {"UniformOnes",
     {"# # # # #", "# # # # #", "# # # # #", "# # # # #", "# # # # #"},
     {1, 25, 0},
     {1, 25, 0}},
    // At side 3 every other agent is a Moore neighbour.
    {"LoneOneSide3", {". . .", ". # .", ". . ."}, {2, 8, 4}, {2, 8, 8}},
    {"BandSide3", {". . .", "# # #", ". . ."}, {2, 6, 6}, {2, 6, 18}},
    {"LoneOne",
     {". . . . .", ". . . . .", ". . # . .", ". . . . .", ". . . . ."},
     {2, 24, 4},
     {2, 24, 8}},
    {"DiagonalPairJoinsUnderMooreOnly",
     {". . . . .", ". # . . .", ". . # . .", ". . . . .", ". . . . ."},
     {3, 23, 8},
     {2, 23, 14}},
    {"PairJoinedAcrossLeftAndRightEdges",
     {". . . . .", ". . . . .", "# . . . #", ". . . . .", ". . . . ."},
     {2, 23, 6},
     {2, 23, 14}},
    {"PairJoinedAcrossTopAndBottomEdges",
     {". . # . .", ". . . . .", ". . . . .", ". . . . .", ". . # . ."},
     {2, 23, 6},
     {2, 23, 14}},
    {"DiagonalPairAcrossLeftAndRightEdges",
     {"# . . . .", ". . . . #", ". . . . .", ". . . . .", ". . . . ."},
     {3, 23, 8},
     {2, 23, 14}},
    {"DiagonalPairAcrossBothEdges",
     {"# . . . .", ". . . . .", ". . . . .", ". . . . .", ". . . . #"},
     {3, 23, 8},
     {2, 23, 14}},
    {"FourCornersAreOneGroup",
     {"# . . . #", ". . . . .", ". . . . .", ". . . . .", "# . . . #"},
     {2, 21, 8},
     {2, 21, 20}},
    // A full row closes on itself; the 0s above and below meet across the edge.
    {"RowBandWindsAround",
     {". . . . .", ". . . . .", "# # # # #", ". . . . .", ". . . . ."},
     {2, 20, 10},
     {2, 20, 30}},
    {"ColumnBandWindsAround",
     {". # . . .", ". # . . .", ". # . . .", ". # . . .", ". # . . ."},
     {2, 20, 10},
     {2, 20, 30}},
    {"TwoBandsSplitTheZeros",
     {". . . . .", "# # # # #", ". . . . .", "# # # # #", ". . . . ."},
     {4, 10, 20},
     {4, 10, 60}},
    // The diagonal winds around the torus under Moore; under von Neumann its
    // agents stand alone and do not hold the 0s apart either.
    {"DiagonalBandWindsUnderMooreOnly",
     {"# . . . .", ". # . . .", ". . # . .", ". . . # .", ". . . . #"},
     {6, 20, 20},
     {2, 20, 30}},
    // A diamond of diagonal contacts: a closed fence for von Neumann, a ring
    // of 1s with gaps the 0s slip through for Moore.
    {"DiamondEnclosesUnderNeumannOnly",
     {". . . . . . .", ". . . # . . .", ". . # . # . .", ". # . . . # .", ". . # . # . .",
      ". . . # . . .", ". . . . . . ."},
     {10, 36, 32},
     {2, 41, 48}},
    {"SquareRingEnclosesUnderBoth",
     {". . . . . . .", ". # # # # # .", ". # . . . # .", ". # . . . # .", ". # . . . # .",
      ". # # # # # .", ". . . . . . ."},
     {3, 24, 32},
     {3, 24, 88}},
    // Scanned column by column, the two arms start as separate groups.
    {"ArmsMeetLate",
     {". . . . .", ". # # # .", ". . . # .", ". # # # .", ". . . . ."},
     {2, 18, 16},
     {2, 18, 40}},
    {"CombJoinedByTheLastRow",
     {"# . # . # . #", "# . # . # . #", "# . # . # . #", "# . # . # . #", "# . # . # . #",
      "# . # . # . #", "# # # # # # #"},
     {4, 31, 42},
     {4, 31, 114}},
    {"CheckerboardEvenSide", {"# . # .", ". # . #", "# . # .", ". # . #"}, {16, 1, 32}, {2, 8, 32}},
    // On an odd side the squares meet their own colour across the edges.
    {"CheckerboardOddSide",
     {"# . # . #", ". # . # .", "# . # . #", ". # . # .", "# . # . #"},
     {16, 4, 40},
     {2, 13, 56}},
};

class DrawnLattice : public testing::TestWithParam<TMeasureCase> {};

TEST_P(DrawnLattice, MeasuresMatchTheWorkedValues) {
  const TMeasureCase& c = GetParam();
  const TSociety society = Painted(c.Lattice);
  TClusterCounter counter;
  EXPECT_EQ(counter.Measure(society, true), c.Neumann) << "von Neumann";
  EXPECT_EQ(counter.Measure(society, false), c.Moore) << "Moore";
}

// Runs the parts one after another on the calling thread, the last first,
// so that no strip can lean on one labelled before it.
void RunBackwards(int parts, const std::function<void(int part)>& body) {
  for (int part = parts - 1; part >= 0; --part) body(part);
}

// Runs each part on a thread of its own.
void RunOnThreads(int parts, const std::function<void(int part)>& body) {
  std::vector<std::thread> threads;
  for (int part = 0; part < parts; ++part) threads.emplace_back(body, part);
  for (std::thread& thread : threads) thread.join();
}

// At side 5 the lattice splits into two strips at most, at side 7 into three.
TEST_P(DrawnLattice, StripsGiveTheWorkedValues) {
  const TMeasureCase& c = GetParam();
  const TSociety society = Painted(c.Lattice);
  TClusterCounter counter;
  for (const int parts : {2, 3}) {
    EXPECT_EQ(counter.Measure(society, true, parts, RunBackwards), c.Neumann)
        << parts << " parts, von Neumann";
    EXPECT_EQ(counter.Measure(society, false, parts, RunBackwards), c.Moore)
        << parts << " parts, Moore";
  }
}

// The worked values hold the reference to account as well, since later
// tests trust it without pictures.
TEST_P(DrawnLattice, ReferenceAgreesWithTheWorkedValues) {
  const TMeasureCase& c = GetParam();
  const TSociety society = Painted(c.Lattice);
  EXPECT_EQ(ReferenceMeasures::Measure(society, true), c.Neumann) << "von Neumann";
  EXPECT_EQ(ReferenceMeasures::Measure(society, false), c.Moore) << "Moore";
}

// Swapping 1s and 0s, mirroring and shifting the torus change no measure;
// each of these moves the groups to where the scan meets them differently.
TEST_P(DrawnLattice, SameMeasuresAfterInvertingMirroringAndShifting) {
  const TMeasureCase& c = GetParam();
  const TSociety society = Painted(c.Lattice);
  const int n = society.Size();
  std::vector<TSociety> variants(5, TSociety(n));
  for (int x = 1; x <= n; ++x) {
    for (int y = 1; y <= n; ++y) {
      const std::uint8_t v = society.At(x, y).Trait(1);
      variants[0].SetTrait(x, y, 1, v ^ 1);
      variants[1].SetTrait(n + 1 - x, y, 1, v);
      variants[2].SetTrait(x, n + 1 - y, 1, v);
      variants[3].SetTrait(y, x, 1, v);
      variants[4].SetTrait(x % n + 1, (y + 1) % n + 1, 1, v);
    }
  }
  TClusterCounter counter;
  const char* names[] = {"inverted", "mirrored left-right", "mirrored top-bottom", "transposed",
                         "shifted"};
  for (std::size_t i = 0; i < variants.size(); ++i) {
    EXPECT_EQ(counter.Measure(variants[i], true), c.Neumann) << names[i] << ", von Neumann";
    EXPECT_EQ(counter.Measure(variants[i], false), c.Moore) << names[i] << ", Moore";
  }
}

INSTANTIATE_TEST_SUITE_P(Patterns, DrawnLattice, testing::ValuesIn(MeasureCases),
                         [](const testing::TestParamInfo<TMeasureCase>& param) {
                           return std::string(param.param.Name);
                         });

// ------------------------------------------ random lattices against the reference

// Trait 1 of every agent set with probability `share`, straight from the
// source's draws (DefaultValues would reseed, and a fixed seed would give
// the same lattice every time).
TSociety RandomLattice(int side, double share, TRandomSource& random) {
  TSociety society(side);
  for (int x = 1; x <= side; ++x) {
    for (int y = 1; y <= side; ++y) society.SetTrait(x, y, 1, random.NextReal() < share ? 1 : 0);
  }
  return society;
}

// Random lattices at the given share, some of them then smoothed by a few
// sweeps of the majority rule so that large groups, bands and holes appear.
// One counter measures them all, sides mixed, so buffers left from a larger
// lattice are in place when a smaller one comes.
TEST(ClusterCounterRandom, MatchesFloodFillOnManyLattices) {
  const int sides[] = {3, 4, 5, 7, 50};
  const double shares[] = {0.1, 0.3, 0.5, 0.7, 0.9};
  TClusterCounter counter;
  TRandomSource random(2024u);
  for (int repeat = 0; repeat < 40; ++repeat) {
    for (const int side : sides) {
      for (const double share : shares) {
        TSociety society = RandomLattice(side, share, random);
        const int sweeps = repeat % 4;  // 0: the raw lattice
        for (int s = 0; s < sweeps; ++s) {
          for (int x = 1; x <= side; ++x) {
            for (int y = 1; y <= side; ++y) society.UpdateAgent(x, y, (repeat + s) % 2 == 0);
          }
        }
        for (const bool neumann : {true, false}) {
          ASSERT_EQ(counter.Measure(society, neumann), ReferenceMeasures::Measure(society, neumann))
              << "side " << side << ", share " << share << ", " << sweeps << " sweeps, "
              << (neumann ? "von Neumann" : "Moore") << ", lattice:\n"
              << testing::PrintToString(LatticeText::Picture(society));
        }
      }
    }
  }
}

// A fresh counter and one that has measured other lattices give the same.
TEST(ClusterCounterRandom, ReusedCounterAgreesWithFreshOne) {
  TRandomSource random(99u);
  TClusterCounter reused;
  for (const int side : {50, 3, 7, 50, 4}) {
    const TSociety society = RandomLattice(side, 0.5, random);
    for (const bool neumann : {true, false}) {
      TClusterCounter fresh;
      EXPECT_EQ(reused.Measure(society, neumann), fresh.Measure(society, neumann))
          << "side " << side << (neumann ? ", von Neumann" : ", Moore");
    }
  }
}

// ------------------------------------------------- the measure cut into strips

// The strips as the counter cuts the columns: at least two columns each.
// Column x (1-based) lies in strip StripOf(x).
struct TStrips {
  int Side;
  int Parts;
  TStrips(int side, int parts) : Side(side), Parts(std::max(1, std::min(parts, side / 2))) {}
  int StripOf(int x) const {
    int part = 0;
    while (part + 1 < Parts && Side * (part + 1) / Parts <= x - 1) ++part;
    return part;
  }
};

struct TStripCase {
  const char* Name;
  // Trait 1 of agent (x, y) on a lattice of the side cut into the parts.
  std::function<bool(int x, int y, const TStrips& strips)> One;
};

void PrintTo(const TStripCase& c, std::ostream* os) {
  *os << c.Name;
}

const TStripCase StripCases[] = {
    {"UniformZeros", [](int, int, const TStrips&) { return false; }},
    {"UniformOnes", [](int, int, const TStrips&) { return true; }},
    // A full row and a full column: one cluster around the torus both ways.
    {"CrossWrapsBothWays", [](int x, int y, const TStrips&) { return x == 1 || y == 1; }},
    {"RowCrossesEveryBorder", [](int, int y, const TStrips& s) { return y == s.Side / 2 + 1; }},
    // Odd columns joined at the top and the bottom in turn: one cluster
    // winding through every strip, with the 0s between cut into pieces.
    {"SnakeThroughEveryStrip",
     [](int x, int y, const TStrips& s) {
       return x % 2 == 1 || (x % 4 == 2 && y == 1) || (x % 4 == 0 && y == s.Side);
     }},
    // Each strip a stripe of its own, the strips alternating; with an odd
    // number of strips the last and the first meet across the wrap.
    {"StripesOnStripBorders", [](int x, int, const TStrips& s) { return s.StripOf(x) % 2 == 1; }},
    {"StripesOneColumnPastStripBorders",
     [](int x, int, const TStrips& s) { return s.StripOf(x % s.Side + 1) % 2 == 1; }},
    // Pairs that touch only at a corner, across each border between strips
    // and across the row wrap at once: joined under Moore alone.
    {"CornersAcrossBordersAndRowWrap",
     [](int x, int y, const TStrips& s) {
       const int next = x % s.Side + 1, before = x == 1 ? s.Side : x - 1;
       return (y == s.Side && s.StripOf(next) != s.StripOf(x)) ||
              (y == 1 && s.StripOf(before) != s.StripOf(x));
     }},
    {"DiagonalsWrapUnderMoore",
     [](int x, int y, const TStrips& s) { return x == y || x + y == s.Side + 1; }},
    {"RingEnclosesTheMiddle",
     [](int x, int y, const TStrips& s) {
       const int low = 2, high = s.Side - 1;
       return x >= low && x <= high && y >= low && y <= high &&
              (x == low || x == high || y == low || y == high);
     }},
    {"Checkerboard", [](int x, int y, const TStrips&) { return (x + y) % 2 == 0; }},
};

class StripLattice : public testing::TestWithParam<TStripCase> {};

TEST_P(StripLattice, StripsGiveTheMeasuresOfOnePass) {
  const TStripCase& c = GetParam();
  TClusterCounter counter;
  for (const int side : {3, 4, 5, 7, 16, 33, 64}) {
    for (const int parts : {1, 2, 3, 7, 100}) {
      const TStrips strips(side, parts);
      TSociety society(side);
      for (int x = 1; x <= side; ++x) {
        for (int y = 1; y <= side; ++y) society.SetTrait(x, y, 1, c.One(x, y, strips) ? 1 : 0);
      }
      for (const bool neumann : {true, false}) {
        ASSERT_EQ(counter.Measure(society, neumann, parts, RunBackwards),
                  TClusterCounter().Measure(society, neumann))
            << "side " << side << ", " << parts << " parts, " << (neumann ? "von Neumann" : "Moore")
            << ", lattice:\n"
            << testing::PrintToString(LatticeText::Picture(society));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Built, StripLattice, testing::ValuesIn(StripCases),
                         [](const testing::TestParamInfo<TStripCase>& param) {
                           return std::string(param.param.Name);
                         });

// Strips labelled on threads at once; one counter for every side and number
// of parts, so strips left from a wider cut are in place for a narrower one.
TEST(ClusterCounterStrips, RandomLatticesOnThreadsGiveTheMeasuresOfOnePass) {
  const int sides[] = {3, 4, 5, 7, 16, 33, 64};
  const double shares[] = {0.1, 0.3, 0.5, 0.7, 0.9};
  TClusterCounter counter;
  TRandomSource random(77u);
  for (int repeat = 0; repeat < 4; ++repeat) {
    for (const int side : sides) {
      for (const double share : shares) {
        TSociety society = RandomLattice(side, share, random);
        for (int s = 0; s < repeat; ++s) {
          for (int x = 1; x <= side; ++x) {
            for (int y = 1; y <= side; ++y) society.UpdateAgent(x, y, (repeat + s) % 2 == 0);
          }
        }
        for (const bool neumann : {true, false}) {
          const TLatticeMeasures whole = TClusterCounter().Measure(society, neumann);
          for (const int parts : {7, 1, 2, 100, 3}) {
            ASSERT_EQ(counter.Measure(society, neumann, parts, RunOnThreads), whole)
                << "side " << side << ", share " << share << ", " << repeat << " sweeps, " << parts
                << " parts, " << (neumann ? "von Neumann" : "Moore") << ", lattice:\n"
                << testing::PrintToString(LatticeText::Picture(society));
          }
        }
      }
    }
  }
}

// ------------------------------------------------------------ the largest side

// At side 4096 the counts come near the limits of their types and the
// checkerboard under von Neumann gives every agent a label of its own.
TEST(ClusterCounterLargest, StripesAndCheckerboardAtTheLargestSide) {
  const int n = MaxGridSize;
  const std::int64_t agents = static_cast<std::int64_t>(n) * n;
  TSociety society(n);
  TClusterCounter counter;

  for (int x = 1; x <= n; ++x) {
    for (int y = 1; y <= n; ++y) society.SetTrait(x, y, 1, static_cast<std::uint8_t>(x % 2));
  }
  // Every column is a group; every pair across columns differs.
  EXPECT_EQ(counter.Measure(society, true), (TLatticeMeasures{n, n, agents}));
  EXPECT_EQ(counter.Measure(society, false), (TLatticeMeasures{n, n, 3 * agents}));
  EXPECT_EQ(counter.Measure(society, true, 3, RunOnThreads), (TLatticeMeasures{n, n, agents}));

  for (int x = 1; x <= n; ++x) {
    for (int y = 1; y <= n; ++y) society.SetTrait(x, y, 1, static_cast<std::uint8_t>((x + y) % 2));
  }
  EXPECT_EQ(counter.Measure(society, true),
            (TLatticeMeasures{static_cast<std::int32_t>(agents), 1, 2 * agents}));
  EXPECT_EQ(counter.Measure(society, false),
            (TLatticeMeasures{2, static_cast<std::int32_t>(agents / 2), 2 * agents}));
  EXPECT_EQ(counter.Measure(society, true, 3, RunOnThreads),
            (TLatticeMeasures{static_cast<std::int32_t>(agents), 1, 2 * agents}));
}

}  // namespace
