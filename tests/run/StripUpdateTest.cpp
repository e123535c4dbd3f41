#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/Society.h"
#include "run/StripUpdate.h"
#include "run/WorkTeam.h"
#include "tests/model/LatticeText.h"

// The updates of a stretch of the visiting order shared by strips of columns
// among a team's threads give exactly what the updates one after another
// give: the same lattice, tallies, counts and number of changes.
namespace {

struct TStripsCase {
  int Side;
  int Members;
  int Strips;
};

const TStripsCase StripsCases[] = {
    {3, 2, 1},   // too narrow to split
    {3, 7, 1},   //
    {4, 2, 2},   // two strips of 2 columns, each both borders facing the other
    {4, 7, 2},   //
    {5, 2, 2},   // 2 and 3 columns
    {7, 3, 3},   // 2, 2 and 3
    {7, 7, 3},   //
    {14, 7, 7},  // 2 columns each
    {33, 2, 2},  // 16 and 17
};

TEST(StripUpdate, StripsOfAtLeastTwoColumnsCoverTheLatticeInTurn) {
  for (const TStripsCase& c : StripsCases) {
    const TStripUpdate strips(c.Side, c.Members);
    const std::string where =
        "side " + std::to_string(c.Side) + ", " + std::to_string(c.Members) + " members";
    ASSERT_EQ(strips.Strips(), c.Strips) << where;
    int next = 0;
    for (int m = 0; m < strips.Strips(); ++m) {
      EXPECT_EQ(strips.FirstColumn(m), next) << where << ", strip " << m;
      EXPECT_GE(strips.Width(m), std::min(2, c.Side)) << where << ", strip " << m;
      next += strips.Width(m);
    }
    EXPECT_EQ(next, c.Side) << where;
  }
}

struct TOrderCase {
  int Side;
  int Orders;  // random orders tried, each on a fresh random lattice
};

// From lattices where strips are 2 columns wide to one beyond the size from
// which the members fetch ahead.
const TOrderCase OrderCases[] = {
    {4, 150}, {5, 100}, {7, 100}, {9, 60}, {14, 60}, {20, 40}, {64, 10}, {131, 2},
};

// Each order is updated in two stretches cut at a random position, as a run
// stepped in slices is, and then a second round follows on another order,
// all against the plain rule applied agent by agent in the order.
TEST(StripUpdate, UpdatesAreThoseOfTheOrderOneAfterAnother) {
  std::mt19937 draw(2024u);
  for (const int members : {2, 3, 7}) {
    TWorkTeam team(members);
    for (const TOrderCase& c : OrderCases) {
      TStripUpdate strips(c.Side, members);
      ASSERT_GT(strips.Strips(), 1);
      std::vector<std::uint32_t> order;
      for (int x = 1; x <= c.Side; ++x)
        for (int y = 1; y <= c.Side; ++y) order.push_back(TSociety::Place(x, y));
      const auto agents = static_cast<std::int32_t>(order.size());
      for (int trial = 0; trial < c.Orders; ++trial) {
        const bool neumann = trial % 2 == 1;
        const auto seed = static_cast<std::uint32_t>(draw());
        TSociety shared(c.Side), alone(c.Side);
        TRandomSource random(seed);
        shared.DefaultValues(0.5, 3, random);
        alone.DefaultValues(0.5, 3, random);
        for (int round = 0; round < 2; ++round) {
          std::shuffle(order.begin(), order.end(), draw);
          const std::int32_t cut = std::uniform_int_distribution<std::int32_t>(0, agents)(draw);
          shared.ResetTallies();
          alone.ResetTallies();
          const std::int32_t changed =
              strips.Update(shared, order.data(), 0, cut, neumann, team) +
              strips.Update(shared, order.data(), cut, agents, neumann, team);
          std::int32_t expected = 0;
          for (const std::uint32_t place : order) {
            const int x = static_cast<int>(place >> 16) + 1;
            const int y = static_cast<int>(place & 0xFFFFu) + 1;
            if (alone.UpdateAgent(x, y, neumann)) {
              alone.CountChange(x, y);
              ++expected;
            }
          }
          const std::string where = "side " + std::to_string(c.Side) + ", " +
                                    std::to_string(members) + " members, " +
                                    (neumann ? "von Neumann" : "Moore") + ", seed " +
                                    std::to_string(seed) + ", round " + std::to_string(round);
          ASSERT_EQ(changed, expected) << where;
          ASSERT_EQ(shared.CountOnes(), alone.CountOnes()) << where;
          ASSERT_EQ(shared.CalcEntropy(), alone.CalcEntropy()) << where;
          ASSERT_EQ(LatticeText::Agents(shared), LatticeText::Agents(alone)) << where;
        }
      }
    }
  }
}

}  // namespace
