#!/usr/bin/env bash
# Makes every figure and table of docs/tutorial.md and docs/python.md from
# scratch, with fixed seeds: the same files, byte for byte, on any machine (the
# Python figures: with the same matplotlib).
#
#   bash docs/figures.sh            all of them into docs/figures/ (a few minutes on 2 cores)
#   bash docs/figures.sh --small    the same steps with few runs and rounds, into a folder of
#                                   its own (given, or a new temporary one), to check the script
#   ... --without-python            all but the Python module's examples (docs/python.md), which
#                                   tests/python/test_docs.py runs through the same script
set -euo pipefail
cd "$(dirname "$0")/.."

small=0
python_examples=1
out=""
usage="use --small [FOLDER], --without-python, both or nothing"
while [[ $# -gt 0 ]]; do
  case $1 in
    --small) small=1 ;;
    --without-python) python_examples=0 ;;
    *)
      if [[ $1 == -* || $small -eq 0 || -n $out ]]; then
        echo "figures.sh: unknown argument '$1'; $usage" >&2
        exit 2
      fi
      out=$1
      ;;
  esac
  shift
done
if [[ -z $out ]]; then
  out=docs/figures
  ((small)) && out=$(mktemp -d)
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

# Means of measures of a table's rows by the settings named, columns found
# by their names in the header: means TABLE "MEASURE..." SETTING... prints a
# row of a Markdown table per combination, in the order of first appearance:
# the settings' values, the runs, then each measure's mean. Besides the
# table's own columns, "order" is |2 x ones / N - 1| over the rows after half
# of each run's rounds, "ones" is the share of 1s, and "survived" whether 1s
# and 0s both remain.
means() {
  local table=$1 measures=$2
  shift 2
  awk -F, -v measures="$measures" -v names="$*" '
    NR == 1 {
      for (i = 1; i <= NF; i++) at[$i] = i
      count = split(names, wanted, " ")
      kinds = split(measures, measure, " ")
      next
    }
    {
      agents = $at["size"] * $at["size"]
      late = $at["round"] > $at["rounds"] / 2
      key = ""
      for (i = 1; i <= count; i++) key = key "| " $at[wanted[i]] " "
      if (!(key in seen)) { seen[key] = 1; order[++n] = key }
      if (!((key, $at["run"]) in counted)) { counted[key, $at["run"]] = 1; runs[key]++ }
      for (m = 1; m <= kinds; m++) {
        name = measure[m]
        if (name == "order") {
          if (!late) continue
          value = 2 * $at["ones"] / agents - 1
          value = value < 0 ? -value : value
        } else if (name == "ones") {
          value = $at["ones"] / agents
        } else if (name == "survived") {
          value = ($at["ones"] > 0 && $at["ones"] < agents) ? 1 : 0
        } else {
          value = $at[name]
        }
        rows[key, m]++
        sum[key, m] += value
      }
    }
    END {
      for (i = 1; i <= n; i++) {
        k = order[i]
        printf "%s| %d |", k, runs[k]
        for (m = 1; m <= kinds; m++) printf " %.3f |", sum[k, m] / rows[k, m]
        printf "\n"
      }
    }' "$table"
}

echo "figures: the order/disorder change over the social temperature (social impact)" >&2
# Equal strengths, alpha 3, every agent in range (the Moore range (side - 1) / 2).
if ((small)); then
  side=21 temperatures=4,8,12,16 range_all=10
else
  side=41 temperatures=2,4,6,8,10,11,12,13,14,16,20 range_all=20
fi
$run --seed 7 --size "$side" --rule impact --strengths equal --alpha 3 --range "$range_all" \
  --temperature "$temperatures" --repeat "$((small ? 2 : 4))" --rounds "$((small ? 60 : 1000))" \
  --every 10 --quiet --csv "$work/temperature.csv"
$plot "$work/temperature.csv" --measures ones,interface --plot "$out/temperature.png"
{
  echo "| T | runs | order \|2 x share of 1s - 1\| |"
  echo "|---|---|---|"
  means "$work/temperature.csv" order temperature
} > "$out/temperature.md"

echo "figures: incomplete polarisation: minority clusters under social impact" >&2
# Random strengths, a minority of 30 %, T = 0: alpha 2, 3 and 4 at ranges 2,
# 5 and every agent, for the rounds given.
impact() {
  local rounds=$1
  shift
  $run --seed 8 --size "$side" --initial 0.3 --rule impact --alpha 2,3,4 \
    --range 2,5,"$range_all" --repeat "$((small ? 2 : 10))" --rounds "$rounds" --quiet "$@"
}
impact "$((small ? 60 : 300))" --summary --csv "$work/impact-summary.csv"
# Every change is made in the first rounds: the first 30 of the same runs.
impact 30 --csv "$work/impact.csv"
$plot "$work/impact.csv" --measures ones,clusters --facet alpha,range --plot "$out/impact.png"
# One of them, alpha 4 at range 2, at its start and at round 30.
$run --seed 8 --size "$side" --initial 0.3 --rule impact --alpha 4 --range 2 --rounds 30 \
  --every 30 --quiet --csv "$work/impact-run.csv" --snapshots "$work/impact-snapshots"
cp "$work/impact-snapshots/run0-round00.png" "$out/impact-round00.png"
cp "$work/impact-snapshots/run0-round30.png" "$out/impact-round30.png"
{
  echo "| alpha | range | runs | share of 1s (the minority) | runs with both opinions left (share) | clusters | largest cluster | changes in the last round |"
  echo "|---|---|---|---|---|---|---|---|"
  means "$work/impact-summary.csv" "ones survived clusters largest changed" alpha range
} > "$out/impact.md"

echo "figures: one run, its log and its pictures" >&2
$run --seed 42 --rounds 20 --initial 0.3 --traits 4 --neumann > "$out/run-log.txt"
$run --seed 42 --rounds 20 --initial 0.3 --traits 4 --neumann --every 10 --quiet \
  --csv "$work/run.csv" --snapshots "$work/snapshots"
cp "$work/snapshots/run0-round00.png" "$out/run-round00.png"
cp "$work/snapshots/run0-round20.png" "$out/run-round20.png"

# The Python examples are small enough to run as they are in both modes.
if ((python_examples)); then
  echo "figures: the Python module's examples (docs/python.md)" >&2
  PYTHONPATH=$build/python $python docs/python_figures.py "$out"
fi

echo "figures: written to $out" >&2
