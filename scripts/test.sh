#!/usr/bin/env bash
# Builds and runs the whole test suite. Optional argument: a preset
# (debug, asan, tsan, release); default debug.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-debug}"
scripts/setup-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
export QT_QPA_PLATFORM=offscreen
ctest --preset "$preset" -j2
