#!/usr/bin/env bash
# Builds ORX and shows it working against the simulated handler.
#
#   scripts/run.sh [--sim] [console arguments]
#
# --sim also builds the handler simulator program and plays a short lot run
# against the console over a board socket (see scripts/console.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(ORX orx-regsvr OrxConsole)
for a in "$@"; do
  [ "$a" = "--sim" ] && targets+=(orx-handler-sim)
done
scripts/setup-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target "${targets[@]}"
exec scripts/console.sh "$@"
