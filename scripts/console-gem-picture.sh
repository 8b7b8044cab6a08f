#!/usr/bin/env bash
# Builds ORX and makes docs/console-gem.png: the console's GEM window in a
# live session, from its tour. The handler simulator plays the handler on a
# board socket, OrxConsole serves GEM on tcp:127.0.0.1:PORT (default 5000,
# so the picture names the usual port) and takes its tour offscreen, and a
# GEM host on the published library secs4js (npm, installed into
# build/secs4js on first use) selects, establishes communications, defines,
# links and enables a report, has the handler run a lot, takes its events and
# sends the operator a terminal text. The tour waits for the lot's end and
# that text (OrxConsole --until Stop=1 --tour-gem-wait) before it pictures the
# window; its pictures stay in build/release/console-gem-tour.
#
#   scripts/console-gem-picture.sh [PORT]
set -euo pipefail
cd "$(dirname "$0")/.."
port="${1:-5000}"
scripts/setup-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target orx-programs
bin=build/release/bin
tour=build/release/console-gem-tour
tests/gem_interop/run_console.sh build/secs4js "$bin/OrxConsole" "$bin/orx-regsvr" \
  build/release/lib/ORX.so "$bin/orx-handler-sim" tests/gem_interop/gem_host.mjs "$port" "$tour"
cp "$tour/gem.png" docs/console-gem.png
echo "docs/console-gem.png: $tour/gem.png"
