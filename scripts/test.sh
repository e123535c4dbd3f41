#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: once in an
# optimised build, once with AddressSanitizer and UndefinedBehaviorSanitizer,
# and the tests that need no Qt once more with ThreadSanitizer.
# Also checks the formatting of the sources. What checks the optimised build
# runs beside the sanitizer builds; see in_lane.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# the page in a browser: Emscripten, node, chromium and the npm packages
bash scripts/setup-web.sh --browser

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# Each stage says how long the one before it took, and a stage that builds
# and tests says how long each took.
stage_name=""
stage_start=$SECONDS
stage() {
  [[ $BASHPID == "$$" ]] && show_lane
  [[ -n $stage_name ]] && echo "== $stage_name took $((SECONDS - stage_start)) s"
  stage_name=$1
  stage_start=$SECONDS
  [[ -n $stage_name ]] && echo "== $stage_name"
  return 0
}

# The stages that check the optimised build run in a second lane, beside the
# sanitizer builds: much of their time is spent waiting (on launchers,
# signals, browsers, installers, one-core steps), which the compilers fill.
# The lane's output goes to a log that is printed whole, once, as soon as the
# lane has ended (checked between the other stages, and at the end), so that
# the two never interleave; a failing stage of the lane is named, and fails
# the command. The lane has a process group of its own (job control), ended
# with the command if the command ends first; and so, unlike a background
# job without job control, it takes Ctrl-C as a foreground one does, which
# the Python module's tests of Ctrl-C need.
set -m
lane_pid=""
lane_log=""
lane_shown=0
in_lane() {
  local name=$1
  shift
  lane_log=$(mktemp "${TMPDIR:-/tmp}/test-lane.XXXXXX")
  (
    set -E
    trap 'echo "== $stage_name failed"' ERR
    stage_name=""
    "$@"
    stage ""
  ) </dev/null >"$lane_log" 2>&1 &
  lane_pid=$!
  echo "== $name: in a second lane, its output shown when it ends"
}
# show_lane [wait]: prints the lane's output once it has ended (waiting for
# it with wait), and fails where it did.
show_lane() {
  [[ -z $lane_pid || $lane_shown -eq 1 ]] && return 0
  if [[ ${1:-} != wait ]] && kill -0 "$lane_pid" 2>/dev/null; then
    return 0
  fi
  local status=0
  wait "$lane_pid" || status=$?
  lane_shown=1
  echo "== the second lane's output:"
  cat "$lane_log"
  rm -f "$lane_log"
  if [[ $status -ne 0 ]]; then
    echo "== the second lane failed (status $status)"
    exit "$status"
  fi
}
end_lane() {
  if [[ -n $lane_pid && $lane_shown -eq 0 ]]; then
    kill -- -"$lane_pid" 2>/dev/null || true
    wait "$lane_pid" 2>/dev/null || true
    echo "== the second lane, stopped:"
    cat "$lane_log"
    rm -f "$lane_log"
  fi
}
trap end_lane EXIT

# build FOLDER CMAKE_OPTIONS...: configures and builds a build folder.
build() {
  local folder=$1 start=$SECONDS
  shift
  cmake -S . -B "$folder" -DSOCIETY_WERROR=ON "$@" >/dev/null
  cmake --build "$folder" -j "$jobs"
  echo "== building $folder took $((SECONDS - start)) s"
}

# run_tests FOLDER CTEST_OPTIONS...: runs a build's tests, slowest first, and
# names the ten slowest. One test more runs at once than there are cores: a
# quarter of the tests' time is spent waiting on the processes they start,
# on launchers and signals (the optimised build's take 38 s on 2 cores one
# per core, 28 s with a third). A fresh build takes the costs measured in the build
# tested before it (CTest keeps them in Testing/Temporary), so that its long
# tests start first and the cores stay busy to the end.
previous_tests=""
run_tests() {
  local folder=$1 start=$SECONDS
  shift
  local costs=Testing/Temporary/CTestCostData.txt
  if [[ -n $previous_tests && -f $previous_tests/$costs && ! -f $folder/$costs ]]; then
    mkdir -p "$folder/Testing/Temporary"
    cp "$previous_tests/$costs" "$folder/$costs"
  fi
  previous_tests=$folder
  ctest --test-dir "$folder" --output-on-failure -j "$((jobs + 1))" "$@" |
    tee "$folder/ctest-output.txt"
  echo "== testing $folder took $((SECONDS - start)) s; the slowest tests:"
  sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .* \([0-9.]*\) sec$/\2 \1/p' \
    "$folder/ctest-output.txt" | sort -rn | sed -n 1,10p | sed 's/^/     /'
}

stage "formatting"
mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find model run ui app tests bench -name '*.cpp' -o -name '*.h')
clang-format --dry-run --Werror "${sources[@]}"

stage "release build"
# Debian's python3, for which setup.sh installed the module's dependencies.
build build/release -DCMAKE_BUILD_TYPE=Release -DPython3_EXECUTABLE=/usr/bin/python3

# What checks the optimised build, in the second lane.
check_release() {
  stage "release tests"
  run_tests build/release

  # One worker per core (most tests keep a single core busy): on 2 cores 38 s
  # rather than 57 s, for the same CPU time. The workers are in the lane's
  # process group, and take Ctrl-C as it does, which the tests of Ctrl-C need.
  stage "the Python module's tests"
  PYTHONPATH=$PWD/build/release/python SOCIETY_RUN_PROGRAM=$PWD/build/release/app/society-run \
    /usr/bin/python3 -m pytest -q -p no:cacheprovider -n "$jobs" tests/python

  stage "the Python package: source archive, wheel and pip install into fresh environments"
  CMAKE_BUILD_PARALLEL_LEVEL=$jobs bash scripts/python-package-check.sh build/release

  # The Python module's examples of docs/python.md are left out here: the
  # module's tests (test_docs.py) ran them above, through the same script.
  stage "the tutorial's figures, on a small setting"
  bash docs/figures.sh --small "$(mktemp -d)" --without-python

  stage "the page in a browser"
  bash scripts/test-web.sh build/release

  stage "package"
  bash scripts/package-check.sh build/release
}
stage ""
in_lane "the release build's tests, the Python module and package, the figures, the page, the package" \
  check_release

# The builds with sanitizers are compiled by Clang, in about half the time
# GCC takes (the optimised build, which is what is shipped, is GCC's); its
# sanitizers are those GCC's come from, and its warnings are errors too.
sanitizer_compiler=-DCMAKE_CXX_COMPILER=clang++-14

stage "sanitizer build and tests"
# Only what the tests run is built here: no benchmarks, man pages or packages.
build build/sanitize -DCMAKE_BUILD_TYPE=Debug -DSOCIETY_SANITIZE=ON -DSOCIETY_BUILD_BENCH=OFF \
  "$sanitizer_compiler"
# Leak checking is left out: Qt and fontconfig keep caches for the life of the process.
# It takes the costs the optimised build's tests measured, in the other lane.
previous_tests=build/release
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_tests build/sanitize

stage "thread sanitizer build and tests (without Qt, whose libraries are not instrumented)"
build build/thread -DCMAKE_BUILD_TYPE=Debug -DSOCIETY_SANITIZE=thread -DSOCIETY_BUILD_UI=OFF \
  -DSOCIETY_BUILD_BENCH=OFF "$sanitizer_compiler"
# Every test that starts a thread or a process runs here, but for two kinds,
# which the other two builds run:
# - the tests that need Qt (the window's, the charts', society-plot's and
#   society-run --plot's), which are not built: Qt's libraries are not
#   instrumented, so the thread sanitizer cannot see how they synchronise;
# - the model's computations on the largest lattices, on one thread
#   (ClusterCounterLargest, ClusterCounterRandom, FrozenShortcut,
#   Sides/Snapshot), and the decimal conversions checked against the
#   standard library's value by value (Conversions/DecimalConversion): here
#   they would take minutes and can show no race.
single_threaded='^(ClusterCounterLargest|ClusterCounterRandom|FrozenShortcut)\.|^Sides/Snapshot\.'
single_threaded+='|^Conversions/DecimalConversion\.'
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan-suppressions.txt \
  run_tests build/thread -E "$single_threaded"

stage ""
show_lane wait
echo "== all stages took $SECONDS s"
