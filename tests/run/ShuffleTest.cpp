/*
 * Checks the visiting order that TRunDriver::Shuffle builds from the state of the random source.
 * The order must be a permutation of 1 to side * side, match values worked out beforehand, and
 * match a replay that makes the same exchanges with a generator of its own. The state left
 * afterwards is compared too, which pins the number of draws. Each test sets the state before it
 * shuffles, so the results are repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "run/RunDriver.h"
#include "tests/model/ReplayLcg.h"
#include "tests/run/RecordingHost.h"

namespace {

// The driver of a run that never starts, used only for its visiting order.
struct TOrderMaker {
  explicit TOrderMaker(int side = 50) : Society(side), Random(std::nullopt) {}
  TSociety Society;
  TRandomSource Random;
  TRecordingHost Host;
  // Declared last because members are built in order of declaration and the driver is handed the
  // others. Host serves as both view and input.
  TRunDriver Driver{Society, Random, Host, Host, TRunSettings{}};
};

// Makes 10 exchanges per agent at two draws each, so 2500 agents take 25,000 exchanges and 50,000
// draws. The final state goes out through after.
std::vector<std::int32_t> ReplayedOrder(std::uint32_t state, int agents, std::uint32_t* after) {
  TReplayLcg replay{state};
  std::vector<std::int32_t> order(static_cast<std::size_t>(agents));
  std::iota(order.begin(), order.end(), 1);
  for (int exchange = 0; exchange < 10 * agents; ++exchange) {
    // The two draws are separate statements to fix which comes first. If both give the same
    // position the swap changes nothing, but the draws still count.
    const std::int32_t a = replay.Int(agents);  // position a + 1
    const std::int32_t b = replay.Int(agents);
    std::swap(order[static_cast<std::size_t>(a)], order[static_cast<std::size_t>(b)]);
  }
  *after = replay.State;
  return order;
}

TEST(Shuffle, IsAPermutationOfTheAgentNumbers) {
  for (const int side : {3, 4, 50}) {
    for (const std::uint32_t state : {0u, 12345u, 4294967295u}) {
      TOrderMaker maker(side);
      maker.Random.SetState(state);
      maker.Driver.Shuffle();
      std::vector<std::int32_t> sorted = maker.Driver.Order();
      std::sort(sorted.begin(), sorted.end());
      std::vector<std::int32_t> numbers(static_cast<std::size_t>(side * side));
      std::iota(numbers.begin(), numbers.end(), 1);
      EXPECT_EQ(sorted, numbers) << "side " << side << " state " << state;
      EXPECT_NE(maker.Driver.Order(), numbers) << "nothing was shuffled";
    }
  }
}

// Worked out with python3 from state 12345: the first exchanges swap
// positions 964 and 724, then 200 and 1385, then 1585 and 854.
TEST(Shuffle, KnownOrderFromAKnownState) {
  TOrderMaker maker;
  maker.Random.SetState(12345u);
  maker.Driver.Shuffle();
  const std::vector<std::int32_t>& order = maker.Driver.Order();
  const std::vector<std::int32_t> head(order.begin(), order.begin() + 10);
  const std::vector<std::int32_t> tail(order.end() - 5, order.end());
  EXPECT_EQ(head,
            (std::vector<std::int32_t>{737, 2005, 118, 980, 1108, 485, 1569, 1248, 261, 2490}));
  EXPECT_EQ(tail, (std::vector<std::int32_t>{2440, 1647, 270, 1227, 2125}));
  EXPECT_EQ(maker.Random.State(), 2782576041u);

  TOrderMaker small(3);
  small.Random.SetState(12345u);
  small.Driver.Shuffle();
  EXPECT_EQ(small.Driver.Order(), (std::vector<std::int32_t>{4, 8, 7, 1, 5, 9, 6, 3, 2}));
  // 9 agents take 90 exchanges, so this is the state after 180 draws.
  EXPECT_EQ(small.Random.State(), 77542741u);
}

TEST(Shuffle, EveryExchangeAsTheReplayDrawsIt) {
  for (const std::uint32_t state : {1u, 86399999u, 2147483648u}) {
    TOrderMaker maker;
    maker.Random.SetState(state);
    maker.Driver.Shuffle();
    std::uint32_t after = 0;
    // The replay fills in after here, so the comparison of states has to follow. 2500 is 50 * 50,
    // the agents of the default side.
    EXPECT_EQ(maker.Driver.Order(), ReplayedOrder(state, 2500, &after)) << "state " << state;
    EXPECT_EQ(maker.Random.State(), after) << "not 50,000 draws";
  }
}

TEST(Shuffle, StartsFromTheIdentityWhateverTheOrderBefore) {
  TOrderMaker maker;
  maker.Random.SetState(555u);
  maker.Driver.Shuffle();
  const std::vector<std::int32_t> first = maker.Driver.Order();
  for (int i = 0; i < 3; ++i) maker.Driver.Shuffle();  // leave some other order behind
  // Without a different order in between, the last comparison could not tell a fresh start from a
  // leftover one.
  ASSERT_NE(maker.Driver.Order(), first);
  maker.Random.SetState(555u);
  maker.Driver.Shuffle();
  EXPECT_EQ(maker.Driver.Order(), first);
}

}  // namespace
