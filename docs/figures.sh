#!/usr/bin/env bash
# Makes every figure and table of docs/tutorial.md and docs/python.md from
# scratch, with fixed seeds: the same files, byte for byte, on any machine (the
# Python figures: with the same matplotlib).
#
#   bash docs/figures.sh            all of them into docs/figures/ (a few minutes on 2 cores)
#   bash docs/figures.sh --small    the same steps with few runs and rounds, into a folder of
#                                   its own (given, or a new temporary one), to check the script
set -euo pipefail
cd "$(dirname "$0")/.."

small=0
out=docs/figures
if [[ "${1:-}" == "--small" ]]; then
  small=1
  out=${2:-$(mktemp -d)}
elif [[ $# -gt 0 ]]; then
  echo "figures.sh: unknown argument '$1'; use --small [FOLDER] or nothing" >&2
  exit 2
fi
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build=build/release
python=/usr/bin/python3
if [[ ! -x $build/app/society-run || ! -x $build/app/society-plot ]]; then
  cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release -DPython3_EXECUTABLE=$python >/dev/null
fi
cmake --build $build -j "$(nproc)" \
  --target society-run society-plot society-plotting society_python_core >/dev/null
run=$build/app/society-run
plot=$build/app/society-plot

if ((small)); then
  repeat=4 rounds=60 every=5 sizes=20,30
else
  repeat=50 rounds=1000 every=5 sizes=20,50,100,200
fi

# Diversity at the end of a summary table, by combination of the settings
# named: runs, the mean share of 1s, the mean share held by the minority,
# the runs in which the minority survived, the runs that had a round without
# any change and the mean of the first such round, the mean entropy, the mean
# clusters and the mean share of the agents in the largest cluster.
summarise() {
  local table=$1
  awk -F, '
    NR == 1 { next }
    {
      # Moore runs have no mutation, whatever was set.
      key = "| " $3 " | " $7 " | " $5 " | " ($7 == "moore" ? "—" : $8) " |"
      if (!(key in runs)) order[++n] = key
      agents = $3 * $3
      share = $12 / agents
      minority = share < 0.5 ? share : 1 - share
      runs[key]++
      ones[key] += share
      least[key] += minority
      alive[key] += ($12 > 0 && $12 < agents) ? 1 : 0
      if ($16 != "") { froze[key]++; frozen[key] += $16 }
      entropy[key] += $11
      clusters[key] += $13
      largest[key] += $14 / agents
    }
    END {
      print "| size | neighbourhood | initial | mutation | runs | share of 1s | minority share | minority survived | runs with a round without change | first such round (mean) | entropy | clusters | largest cluster (share) |"
      print "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
      for (i = 1; i <= n; i++) {
        k = order[i]
        printf "%s %d | %.3f | %.3f | %d of %d | %d | %s | %.3f | %.1f | %.3f |\n", k, runs[k],
          ones[k] / runs[k], least[k] / runs[k], alive[k], runs[k], froze[k],
          froze[k] ? sprintf("%.1f", frozen[k] / froze[k]) : "—", entropy[k] / runs[k],
          clusters[k] / runs[k], largest[k] / runs[k]
      }
    }' "$table"
}

# The mean clusters, largest cluster and interface of a table's runs at the
# rounds given, by combination of neighbourhood and initial share.
by_round() {
  local table=$1
  shift
  awk -F, -v rounds="$*" '
    BEGIN { count = split(rounds, wanted, " "); for (i = 1; i <= count; i++) keep[wanted[i]] = 1 }
    NR == 1 || !($9 in keep) { next }
    {
      key = "| " $7 " | " $5 " |"
      if (!(key in seen)) { seen[key] = 1; order[++n] = key }
      runs[key, $9]++
      clusters[key, $9] += $13
      largest[key, $9] += $14
      interface[key, $9] += $15
    }
    END {
      printf "| neighbourhood | initial |"
      for (i = 1; i <= count; i++) printf " round %s: clusters, largest, interface |", wanted[i]
      printf "\n|---|---|"
      for (i = 1; i <= count; i++) printf "---|"
      printf "\n"
      for (j = 1; j <= n; j++) {
        k = order[j]
        printf "%s", k
        for (i = 1; i <= count; i++) {
          r = wanted[i]
          printf " %.1f, %.0f, %.0f |", clusters[k, r] / runs[k, r], largest[k, r] / runs[k, r],
            interface[k, r] / runs[k, r]
        }
        printf "\n"
      }
    }' "$table"
}

echo "figures: consolidation and clustering: initial share x neighbourhood" >&2
sweep() {
  $run --seed 1 --initial 0.1,0.2,0.3,0.4,0.5 --neighbourhood moore,neumann \
    --repeat "$repeat" --quiet "$@"
}
sweep --rounds "$rounds" --every "$every" --csv "$work/sweep.csv"
$plot "$work/sweep.csv" --measures ones,entropy --plot "$out/consolidation.png"
# The clusters form in the first rounds: the same runs, every one of their first 60 rounds.
sweep --rounds 60 --csv "$work/early.csv"
$plot "$work/early.csv" --measures clusters,largest,interface --plot "$out/clustering.png"
by_round "$work/early.csv" 0 1 5 60 > "$out/clustering.md"
sweep --rounds "$rounds" --summary --csv "$work/sweep-summary.csv"
summarise "$work/sweep-summary.csv" > "$out/diversity.md"

echo "figures: the effect of mutation (von Neumann, initial share 0.3)" >&2
mutation() {
  $run --seed 2 --initial 0.3 --neumann --mutation 0,0.001,0.005,0.02,0.05 \
    --repeat "$repeat" --rounds "$rounds" --quiet "$@"
}
mutation --every "$every" --csv "$work/mutation.csv" --measures ones,entropy,clusters,changed \
  --plot "$out/mutation.png"
mutation --summary --csv "$work/mutation-summary.csv"
summarise "$work/mutation-summary.csv" > "$out/mutation.md"

echo "figures: small multiples: initial share x traits x neighbourhood" >&2
$run --seed 4 --initial 0.2,0.3,0.5 --traits 2,4 --neighbourhood moore,neumann \
  --mutation 0,0.01 --repeat "$((small ? 2 : 20))" --rounds "$((small ? 30 : 200))" --every 2 \
  --quiet --csv "$work/facets.csv"
$plot "$work/facets.csv" --measures ones,clusters,changed --facet traits,neighbourhood \
  --band quartiles --round-axis log --plot "$out/facets.png"

echo "figures: a Latin hypercube design: initial share x mutation" >&2
$run --seed 6 --design lhs --samples "$((small ? 6 : 20))" --initial 0.1..0.5 \
  --mutation 0..0.002 --neighbourhood neumann --repeat "$((small ? 2 : 10))" \
  --rounds "$((small ? 60 : 1000))" --quiet --summary --csv "$work/lhs.csv"
# By point of the design, in the order of its mutation rate: the runs, the
# mean share of 1s, the runs in which the minority survived, the mean clusters.
awk -F, '
  NR == 1 { next }
  {
    key = sprintf("| %.3f | %.5f |", $5, $8)
    if (!(key in runs)) { order[++n] = key; rate[key] = $8 }
    agents = $3 * $3
    runs[key]++
    ones[key] += $12 / agents
    alive[key] += ($12 > 0 && $12 < agents) ? 1 : 0
    clusters[key] += $13
  }
  END {
    print "| initial | mutation | runs | share of 1s | minority survived | clusters |"
    print "|---|---|---|---|---|---|"
    for (i = 1; i <= n; i++) {
      k = order[i]
      printf "%.12f\t%s %d | %.3f | %d of %d | %.1f |\n", rate[k], k, runs[k], ones[k] / runs[k],
        alive[k], runs[k], clusters[k] / runs[k] | "sort -g | cut -f2-"
    }
  }' "$work/lhs.csv" > "$out/lhs.md"

echo "figures: lattice size (Moore, initial share 0.3)" >&2
$run --seed 3 --initial 0.3 --size "$sizes" --repeat "$repeat" --rounds "$rounds" --quiet \
  --summary --csv "$work/size-summary.csv"
summarise "$work/size-summary.csv" > "$out/size.md"

echo "figures: one run, its log and its pictures" >&2
$run --seed 42 --rounds 20 --initial 0.3 --traits 4 --neumann > "$out/run-log.txt"
$run --seed 42 --rounds 20 --initial 0.3 --traits 4 --neumann --every 10 --quiet \
  --csv "$work/run.csv" --snapshots "$work/snapshots"
cp "$work/snapshots/run0-round00.png" "$out/run-round00.png"
cp "$work/snapshots/run0-round20.png" "$out/run-round20.png"

# The Python examples are small enough to run as they are in both modes.
echo "figures: the Python module's examples (docs/python.md)" >&2
PYTHONPATH=$build/python $python docs/python_figures.py "$out"

echo "figures: written to $out" >&2
