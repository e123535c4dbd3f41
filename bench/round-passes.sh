#!/bin/bash
# One pass of the round benchmarks, side by side with another build's:
#   bench/round-passes.sh NEW_BENCH OLD_BENCH OUT.csv
# For each side, OLD_BENCH's BM_Round (a build from before runs were shared
# among threads, whose BM_Round takes the side alone) and then every
# BM_Round variant of NEW_BENCH, as CSV rows marked old and new.
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 NEW_BENCH OLD_BENCH OUT.csv" >&2
  exit 2
fi
new=$1 old=$2 out=$3
: >"$out"
for side in 500 1000 2000 4000; do
  time=2
  [ "$side" = 4000 ] && time=5
  "$old" --benchmark_filter="^BM_Round/$side\$" --benchmark_min_time=$time \
    --benchmark_format=csv 2>/dev/null | grep '^"BM' | sed 's/^/old,/' >>"$out"
  "$new" --benchmark_filter="^BM_Round/side:$side/" --benchmark_min_time=$time \
    --benchmark_format=csv 2>/dev/null | grep '^"BM' | sed 's/^/new,/' >>"$out"
done
