#!/usr/bin/env bash
# The first run as a user with a display sees it, on a virtual display (Xvfb):
# scripts/run.sh with no argument of its own plays the lot run with the
# simulator's prompt in the terminal and the console in its windows. The
# console's tour, once the lot has ended (--until Stop=1), prints what its
# edits show and how many rows its event log holds, and pictures its windows
# as the display drew them (build/release/first-run/tour/*.png); then the
# prompt gets "quit", which ends the simulator and the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
out="$(pwd)/build/release/first-run"
rm -rf "$out"
mkdir -p "$out"

if [ -z "${ORX_FIRST_RUN_DISPLAY:-}" ]; then
  exec env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ORX_FIRST_RUN_DISPLAY=1 xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "$0" "$@"
fi

fail() {
  echo "test-first-run: $*" >&2
  [ -f "$out/run.out" ] && tail -n 40 "$out/run.out" >&2
  exit 1
}

# The simulator's prompt: a pipe held open here until the tour has ended.
mkfifo "$out/prompt"
scripts/run.sh --tour "$out/tour" --until Stop=1 <"$out/prompt" >"$out/run.out" 2>&1 &
run=$!
exec 3>"$out/prompt"
trap 'exec 3>&-; kill "$run" 2>/dev/null || true' EXIT

# The tour's last line names the event log's picture; the build may come first.
for _ in $(seq 1200); do
  grep -q "^picture: .*/event-log.png$" "$out/run.out" && break
  kill -0 "$run" 2>/dev/null || break
  sleep 0.5
done
grep -q "^picture: .*/event-log.png$" "$out/run.out" || fail "the console's tour did not end"
echo quit >&3
exec 3>&-
rc=0
wait "$run" || rc=$?
trap - EXIT
[ "$rc" -eq 0 ] || fail "scripts/run.sh ended with $rc"

grep -q "^The handler simulator's prompt follows" "$out/run.out" ||
  fail "the run took no display: the simulator's prompt is missing"
for line in "Dtmgr_3: 322" "Dtmgr_4: 12345" "Start: 1" "Display_5: 322" "Lotend2: 322" \
            "Lotend3: 500" "Stop: 1" "event log: 8 rows"; do
  grep -qx "$line" "$out/run.out" || fail "the lot run's \"$line\" is missing"
done
grep -q "^S2F117 W$" "$out/run.out" || fail "the simulator's trace lacks the lot end"
for picture in sheet-1 sheet-2 trace event-log; do
  [ -s "$out/tour/$picture.png" ] || fail "no picture $out/tour/$picture.png"
done
echo "test-first-run: the lot run showed in the console's windows (pictures in $out/tour)"
