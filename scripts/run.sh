#!/usr/bin/env bash
# Builds ORX and shows it working against the simulated handler.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target ORX orx-regsvr OrxConsole
exec scripts/console.sh "$@"
