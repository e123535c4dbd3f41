#pragma once

#include <cstdint>
#include <vector>

#include "model/LatticeMeasures.h"
#include "model/Society.h"

// Measures the clusters and the interface of trait 1 in one pass over the
// lattice: Hoshen-Kopelman labelling with union-find, done on runs (the
// stretches of equal cells within a column) rather than on single agents.
// The lattice is read in storage order, column by column, and only the
// previous column is kept, plus the first for the wrap-around at the end.
//
// The object keeps its scratch buffers between calls, so that measuring after
// every round allocates nothing once the largest lattice has been seen. It is
// not shared: each thread measures with its own counter.
class TClusterCounter {
 public:
  TLatticeMeasures Measure(const TSociety& society, bool neumann);

 private:
  // Trait 1 along one column (index y - 1) and the column's runs: run r
  // covers RunStart[r] .. RunStart[r + 1] - 1, RunStart[Runs] is the side.
  // Runs are not closed over the wrap; neighbouring runs hold different values.
  struct TColumn {
    std::vector<std::uint8_t> Values;
    std::vector<std::int32_t> RunStart;
    std::vector<std::int32_t> RunLabel;
    std::int32_t Runs = 0;
  };

  static void ReadColumn(const TSociety& society, int x, TColumn& column);
  // Pairs across two neighbouring columns whose cells differ.
  static std::int64_t DifferingAcross(const TColumn& column, const TColumn& previous, bool neumann);
  // Joins each run of `column` with the runs of the column before it that
  // it touches and that hold the same value. With `label` set, the runs of
  // `column` are given their labels here; otherwise they have them already.
  void Link(TColumn& column, const TColumn& previous, bool neumann, bool label);

  std::int32_t NewLabel();
  std::int32_t Find(std::int32_t label);
  // Joins the clusters of two labels; returns the root of the union.
  std::int32_t Unite(std::int32_t a, std::int32_t b);
  // The label of a run that touches an equal, labelled run: that run's
  // label when it has none yet, else the union of both.
  std::int32_t Join(std::int32_t label, std::int32_t neighbour) {
    return label < 0 ? neighbour : Unite(label, neighbour);
  }

  // Provisional labels: parent_[l] is the parent of label l, l itself at a
  // root, and always at most l, so that the smallest label names a cluster.
  std::vector<std::int32_t> parent_;
  // Cells given label l when they were visited.
  std::vector<std::int32_t> cells_;
  TColumn column_, previous_, first_;
};
