#!/usr/bin/env bash
# Builds ORX and shows the factory side working: the handler simulator plays
# the handler on a board socket, orx-gem serves GEM over HSMS-SS for it on a
# free loopback port, and a GEM host written on the published library
# secs4js (npm, installed into build/secs4js on first use) drives it: it
# selects, establishes communications, reads status variables, defines,
# links and enables a report, receives the events of a lot run the
# simulator plays (Start, LotEnd, Stop) and sends the remote command START.
# Each step the host takes is printed; on a failure the traces are printed.
#
#   scripts/gem-demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target orx-programs
bin=build/release/bin
exec tests/gem_interop/run_gem.sh build/secs4js "$bin/orx-gem" "$bin/orx-regsvr" \
  build/release/lib/ORX.so "$bin/orx-handler-sim" tests/gem_interop/gem_host.mjs
