#!/usr/bin/env bash
# Builds ORX (release) and plays a floor of handlers: N handler simulators,
# each on its own board socket, N orx-gem, each serving GEM for its own
# simulated handler on its own loopback port, and one GEM host on the
# published library secs4js (npm, installed into build/secs4js on first use)
# connected to all N. The host runs a lot on every handler at once (the
# remote command LOTSTART) and checks that Start, LotEnd and Stop arrive from
# every handler, in order, none lost, each acknowledged; then, with the
# floor at rest and the host connected, the N interfaces' CPU over IDLE
# seconds and their memory are measured and printed (docs/gem-floor.md).
#
#   scripts/gem-floor.sh [N [IDLE]]     N handlers (default 64), IDLE s (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
n="${1:-64}" idle="${2:-10}"
case "$n" in ''|*[!0-9]*) echo "gem-floor.sh: N is a number of handlers, 1..1024" >&2; exit 2 ;; esac
case "$idle" in ''|*[!0-9]*) echo "gem-floor.sh: IDLE is a number of seconds" >&2; exit 2 ;; esac
if [ "$n" -lt 1 ] || [ "$n" -gt 1024 ]; then
  echo "gem-floor.sh: N is a number of handlers, 1..1024" >&2
  exit 2
fi
scripts/setup-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target orx-programs
bin=build/release/bin
# Each orx-gem and each simulator holds a few descriptors; the host one per handler.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
exec timeout --kill-after=10 $((300 + n)) tests/gem_interop/run_floor.sh build/secs4js \
  "$bin/orx-gem" "$bin/orx-regsvr" build/release/lib/ORX.so "$bin/orx-handler-sim" \
  tests/gem_interop/floor_host.mjs sim/scenarios/floor-lot.sml "$n" "$idle"
