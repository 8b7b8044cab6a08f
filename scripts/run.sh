#!/usr/bin/env bash
# Builds ORX and shows it working against the simulated handler.
#
#   scripts/run.sh [--sim] [console arguments]
#
# It builds the module and every program (the target orx-programs: OrxConsole,
# orx-regsvr, orx-board-server, orx-handler-sim, orx-handler-server,
# orx-password-digest, orx-link-demo) into build/release, not the tests.
# --sim also plays a short lot run against the console over a board socket
# (see scripts/console.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target orx-programs
exec scripts/console.sh "$@"
