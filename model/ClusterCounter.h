#pragma once

#include <cstdint>
#include <vector>

#include "LatticeMeasures.h"
#include "Society.h"

// Measures the clusters and the interface of trait 1 in one pass over the
// lattice (Hoshen-Kopelman labelling with union-find). The lattice is read
// in storage order, column by column, and only the previous column's labels
// are kept, plus the first column's for the wrap-around at the end.
//
// The object keeps its scratch buffers between calls, so that measuring after
// every round allocates nothing once the largest lattice has been seen. It is
// not shared: each thread measures with its own counter.
class TClusterCounter {
 public:
  TLatticeMeasures Measure(const TSociety& society, bool neumann);

 private:
  std::int32_t NewLabel();
  std::int32_t Find(std::int32_t label);
  // Joins the clusters of two labels; returns the root of the union.
  std::int32_t Unite(std::int32_t a, std::int32_t b);
  // The label of a cell that matches an already labelled neighbour: the
  // neighbour's label when the cell has none yet, else the union of both.
  std::int32_t Join(std::int32_t label, std::int32_t neighbour) {
    return label < 0 ? neighbour : Unite(label, neighbour);
  }

  // Provisional labels: parent_[l] is the parent of label l, l itself at a
  // root, and always at most l, so that the smallest label names a cluster.
  std::vector<std::int32_t> parent_;
  // Cells given label l when they were visited.
  std::vector<std::int32_t> cells_;
  // Trait 1 and labels of the column under way, the previous one and the first.
  std::vector<std::uint8_t> value_, previousValue_, firstValue_;
  std::vector<std::int32_t> label_, previousLabel_, firstLabel_;
};
