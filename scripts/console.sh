#!/usr/bin/env bash
# Registers the built ORX control in a class registry inside the build tree and
# starts the test console OrxConsole with the given arguments.
#
#   scripts/console.sh [--sim] [--link [--reports]] [--trace] [--log] [--tour DIR [--until EDIT=TEXT]]
#
# --reports (with --link, simulated board) has the handler simulator send one
# of each handler report, so the console's edits show every report's event.
# --sim starts the handler simulator program (orx-handler-sim) on a board
# socket with the lot-run scenario (sim/scenarios/lot-run.sml) and the
# console on the same socket with its link, its trace window and its event
# log: the handler announces itself, then starts, shows its device count,
# ends the lot and stops. With a display the simulator's prompt stays in this
# terminal (type "help"; "quit" ends both); without one the console waits for
# the lot run's last event, then takes its tour.
# ORX_BUILD_DIR names the build tree (default build/release). Without a display
# (neither DISPLAY nor WAYLAND_DISPLAY set) the console runs on Qt's offscreen
# platform and takes its tour: it presses every button, prints what each edit
# shows and saves a picture of each sheet as a PNG.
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
console="$build/bin/OrxConsole"
handlersim="$build/bin/orx-handler-sim"
needed=("$module" "$regsvr" "$console")
[ -n "$sim" ] && needed+=("$handlersim")
for f in "${needed[@]}"; do
  if [ ! -f "$f" ]; then
    echo "console.sh: $f is missing; build first (cmake --preset release && cmake --build --preset release)" >&2
    exit 1
  fi
done

# The class registry of this build tree; the control registers itself there.
export ORX_COM_REGISTRY="$build/registry"
mkdir -p "$ORX_COM_REGISTRY"
"$regsvr" -s "$module"

headless=""
[ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && headless=1

if [ -n "$sim" ]; then
  # The board socket lives in a folder of its own (a socket path must be short).
  simdir="$(mktemp -d "${TMPDIR:-/tmp}/orx-sim.XXXXXX")"
  socket="$simdir/board.sock"
  scenario="$root/sim/scenarios/lot-run.sml"
  export ORX_BOARD="unix:$socket"
  export ORX_TRACE="$build/orx-trace.sml"
  : > "$ORX_TRACE"
  chmod 600 "$ORX_TRACE"
  args=(--link --trace --log "${args[@]}")
  if [ -n "$headless" ]; then
    # The lot run's last event: the stop report's 1 in the Stop edit.
    args+=(--until Stop=1)
    simlog="$build/handler-sim.log"
    "$handlersim" --no-prompt --scenario "$scenario" "unix:$socket" >"$simlog" 2>&1 &
  else
    echo "The handler simulator's prompt follows; \"help\" lists its commands, \"quit\" ends it."
    ( for _ in $(seq 200); do [ -S "$socket" ] && break; sleep 0.05; done
      exec "$console" "${args[@]}" ) &
    consolepid=$!
    trap 'kill "$consolepid" 2>/dev/null || true; rm -rf "$simdir"' EXIT
    "$handlersim" --scenario "$scenario" "unix:$socket"
    exit 0
  fi
  simpid=$!
  trap 'kill "$simpid" 2>/dev/null || true; wait "$simpid" 2>/dev/null || true; rm -rf "$simdir"' EXIT
  for _ in $(seq 200); do [ -S "$socket" ] && break; sleep 0.05; done
  if [ ! -S "$socket" ]; then
    echo "console.sh: the handler simulator did not start:" >&2
    cat "$simlog" >&2
    exit 1
  fi
fi

if [ -n "$headless" ]; then
  tour="$build/console-tour"
  for a in "${args[@]}"; do
    case "$a" in --tour|--tour=*) tour="" ;; esac
  done
  if [ -n "$sim" ]; then
    echo "No display: running OrxConsole offscreen; once the lot run has ended (Stop 1) it" \
         "prints what its edits show and saves pictures of its windows."
  else
    echo "No display: running OrxConsole offscreen."
  fi
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$build/runtime"
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
  fi
  if [ -n "$tour" ]; then
    # The script's own folder starts empty, so every picture is from this run.
    rm -rf "$tour"
    args+=(--tour "$tour")
  fi
  rc=0
  # The offscreen platform's notes on window sizes say nothing to a reader.
  QT_QPA_PLATFORM=offscreen "$console" "${args[@]}" \
    2> >(grep -v "^This plugin does not support propagateSizeHints()$" >&2) || rc=$?
  if [ -n "$tour" ]; then
    echo "Pictures of the console's sheets: $tour/sheet-1.png .. $tour/sheet-4.png" \
         "(About box: $tour/about.png)"
    echo "Pictures of its windows: $tour/event-log.png, $tour/page-browser.png," \
         "$tour/statistics.png"
  fi
  if [ -n "$sim" ]; then
    echo "The control's trace: $ORX_TRACE${tour:+ (its window: $tour/trace.png)};" \
         "the handler simulator's trace: $simlog"
  fi
  exit "$rc"
else
  exec "$console" "${args[@]}"
fi
