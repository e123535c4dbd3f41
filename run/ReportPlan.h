#pragma once

#include <cstdint>

// Which reports of a run make rows of its table: the start (round 0), every
// Every-th round and the last round; or, for a summary, the last round alone.
struct TReportPlan {
  std::int32_t Every = 1;
  bool Summary = false;

  bool Reports(std::int32_t round, std::int32_t rounds) const {
    if (Summary) return round == rounds;
    return round == 0 || round == rounds || round % Every == 0;
  }
  // The first reported round.
  std::int32_t First(std::int32_t rounds) const { return Summary ? rounds : 0; }
  // The first reported round after round (at most rounds).
  std::int32_t Next(std::int32_t round, std::int32_t rounds) const {
    if (Summary) return rounds;
    const std::int64_t next = (static_cast<std::int64_t>(round) / Every + 1) * Every;
    return next < rounds ? static_cast<std::int32_t>(next) : rounds;
  }
  // Rows of a run of the given rounds.
  std::int64_t Rows(std::int32_t rounds) const {
    if (Summary) return 1;
    return 1 + static_cast<std::int64_t>(rounds) / Every + (rounds % Every == 0 ? 0 : 1);
  }
};
