#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# and only those that are missing. Needs root (apt-get) when anything is.
set -euo pipefail

packages=(
  cmake g++ make pkgconf
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  qt6-base-dev qt6-svg-dev libqt6opengl6-dev qt6-qpa-plugins libgl-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev
  nlohmann-json3-dev
  fonts-ipafont-gothic fonts-liberation2
  xvfb xauth clang-format
  # the sanitizer builds of scripts/test.sh: Clang compiles them in about
  # half of GCC's time, with its sanitizers' runtimes
  clang-14 libclang-rt-14-dev
  # installing and packaging: man pages made from the programs' --help,
  # dpkg-shlibdeps for the package's dependencies, the desktop entry's check
  help2man dpkg-dev desktop-file-utils lintian
  # sweeps over the ranks of an MPI job: society-run-mpi is built where Open
  # MPI is found, and its tests start it with mpirun
  libopenmpi-dev openmpi-bin
  # the Python module and its tests; scipy and matplotlib for the examples of
  # docs/python.md, tqdm for its progress bar; the executors of clusters that
  # evaluate is tested with: mpi4py.futures and a Dask client's
  python3-dev pybind11-dev python3-numpy python3-pandas python3-pytest
  python3-scipy python3-matplotlib python3-tqdm python3-mpi4py python3-dask python3-distributed
  # the module's tests on every core (pytest -n): one at a time, most of
  # them keep a single core busy
  python3-pytest-xdist
  # the Python package: pip install . and python3 -m build into virtual
  # environments with Debian's setuptools and pip; Ninja builds its native part
  python3-setuptools python3-wheel python3-build python3-venv python3-pip ninja-build
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "setup: these Debian packages are missing: ${missing[*]}" >&2
  echo "setup: installing them needs root; run this command again as root, or run:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
