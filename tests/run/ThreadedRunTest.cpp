#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <limits>
#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "run/HeadlessRun.h"
#include "run/RunDriver.h"
#include "run/VisitOrder.h"
#include "run/WorkTeam.h"
#include "tests/model/LatticeText.h"
#include "tests/model/ReplayLcg.h"
#include "tests/run/NeverStopped.h"

// A run's threads share out its work but never change what it computes:
// every log line, report and lattice is the same for any number of threads,
// whether the lattice is split or too small to be.
namespace {

struct TRunTexts {
  std::vector<std::string> Lines;
  std::vector<std::string> Reports;  // each report with the lattice it saw
};

TRunTexts RunTexts(const TRunConfig& run, TThreading threading) {
  TRunTexts record;
  THeadlessOptions options;
  options.Threading = threading;
  EXPECT_TRUE(RunHeadless(
      run, ".", [&](std::string_view line) { record.Lines.emplace_back(line); },
      [&](const TRoundReport& report, const TSociety& society, const TSpareThreads&) {
        record.Reports.push_back(std::to_string(report.Round) + " " +
                                 std::to_string(report.Changed) + " " +
                                 std::to_string(report.Ones) + " " + LatticeText::Agents(society));
      },
      NeverStopped, {}, options));
  return record;
}

struct TRunCase {
  const char* Name;
  int Side;
  bool Neumann;
  double Mutation;
  int Traits;
};

// Failures name the case.
void PrintTo(const TRunCase& c, std::ostream* out) {
  *out << c.Name;
}

// Sides from the smallest lattice up; 3 and 4 have fewer agents than some
// thread counts have threads. Runs whose order is not built ahead update by
// strips of columns, as many as the threads where each gets 2 columns: side
// 3 is too narrow to split; sides 4, 6 and 14 give strips of exactly 2
// columns to 2, 3 and 7 threads; sides 5, 7, 9 and 33 give uneven strips.
const TRunCase RunCases[] = {
    {"Side3Moore", 3, false, 0.0, 2},
    {"Side3Neumann", 3, true, 0.05, 3},
    {"Side4NeumannNoMutation", 4, true, 0.0, 2},
    {"Side4Moore", 4, false, 0.05, 2},
    {"Side5Neumann", 5, true, 0.05, 2},
    {"Side6Moore", 6, false, 0.0, 2},
    {"Side6Neumann", 6, true, 0.05, 3},
    {"Side7Moore", 7, false, 0.05, 1},
    {"Side9NeumannNoMutation", 9, true, 0.0, 2},
    {"Side14Moore", 14, false, 0.05, 2},
    {"Side14Neumann", 14, true, 0.05, 2},
    {"Side20Neumann", 20, true, 0.05, 10},
    {"Side20NeumannNoMutation", 20, true, 0.0, 2},
    {"Side33Moore", 33, false, 0.0, 4},
    {"Side64Neumann", 64, true, 0.05, 2},
    {"Side64Moore", 64, false, 0.05, 2},
};

class ThreadedRun : public testing::TestWithParam<TRunCase> {};

TEST_P(ThreadedRun, EveryLineReportAndLatticeIsTheSameForAnyThreads) {
  const TRunCase& c = GetParam();
  TRunConfig run;
  run.Seed = 4242u;
  run.Side = c.Side;
  run.Neumann = c.Neumann;
  run.Settings = {6, 0.5, c.Traits, c.Mutation};
  const TRunTexts alone = RunTexts(run, TThreading{});
  // Pipelined runs have whole orders built ahead from 2 rounds left (the
  // last round alone is built by the team at once), or from 4 (the first
  // rounds by whole orders, the last three from both ends or by blocks), or
  // not at all (every round from both ends or by blocks, the tail of the
  // next begun during the updates).
  struct TPipeline {
    bool On;
    std::int32_t RoundsAheadFrom;
  };
  for (const int threads : {1, 2, 3, 7}) {
    for (const bool split : {true, false}) {
      for (const TPipeline pipeline :
           {TPipeline{true, 2}, TPipeline{true, 4}, TPipeline{true, 1000}, TPipeline{false, 2}}) {
        TThreading threading;
        threading.Threads = threads;
        // split: shared out even on the smallest lattice; otherwise only
        // from the usual size up, which these are below
        if (split) threading.SplitFrom = 0;
        threading.Pipeline = pipeline.On;
        threading.RoundsAheadFrom = pipeline.RoundsAheadFrom;
        const TRunTexts shared = RunTexts(run, threading);
        const std::string where =
            std::to_string(threads) + " threads" + (split ? ", split" : "") +
            (pipeline.On ? ", pipelined, whole orders from " +
                               std::to_string(pipeline.RoundsAheadFrom) + " rounds left"
                         : "");
        EXPECT_EQ(shared.Lines, alone.Lines) << where;
        ASSERT_EQ(shared.Reports.size(), alone.Reports.size()) << where;
        for (std::size_t i = 0; i < alone.Reports.size(); ++i)
          EXPECT_EQ(shared.Reports[i], alone.Reports[i]) << where << ", report " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lattices, ThreadedRun, testing::ValuesIn(RunCases),
                         [](const testing::TestParamInfo<TRunCase>& param) {
                           return std::string(param.param.Name);
                         });

// A driver stepped in slices that end inside rounds, as a run without a
// window is: the order built ahead during one round must be the next one's.
TEST(ThreadedRunDriver, SlicesEndingInsideRoundsKeepTheOrderBuiltAhead) {
  for (const bool neumann : {false, true}) {
    std::vector<std::vector<std::int32_t>> orders[3];
    std::vector<std::string> logs[3];
    // one thread; three with the next order begun during each round; three
    // with whole orders of later rounds built ahead
    for (const int variant : {0, 1, 2}) {
      const int threads = variant == 0 ? 1 : 3;
      TSociety society(30);
      TRandomSource random(77u);
      std::vector<std::string>& log = logs[variant];
      THeadlessView view(&log);
      TFixedNeighbourhood input(neumann);
      TThreading threading;
      threading.Threads = threads;
      threading.SplitFrom = 0;
      threading.RoundsAheadFrom = variant == 2 ? 2 : 1000;
      TRunDriver driver(society, random, view, input, TRunSettings{5, 0.5, 2, 0.05}, threading);
      driver.Start();
      while (!driver.Finished()) {
        driver.Advance(97);  // not a divisor of the 900 agents
        if (driver.Step() == 97 || driver.Step() == 900) orders[variant].push_back(driver.Order());
      }
    }
    for (const int variant : {1, 2}) {
      EXPECT_EQ(orders[variant], orders[0]) << (neumann ? "neumann" : "moore") << " " << variant;
      EXPECT_EQ(logs[variant], logs[0]) << (neumann ? "neumann" : "moore") << " " << variant;
    }
  }
}

// Every round after the first finds its order begun during the round before,
// which needs the next round's first draw foreseen past this round's
// mutation: a wrong count would give the same run, only never ahead.
TEST(ThreadedRunDriver, EveryRoundButTheFirstFindsItsOrderBegun) {
  struct TCase {
    bool Neumann;
    double Mutation;
    int Traits;
  };
  for (const TCase& c : {TCase{false, 0.05, 2}, TCase{true, 0.05, 3}, TCase{true, 0.0, 10}}) {
    for (const std::int32_t aheadFrom : {2, 1000}) {  // whole orders, or each begun
      TSociety society(20);
      TRandomSource random(5u);
      THeadlessView view;
      TFixedNeighbourhood input(c.Neumann);
      TThreading threading;
      threading.Threads = 2;
      threading.SplitFrom = 0;
      threading.RoundsAheadFrom = aheadFrom;
      TRunDriver driver(society, random, view, input, TRunSettings{6, 0.5, c.Traits, c.Mutation},
                        threading);
      driver.RunToEnd();
      EXPECT_EQ(driver.OrdersBuiltAhead(), 5)
          << (c.Neumann ? "neumann" : "moore") << " traits " << c.Traits << " from " << aheadFrom;
    }
  }
}

// A report offers the run's threads exactly while they have nothing to do:
// always without an order built ahead, and with one only at the start and
// after the last round, when no next order is under way. Offered threads
// run every part asked for, each on a thread of its own.
TEST(ThreadedRunDriver, AReportOffersTheThreadsWhileTheyAreFree) {
  struct TOffer {
    int Members = 0;
    bool Runner = false;
    int PartsRun = 0;
    std::size_t Threads = 0;
  };
  struct TCase {
    int Threads;
    bool Pipeline;
    std::int32_t SplitFrom;
    bool OfferedBetween;  // in the rounds that are neither the first report nor the last
    bool OfferedAtEnds;
    std::int32_t RoundsAheadFrom = 1000;
  };
  const TCase cases[] = {
      {1, false, 0, false, false},       {3, false, 0, true, true},    {2, false, 0, true, true},
      {3, true, 0, false, true},         {3, true, 0, false, true, 2}, {2, true, 0, false, true, 2},
      {3, false, 1 << 30, false, false},  // too small to split: no
                                          // team
  };
  for (const TCase& c : cases) {
    for (const bool neumann : {false, true}) {
      std::vector<TOffer> offers;
      THeadlessView view({},
                         [&](const TRoundReport&, const TSociety&, const TSpareThreads& threads) {
                           TOffer offer{threads.Members, static_cast<bool>(threads.RunParts), 0, 0};
                           if (threads.RunParts) {
                             std::mutex mutex;
                             std::set<std::thread::id> ids;
                             threads.RunParts(threads.Members, [&](int) {
                               std::lock_guard lock(mutex);
                               ++offer.PartsRun;
                               ids.insert(std::this_thread::get_id());
                             });
                             offer.Threads = ids.size();
                           }
                           offers.push_back(offer);
                         });
      TSociety society(20);
      TRandomSource random(8u);
      TFixedNeighbourhood input(neumann);
      TThreading threading{c.Threads, c.SplitFrom, c.Pipeline, c.RoundsAheadFrom};
      TRunDriver driver(society, random, view, input, TRunSettings{5, 0.5, 2, 0.05}, threading);
      driver.RunToEnd();
      ASSERT_EQ(offers.size(), 6u);
      for (std::size_t i = 0; i < offers.size(); ++i) {
        const bool offered = i == 0 || i + 1 == offers.size() ? c.OfferedAtEnds : c.OfferedBetween;
        const std::string where =
            std::to_string(c.Threads) + " threads" + (c.Pipeline ? ", pipelined" : "") +
            (neumann ? ", von Neumann" : ", Moore") + ", report " + std::to_string(i);
        EXPECT_EQ(offers[i].Runner, offered) << where;
        EXPECT_EQ(offers[i].Members, offered ? c.Threads : 1) << where;
        if (offered) {
          EXPECT_EQ(offers[i].PartsRun, c.Threads) << where;
          EXPECT_EQ(offers[i].Threads, static_cast<std::size_t>(c.Threads)) << where;
        }
      }
    }
  }
}

// The order from blocks, with or without a tail built ahead, is the order
// of the exchanges one by one, written out apart from the code under test.
std::vector<std::uint32_t> ReplayedOrder(std::uint32_t state, std::int32_t agents) {
  TReplayLcg replay{state};
  std::vector<std::uint32_t> order(static_cast<std::size_t>(agents));
  for (std::int32_t i = 0; i < agents; ++i) order[static_cast<std::size_t>(i)] = 1000u + i;
  for (std::int64_t exchange = 0; exchange < 10 * static_cast<std::int64_t>(agents); ++exchange) {
    const std::int32_t a = replay.Int(agents);
    const std::int32_t b = replay.Int(agents);
    std::swap(order[static_cast<std::size_t>(a)], order[static_cast<std::size_t>(b)]);
  }
  return order;
}

TEST(VisitOrder, BlocksComposeToTheOrderOfTheExchangesOneByOne) {
  for (const std::int32_t agents : {1, 2, 9, 1000}) {
    std::vector<std::uint32_t> places(static_cast<std::size_t>(agents));
    for (std::int32_t i = 0; i < agents; ++i) places[static_cast<std::size_t>(i)] = 1000u + i;
    for (const int members : {1, 2, 3, 7}) {
      TWorkTeam team(members);
      TVisitOrder order(places);
      TRandomSource random(std::nullopt);
      const std::uint32_t starts[] = {12345u, 4294967295u, 99u, 5u};
      random.SetState(starts[0]);
      for (int round = 0; round < 4; ++round) {
        const std::uint32_t start = random.State();
        order.Build(random, &team, members);
        const std::string where = std::to_string(agents) + " agents, " + std::to_string(members) +
                                  " members, round " + std::to_string(round);
        EXPECT_EQ(std::vector<std::uint32_t>(order.Data(), order.Data() + agents),
                  ReplayedOrder(start, agents))
            << where;
        EXPECT_EQ(random.State(),
                  TRandomSource::JumpState(start, 20 * static_cast<std::uint64_t>(agents)))
            << where;
        // Rounds 0 and 2 build the next order ahead where the next round
        // starts; round 1 ahead of a start the next round does not take,
        // which must be dropped.
        const std::uint32_t next = starts[round + 1 < 4 ? round + 1 : 0];
        order.Prepare(round == 1 ? next + 1 : next, team, members);
        random.SetState(next);
      }
    }
  }
}

// Two members build from both ends and meet wherever their claims meet: the
// worker may have built the whole order ahead, part of it, or none.
TEST(VisitOrder, TwoMembersGiveTheOrderOfTheExchangesOneByOneWhereverTheyMeet) {
  enum class TAhead { None, AtOnce, Whole };
  for (const std::int32_t agents : {1, 2, 9, 1000, 60000}) {
    std::vector<std::uint32_t> places(static_cast<std::size_t>(agents));
    for (std::int32_t i = 0; i < agents; ++i) places[static_cast<std::size_t>(i)] = 1000u + i;
    const std::int64_t exchanges = 10 * static_cast<std::int64_t>(agents);
    for (const TAhead ahead : {TAhead::None, TAhead::AtOnce, TAhead::Whole}) {
      TWorkTeam team(2);
      TVisitOrder order(places);
      TRandomSource random(std::nullopt);
      random.SetState(777u);
      for (int round = 0; round < 3; ++round) {
        const std::uint32_t start = random.State();
        if (ahead != TAhead::None) order.Prepare(start, team, 2);
        if (ahead == TAhead::Whole) {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while (order.ExchangesFromTheEnd() < exchanges &&
                 std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
          ASSERT_EQ(order.ExchangesFromTheEnd(), exchanges);
        }
        order.Build(random, &team, 2);
        const std::string where = std::to_string(agents) + " agents, ahead " +
                                  std::to_string(static_cast<int>(ahead)) + ", round " +
                                  std::to_string(round) + ", " +
                                  std::to_string(order.ExchangesFromTheEnd()) + " from the end";
        EXPECT_EQ(std::vector<std::uint32_t>(order.Data(), order.Data() + agents),
                  ReplayedOrder(start, agents))
            << where;
        EXPECT_EQ(random.State(),
                  TRandomSource::JumpState(start, 2 * static_cast<std::uint64_t>(exchanges)))
            << where;
      }
      EXPECT_EQ(order.TailsTaken(), ahead == TAhead::None ? 0 : 3);
    }
  }
}

// Whole orders of later rounds, built ahead by the workers (and by the caller
// while it would otherwise wait), are the orders of the exchanges one by one:
// for more rounds than are held at once, each starting past a mutation's
// draws, on 2, 3 and 7 members. A round that does not start where the next
// prepared one does drops them all and is built at once; the workers are
// free again after the last order and after a drop.
TEST(VisitOrder, WholeOrdersOfLaterRoundsAreThoseOfTheExchangesOneByOne) {
  for (const std::int32_t agents : {1, 9, 1000}) {
    std::vector<std::uint32_t> places(static_cast<std::size_t>(agents));
    for (std::int32_t i = 0; i < agents; ++i) places[static_cast<std::size_t>(i)] = 1000u + i;
    const std::uint64_t exchangeDraws = 20 * static_cast<std::uint64_t>(agents);
    const std::uint64_t stride = exchangeDraws + 3 * static_cast<std::uint64_t>(agents);
    for (const int members : {2, 3, 7}) {
      for (const bool dropped : {false, true}) {
        TWorkTeam team(members);
        TVisitOrder order(places);
        constexpr std::int64_t Rounds = 12;
        order.PrepareRounds(4242u, stride, Rounds, team, members);
        TRandomSource random(std::nullopt);
        std::uint32_t start = 4242u;
        for (std::int64_t round = 0; round < Rounds; ++round) {
          // with `dropped`, round 5 starts one draw late
          if (dropped && round == 5) ++start;
          random.SetState(start);
          order.Build(random, &team, members);
          const std::string where = std::to_string(agents) + " agents, " + std::to_string(members) +
                                    " members, round " + std::to_string(round) +
                                    (dropped ? ", dropped" : "");
          ASSERT_EQ(std::vector<std::uint32_t>(order.Data(), order.Data() + agents),
                    ReplayedOrder(start, agents))
              << where;
          EXPECT_EQ(random.State(), TRandomSource::JumpState(start, exchangeDraws)) << where;
          start = TRandomSource::JumpState(start, stride);
        }
        // every round but the first was built ahead, up to a drop at round 5
        EXPECT_EQ(order.TailsTaken(), dropped ? 4 : Rounds - 1) << members << " members";
        EXPECT_FALSE(order.Preparing());
        std::atomic<int> ran{0};
        team.RunAll(members, [&](int) { ran.fetch_add(1); });  // throws if a worker is busy
        EXPECT_EQ(ran.load(), members);
      }
    }
  }
}

// Orders built ahead that will never be taken, as when a run ends early, are
// cancelled: the order can go while its workers are in the middle of long
// builds, and leaves them free.
TEST(VisitOrder, OrdersBuiltAheadAreCancelledWhenTheOrderGoes) {
  constexpr std::int32_t Agents = 1500 * 1500;
  std::vector<std::uint32_t> places(static_cast<std::size_t>(Agents));
  std::iota(places.begin(), places.end(), 0u);
  for (const int members : {2, 3}) {
    TWorkTeam team(members);
    {
      TVisitOrder order(places);
      order.PrepareRounds(99u, 20 * static_cast<std::uint64_t>(Agents), 1000, team, members);
      TRandomSource random(std::nullopt);
      random.SetState(99u);
      order.Build(random, &team, members);  // the first, while the workers begin the next
      EXPECT_TRUE(order.Preparing());
    }
    std::atomic<int> ran{0};
    team.RunAll(members, [&](int) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), members);
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Where the memory for an order built ahead cannot be had, the caller builds
// that order itself when it comes to it: the run is slower, never wrong, and
// never waits for an order that nobody builds. In a child process whose
// address space is limited to a little more than it maps already, no array
// of a later order can be had.
TEST(VisitOrder, OrdersWithoutMemoryAreBuiltByTheCallerWhenTaken) {
  constexpr std::int32_t Agents = 1 << 20;  // 4 MB an order
  constexpr int Rounds = 4;
  std::vector<std::uint32_t> places(static_cast<std::size_t>(Agents));
  for (std::int32_t i = 0; i < Agents; ++i) places[static_cast<std::size_t>(i)] = 7u * i;
  std::vector<std::vector<std::uint32_t>> expected;
  const std::uint64_t stride = 20 * static_cast<std::uint64_t>(Agents);
  std::uint32_t start = 5u;
  for (int round = 0; round < Rounds; ++round) {
    std::vector<std::uint32_t> replayed = ReplayedOrder(start, Agents);
    for (std::uint32_t& place : replayed) place = 7u * (place - 1000u);
    expected.push_back(std::move(replayed));
    start = TRandomSource::JumpState(start, stride);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    TWorkTeam team(3);
    TVisitOrder order(places);
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const auto bytes = static_cast<rlim_t>(pages * ::sysconf(_SC_PAGESIZE) + (1l << 20));
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &limit);
    order.PrepareRounds(5u, stride, Rounds, team, 3);
    TRandomSource random(std::nullopt);
    int status = 0;
    start = 5u;
    for (int round = 0; round < Rounds; ++round) {
      random.SetState(start);
      order.Build(random, &team, 3);
      if (!std::equal(expected[static_cast<std::size_t>(round)].begin(),
                      expected[static_cast<std::size_t>(round)].end(), order.Data()))
        status = 1;
      start = TRandomSource::JumpState(start, stride);
    }
    ::_exit(status);
  }
  ASSERT_GT(child, 0);
  int raw = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  pid_t ended = 0;
  while ((ended = ::waitpid(child, &raw, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &raw, 0);
    FAIL() << "the orders were still not built after two minutes";
  }
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0) << "an order differed from the exchanges one by one";
}
#endif

TEST(VisitOrder, ExchangesBackwardUndoThoseForward) {
  // 1500 * 1500 agents and more fetch ahead
  for (const std::int32_t agents : {1, 7, 5000, 1500 * 1500}) {
    for (const std::int64_t count : {std::int64_t{1}, std::int64_t{300}, std::int64_t{70000}}) {
      std::vector<std::uint32_t> forward(static_cast<std::size_t>(agents));
      std::iota(forward.begin(), forward.end(), 0u);
      std::vector<std::uint32_t> backward = forward;
      const std::vector<std::uint32_t> identity = forward;
      ApplyExchanges(forward.data(), agents, 4242u, count);
      ApplyExchangesBackward(backward.data(), agents, 4242u, count);
      const std::string where = std::to_string(agents) + " agents, " + std::to_string(count);
      // from the identity, one is the other's inverse
      bool inverse = true;
      for (std::int32_t p = 0; p < agents; ++p)
        inverse = inverse &&
                  backward[forward[static_cast<std::size_t>(p)]] == static_cast<std::uint32_t>(p);
      EXPECT_TRUE(inverse) << where;
      // and the backward exchanges undo the forward ones
      ApplyExchangesBackward(forward.data(), agents, 4242u, count);
      EXPECT_EQ(forward, identity) << where;
    }
  }
}

TEST(WorkTeam, AFailureInAJobReachesTheCallerAfterEveryMemberHasFinished) {
  TWorkTeam team(3);
  std::atomic<int> finished{0};
  EXPECT_THROW(team.RunAll(3,
                           [&](int member) {
                             if (member == 2) throw std::runtime_error("no memory");
                             finished.fetch_add(1);
                           }),
               std::runtime_error);
  EXPECT_EQ(finished.load(), 2);
  // the team is still usable
  team.RunAll(3, [&](int) { finished.fetch_add(1); });
  EXPECT_EQ(finished.load(), 5);
}

}  // namespace
