#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, ASan+UBSan) and runs every fuzz
# target over its seed corpus for a bounded time. Fails on any finding (a
# crash, a sanitizer report, a failed check, a leak, a hang or running out
# of memory) and shows how to reproduce it.
#
#   scripts/fuzz.sh [-j JOBS] [SECONDS [TARGET...]]
#                                 SECONDS per target (default 30), every target
#                                 unless some are named, JOBS targets at a time
#                                 (default 1)
#   scripts/fuzz.sh --seeds       rewrites the generated seeds in fuzz/corpus
#
# Inputs the runs find go to build/fuzz/runs/TARGET/corpus (kept between
# runs), findings to build/fuzz/runs/TARGET/, each run's output to
# build/fuzz/runs/TARGET.log.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh fuzz
cmake --preset fuzz >/dev/null
if [ "${1:-}" = "--seeds" ]; then
  cmake --build --preset fuzz --target fuzz_seeds
  build/fuzz/bin/fuzz_seeds fuzz/corpus
  exit 0
fi

jobs=1
if [ "${1:-}" = "-j" ]; then
  jobs="$2"
  shift 2
fi
seconds="${1:-30}"
shift || true
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(grep -l '^extern "C" int LLVMFuzzerTestOneInput' fuzz/*.cpp |
                          xargs -n1 basename | sed 's/\.cpp$//' | sort)
fi
cmake --build --preset fuzz --target fuzzers

runs=build/fuzz/runs

# Runs one target; its verdict goes to $runs/TARGET.result (0 or 1) and its
# summary line to $runs/TARGET.summary.
run_target() {
  local target="$1" dir="$runs/$1" log="$runs/$1.log" status=0
  mkdir -p "$dir/corpus"
  rm -f "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* "$dir"/slow-unit-*
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192
                 -print_final_stats=1 -artifact_prefix="$dir/")
  if [ -f "fuzz/dict/$target.dict" ]; then options+=(-dict="fuzz/dict/$target.dict"); fi
  timeout --kill-after=30 $((seconds + 120)) "build/fuzz/bin/fuzz_$target" "${options[@]}" \
    "$dir/corpus" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  local executions findings
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  findings=$(find "$dir" -maxdepth 1 -type f \
               \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \))
  if [ "$status" -ne 0 ] || [ -n "$findings" ]; then
    {
      echo "fuzz_$target: FINDING (exit $status) after ${executions:-?} executions"
      tail -n 60 "$log"
      for f in $findings; do echo "  reproduce: build/fuzz/bin/fuzz_$target $f"; done
    } >"$runs/$target.summary"
    echo 1 >"$runs/$target.result"
  else
    echo "fuzz_$target: ${executions:-?} executions in ${seconds} s, no finding" \
      >"$runs/$target.summary"
    echo 0 >"$runs/$target.result"
  fi
}

mkdir -p "$runs"
running=0
for target in "${targets[@]}"; do
  rm -f "$runs/$target.result" "$runs/$target.summary"
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait || true

failed=()
for target in "${targets[@]}"; do
  cat "$runs/$target.summary" 2>/dev/null || echo "fuzz_$target: no result"
  if [ "$(cat "$runs/$target.result" 2>/dev/null)" != 0 ]; then failed+=("$target"); fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
