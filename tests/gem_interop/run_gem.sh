#!/usr/bin/env bash
# orx-gem against secs4js: the control registered in a scratch class
# registry, the handler simulator on a board socket (its statements from a
# FIFO the host script writes to), orx-gem on a free port, then the host
# script (gem_host.mjs). Prints the traces when it fails.
#
#   tests/gem_interop/run_gem.sh SECS4JS_DIR ORX_GEM REGSVR MODULE HANDLER_SIM SCRIPT
set -uo pipefail
dir="$1" gem="$2" regsvr="$3" module="$4" handlersim="$5" script="$6"
here="$(dirname "$0")"
"$here/secs4js.sh" "$dir" || exit $?

work="$(mktemp -d "${TMPDIR:-/tmp}/orx-gem-interop.XXXXXX")"
export ORX_COM_REGISTRY="$work/registry"
mkdir -p "$ORX_COM_REGISTRY"
"$regsvr" -s "$module" >/dev/null || { echo "run_gem: registering the control failed"; exit 1; }
unset ORX_TRACE
mkfifo "$work/sim.in"
"$handlersim" --trace "$work/handler.sml" "unix:$work/board.sock" <"$work/sim.in" \
  >"$work/handler.out" 2>&1 &
simpid=$!
exec 3>"$work/sim.in"  # the simulator reads while this stays open
for _ in $(seq 200); do [ -S "$work/board.sock" ] && break; sleep 0.05; done

ORX_BOARD="unix:$work/board.sock" "$gem" --listen tcp:127.0.0.1:0 --trace "$work/gem.sml" --state "$work/gem-state.db" \
  </dev/null >"$work/gem.out" 2>"$work/gem.err" &
gempid=$!
port=""
for _ in $(seq 200); do
  port="$(sed -n 's/.*serving GEM over HSMS, passive tcp:127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/gem.err")"
  [ -n "$port" ] && break
  kill -0 "$gempid" 2>/dev/null || break
  sleep 0.05
done
status=1
if [ -n "$port" ]; then
  SECS4JS_DIR="$dir" timeout 90 node "$script" "$port" "$work/sim.in"
  status=$?
else
  echo "run_gem: orx-gem named no port"
fi
kill -TERM "$gempid" 2>/dev/null
wait "$gempid"
gemstatus=$?
echo quit >&3
exec 3>&-
wait "$simpid" 2>/dev/null
if [ "$status" -eq 0 ] && [ "$gemstatus" -ne 0 ]; then
  echo "run_gem: orx-gem ended with $gemstatus on SIGTERM"
  status=1
fi
if [ "$status" -ne 0 ]; then
  for f in gem.err gem.out gem.sml handler.out; do
    echo "--- $f"
    tail -n 200 "$work/$f" 2>/dev/null
  done
fi
rm -rf "$work"
exit "$status"
