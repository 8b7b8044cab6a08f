#!/usr/bin/env bash
# Installs the release build twice and runs the installed programs:
#   1. cmake --install into a fresh prefix,
#   2. the Debian package (cpack -G DEB), unpacked with dpkg -x into a scratch
#      root (its declared dependencies are checked too).
# Each holds every program the README's "Programs" section names, each with
# its manual page (scripts/check-programs.sh), and "man orx-handler-sim" finds
# the installed page through PATH, as a user's man does. Its share/doc/orx
# holds the README with docs/ and samples/ beside it, and every relative link
# of the installed README and documents resolves inside the installed tree
# (scripts/check-doc-links.sh).
# From each, headless (Qt's offscreen platform), with a fresh home folder:
#   - the console's tour with its link on the simulated board (the console
#     registers the installed module itself),
#   - the handler simulator program with the installed lot-run scenario on a
#     board socket, and the console's link and trace window against it,
#   - the password settings file beside the module is accepted.
# Nothing may come from the build tree: its bin/ and lib/ are renamed while
# the installed programs run, ldd must resolve every library outside it, and
# the dynamic loader's log of each console run must not name it.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="$root/build/release"

scripts/setup-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target orx-programs

scratch="$(mktemp -d "${TMPDIR:-/tmp}/orx-install.XXXXXX")"
moved=""
restore() {
  if [ -n "$moved" ]; then
    mv "$build/bin.moved" "$build/bin"
    mv "$build/lib.moved" "$build/lib"
  fi
  rm -rf "$scratch"
}
trap restore EXIT
fail() {
  echo "test-install: $*" >&2
  exit 1
}

echo "== cmake --install into $scratch/prefix"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null

echo "== the Debian package"
# cpack on its own builds the whole tree first (tests and benchmarks too);
# here it packs what the same install rules put into a staging folder, with
# the package settings of the build (name, dependencies, dpkg-shlibdeps).
DESTDIR="$scratch/stage" cmake --install "$build" --prefix /usr >/dev/null
cat >"$scratch/cpack.cmake" <<EOF
include("$build/CPackConfig.cmake")
set(CPACK_INSTALL_CMAKE_PROJECTS "")
set(CPACK_INSTALLED_DIRECTORIES "$scratch/stage/usr;usr")
EOF
cpack -G DEB --config "$scratch/cpack.cmake" -B "$scratch/package" >/dev/null
deb="$(ls "$scratch"/package/orx_*.deb)"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for needed in libqt6widgets6 libsodium23 libedit2 libc6 qt6-qpa-plugins fonts-dejavu-core; do
  case "$depends" in *"$needed"*) ;; *) fail "the package does not depend on $needed" ;; esac
done
dpkg -x "$deb" "$scratch/debroot"

# The build tree's programs and libraries are out of reach from here on.
mv "$build/bin" "$build/bin.moved"
mv "$build/lib" "$build/lib.moved"
moved=1

# Runs the installed programs under prefix $1 (name $2).
check_prefix() {
  local prefix="$1" name="$2"
  local work="$scratch/run-$name"
  mkdir -p "$work/home"
  echo "== $name: $prefix"
  local module
  module="$(find "$prefix" -path "*/orx/ORX.so" | head -n 1)"
  [ -n "$module" ] || fail "$name: no ORX.so under $prefix"
  local files=("$module" "$(dirname "$module")"/lib*.so "$prefix"/bin/*)
  for f in "${files[@]}"; do
    local libs
    libs="$(ldd "$f")"
    if grep -q "not found" <<<"$libs"; then fail "$name: $f: a library is not found:
$libs"; fi
    if grep -qF "$root/build" <<<"$libs"; then fail "$name: $f loads from the build tree:
$libs"; fi
    if readelf -d "$f" | grep -E "RPATH|RUNPATH" | grep -qF "$root"; then
      fail "$name: $f has a run path into the source tree"
    fi
  done
  "$prefix/bin/orx-password-digest" --check "$(dirname "$module")/ORX.passwords"

  echo "-- the documentation and its links"
  local doc="$prefix/share/doc/orx"
  for f in README.md docs/*.md docs/*.png samples/README.md samples/cpp/lot_run.cpp \
           samples/vbscript/lot_run.vbs; do
    [ -f "$doc/$f" ] || fail "$name: $f is not installed in $doc"
  done
  [ ! -e "$doc/docs/reference.md.in" ] && [ ! -e "$doc/samples/CMakeLists.txt" ] ||
    fail "$name: the build's own files are installed in $doc"
  scripts/check-doc-links.sh "$doc" || fail "$name: a link of the installed documentation breaks"

  echo "-- the programs and their manual pages"
  scripts/check-programs.sh "$prefix" README.md || fail "$name: the programs differ from the README"
  local page
  page="$(env -i "PATH=$prefix/bin:/usr/bin:/bin" "HOME=$work/home" man -w orx-handler-sim)" ||
    fail "$name: man finds no page of orx-handler-sim"
  [ "$page" = "$prefix/share/man/man1/orx-handler-sim.1.gz" ] ||
    fail "$name: man finds $page, not the installed page"
  env -i "PATH=$prefix/bin:/usr/bin:/bin" "HOME=$work/home" man -P cat orx-handler-sim 2>/dev/null |
    grep -qE "orx-handler-sim +- +plays the handler" || fail "$name: man orx-handler-sim shows no page"

  # A fresh user: no class registry yet, no settings of the build.
  local -a env=(env -i "PATH=/usr/bin:/bin" "HOME=$work/home" "XDG_RUNTIME_DIR=$work/runtime"
                "QT_QPA_PLATFORM=offscreen" "LD_DEBUG=libs" "LD_DEBUG_OUTPUT=$work/ld")
  mkdir -p "$work/runtime"
  chmod 700 "$work/runtime"

  echo "-- the console's tour"
  (cd "$work" && "${env[@]}" "$prefix/bin/OrxConsole" --link --tour "$work/tour") >"$work/tour.out" \
    2>"$work/tour.err" || { cat "$work/tour.err" >&2; fail "$name: the tour failed"; }
  grep -q "^Dtmgr_3: 322$" "$work/tour.out" || fail "$name: the handler did not announce itself"
  grep -q "^picture: .*sheet-1.png$" "$work/tour.out" || fail "$name: no picture of the tour"
  grep -rqF "$module" "$work/home/.local/share/orx/com-registry" ||
    fail "$name: the console did not register $module"

  echo "-- the handler simulator and the console's link"
  local socket="$work/board.sock"
  "${env[@]}" "$prefix/bin/orx-handler-sim" --no-prompt \
    --scenario "$prefix/share/orx/scenarios/lot-run.sml" "unix:$socket" >"$work/sim.out" \
    2>"$work/sim.err" &
  local simpid=$!
  for _ in $(seq 200); do [ -S "$socket" ] && break; sleep 0.05; done
  [ -S "$socket" ] || { cat "$work/sim.err" >&2; fail "$name: the simulator did not start"; }
  local rc=0
  (cd "$work" && "${env[@]}" "ORX_BOARD=unix:$socket" "ORX_TRACE=$work/trace.sml" \
     "$prefix/bin/OrxConsole" --link --trace --tour "$work/sim-tour" --until Stop=1) \
    >"$work/sim-tour.out" 2>"$work/sim-tour.err" || rc=$?
  kill "$simpid" 2>/dev/null || true
  wait "$simpid" || true
  [ "$rc" -eq 0 ] || { cat "$work/sim-tour.err" >&2; fail "$name: the lot run failed ($rc)"; }
  for line in "Start: 1" "Stop: 1" "Lotend3: 500"; do
    grep -q "^$line$" "$work/sim-tour.out" || fail "$name: the lot run's \"$line\" is missing"
  done
  grep -q "S2F117" "$work/sim.out" || fail "$name: the simulator's trace lacks the lot end"
  grep -q "trace.png" "$work/sim-tour.out" || fail "$name: no picture of the trace window"

  if grep -lF "$root/build" "$work"/ld.* >/dev/null 2>&1; then
    fail "$name: the dynamic loader looked into the build tree: $(grep -lF "$root/build" "$work"/ld.*)"
  fi
  echo "$name: OK"
}

check_prefix "$scratch/prefix" "cmake-install"
check_prefix "$scratch/debroot/usr" "debian-package"
echo "test-install: both installs work without the build tree"
