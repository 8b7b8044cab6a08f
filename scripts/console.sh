#!/usr/bin/env bash
# Registers the built ORX control in a class registry inside the build tree and
# starts the test console OrxConsole with the given arguments.
#
#   scripts/console.sh [--link [--reports]] [--tour DIR]
#
# --reports (with --link, simulated board) has the handler simulator send one
# of each handler report, so the console's edits show every report's event.
# ORX_BUILD_DIR names the build tree (default build/release). Without a display
# (neither DISPLAY nor WAYLAND_DISPLAY set) the console runs on Qt's offscreen
# platform and takes its tour: it presses every button, prints what each edit
# shows and saves a picture of each sheet as a PNG.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${ORX_BUILD_DIR:-build/release}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac

module="$build/lib/ORX.so"
regsvr="$build/bin/orx-regsvr"
console="$build/bin/OrxConsole"
for f in "$module" "$regsvr" "$console"; do
  if [ ! -f "$f" ]; then
    echo "console.sh: $f is missing; build first (cmake --preset release && cmake --build --preset release)" >&2
    exit 1
  fi
done

# The class registry of this build tree; the control registers itself there.
export ORX_COM_REGISTRY="$build/registry"
mkdir -p "$ORX_COM_REGISTRY"
"$regsvr" -s "$module"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  tour="$build/console-tour"
  args=("$@")
  for a in "$@"; do
    case "$a" in --tour|--tour=*) tour="" ;; esac
  done
  echo "No display: running OrxConsole offscreen."
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$build/runtime"
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
  fi
  if [ -n "$tour" ]; then
    args+=(--tour "$tour")
  fi
  QT_QPA_PLATFORM=offscreen "$console" "${args[@]}"
  if [ -n "$tour" ]; then
    echo "Pictures of the console's sheets: $tour/sheet-1.png .. $tour/sheet-4.png" \
         "(About box: $tour/about.png)"
  fi
else
  exec "$console" "$@"
fi
