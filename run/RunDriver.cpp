#include "run/RunDriver.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

TRunDriver::TRunDriver(TSociety& society, TRandomSource& random, TRunView& view, TRunInput& input,
                       TRunSettings settings)
    : society_(society),
      random_(random),
      view_(view),
      input_(input),
      settings_(settings),
      visit_(static_cast<std::size_t>(society.AgentCount())) {
  if (settings_.Rounds < 1) throw std::invalid_argument("a run needs at least one round");
  places_.reserve(visit_.size());
  for (std::int32_t agentNo = 1; agentNo <= society.AgentCount(); ++agentNo) {
    const auto [x, y] = society.LocateAgent(agentNo);
    places_.push_back(TSociety::Place(x, y));
  }
}

std::vector<std::int32_t> TRunDriver::Order() const {
  std::vector<std::int32_t> order;
  order.reserve(visit_.size());
  const auto side = static_cast<std::int32_t>(society_.Size());
  for (const std::uint32_t place : visit_) {
    order.push_back(static_cast<std::int32_t>(place & 0xFFFFu) * side +
                    static_cast<std::int32_t>(place >> 16) + 1);
  }
  return order;
}

void TRunDriver::Start() {
  if (phase_ != TPhase::NotStarted) throw std::logic_error("run already started");
  society_.DefaultValues(settings_.InitialShare, settings_.DimSize, random_);
  followSteps_ = view_.FollowsSteps();
  fixedInput_ = input_.Fixed();
  if (fixedInput_) fixedNeumann_ = input_.NeumannChecked();
  view_.StrategyMap();
  view_.DrawMap(society_);
  round_ = 0;
  roundTally_ = 0;
  entropy_ = society_.CalcEntropy();
  view_.LogStart(entropy_);
  Report();
  phase_ = TPhase::BetweenRounds;
}

bool TRunDriver::Advance(std::int64_t maxSteps) {
  if (phase_ == TPhase::NotStarted) throw std::logic_error("run not started");
  const std::int32_t agentCount = society_.AgentCount();
  while (phase_ != TPhase::Done && maxSteps > 0) {
    if (phase_ == TPhase::BetweenRounds) BeginRound();
    const auto steps =
        static_cast<std::int32_t>(std::min<std::int64_t>(maxSteps, agentCount - step_));
    if (!followSteps_ && fixedInput_) {
      QuietSteps(steps);
    } else {
      for (std::int32_t i = 0; i < steps; ++i) DoStep();
    }
    maxSteps -= steps;
    if (step_ == agentCount) EndRound();
  }
  return phase_ == TPhase::Done;
}

bool TRunDriver::AdvanceToRoundEnd() {
  if (phase_ == TPhase::NotStarted) throw std::logic_error("run not started");
  const std::int32_t agentCount = society_.AgentCount();
  return Advance(phase_ == TPhase::InRound ? agentCount - step_ : agentCount);
}

void TRunDriver::RunToEnd() {
  if (phase_ == TPhase::NotStarted) Start();
  Advance(std::numeric_limits<std::int64_t>::max());
}

// Agents are visited in random order; on large lattices the memory around
// an agent some steps ahead is fetched while the current one is updated.
void TRunDriver::QuietSteps(std::int32_t steps) {
  constexpr std::int32_t Ahead = 32;
  const std::int32_t agentCount = society_.AgentCount();
  const std::uint32_t* visit = visit_.data();
  const bool neumann = fixedNeumann_;
  std::int32_t step = step_;
  const std::int32_t end = step + steps;
  // Only lattices beyond the cache gain from fetching ahead.
  if (agentCount > 128 * 128) {
    const std::int32_t fetched = std::min(end, agentCount - Ahead);
    for (; step < fetched; ++step) {
      society_.PrefetchPlace(visit[step + Ahead]);
      if (society_.UpdatePlace(visit[step], neumann)) ++roundTally_;
    }
  }
  for (; step < end; ++step) {
    if (society_.UpdatePlace(visit[step], neumann)) ++roundTally_;
  }
  society_.SettleChanges();
  step_ = end;
}

void TRunDriver::Shuffle() {
  const std::int32_t agentCount = society_.AgentCount();
  std::copy(places_.begin(), places_.end(), visit_.begin());
  // The exchange positions are drawn a batch ahead of the exchanges, in the
  // same order, so that on large lattices, where the order no longer fits in
  // the cache, the memory of later exchanges is fetched while earlier ones
  // are made, across the ends of batches too. The result is unchanged.
  constexpr std::int64_t Batch = TRandomSource::MaxBatch / 2;
  constexpr std::int64_t Ahead = 128;
  std::int32_t draws[2][2 * Batch];  // a, b of each exchange in turn; this batch and the next
  std::uint32_t* order = visit_.data();
  const bool fetch = agentCount > 128 * 128;
  const std::int64_t exchanges = 10 * static_cast<std::int64_t>(agentCount);
  std::int64_t count = std::min(Batch, exchanges);
  random_.FillInts(agentCount, draws[0], static_cast<int>(2 * count));
  int current = 0;
  for (std::int64_t done = 0; done < exchanges;
       done += count, count = std::min(Batch, exchanges - done)) {
    const std::int64_t following = std::min(Batch, exchanges - done - count);
    if (following > 0)
      random_.FillInts(agentCount, draws[current ^ 1], static_cast<int>(2 * following));
    const std::int32_t* now = draws[current];
    if (fetch) {
      const std::int32_t* next = draws[current ^ 1];
      for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t ahead = i + Ahead;
        const std::int32_t* far = ahead < count               ? now + 2 * ahead
                                  : ahead - count < following ? next + 2 * (ahead - count)
                                                              : nullptr;
        if (far != nullptr) {
          __builtin_prefetch(order + far[0], 1);
          __builtin_prefetch(order + far[1], 1);
        }
        std::swap(order[now[2 * i]], order[now[2 * i + 1]]);  // 0-based positions
      }
    } else {
      for (std::int64_t i = 0; i < count; ++i) std::swap(order[now[2 * i]], order[now[2 * i + 1]]);
    }
    current ^= 1;
  }
}

bool TRunDriver::Neumann() {
  return fixedInput_ ? fixedNeumann_ : input_.NeumannChecked();
}

void TRunDriver::BeginRound() {
  ++round_;
  view_.ShowRound(round_);
  Shuffle();
  roundTally_ = 0;
  society_.ResetTallies();
  step_ = 0;
  phase_ = TPhase::InRound;
}

void TRunDriver::DoStep() {
  ++step_;
  const std::uint32_t place = visit_[static_cast<std::size_t>(step_ - 1)];
  if (followSteps_) view_.ShowStep(step_);
  const int x = static_cast<int>(place >> 16) + 1, y = static_cast<int>(place & 0xFFFFu) + 1;
  if (society_.UpdateAgent(x, y, Neumann())) {
    ++roundTally_;
    society_.CountChange(x, y);
  }
  if (followSteps_) view_.DrawAgent(society_, x, y);
}

void TRunDriver::EndRound() {
  const bool finished = round_ >= settings_.Rounds;
  entropy_ = society_.CalcEntropy();
  view_.LogRound({round_, roundTally_, entropy_, society_.At(1, 1).Tally, society_.At(2, 2).Tally,
                  society_.At(3, 2).Tally});
  Report();
  if (Neumann()) society_.Mutate(random_, settings_.Mutation);
  if (finished) {
    view_.LogEnd();
    phase_ = TPhase::Done;
  } else {
    phase_ = TPhase::BetweenRounds;
  }
}

void TRunDriver::Report() {
  view_.Report({round_, roundTally_, entropy_, society_.CountOnes()}, society_);
}
