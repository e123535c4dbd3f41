#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Agent.h"
#include "RandomSource.h"

constexpr int GridSize = 50;
constexpr int MinGridSize = 3;
constexpr int MaxGridSize = 4096;
constexpr double MutationRate = 0.005;

// The lattice of agents: a torus of Size() x Size() sites addressed as
// At(x, y) with x the column (1 = leftmost) and y the row (1 = top), both
// 1-based. Agents are numbered 1..AgentCount() along rows, top row first.
class TSociety {
 public:
  explicit TSociety(int size = GridSize);

  int Size() const { return size_; }
  std::int32_t AgentCount() const { return size_ * size_; }
  // Number of traits in use; 0 until the first initialisation.
  int DimSize() const { return dimSize_; }

  TAgent& At(int x, int y) { return agents_[Index(x, y)]; }
  const TAgent& At(int x, int y) const { return agents_[Index(x, y)]; }

  // Wrap-around neighbour coordinates, the same for x and y.
  int Prev(int c) const { return c == 1 ? size_ : c - 1; }
  int Next(int c) const { return c == size_ ? 1 : c + 1; }

  // Lattice coordinates of agent number agentNo (1..AgentCount()).
  std::pair<int, int> LocateAgent(std::int32_t agentNo) const {
    const int r = agentNo % size_;
    return {r == 0 ? size_ : r, (agentNo - 1) / size_ + 1};
  }

  // A hint only: starts fetching the memory that UpdateAgent(x, y) will read.
  void PrefetchNeighbourhood(int x, int y) const {
    for (const int cx : {Prev(x), x, Next(x)}) {
      __builtin_prefetch(&At(cx, Prev(y)));
      __builtin_prefetch(&At(cx, Next(y)));
    }
  }

  // Reseeds the random source and rewrites every agent: for x, then y, then
  // trait 1..MaxTraits, one real draw r each and the trait set to r < share.
  // All ten traits are drawn whatever dimSize is; tallies are cleared.
  void DefaultValues(double share, int dimSize, TRandomSource& random);

  // The local majority rule on trait 1 of At(x, y): the strict majority of
  // the agent itself and its 4 (von Neumann) or 8 (Moore) wrapped neighbours.
  // Writes in place, so agents updated later see the new value. Returns
  // whether trait 1 changed.
  bool UpdateAgent(int x, int y, bool neumann);

  // Flips each trait in use with probability rate: one real draw per trait
  // 1..DimSize(), for x, then y, then k, whatever the rate. Traits above
  // DimSize() never change.
  void Mutate(TRandomSource& random, double rate = MutationRate);

  // Shannon entropy (natural log) of the distribution of the agents' patterns
  // of their first DimSize() traits, trait 1 the most significant bit.
  double CalcEntropy() const;

  // Agents whose trait 1 is set.
  std::int32_t CountOnes() const;

  void ResetTallies();

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(x - 1) * static_cast<std::size_t>(size_) +
           static_cast<std::size_t>(y - 1);
  }

  int size_;
  int dimSize_ = 0;
  std::vector<TAgent> agents_;  // column by column: x outer, y inner
};
