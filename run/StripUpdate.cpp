#include "run/StripUpdate.h"

#include <algorithm>
#include <array>
#include <exception>
#include <thread>

namespace {

// Waits until a neighbour has done all its agents before position p: a
// moment of watching, then giving the core away, since members may be more
// than cores.
void WaitPast(const std::atomic<std::int32_t>& position, std::int32_t p) {
  constexpr int WatchSpins = 1 << 10;
  for (int spin = 0; position.load(std::memory_order_acquire) < p; ++spin) {
    if (spin < WatchSpins) {
      __builtin_ia32_pause();
    } else {
      std::this_thread::yield();
    }
  }
}

}  // namespace

TStripUpdate::TStripUpdate(int side, int members) {
  const int strips = std::max(1, std::min(members, side / 2));
  strips_.resize(static_cast<std::size_t>(strips));
  for (int m = 0; m < strips; ++m) {
    TStrip& strip = strips_[static_cast<std::size_t>(m)];
    const int first = m * side / strips;
    const int next = (m + 1) * side / strips;
    strip.First = static_cast<std::uint32_t>(first);
    strip.Width = static_cast<std::uint32_t>(next - first);
    strip.Left = m == 0 ? strips - 1 : m - 1;
    strip.Right = m + 1 == strips ? 0 : m + 1;
  }
  progress_ = std::make_unique<TProgress[]>(static_cast<std::size_t>(strips));
}

TStripUpdate::~TStripUpdate() = default;

std::int32_t TStripUpdate::Update(TSociety& society, const std::uint32_t* order, std::int32_t begin,
                                  std::int32_t end, bool neumann, TWorkTeam& team) {
  const int strips = Strips();
  // Handing the jobs to the workers orders these before their scans.
  for (int m = 0; m < strips; ++m) progress_[m].Position.store(begin, std::memory_order_relaxed);
  team.RunAll(strips, [&](int strip) { Scan(strip, society, order, begin, end, neumann); });
  std::int32_t changed = 0;
  for (TStrip& strip : strips_) {
    changed += strip.Changed;
    society.SettleChanges(strip.Changes);
  }
  return changed;
}

// The scan keeps the member's own agents of the next stretch of the order in
// a small ring, found without a branch per position, so that it can fetch
// the memory around its own agents a few of them ahead.
void TStripUpdate::Scan(int strip, TSociety& society, const std::uint32_t* order,
                        std::int32_t begin, std::int32_t end, bool neumann) {
  constexpr std::uint32_t Ahead = 32;  // own agents fetched ahead
  constexpr std::int32_t Chunk = 64;   // positions looked through at once
  constexpr std::uint32_t RingSize = 128;
  static_assert(Ahead + Chunk <= RingSize && (RingSize & (RingSize - 1)) == 0);
  struct TOwn {
    std::int32_t Position;
    std::uint32_t Place;
  };
  TStrip& mine = strips_[static_cast<std::size_t>(strip)];
  std::atomic<std::int32_t>& published = progress_[strip].Position;
  const std::atomic<std::int32_t>& left = progress_[mine.Left].Position;
  const std::atomic<std::int32_t>& right = progress_[mine.Right].Position;
  const std::uint32_t first = mine.First, width = mine.Width, last = first + width - 1;
  // Only lattices beyond the cache gain from fetching ahead.
  const bool fetch = society.AgentCount() > 128 * 128;
  std::vector<std::uint32_t>& changes = mine.Changes;
  std::array<TOwn, RingSize> ring;
  std::uint32_t found = 0, done = 0;  // own agents put in the ring, and updated
  std::int32_t scanned = begin;
  std::int32_t changed = 0;
  try {
    for (;;) {
      if (found - done <= Ahead && scanned < end) {
        published.store(done < found ? ring[done % RingSize].Position : scanned,
                        std::memory_order_release);
        const std::int32_t stop = std::min(end, scanned + Chunk);
        for (; scanned < stop; ++scanned) {
          const std::uint32_t place = order[scanned];
          ring[found % RingSize] = {scanned, place};
          found += (place >> 16) - first < width ? 1u : 0u;
        }
        continue;
      }
      if (done == found) break;
      const TOwn own = ring[done % RingSize];
      if (fetch && found - done > Ahead)
        society.PrefetchPlace(ring[(done + Ahead) % RingSize].Place);
      const std::uint32_t x = own.Place >> 16;
      if (x == first || x == last) {
        published.store(own.Position, std::memory_order_release);
        WaitPast(x == first ? left : right, own.Position);
      }
      if (society.UpdatePlace(own.Place, neumann, changes)) ++changed;
      ++done;
    }
  } catch (...) {
    published.store(end, std::memory_order_release);
    throw;
  }
  mine.Changed = changed;
  published.store(end, std::memory_order_release);
}
