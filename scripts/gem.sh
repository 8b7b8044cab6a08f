#!/usr/bin/env bash
# Registers the built ORX control in a class registry inside the build tree and
# starts orx-gem, the factory side: GEM over HSMS-SS for the handler behind
# the control (passive on tcp:127.0.0.1:5000 unless the arguments say
# otherwise; `orx-gem --help` lists them).
#
#   scripts/gem.sh [--sim] [orx-gem options]
#
# Without --sim the control plays the handler itself (the simulated board)
# and orx-gem reads the operator's words from this terminal (offline, online,
# local, remote, terminal TEXT, quit). With --sim the handler simulator
# program (orx-handler-sim) plays the handler on a board socket and its
# prompt stays in this terminal: once a host has linked its reports, type
# "load sim/scenarios/lot-run.sml" for a lot run ("quit" ends both). The GEM
# trace goes to BUILD/gem-trace.sml, orx-gem's messages to BUILD/orx-gem.log.
# ORX_BUILD_DIR names the build tree (default build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${ORX_BUILD_DIR:-build/release}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac

sim=""
args=()
for a in "$@"; do
  if [ "$a" = "--sim" ]; then sim=1; else args+=("$a"); fi
done

module="$build/lib/ORX.so"
regsvr="$build/bin/orx-regsvr"
gem="$build/bin/orx-gem"
handlersim="$build/bin/orx-handler-sim"
needed=("$module" "$regsvr" "$gem")
[ -n "$sim" ] && needed+=("$handlersim")
for f in "${needed[@]}"; do
  if [ ! -f "$f" ]; then
    echo "gem.sh: $f is missing; build first (cmake --preset release && cmake --build --preset release)" >&2
    exit 1
  fi
done

export ORX_COM_REGISTRY="$build/registry"
mkdir -p "$ORX_COM_REGISTRY"
"$regsvr" -s "$module"

trace="$build/gem-trace.sml"
if [ -z "$sim" ]; then
  unset ORX_BOARD
  exec "$gem" --trace "$trace" "${args[@]}"
fi

simdir="$(mktemp -d "${TMPDIR:-/tmp}/orx-gem-sim.XXXXXX")"
socket="$simdir/board.sock"
export ORX_BOARD="unix:$socket"
log="$build/orx-gem.log"
# The simulator serves the socket first; orx-gem starts its link once it is there.
( for _ in $(seq 200); do [ -S "$socket" ] && break; sleep 0.05; done
  exec "$gem" --trace "$trace" "${args[@]}" </dev/null >"$log" 2>&1 ) &
gempid=$!
trap 'kill "$gempid" 2>/dev/null || true; wait "$gempid" 2>/dev/null || true; rm -rf "$simdir"' EXIT
echo "orx-gem serves GEM over HSMS (its messages: $log, the GEM trace: $trace)."
echo "The handler simulator's prompt follows; \"help\" lists its commands, \"quit\" ends both."
"$handlersim" "unix:$socket"
