#include "run/MeasureTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

double Agents(const TRunConfig& run) {
  return static_cast<double>(run.Side) * static_cast<double>(run.Side);
}

// patterns of the traits in use, no more than there are agents
double MostEntropy(const TRunConfig& run) {
  return std::min(run.Settings.DimSize * std::log(2.0), std::log(Agents(run)));
}

// each agent has 4 (von Neumann) or 8 (Moore) neighbours, each pair counted once
double NeighbourPairs(const TRunConfig& run) {
  return Agents(run) * (run.Neumann ? 2.0 : 4.0);
}

constexpr std::array<TMeasureRow, MeasureCount> MeasureTable = {{
    {.Id = TMeasure::Entropy,
     .Name = "entropy",
     .Real = true,
     .Help = "pattern entropy in nats, 17 significant digits",
     .Label = "Entropy",
     .Unit = "nats",
     .Most = MostEntropy,
     .Get = [](const TRoundReport& report) { return report.Entropy; },
     .Set = [](TRoundReport& report, double value) { report.Entropy = value; }},
    {.Id = TMeasure::Changed,
     .Name = "changed",
     .Of = TMeasureOf::Round,
     .Help = "agents whose trait 1 changed in the round",
     .Label = "Changes",
     .Unit = "agents",
     .Logarithmic = true,
     .Most = Agents,
     .Get = [](const TRoundReport& report) -> double { return report.Changed; },
     .Set = [](TRoundReport& report,
               double value) { report.Changed = static_cast<std::int32_t>(value); }},
    {.Id = TMeasure::Ones,
     .Name = "ones",
     .Help = "agents whose trait 1 is set",
     .Label = "Ones",
     .Unit = "agents",
     .ShareOf = Agents,
     .ShareUnit = "share of agents",
     .WholeShareAxis = true,
     .Most = Agents,
     .Get = [](const TRoundReport& report) -> double { return report.Ones; },
     .Set = [](TRoundReport& report,
               double value) { report.Ones = static_cast<std::int32_t>(value); }},
    {.Id = TMeasure::Clusters,
     .Name = "clusters",
     .Help = "connected groups of agents with equal trait 1 (4-connected for von Neumann, 8 for "
             "Moore, across the edges too)",
     .Label = "Clusters",
     .ShareOf = Agents,
     .SharePer = 1000.0,
     .ShareUnit = "per 1,000 agents",
     .Most = Agents,
     .Get = [](const TRoundReport& report) -> double { return report.Clusters; },
     .Set = [](TRoundReport& report,
               double value) { report.Clusters = static_cast<std::int32_t>(value); }},
    {.Id = TMeasure::Largest,
     .Name = "largest",
     .Help = "agents in the largest such group",
     .Label = "Largest cluster",
     .Unit = "agents",
     .ShareOf = Agents,
     .ShareUnit = "share of agents",
     .Most = Agents,
     .Get = [](const TRoundReport& report) -> double { return report.Largest; },
     .Set = [](TRoundReport& report,
               double value) { report.Largest = static_cast<std::int32_t>(value); }},
    {.Id = TMeasure::Interface,
     .Name = "interface",
     .Wide = true,
     .Help = "pairs of neighbours whose trait 1 differs, each pair once",
     .Label = "Interface",
     .Unit = "pairs",
     .ShareOf = NeighbourPairs,
     .ShareUnit = "share of pairs",
     .Most = NeighbourPairs,
     .Get = [](const TRoundReport& report) { return static_cast<double>(report.Interface); },
     .Set = [](TRoundReport& report,
               double value) { report.Interface = static_cast<std::int64_t>(value); }},
}};

constexpr TMeasureRow Frozen = {
    .Name = "frozen",
    .Of = TMeasureOf::Run,
    .Help =
        "the first round in which no agent changed (empty when there was none); in a "
        "summary only"};

std::array<const TMeasureRow*, MeasureCount> Columns() {
  std::array<const TMeasureRow*, MeasureCount> columns{};
  for (std::size_t i = 0; i < MeasureTable.size(); ++i) columns[i] = &MeasureTable[i];
  std::stable_partition(columns.begin(), columns.end(),
                        [](const TMeasureRow* row) { return row->Of == TMeasureOf::Round; });
  return columns;
}

}  // namespace

TMeasureRows MeasureRows() {
  return MeasureTable;
}

const TMeasureRow& MeasureRow(TMeasure measure) {
  return MeasureTable[static_cast<std::size_t>(measure)];
}

const TMeasureRow* FindMeasure(std::string_view name) {
  for (const TMeasureRow& row : MeasureTable) {
    if (row.Name == name) return &row;
  }
  return nullptr;
}

const TMeasureRow& FrozenMeasure() {
  return Frozen;
}

const std::array<const TMeasureRow*, MeasureCount>& MeasureColumns() {
  static const std::array<const TMeasureRow*, MeasureCount> columns = Columns();
  return columns;
}
