#pragma once

#include <array>
#include <cstdint>

constexpr int MaxTraits = 10;

// One site of the lattice. Trait k (1-based, as everywhere in the model) is
// stored in Traits[k - 1] and holds 0 or 1.
struct TAgent {
  std::array<std::uint8_t, MaxTraits> Traits{};
  // Opinion changes of this agent in the current round.
  std::int32_t Tally = 0;

  std::uint8_t Trait(int k) const { return Traits[k - 1]; }
  std::uint8_t& Trait(int k) { return Traits[k - 1]; }
};
