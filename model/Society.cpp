#include "Society.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

TSociety::TSociety(int size) : size_(size) {
  if (size < MinGridSize || size > MaxGridSize) {
    throw std::invalid_argument("lattice side " + std::to_string(size) + " is outside " +
                                std::to_string(MinGridSize) + ".." + std::to_string(MaxGridSize));
  }
  agents_.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
}

void TSociety::DefaultValues(double share, int dimSize, TRandomSource& random) {
  if (dimSize < 1 || dimSize > MaxTraits) {
    throw std::invalid_argument("traits in use must be 1.." + std::to_string(MaxTraits));
  }
  random.Reseed();
  // Storage runs x outer, y inner, which is also the order of the draws.
  for (TAgent& agent : agents_) {
    for (std::uint8_t& trait : agent.Traits) trait = random.NextReal() < share ? 1 : 0;
    agent.Tally = 0;
  }
  dimSize_ = dimSize;
}

bool TSociety::UpdateAgent(int x, int y, bool neumann) {
  const int xl = Prev(x), xr = Next(x), yu = Prev(y), yd = Next(y);
  auto on = [this](int cx, int cy) { return At(cx, cy).Traits[0] != 0 ? 1 : 0; };
  TAgent& agent = At(x, y);
  int count = agent.Traits[0] != 0 ? 1 : 0;
  count += on(x, yu) + on(x, yd) + on(xl, y) + on(xr, y);
  int threshold = 3;
  if (!neumann) {
    count += on(xl, yu) + on(xr, yu) + on(xl, yd) + on(xr, yd);
    threshold = 5;
  }
  const std::uint8_t updated = count >= threshold ? 1 : 0;
  const bool changed = updated != agent.Traits[0];
  agent.Traits[0] = updated;
  return changed;
}

void TSociety::Mutate(TRandomSource& random, double rate) {
  for (TAgent& agent : agents_) {
    for (int k = 0; k < dimSize_; ++k) {
      if (random.NextReal() < rate) agent.Traits[k] ^= 1;
    }
  }
}

double TSociety::CalcEntropy() const {
  std::array<std::int32_t, 1 << MaxTraits> counts{};
  for (const TAgent& agent : agents_) {
    int index = 0;
    for (int k = 0; k < dimSize_; ++k) index = (index << 1) | (agent.Traits[k] != 0 ? 1 : 0);
    ++counts[index];
  }
  const double agentCount = static_cast<double>(AgentCount());
  double h = 0.0;
  for (const std::int32_t c : counts) {
    if (c > 0) {
      const double p = c / agentCount;
      h = h - p * std::log(p);
    }
  }
  return h;
}

std::int32_t TSociety::CountOnes() const {
  std::int32_t ones = 0;
  for (const TAgent& agent : agents_) ones += agent.Traits[0] != 0 ? 1 : 0;
  return ones;
}

void TSociety::ResetTallies() {
  for (TAgent& agent : agents_) agent.Tally = 0;
}
