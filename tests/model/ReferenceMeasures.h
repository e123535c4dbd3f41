#pragma once

#include <algorithm>
#include <cstdint>
#include <queue>
#include <vector>

#include "model/LatticeMeasures.h"
#include "model/Society.h"

// The lattice measures the slow, obvious way, for comparison: every agent's
// neighbours listed explicitly by modular arithmetic, clusters found by a
// breadth-first flood fill from each unvisited agent, and the interface as
// half the number of (agent, neighbour) entries whose trait 1 differs.
namespace ReferenceMeasures {

// Agent (x, y), both 1-based, as the number (x - 1) * side + (y - 1).
inline std::vector<std::vector<int>> NeighbourLists(int side, bool neumann) {
  std::vector<std::vector<int>> lists(static_cast<std::size_t>(side * side));
  for (int x = 0; x < side; ++x) {
    for (int y = 0; y < side; ++y) {
      auto& list = lists[static_cast<std::size_t>(x * side + y)];
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
          if (dx == 0 && dy == 0) continue;
          if (neumann && dx != 0 && dy != 0) continue;
          const int nx = (x + dx + side) % side, ny = (y + dy + side) % side;
          list.push_back(nx * side + ny);
        }
      }
    }
  }
  return lists;
}

inline TLatticeMeasures Measure(const TSociety& society, bool neumann) {
  const int side = society.Size();
  const std::size_t count = static_cast<std::size_t>(side * side);
  std::vector<int> trait(count);
  for (int x = 1; x <= side; ++x) {
    for (int y = 1; y <= side; ++y) {
      trait[static_cast<std::size_t>((x - 1) * side + (y - 1))] = society.At(x, y).Trait(1);
    }
  }
  const std::vector<std::vector<int>> lists = NeighbourLists(side, neumann);

  TLatticeMeasures measures;
  std::int64_t differingEntries = 0;
  for (std::size_t a = 0; a < count; ++a) {
    for (const int b : lists[a]) differingEntries += trait[a] != trait[static_cast<std::size_t>(b)];
  }
  measures.Interface = differingEntries / 2;

  std::vector<bool> seen(count, false);
  for (std::size_t start = 0; start < count; ++start) {
    if (seen[start]) continue;
    ++measures.Clusters;
    std::int32_t size = 0;
    std::queue<std::size_t> queue;
    queue.push(start);
    seen[start] = true;
    while (!queue.empty()) {
      const std::size_t a = queue.front();
      queue.pop();
      ++size;
      for (const int neighbour : lists[a]) {
        const auto b = static_cast<std::size_t>(neighbour);
        if (!seen[b] && trait[b] == trait[a]) {
          seen[b] = true;
          queue.push(b);
        }
      }
    }
    measures.Largest = std::max(measures.Largest, size);
  }
  return measures;
}

}  // namespace ReferenceMeasures
