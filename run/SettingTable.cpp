#include "run/SettingTable.h"

#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr std::string_view NeighbourhoodNames[] = {"moore", "neumann"};
constexpr std::string_view NeighbourhoodShown[] = {"Moore", "von Neumann"};
// In the order of TInfluenceRule, TStrengths and TSchedule.
constexpr std::string_view RuleNames[] = {"majority", "impact"};
constexpr std::string_view RuleShown[] = {"majority rule", "social impact"};
constexpr std::string_view StrengthsNames[] = {"random", "equal"};
constexpr std::string_view StrengthsShown[] = {"random strengths", "equal strengths"};
constexpr std::string_view ScheduleNames[] = {"random", "synchronous"};
constexpr std::string_view ScheduleShown[] = {"random order", "synchronous"};

bool Impact(const TRunConfig& run) {
  return run.Settings.Influence.Rule == TInfluenceRule::Impact;
}

constexpr double MostRounds = std::numeric_limits<std::int32_t>::max();

constexpr TInfluence Influence{};

constexpr std::array<TRunSettingRow, SettingCount> SettingTable = {{
    {.Id = TSetting::Side,
     .Descriptor = {.Name = "size",
                    .Keyword = "size",
                    .Kind = TValueKind::Whole,
                    .Default = GridSize,
                    .Low = MinGridSize,
                    .High = MaxGridSize,
                    .List = true,
                    .ValueName = "N",
                    .Help = "side of the lattice"},
     .Before = "side",
     .NamedAtDefault = true,
     .Get = [](const TRunConfig& run) -> double { return run.Side; },
     .Set = [](TRunConfig& run, double value) { run.Side = static_cast<int>(value); }},
    {.Id = TSetting::Rounds,
     .Descriptor = {.Name = "rounds",
                    .Keyword = "rounds",
                    .Kind = TValueKind::Whole,
                    .Default = TRunSettings{}.Rounds,
                    .Low = 1,
                    .High = MostRounds,
                    .List = true,
                    .ValueName = "N",
                    .Help = "rounds per run"},
     .Unit = "round",
     .Units = "rounds",
     .Control = "RadioGroup1",
     .NamedAtDefault = true,
     .Get = [](const TRunConfig& run) -> double { return run.Settings.Rounds; },
     .Set = [](TRunConfig& run,
               double value) { run.Settings.Rounds = static_cast<std::int32_t>(value); }},
    {.Id = TSetting::Initial,
     .Descriptor = {.Name = "initial",
                    .Keyword = "initial",
                    .Kind = TValueKind::Real,
                    .Default = TRunSettings{}.InitialShare,
                    .Low = 0,
                    .High = 1,
                    .List = true,
                    .Sampled = true,
                    .ValueName = "S",
                    .Help = "initial share of 1-traits"},
     .Before = "initial",
     .Control = "RadioGroup4",
     .NamedAtDefault = true,
     .Get = [](const TRunConfig& run) { return run.Settings.InitialShare; },
     .Set = [](TRunConfig& run, double value) { run.Settings.InitialShare = value; }},
    {.Id = TSetting::Traits,
     .Descriptor = {.Name = "traits",
                    .Keyword = "traits",
                    .Kind = TValueKind::Whole,
                    .Default = TRunSettings{}.DimSize,
                    .Low = 1,
                    .High = MaxTraits,
                    .List = true,
                    .ValueName = "D",
                    .Help = "traits in use"},
     .Unit = "trait",
     .Units = "traits",
     .Control = "RadioGroup3",
     .NamedAtDefault = true,
     .Get = [](const TRunConfig& run) -> double { return run.Settings.DimSize; },
     .Set = [](TRunConfig& run, double value) { run.Settings.DimSize = static_cast<int>(value); }},
    {.Id = TSetting::Neighbourhood,
     .Descriptor = {.Name = "neighbourhood",
                    .Keyword = "neighbourhood",
                    .Kind = TValueKind::Name,
                    .Default = 0,
                    .Names = NeighbourhoodNames,
                    .List = true,
                    .ValueName = "NAME",
                    .Help = "moore (8 neighbours) or neumann (4 neighbours, with mutation)"},
     .Shown = NeighbourhoodShown,
     .Control = "CheckBox1",
     .NamedAtDefault = true,
     .Get = [](const TRunConfig& run) { return run.Neumann ? 1.0 : 0.0; },
     .Set = [](TRunConfig& run, double value) { run.Neumann = value != 0.0; }},
    {.Id = TSetting::Mutation,
     .Descriptor = {.Name = "mutation",
                    .Keyword = "mutation",
                    .Kind = TValueKind::Real,
                    .Default = TRunSettings{}.Mutation,
                    .Low = 0,
                    .High = 1,
                    .List = true,
                    .Sampled = true,
                    .ValueName = "P",
                    .Help = "chance that each trait in use flips after a von Neumann round",
                    .HelpAfter = " (applies to von Neumann runs only: plots take Moore runs of any "
                                 "mutation as one combination)"},
     .Before = "mutation",
     .WithoutEffect = "Moore",
     .NamedAtDefault = true,
     .Get = [](const TRunConfig& run) { return run.Settings.Mutation; },
     .Set = [](TRunConfig& run, double value) { run.Settings.Mutation = value; },
     .Acts = [](const TRunConfig& run) { return run.Neumann; },
     // the mutation after a round can change any lattice
     .MovesStillLattice =
         [](const TRunConfig& run) { return run.Neumann && run.Settings.Mutation > 0.0; }},
    {.Id = TSetting::Rule,
     .Descriptor = {.Name = "rule",
                    .Keyword = "rule",
                    .Kind = TValueKind::Name,
                    .Default = static_cast<double>(Influence.Rule),
                    .Names = RuleNames,
                    .List = true,
                    .ValueName = "NAME",
                    .Help = "how an agent weighs the opinions in its range: majority (a strict "
                            "majority of the agent and its neighbours) or impact (social impact: "
                            "persuasion against support, weighed by strength and distance)"},
     .Shown = RuleShown,
     .ModelLabel = "Rule",
     .Get = [](const TRunConfig& run) { return static_cast<double>(run.Settings.Influence.Rule); },
     .Set = [](TRunConfig& run,
               double value) { run.Settings.Influence.Rule = static_cast<TInfluenceRule>(value); }},
    {.Id = TSetting::Range,
     .Descriptor = {.Name = "range",
                    .Keyword = "range",
                    .Kind = TValueKind::Whole,
                    .Default = Influence.Range,
                    .Low = 1,
                    .High = double{MaxRange(MaxGridSize)},
                    .List = true,
                    .ValueName = "R",
                    .Help = "how far influence reaches: the radius of the neighbourhood (Moore: "
                            "max(|dx|, |dy|) <= R; von Neumann: |dx| + |dy| <= R)",
                    .HelpAfter = ", below half of {size}"},
     .Before = "range",
     .ModelLabel = "Range R",
     .Get = [](const TRunConfig& run) -> double { return run.Settings.Influence.Range; },
     .Set = [](TRunConfig& run,
               double value) { run.Settings.Influence.Range = static_cast<int>(value); },
     // the neighbourhood must not reach round the torus to the agent's own
     // column or row
     .Misfit = [](const TRunConfig& run) -> TSettingMessage {
       const int range = run.Settings.Influence.Range, most = MaxRange(run.Side);
       if (range <= most) return {};
       return TSettingMessage({"range"},
                              std::to_string(range) + " does not fit a lattice of side " +
                                  std::to_string(run.Side) + " (",
                              TSettingMessage::TName{"size"},
                              "), which takes 1 to " + std::to_string(most) +
                                  ": twice the range must stay below the side");
     }},
    {.Id = TSetting::Alpha,
     .Descriptor = {.Name = "alpha",
                    .Keyword = "alpha",
                    .Kind = TValueKind::Real,
                    .Default = Influence.Alpha,
                    .Low = 0,
                    .High = MaxAlpha,
                    .List = true,
                    .Sampled = true,
                    .ValueName = "A",
                    .Help = "the impact rule's distance exponent: a source at distance d weighs "
                            "1 / (1 + d^A)",
                    .HelpAfter = " (applies to {rule} impact only)"},
     .Before = "alpha",
     .WithoutEffect = "majority rule",
     .ModelLabel = "Distance exponent α",
     .Get = [](const TRunConfig& run) { return run.Settings.Influence.Alpha; },
     .Set = [](TRunConfig& run, double value) { run.Settings.Influence.Alpha = value; },
     .Acts = Impact},
    {.Id = TSetting::Strengths,
     .Descriptor = {.Name = "strengths",
                    .Keyword = "strengths",
                    .Kind = TValueKind::Name,
                    .Default = static_cast<double>(Influence.Strengths),
                    .Names = StrengthsNames,
                    .List = true,
                    .ValueName = "NAME",
                    .Help = "the impact rule's persuasiveness and supportiveness of each agent: "
                            "random (drawn from [0, 1) at the start) or equal (1 for every "
                            "agent)"},
     .Shown = StrengthsShown,
     .WithoutEffect = "majority rule",
     .ModelLabel = "Strengths",
     .Get =
         [](const TRunConfig& run) {
           return static_cast<double>(run.Settings.Influence.Strengths);
         },
     .Set = [](TRunConfig& run,
               double value) { run.Settings.Influence.Strengths = static_cast<TStrengths>(value); },
     .Acts = Impact},
    {.Id = TSetting::Temperature,
     .Descriptor = {.Name = "temperature",
                    .Keyword = "temperature",
                    .Kind = TValueKind::Real,
                    .Default = Influence.Temperature,
                    .Low = 0,
                    .High = MaxTemperature,
                    .List = true,
                    .Sampled = true,
                    .ValueName = "T",
                    .Help = "social temperature: 0 for the deterministic rule; above 0 an agent "
                            "takes the other opinion with a logistic chance of 4 x its impact "
                            "difference / T, 1/2 where the two opinions weigh the same"},
     .Before = "temperature",
     .ModelLabel = "Social temperature T",
     .Get = [](const TRunConfig& run) { return run.Settings.Influence.Temperature; },
     .Set = [](TRunConfig& run, double value) { run.Settings.Influence.Temperature = value; },
     // an update that draws can change an agent whatever its neighbourhood
     .MovesStillLattice = [](const TRunConfig& run) { return run.Settings.Influence.Chance(); }},
    {.Id = TSetting::Schedule,
     .Descriptor = {.Name = "schedule",
                    .Keyword = "schedule",
                    .Kind = TValueKind::Name,
                    .Default = static_cast<double>(TRunSettings{}.Schedule),
                    .Names = ScheduleNames,
                    .List = true,
                    .ValueName = "NAME",
                    .Help = "random (each round visits the agents one by one in a fresh random "
                            "order, each seeing the updates before it) or synchronous (every "
                            "agent is updated from the lattice of the round before)"},
     .Shown = ScheduleShown,
     .ModelLabel = "Schedule",
     .Get = [](const TRunConfig& run) { return static_cast<double>(run.Settings.Schedule); },
     .Set = [](TRunConfig& run,
               double value) { run.Settings.Schedule = static_cast<TSchedule>(value); }},
}};

}  // namespace

TRunSettingRows RunSettingRows() {
  return SettingTable;
}

const TRunSettingRow& RunSettingRow(TSetting setting) {
  return SettingTable[static_cast<std::size_t>(setting)];
}

const TRunSettingRow* FindRunSetting(std::string_view name) {
  for (const TRunSettingRow& row : SettingTable) {
    if (row.Descriptor.Name == name) return &row;
  }
  return nullptr;
}

bool CanMoveStillLattice(const TRunConfig& run, TRunSettingRows rows) {
  for (const TRunSettingRow& row : rows) {
    if (row.MovesStillLattice != nullptr && row.MovesStillLattice(run)) return true;
  }
  return false;
}

TSettingMessage RunMisfit(const TRunConfig& run) {
  for (const TRunSettingRow& row : SettingTable) {
    if (row.Misfit == nullptr) continue;
    if (TSettingMessage misfit = row.Misfit(run); !misfit.Empty()) return misfit;
  }
  return {};
}

bool TRunConfig::SameSettings(const TRunConfig& other) const {
  for (const TRunSettingRow& row : SettingTable) {
    if (row.Get(*this) != row.Get(other)) return false;
  }
  return true;
}
