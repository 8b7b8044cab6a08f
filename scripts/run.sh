#!/usr/bin/env bash
# Builds ORX and shows it working against the simulated handler.
#
#   scripts/run.sh [--sim] [console arguments]   the lot run (the default)
#   scripts/run.sh --console [console arguments] the console alone
#
# It builds the module and every program (the target orx-programs, the
# README's "Programs") into build/release, not the tests. Then, by default,
# the handler simulator plays a short lot run over a board socket and the
# console shows it: its link on that socket, its trace window and its event
# log open (scripts/console.sh --sim). Without a display the console takes
# its tour offscreen once the lot has ended, prints what its edits show and
# saves pictures of its windows. --console starts the console with only the
# console arguments given: none is the console without its link; "--console
# --link --reports" has the module's own simulated handler send one of each
# report.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(--sim)
case "${1:-}" in
  --console) mode=(); shift ;;
  --sim) shift ;;
esac
scripts/setup-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target orx-programs
exec scripts/console.sh "${mode[@]}" "$@"
