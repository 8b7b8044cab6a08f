#!/usr/bin/env bash
# The console's tour with a GEM host on secs4js, its GEM window pictured in
# a live session: the control registered in a scratch class registry, the
# handler simulator on a board socket (its statements from a FIFO the host
# script writes to), OrxConsole --gem --tour offscreen, and the host script
# (gem_host.mjs ... terminal): it selects, establishes communications,
# defines, links and enables a report, has the handler run a lot, takes its
# events and sends the operator a terminal text. The tour waits for the lot's
# end (--until Stop=1) and for that text (--tour-gem-wait) before it
# pictures the GEM window. Checks that the console and the host ended well
# and the tour's GEM line is a communicating host's; prints the outputs when
# not.
#
#   tests/gem_interop/run_console.sh SECS4JS_DIR CONSOLE REGSVR MODULE HANDLER_SIM SCRIPT [PORT [TOUR_DIR]]
#
# PORT: the console's HSMS port on 127.0.0.1 (default 0: a free one); the
# GEM window shows it. TOUR_DIR: where the tour's pictures stay (default: a
# scratch folder, removed).
set -uo pipefail
dir="$1" console="$2" regsvr="$3" module="$4" handlersim="$5" script="$6"
port="${7:-0}" tour="${8:-}"
here="$(dirname "$0")"
"$here/secs4js.sh" "$dir" || exit $?

work="$(mktemp -d "${TMPDIR:-/tmp}/orx-console-gem.XXXXXX")"
[ -n "$tour" ] || tour="$work/tour"
export ORX_COM_REGISTRY="$work/registry"
mkdir -p "$ORX_COM_REGISTRY"
"$regsvr" -s "$module" >/dev/null || { echo "run_console: registering the control failed"; exit 1; }
unset ORX_TRACE DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
mkfifo "$work/sim.in"
"$handlersim" --trace "$work/handler.sml" "unix:$work/board.sock" <"$work/sim.in" \
  >"$work/handler.out" 2>&1 &
simpid=$!
exec 3>"$work/sim.in"  # the simulator reads while this stays open
for _ in $(seq 200); do [ -S "$work/board.sock" ] && break; sleep 0.05; done

# The lot run's last event (Stop 1), then the host's terminal text.
ORX_BOARD="unix:$work/board.sock" "$console" --gem "tcp:127.0.0.1:$port" --state "$work/state.db" \
  --tour "$tour" --until Stop=1 --tour-gem-wait 60 </dev/null >"$work/console.out" 2>"$work/console.err" &
consolepid=$!
served=""
for _ in $(seq 400); do
  served="$(sed -n 's/.*serving GEM over HSMS, passive tcp:127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/console.err")"
  [ -n "$served" ] && break
  kill -0 "$consolepid" 2>/dev/null || break
  sleep 0.05
done
status=1
if [ -n "$served" ]; then
  SECS4JS_DIR="$dir" timeout 90 node "$script" "$served" "$work/sim.in" terminal \
    >"$work/host.out" 2>&1
  status=$?
  [ "$status" -eq 0 ] || echo "run_console: the host ended with $status"
else
  echo "run_console: the console named no port"
fi
# The host ends once the tour has closed the connection; a host that failed
# leaves the tour waiting, so it is stopped.
[ "$status" -eq 0 ] || kill -TERM "$consolepid" 2>/dev/null
wait "$consolepid"
consolestatus=$?
echo quit >&3
exec 3>&-
wait "$simpid" 2>/dev/null
if [ "$status" -eq 0 ] && [ "$consolestatus" -ne 0 ]; then
  echo "run_console: the console ended with $consolestatus"
  status=1
fi
# The tour's GEM line: a host communicating with the console, online remote,
# nothing spooled.
line='gem: communicating, online remote, spooling inactive, 0 spooled (0 in all)'
if [ "$status" -eq 0 ] && ! grep -qxF "$line" "$work/console.out"; then
  echo "run_console: the tour's GEM line is not \"$line\""
  status=1
fi
if [ "$status" -eq 0 ] && [ ! -s "$tour/gem.png" ]; then
  echo "run_console: no $tour/gem.png"
  status=1
fi
if [ "$status" -eq 0 ]; then
  cat "$work/host.out"
  grep '^gem: ' "$work/console.out"
  echo "run_console: the GEM window with the host's terminal text: $tour/gem.png"
else
  for f in console.out console.err host.out handler.out; do
    echo "--- $f"
    tail -n 200 "$work/$f" 2>/dev/null
  done
fi
rm -rf "$work"
exit "$status"
