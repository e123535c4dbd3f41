#include "ClusterCounter.h"

#include <algorithm>
#include <utility>

TLatticeMeasures TClusterCounter::Measure(const TSociety& society, bool neumann) {
  const int n = society.Size();
  const std::size_t side = static_cast<std::size_t>(n);
  parent_.clear();
  cells_.clear();
  for (auto* values : {&value_, &previousValue_, &firstValue_}) values->resize(side);
  for (auto* labels : {&label_, &previousLabel_, &firstLabel_}) labels->resize(side);

  // Every neighbour pair is looked at once, from the cell later in the scan:
  // along the column from the cell below, across from the column to the
  // right, and the wrap-around pairs when their second cell is reached.
  std::int64_t differing = 0;
  // Cell y of the column under way against cell `other` of an earlier column.
  auto meet = [&](std::uint8_t v, std::int32_t& label, const std::vector<std::uint8_t>& values,
                  const std::vector<std::int32_t>& labels, std::size_t other) {
    if (values[other] == v) {
      label = Join(label, labels[other]);
    } else {
      ++differing;
    }
  };

  for (int x = 1; x <= n; ++x) {
    for (int y = 1; y <= n; ++y) {
      value_[static_cast<std::size_t>(y - 1)] = society.At(x, y).Traits[0] != 0 ? 1 : 0;
    }
    for (std::size_t y = 0; y < side; ++y) {
      const std::uint8_t v = value_[y];
      std::int32_t label = -1;
      if (y > 0) meet(v, label, value_, label_, y - 1);
      if (x > 1) {
        meet(v, label, previousValue_, previousLabel_, y);
        if (!neumann) {
          meet(v, label, previousValue_, previousLabel_, y == 0 ? side - 1 : y - 1);
          meet(v, label, previousValue_, previousLabel_, y == side - 1 ? 0 : y + 1);
        }
      }
      if (label < 0) label = NewLabel();
      ++cells_[static_cast<std::size_t>(label)];
      label_[y] = label;
    }
    // The column closes on itself: its last cell meets its first.
    {
      std::int32_t label = label_[side - 1];
      meet(value_[side - 1], label, value_, label_, 0);
    }
    if (x == 1) {
      std::copy(value_.begin(), value_.end(), firstValue_.begin());
      std::copy(label_.begin(), label_.end(), firstLabel_.begin());
    }
    std::swap(value_, previousValue_);
    std::swap(label_, previousLabel_);
  }
  // The last column, now the previous one, meets the first across the wrap.
  for (std::size_t y = 0; y < side; ++y) {
    const std::uint8_t v = previousValue_[y];
    std::int32_t label = previousLabel_[y];
    meet(v, label, firstValue_, firstLabel_, y);
    if (!neumann) {
      meet(v, label, firstValue_, firstLabel_, y == 0 ? side - 1 : y - 1);
      meet(v, label, firstValue_, firstLabel_, y == side - 1 ? 0 : y + 1);
    }
  }

  // Parents never exceed their labels, so in ascending order each parent
  // already points at its root when its children are reached.
  TLatticeMeasures measures;
  measures.Interface = differing;
  const std::size_t labels = parent_.size();
  for (std::size_t l = 0; l < labels; ++l) {
    const std::size_t parent = static_cast<std::size_t>(parent_[l]);
    if (parent == l) {
      ++measures.Clusters;
    } else {
      const std::int32_t root = parent_[parent];
      parent_[l] = root;
      cells_[static_cast<std::size_t>(root)] += cells_[l];
    }
  }
  for (std::size_t l = 0; l < labels; ++l) {
    if (static_cast<std::size_t>(parent_[l]) == l) {
      measures.Largest = std::max(measures.Largest, cells_[l]);
    }
  }
  return measures;
}

std::int32_t TClusterCounter::NewLabel() {
  const auto label = static_cast<std::int32_t>(parent_.size());
  parent_.push_back(label);
  cells_.push_back(0);
  return label;
}

std::int32_t TClusterCounter::Find(std::int32_t label) {
  // Path halving: every other label on the way skips to its grandparent.
  while (parent_[static_cast<std::size_t>(label)] != label) {
    std::int32_t& parent = parent_[static_cast<std::size_t>(label)];
    parent = parent_[static_cast<std::size_t>(parent)];
    label = parent;
  }
  return label;
}

std::int32_t TClusterCounter::Unite(std::int32_t a, std::int32_t b) {
  if (a == b) return a;
  a = Find(a);
  b = Find(b);
  if (a == b) return a;
  if (a > b) std::swap(a, b);
  parent_[static_cast<std::size_t>(b)] = a;
  return a;
}
