#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/LatticeMeasures.h"
#include "model/Society.h"

// Measures the clusters and the interface of trait 1 in one pass over the
// lattice: Hoshen-Kopelman labelling with union-find, done on runs (the
// stretches of equal cells within a column) rather than on single agents.
// The lattice is read in storage order, column by column, and only the
// previous column is kept, plus the first for the wrap-around at the end.
//
// The pass can also be cut into strips of consecutive columns, each labelled
// on its own with buffers of its own (on threads at once when the caller has
// them), and the strips then joined at their borders.
//
// The object keeps its scratch buffers between calls, so that measuring after
// every round allocates nothing once the largest lattice has been seen. It is
// not shared: each thread measures with its own counter.
class TClusterCounter {
 public:
  TLatticeMeasures Measure(const TSociety& society, bool neumann);
  // The same measures with the columns cut into `parts` strips, which
  // runParts may label on parts threads at once; the borders between them,
  // the wrap from the last column to the first among them, are joined here
  // afterwards. Each strip keeps at least two columns, so a narrow lattice
  // is cut into fewer strips, and into none (Measure above) when it is
  // narrower than four columns or parts is at most 1.
  TLatticeMeasures Measure(const TSociety& society, bool neumann, int parts,
                           const TSociety::TPartRunner& runParts);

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
  // Labels columns first .. last (1-based) afresh, each joined with the one
  // before it and closed on itself over the row wrap, and leaves the first
  // in first_ and the last in previous_. Returns the pairs that differ
  // within these columns and between each two of them.
  std::int64_t LabelColumns(const TSociety& society, bool neumann, int first, int last);
  // Points every label at its root and gathers the cells of each cluster at
  // its root; gives the number of roots and the cells of the largest.
  TLatticeMeasures CloseLabels();

  // What a strip leaves for the join, once closed: its clusters, its largest
  // and the pairs differing within it; its first and last columns, whose
  // runs are labelled with the numbers 0, 1, ... of the clusters that reach
  // them; and the cells of those clusters within the strip.
  void NumberBorderClusters();
  TLatticeMeasures strip_;
  std::vector<std::int32_t> borderCells_;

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
  // A counter for each strip of a measure cut into strips.
  std::vector<std::unique_ptr<TClusterCounter>> strips_;
};
