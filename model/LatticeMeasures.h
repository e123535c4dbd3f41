#pragma once

#include <cstdint>

// How trait 1 is arranged on the lattice. A cluster is a connected group of
// agents holding the same trait 1, connected through the run's neighbourhood
// (4 neighbours for von Neumann, 8 for Moore) with wrap-around; groups of 1s
// and of 0s both count, so a uniform lattice is one cluster.
struct TLatticeMeasures {
  std::int32_t Clusters = 0;
  // Agents in the largest cluster.
  std::int32_t Largest = 0;
  // Unordered pairs of neighbours whose trait 1 differs, each pair counted
  // once, out of 2 x side^2 pairs (von Neumann) or 4 x side^2 (Moore).
  std::int64_t Interface = 0;

  bool operator==(const TLatticeMeasures&) const = default;
};
