#!/usr/bin/env bash
# The HSMS side against secs4js: starts hsms_peer, runs the node host script
# against the port it names, ends the peer.
#
#   tests/gem_interop/run_peer.sh SECS4JS_DIR PEER SCRIPT
set -uo pipefail
dir="$1" peer="$2" script="$3"
here="$(dirname "$0")"
"$here/secs4js.sh" "$dir" || exit $?

work="$(mktemp -d "${TMPDIR:-/tmp}/orx-hsms-interop.XXXXXX")"
mkfifo "$work/in"
"$peer" "$work/trace.sml" <"$work/in" >"$work/out" 2>"$work/err" &
pid=$!
exec 3>"$work/in"  # the peer runs while this stays open
port=""
for _ in $(seq 100); do
  port="$(sed -n 's/^port //p' "$work/out")"
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
status=1
if [ -n "$port" ]; then
  SECS4JS_DIR="$dir" timeout 60 node "$script" "$port"
  status=$?
else
  echo "run_peer: the peer named no port"
  cat "$work/err"
fi
exec 3>&-
wait "$pid" || status=1
if [ "$status" -ne 0 ]; then
  echo "--- the peer's trace"
  cat "$work/trace.sml"
fi
rm -rf "$work"
exit "$status"
