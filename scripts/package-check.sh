#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a throwaway root and checks it:
# the desktop entry is valid and names a program and an icon that are there,
# the icons, programs, plotting module and man pages are where they belong,
# the programs run from the throwaway root (society-run --plot through the
# installed module, society-run without it linking no Qt), and the package
# depends on the libraries they link. Usage: scripts/package-check.sh [build folder, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=${1:-build/release}
fail() {
  echo "package-check: $*" >&2
  exit 1
}

echo "== package"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSOCIETY_WERROR=ON -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/artificial-society_*.deb "$build"/artificial-society-mpi_*.deb \
  "$build"/python3-artificial-society_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/artificial-society_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made no single package in $build"
deb=${debs[0]}

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
usr=$root/usr
programs=(society-run society-plot artificial-society)

echo "== dependencies from the linked libraries"
depends=$(dpkg-deb -f "$deb" Depends)
# libqt6svg6 only the plotting module links
libraries=(libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6svg6 libjpeg62-turbo)
for library in "${libraries[@]}"; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
# society-run-mpi is built where Open MPI is found, and packaged apart, so
# that the program's package never pulls Open MPI in
[[ $depends != *libopenmpi* ]] || fail "artificial-society depends on Open MPI: $depends"
if [[ -x $build/app/society-run-mpi ]]; then
  mpidebs=("$build"/artificial-society-mpi_*.deb)
  [[ -f ${mpidebs[0]} ]] || fail "no package artificial-society-mpi"
  mpidepends=$(dpkg-deb -f "${mpidebs[0]}" Depends)
  for package in libopenmpi3 artificial-society; do
    [[ $mpidepends == *"$package"* ]] || fail "artificial-society-mpi does not depend on $package"
  done
  dpkg-deb -x "${mpidebs[0]}" "$root"
  programs+=(society-run-mpi)
fi

echo "== each package's own synopsis"
synopses=$(for package in "$build"/*artificial-society*_*.deb; do
  dpkg-deb -f "$package" Description | head -n 1
done)
[[ -z $(sort <<<"$synopses" | uniq -d) ]] || fail "packages share a synopsis: $synopses"

echo "== Debian's package checker"
# One lintian for every package: it starts once (half of its time), and each
# line it reports names its package.
report=$(lintian --tag-display-limit 0 "$build"/*artificial-society*_*.deb 2>&1 |
  grep -v 'running with root privileges' || true)
if grep -q '^E:' <<<"$report"; then
  fail "lintian finds errors: $(grep '^E:' <<<"$report" | tr '\n' ' ')"
fi
# no shared library of the linker's is installed, so nothing calls ldconfig
if grep -q 'maintscript-calls-ldconfig' <<<"$report"; then
  fail "a package runs ldconfig with no shared library to register: $(grep 'maintscript-calls-ldconfig' <<<"$report" | tr '\n' ' ')"
fi
for package in artificial-society $([[ -x $build/app/society-run-mpi ]] && echo artificial-society-mpi); do
  for file in copyright changelog.gz; do
    [[ -s $root/usr/share/doc/$package/$file ]] || fail "no /usr/share/doc/$package/$file"
  done
done

if [[ -f $build/web/index.html ]]; then
  echo "== the page"
  page=$usr/share/artificial-society/web
  diff -r "$build/web" "$page" >/dev/null || fail "the installed page differs from $build/web"
  for file in index.html page.js worker-source.js uPlot.iife.min.js uPlot.LICENSE.txt; do
    [[ -s $page/$file ]] || fail "the page has no $file"
  done
  # every asset inside: nothing is fetched from elsewhere
  if grep -lE '(src|href)="(https?:)?//' "$page"/*.html; then fail "the page loads something from the network"; fi
  for asset in $(grep -oE '(src|href)="[^":]+"' "$page/index.html" | sed 's/.*="\(.*\)"/\1/'); do
    [[ -f $page/$asset ]] || fail "the page names $asset, which it does not hold"
  done
fi

echo "== desktop entry"
entry=$usr/share/applications/artificial-society.desktop
[[ -f $entry ]] || fail "no desktop entry at ${entry#"$root"}"
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
# Its one hint is meant: the entry is in the menus of teaching (Education)
# and of research (Science) alike.
report=$(grep -v 'contains more than one main category' <<<"$report" || true)
[[ -z $report ]] || fail "desktop-file-validate: $report"
categories=$(sed -n 's/^Categories=//p' "$entry")
for category in Education Science; do
  [[ ";$categories" == *";$category;"* ]] || fail "the entry's categories '$categories' lack $category"
done
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
[[ -x $usr/bin/$exec_program ]] || fail "the entry runs $exec_program, which is not in /usr/bin"

echo "== icons"
for side in 16 22 24 32 48 64 128 256; do
  png=$usr/share/icons/hicolor/${side}x${side}/apps/$icon.png
  [[ -f $png ]] || fail "no icon at ${png#"$root"}"
  # PNG signature, then the header chunk's width and height
  read -r -a head <<<"$(od -An -tu1 -w24 -N24 "$png")"
  [[ ${head[1]} -eq 80 && ${head[2]} -eq 78 && ${head[3]} -eq 71 ]] || fail "${png#"$root"} is no PNG"
  width=$(((head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19]))
  height=$(((head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23]))
  [[ $width -eq $side && $height -eq $side ]] || fail "${png#"$root"} is ${width} x ${height}"
done

echo "== man pages"
for program in "${programs[@]}"; do
  page=$usr/share/man/man1/$program.1.gz
  [[ -f $page ]] || fail "no man page at ${page#"$root"}"
  gzip -t "$page" || fail "${page#"$root"} is not whole"
  zcat "$page" | grep -q "^\.TH ${program^^} \"1\"" || fail "${page#"$root"} has no title line"
  option=--seed
  [[ $program == society-plot ]] && option=--plot
  zcat "$page" | grep -q -- "${option#--}" || fail "${page#"$root"} does not list $option"
done
# society-run's page points to the model's description and the tutorial, which the package holds
docs=/usr/share/doc/artificial-society
# The documents speak of the installed programs, and link only to what is installed beside them.
if grep -rn 'build/release\|README' "$root$docs" --include='*.md'; then
  fail "the documents in $docs point to a build folder or to a README that is not installed"
fi
while IFS= read -r document; do
  while IFS= read -r target; do
    [[ $target == http* || $target == \#* ]] && continue
    [[ -e $(dirname "$document")/${target%%#*} ]] ||
      fail "${document#"$root"} links to $target, which is not installed"
  done < <(grep -o '](\([^)]*\))' "$document" | sed 's/^](//; s/)$//')
done < <(find "$root$docs" -name '*.md')
for document in model.md tutorial.md; do
  [[ -s $root$docs/$document ]] || fail "no $docs/$document"
done
for program in society-run artificial-society; do
  zcat "$usr/share/man/man1/$program.1.gz" | sed 's/\\-/-/g; s/\\fI\\,//g; s/\\\/\\fP//g' |
    tr '\n' ' ' | grep -q "$docs" || fail "the man page of $program does not point to $docs"
done
# the window's page tells its settings and keys
for word in Pmutation F10 F1 Ctrl+N Ctrl+T Ctrl+S; do
  zcat "$usr/share/man/man1/artificial-society.1.gz" | grep -q -- "$word" ||
    fail "the man page of artificial-society does not tell $word"
done

echo "== programs from the throwaway root"
export LD_LIBRARY_PATH=$usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu):$usr/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
for program in "${programs[@]}"; do
  [[ -x $usr/bin/$program ]] || fail "no program at /usr/bin/$program"
  want=$("$build/app/$program" --version)
  got=$("$usr/bin/$program" --version) || fail "$program --version failed"
  [[ $got == "$want" ]] || fail "$program --version says '$got', the build says '$want'"
done
"$usr/bin/society-run" --rounds 20 --neumann --seed 7 >"$root/installed.log" ||
  fail "society-run failed from the throwaway root"
"$build/app/society-run" --rounds 20 --neumann --seed 7 >"$root/built.log"
cmp -s "$root/installed.log" "$root/built.log" || fail "the installed society-run logs otherwise"
if [[ -x $usr/bin/society-run-mpi ]]; then
  as_root=()
  [[ $(id -u) -eq 0 ]] && as_root=(--allow-run-as-root)
  mpirun -n 2 --oversubscribe "${as_root[@]}" "$usr/bin/society-run-mpi" --seed 7 --repeat 6 \
    --csv - >"$root/installed.csv" || fail "society-run-mpi failed from the throwaway root"
  "$build/app/society-run" --seed 7 --repeat 6 --csv - >"$root/built.csv"
  cmp -s "$root/installed.csv" "$root/built.csv" ||
    fail "the installed society-run-mpi tabulates otherwise than society-run"
fi

echo "== plotting from the throwaway root"
modules=$(find "$usr" -name society-plotting.so)
[[ $(wc -l <<<"$modules") -eq 1 && -f $modules ]] || fail "no single plotting module: '$modules'"
[[ $(dirname "$modules") == "$usr/lib"*"/artificial-society" ]] ||
  fail "the plotting module is at ${modules#"$root"}, not in lib/artificial-society"
if readelf -d "$usr/bin/society-run" | grep -q 'NEEDED.*libQt'; then
  fail "the installed society-run links Qt"
fi
sweep=(--seed 7 --rounds 20 --initial 0.3,0.5 --repeat 2 --quiet)
for ending in svg png; do
  "$usr/bin/society-run" "${sweep[@]}" --csv "$root/installed.csv" --plot "$root/installed.$ending" ||
    fail "society-run --plot failed from the throwaway root"
  "$build/app/society-run" "${sweep[@]}" --csv "$root/built.csv" --plot "$root/built.$ending"
  cmp -s "$root/installed.$ending" "$root/built.$ending" ||
    fail "the installed society-run plots otherwise ($ending)"
  "$usr/bin/society-plot" "$root/installed.csv" --plot "$root/redrawn.$ending" ||
    fail "society-plot failed from the throwaway root"
  cmp -s "$root/redrawn.$ending" "$root/built.$ending" ||
    fail "the installed society-plot draws otherwise ($ending)"
done

status=0
"$usr/bin/artificial-society" --seed nonsense 2>/dev/null || status=$?
[[ $status -eq 2 ]] || fail "artificial-society --seed nonsense ended with $status, not 2"

# The Python module, where it is built, is in a package of its own.
pydebs=("$build"/python3-artificial-society_*.deb)
if [[ -f ${pydebs[0]} ]]; then
  echo "== the Python module from the throwaway root"
  pydeb=${pydebs[0]}
  pydepends=$(dpkg-deb -f "$pydeb" Depends)
  for package in python3-numpy python3-pandas; do
    [[ $pydepends == *"$package"* ]] || fail "python3-artificial-society does not depend on $package"
  done
  [[ $depends != *python3* ]] || fail "artificial-society depends on Python: $depends"
  dpkg-deb -x "$pydeb" "$root"
  site=$usr/lib/python3/dist-packages
  [[ -f $site/artificial_society/__init__.py ]] || fail "no Python package in ${site#"$root"}"
  "$build/app/society-run" --seed 7 --repeat 6 --quiet --csv "$root/built.csv"
  (cd "$root" && PYTHONPATH=$site /usr/bin/python3 -c '
import artificial_society as soc, os, sys
assert os.path.dirname(soc.__file__) == sys.argv[1], soc.__file__
frame = soc.sweep(seed=7, repeat=6, progress=False, csv="installed-py.csv")
assert len(frame) == 66, len(frame)
' "$site/artificial_society") || fail "the installed Python module failed"
  cmp -s "$root/installed-py.csv" "$root/built.csv" ||
    fail "the installed Python module tabulates otherwise than society-run"
fi

echo "package-check: $deb is whole"
