#include "RandomSource.h"

#include <chrono>

std::uint32_t TRandomSource::ClockSeed() {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
  constexpr std::int64_t msPerDay = 24LL * 60 * 60 * 1000;
  return static_cast<std::uint32_t>(sinceEpoch.count() % msPerDay);
}

void TRandomSource::Reseed() {
  lastSeed_ = fixedSeed_ ? *fixedSeed_ : ClockSeed();
  state_ = lastSeed_;
}
