#pragma once

#include <cstdint>

// The simulation's generator written out again from its definition, apart
// from the code under test, so that tests can predict every draw: state =
// state * 134775813 + 1 (mod 2^32); a real draw is state / 2^32; an integer
// draw in [0, n) is the upper half of the 64-bit product state * n.
struct TReplayLcg {
  std::uint32_t State = 0;

  std::uint32_t Advance() {
    State = State * 134775813u + 1u;
    return State;
  }
  double Real() { return static_cast<double>(Advance()) / 4294967296.0; }
  std::int32_t Int(std::int32_t n) {
    const std::uint64_t product = std::uint64_t{Advance()} * static_cast<std::uint64_t>(n);
    return static_cast<std::int32_t>(product >> 32);
  }
  void Skip(std::int64_t draws) {
    for (; draws > 0; --draws) Advance();
  }
};
