#include "RunDriver.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "RunLog.h"

TRunDriver::TRunDriver(TSociety& society, TRandomSource& random, TRunView& view, TRunInput& input,
                       TRunSettings settings, std::string decimalSeparator)
    : society_(society),
      random_(random),
      view_(view),
      input_(input),
      settings_(settings),
      separator_(std::move(decimalSeparator)),
      order_(static_cast<std::size_t>(society.AgentCount())) {
  if (settings_.Rounds < 1) throw std::invalid_argument("a run needs at least one round");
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
  view_.AppendLine(RunLog::StartLine(entropy_, separator_));
  Report();
  phase_ = TPhase::BetweenRounds;
}

bool TRunDriver::Advance(std::int64_t maxSteps) {
  if (phase_ == TPhase::NotStarted) throw std::logic_error("run not started");
  const std::int32_t agentCount = society_.AgentCount();
  while (phase_ != TPhase::Done && maxSteps > 0) {
    if (phase_ == TPhase::BetweenRounds) BeginRound();
    const std::int64_t steps = std::min<std::int64_t>(maxSteps, agentCount - step_);
    // Agents are visited in random order; on large lattices the memory of an
    // agent a few steps ahead is fetched while the current one is updated.
    constexpr std::int32_t Ahead = 8;
    for (std::int64_t i = 0; i < steps; ++i) {
      if (step_ + Ahead < agentCount) {
        const auto [x, y] = society_.LocateAgent(order_[static_cast<std::size_t>(step_ + Ahead)]);
        society_.PrefetchNeighbourhood(x, y);
      }
      DoStep();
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

void TRunDriver::Shuffle() {
  const std::int32_t agentCount = society_.AgentCount();
  for (std::int32_t i = 0; i < agentCount; ++i) order_[static_cast<std::size_t>(i)] = i + 1;
  // The exchange positions are drawn a batch ahead of the exchanges, in the
  // same order, so that the memory of later exchanges can be fetched while
  // earlier ones are made. On large lattices the order no longer fits in the
  // cache and this keeps the cost per agent flat; the result is unchanged.
  constexpr std::int64_t Batch = TRandomSource::MaxBatch / 2;
  constexpr std::int64_t Ahead = 64;
  std::int32_t draws[2 * Batch];  // a, b of each exchange in turn
  std::int32_t* order = order_.data();
  const std::int64_t exchanges = 10 * static_cast<std::int64_t>(agentCount);
  for (std::int64_t done = 0; done < exchanges; done += Batch) {
    const std::int64_t count = std::min(Batch, exchanges - done);
    random_.FillInts(agentCount, draws, static_cast<int>(2 * count));
    for (std::int64_t i = 0; i < count; ++i) {
      if (i + Ahead < count) {
        __builtin_prefetch(order + draws[2 * (i + Ahead)], 1);
        __builtin_prefetch(order + draws[2 * (i + Ahead) + 1], 1);
      }
      std::swap(order[draws[2 * i]], order[draws[2 * i + 1]]);  // 0-based positions
    }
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
  const std::int32_t agentNo = order_[static_cast<std::size_t>(step_ - 1)];
  if (followSteps_) view_.ShowStep(step_);
  const auto [x, y] = society_.LocateAgent(agentNo);
  if (society_.UpdateAgent(x, y, Neumann())) {
    ++roundTally_;
    ++society_.At(x, y).Tally;
  }
  if (followSteps_) view_.DrawAgent(society_, x, y);
}

void TRunDriver::EndRound() {
  const bool finished = round_ >= settings_.Rounds;
  entropy_ = society_.CalcEntropy();
  view_.AppendLine(RunLog::RoundLine(round_, roundTally_, entropy_, separator_));
  view_.AppendLine(
      RunLog::TallyLine(society_.At(1, 1).Tally, society_.At(2, 2).Tally, society_.At(3, 2).Tally));
  Report();
  if (Neumann()) society_.Mutate(random_, settings_.Mutation);
  if (finished) {
    view_.AppendLine(RunLog::EndLine);
    phase_ = TPhase::Done;
  } else {
    phase_ = TPhase::BetweenRounds;
  }
}

void TRunDriver::Report() {
  view_.Report({round_, roundTally_, entropy_, society_.CountOnes()}, society_);
}
