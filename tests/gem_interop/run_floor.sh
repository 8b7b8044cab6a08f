#!/usr/bin/env bash
# A floor of handlers: N handler simulators (each on its own board socket,
# playing sim/scenarios/floor-lot.sml), N orx-gem (each on its own simulated
# handler and its own free loopback port) and one GEM host on secs4js
# (floor_host.mjs) connected to all N, which runs a lot on every handler at
# once and checks its events. Then, with the host still connected and the
# floor at rest, it measures the N interfaces' CPU over IDLE seconds
# (utime+stime from /proc/PID/stat, and the scheduler's run time from
# /proc/PID/schedstat, as % of one core; per thread: the host thread, the
# link thread, the HSMS thread) and their memory (RSS from /proc/PID/status,
# PSS from /proc/PID/smaps_rollup), and prints the figures. The exit status
# is the host's checks' (the figures are reported, never judged: speed is
# for the benchmarks and the note). Every child ends with the script.
# ORX_FLOOR_PIN=1 puts each handler simulator and its orx-gem on one CPU of
# their own (taskset, CPU i modulo the CPUs here), so that the board's round
# trip every 3 ms wakes its peer on the same CPU rather than across CPUs.
#
#   tests/gem_interop/run_floor.sh SECS4JS_DIR ORX_GEM REGSVR MODULE HANDLER_SIM HOST_SCRIPT SCENARIO N [IDLE]
set -uo pipefail
dir="$1" gem="$2" regsvr="$3" module="$4" handlersim="$5" script="$6" scenario="$7"
n="${8:-64}" idle="${9:-10}"
here="$(dirname "$0")"
"$here/secs4js.sh" "$dir" || exit $?

work="$(mktemp -d "${TMPDIR:-/tmp}/orx-gem-floor.XXXXXX")"
sims=() gems=() hostpid=""
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  local pids=("${gems[@]}" "${sims[@]}")
  [ -n "$hostpid" ] && pids+=("$hostpid")
  [ "${#pids[@]}" -gt 0 ] && kill -TERM "${pids[@]}" 2>/dev/null
  for _ in $(seq 50); do
    local alive=0
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1 && break; done
    [ "$alive" = 0 ] && break
    sleep 0.1
  done
  [ "${#pids[@]}" -gt 0 ] && kill -KILL "${pids[@]}" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export ORX_COM_REGISTRY="$work/registry"
mkdir -p "$ORX_COM_REGISTRY"
"$regsvr" -s "$module" >/dev/null || { echo "run_floor: registering the control failed"; exit 1; }

show() {  # the last lines of handler i's files, on a failure
  for f in "$work/gem$1.err" "$work/gem$1.sml" "$work/link$1.sml" "$work/sim$1.out" "$work/sim$1.sml"; do
    echo "--- $f"
    tail -n 400 "$f" 2>/dev/null
  done
}

pin=()
cpus=$(nproc)
started=$(date +%s.%N)
for i in $(seq 0 $((n - 1))); do
  [ "${ORX_FLOOR_PIN:-}" = 1 ] && pin=(taskset -c $((i % cpus)))
  "${pin[@]}" "$handlersim" --no-prompt --scenario "$scenario" --trace "$work/sim$i.sml" \
    "unix:$work/board$i.sock" \
    </dev/null >"$work/sim$i.out" 2>&1 &
  sims+=($!)
done
for i in $(seq 0 $((n - 1))); do
  for _ in $(seq 400); do [ -S "$work/board$i.sock" ] && break; sleep 0.05; done
  [ -S "$work/board$i.sock" ] || { echo "run_floor: handler $i serves no board"; show "$i"; exit 1; }
done
for i in $(seq 0 $((n - 1))); do
  [ "${ORX_FLOOR_PIN:-}" = 1 ] && pin=(taskset -c $((i % cpus)))
  ORX_BOARD="unix:$work/board$i.sock" ORX_TRACE="$work/link$i.sml" "${pin[@]}" "$gem" --listen tcp:127.0.0.1:0 \
    --trace "$work/gem$i.sml" --state "$work/state$i.db" </dev/null >"$work/gem$i.out" 2>"$work/gem$i.err" &
  gems+=($!)
done
: >"$work/ports"
for i in $(seq 0 $((n - 1))); do
  port=""
  for _ in $(seq 400); do
    port="$(sed -n 's/.*serving GEM over HSMS, passive tcp:127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/gem$i.err")"
    [ -n "$port" ] && break
    kill -0 "${gems[$i]}" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$port" ] || { echo "run_floor: orx-gem $i named no port"; show "$i"; exit 1; }
  echo "$port" >>"$work/ports"
done
printf 'run_floor: %d handler simulators and %d orx-gem up in %s s\n' "$n" "$n" \
  "$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')"

SECS4JS_DIR="$dir" node "$script" "$work/ports" >"$work/host.out" 2>&1 &
hostpid=$!
bound=$((90 + n / 2))
for _ in $(seq $((bound * 10))); do
  grep -q '^floor_host: idle' "$work/host.out" && break
  kill -0 "$hostpid" 2>/dev/null || break
  sleep 0.1
done
cat "$work/host.out"
if ! grep -q '^floor_host: idle' "$work/host.out"; then
  kill -0 "$hostpid" 2>/dev/null && echo "run_floor: the host did not finish within $bound s"
  # The handlers the host names, else the first and the last.
  named=$(sed -n 's/^floor_host: handler \([0-9]*\).*/\1/p' "$work/host.out" | head -n 3)
  for i in ${named:-0 $((n - 1))}; do show "$i"; done
  exit 1
fi

# ---- the floor at rest: CPU and memory ----------------------------------------------------
hz=$(getconf CLK_TCK)
ticks() {  # utime+stime of the processes named, in clock ticks
  local t=0 p
  for p in "$@"; do t=$((t + $(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null || echo 0))); done
  echo "$t"
}
# The scheduler's run time (ns) of every thread of the orx-gem processes, by
# role: host (the main thread), hsms (the thread named gem-hsms), link (the
# control's link thread: the one other).
runtimes() {
  local p t host=0 hsms=0 link=0 v
  for p in "${gems[@]}"; do
    for t in /proc/"$p"/task/*; do
      v=$(awk '{print $1}' "$t/schedstat" 2>/dev/null || echo 0)
      if [ "${t##*/}" = "$p" ]; then host=$((host + v))
      elif [ "$(cat "$t/comm" 2>/dev/null)" = gem-hsms ]; then hsms=$((hsms + v))
      else link=$((link + v)); fi
    done
  done
  echo "$host $hsms $link"
}
sleep 1  # the last acknowledgements and replies settle
g0=$(ticks "${gems[@]}") s0=$(ticks "${sims[@]}") h0=$(ticks "$hostpid")
read -r rh0 rs0 rl0 <<<"$(runtimes)"
sleep "$idle"
g1=$(ticks "${gems[@]}") s1=$(ticks "${sims[@]}") h1=$(ticks "$hostpid")
read -r rh1 rs1 rl1 <<<"$(runtimes)"
pct() {  # clock ticks over the idle time, as % of one core
  awk -v t="$1" -v hz="$hz" -v s="$idle" 'BEGIN { printf "%.1f", 100 * t / (hz * s) }'
}
pctns() {  # ns of run time over the idle time, as % of one core, divided by ${2:-1}
  awk -v t="$1" -v s="$idle" -v k="${2:-1}" 'BEGIN { printf "%.3f", t / (s * 1e7 * k) }'
}
rss=0 pss=0
for p in "${gems[@]}"; do
  rss=$((rss + $(awk '/^VmRSS:/ {print $2}' "/proc/$p/status")))
  pss=$((pss + $(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup")))
done
all=$(( (rh1 - rh0) + (rs1 - rs0) + (rl1 - rl0) ))
echo "run_floor: the floor at rest for $idle s, the host connected (linktest every 30 s):"
echo "run_floor:   $n orx-gem CPU together: $(pct $((g1 - g0))) % of one core (utime+stime)," \
     "$(pctns "$all") % (run time); goal <= 64 % for 64"
echo "run_floor:   per orx-gem: $(pctns "$all" "$n") % of one core; its threads:" \
     "link $(pctns $((rl1 - rl0)) "$n") %, host $(pctns $((rh1 - rh0)) "$n") %," \
     "HSMS $(pctns $((rs1 - rs0)) "$n") %"
echo "run_floor:   $n orx-gem memory together: RSS $((rss / 1024)) MiB, PSS $((pss / 1024)) MiB;" \
     "per orx-gem: RSS $((rss / n)) KiB, PSS $((pss / n)) KiB"
echo "run_floor:   beside them: the $n handler simulators $(pct $((s1 - s0))) % of one core," \
     "the host (node) $(pct $((h1 - h0))) %"

# ---- the end: the host closes its sessions, then every interface ends on SIGTERM ----------
kill -TERM "$hostpid"
wait "$hostpid"
status=$?
hostpid=""
[ "$status" -eq 0 ] || echo "run_floor: the host ended with $status"
kill -TERM "${gems[@]}" 2>/dev/null
bad=0
for i in "${!gems[@]}"; do
  wait "${gems[$i]}"
  code=$?
  if [ "$code" -ne 0 ]; then
    [ "$bad" -lt 3 ] && { echo "run_floor: orx-gem $i ended with $code on SIGTERM"; show "$i"; }
    bad=$((bad + 1))
  fi
done
gems=()
[ "$bad" -eq 0 ] || status=1
exit "$status"
