#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// A sampling design over the continuous settings: Latin hypercube sampling
// of the initial share and the mutation rate, each over a range of its own.
struct TSampledRange {
  double Low = 0.0;
  double High = 0.0;
};

struct TDesign {
  std::int64_t Samples = 0;
  std::optional<TSampledRange> Initial;
  std::optional<TSampledRange> Mutation;

  int Dimensions() const { return (Initial ? 1 : 0) + (Mutation ? 1 : 0); }
};

// samples points in [0, 1)^dimensions by Latin hypercube sampling: each
// axis cut into samples equal strata, every stratum of every axis holding
// exactly one point, at a uniform place within it. The points come from
// seed alone, the same on every machine: a 64-bit Mersenne Twister, its
// draws turned into reals and bounded integers by fixed arithmetic. Point i
// is element i; its coordinates are in axis order.
std::vector<std::vector<double>> LatinHypercube(std::int64_t samples, int dimensions,
                                                std::uint64_t seed);

// A unit coordinate u placed in a range: Low + u (High - Low), never past
// High.
double InRange(const TSampledRange& range, double u);
