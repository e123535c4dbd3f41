#!/usr/bin/env bash
# Builds the program and starts its window. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target artificial-society society-run
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no display found (DISPLAY is not set); starting society-run in the terminal instead" >&2
  exec build/release/app/society-run "$@"
fi
exec build/release/app/artificial-society "$@"
