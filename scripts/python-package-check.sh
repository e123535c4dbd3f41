#!/usr/bin/env bash
# Builds the Python package as its users do and checks it: the source
# archive (python3 -m build --sdist) holds every file of the checkout; a wheel
# built from it (python3 -m build --wheel --no-isolation) by a fresh virtual
# environment's interpreter holds the package and its native part for that
# interpreter, without Qt; pip installs it there, and the installed module's
# runs and sweeps are society-run's, byte for byte (the module's own tests,
# run against it); pip install --no-build-isolation of the unpacked source
# folder works in a second environment. The environments see Debian's numpy
# and pandas (--system-site-packages), and Debian's pip, the very version a
# venv would install for itself (which takes 5 s of each environment's
# making); nothing is fetched.
# Usage: scripts/python-package-check.sh [build folder holding society-run, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
checkout=$PWD
build=$(realpath "${1:-build/release}")
society_run=$build/app/society-run
python=/usr/bin/python3

fail() {
  echo "python-package-check: $*" >&2
  exit 1
}
[[ -x $society_run ]] || fail "no society-run in $build: build it first"
# pip asks no index, not even for its own version, and keeps no cache in $HOME
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_CACHE_DIR=1
work=$(mktemp -d "${TMPDIR:-/tmp}/python-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Runs a command with its output in a log, shown only when it fails.
quietly() {
  local log=$work/step.log
  "$@" >"$log" 2>&1 || {
    cat "$log" >&2
    fail "failed: $*"
  }
}

echo "== source archive"
quietly "$python" -m build --sdist --no-isolation --outdir "$work/dist" .
archives=("$work"/dist/artificial-society-*.tar.gz)
[[ ${#archives[@]} -eq 1 && -f ${archives[0]} ]] || fail "no single source archive"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  missing=$(comm -23 <(git ls-files | sort) <(tar tzf "${archives[0]}" | sed 's|^[^/]*/||' | sort))
  [[ -z $missing ]] || fail "the source archive lacks $(tr '\n' ' ' <<<"$missing")"
fi
mkdir "$work/src"
tar xzf "${archives[0]}" -C "$work/src"
source_dir=$(echo "$work"/src/artificial-society-*)

echo "== wheel, built by a fresh virtual environment's interpreter"
venv=$work/venv
quietly "$python" -m venv --system-site-packages --without-pip "$venv"
quietly "$venv/bin/python" -m build --wheel --no-isolation --outdir "$work/dist" "$source_dir"
wheels=("$work"/dist/artificial_society-*.whl)
[[ ${#wheels[@]} -eq 1 && -f ${wheels[0]} ]] || fail "no single wheel"
# the package's code and its native part for this interpreter, and its metadata only
"$venv/bin/python" - "${wheels[0]}" <<'EOF' || fail "the wheel holds what it should not"
import sys, sysconfig, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
package = {n for n in names if not n.startswith("artificial_society-")}
want = {"artificial_society/__init__.py", "artificial_society/_executor.py",
        "artificial_society/_core" + sysconfig.get_config_var("EXT_SUFFIX")}
assert package == want, sorted(package ^ want)
EOF

echo "== pip install of the wheel, and the module's tests against it"
quietly "$venv/bin/python" -m pip install "${wheels[0]}"
site=$("$venv/bin/python" -c 'import sysconfig; print(sysconfig.get_path("purelib"))')
core=$(echo "$site"/artificial_society/_core*.so)
if readelf -d "$core" | grep -q 'NEEDED.*libQt'; then
  fail "the wheel's native part links Qt"
fi
version=$("$society_run" --version | grep -o '[0-9][0-9.]*' | head -1)
# Run outside the checkout, so that nothing but the installed package is found.
installed_check=$(
  cat <<'EOF'
import importlib.metadata, os, sys
import artificial_society as soc
site, version = sys.argv[1:]
assert os.path.dirname(soc.__file__) == os.path.join(site, "artificial_society"), soc.__file__
assert soc.__version__ == version == importlib.metadata.version("artificial-society"), version
frame = soc.sweep(seed=7, rounds=20, initial=[0.3, 0.5], repeat=3, progress=False,
                  csv="installed.csv")
assert len(frame) == 2 * 3 * 21, len(frame)
EOF
)
check_installed() {
  local interpreter=$1 site=$2
  (cd "$work" && "$interpreter" -c "$installed_check" "$site" "$version") ||
    fail "$interpreter: the installed module failed"
  "$society_run" --seed 7 --rounds 20 --initial 0.3,0.5 --repeat 3 --quiet --csv "$work/built.csv"
  cmp "$work/installed.csv" "$work/built.csv" ||
    fail "$interpreter: the installed module tabulates otherwise than society-run"
}
check_installed "$venv/bin/python" "$site"
(cd "$work" && SOCIETY_RUN_PROGRAM=$society_run "$venv/bin/python" -m pytest -q \
  -p no:cacheprovider "$checkout/tests/python/test_equality.py" \
  "$checkout/tests/python/test_faults.py" "$checkout/tests/python/test_evaluate.py") ||
  fail "the module's tests fail against the installed wheel"

echo "== pip install --no-build-isolation of the source folder, into another environment"
venv2=$work/venv2
quietly "$python" -m venv --system-site-packages --without-pip "$venv2"
quietly "$venv2/bin/python" -m pip install --no-build-isolation "$source_dir"
check_installed "$venv2/bin/python" \
  "$("$venv2/bin/python" -c 'import sysconfig; print(sysconfig.get_path("purelib"))')"

echo "python-package-check: ${wheels[0]##*/} installs and runs"
