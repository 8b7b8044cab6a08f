#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, ASan+UBSan) and runs every fuzz
# target over its seed corpus for a bounded time. Fails on any finding (a
# crash, a sanitizer report, a failed check, a leak, a hang or running out
# of memory) and shows how to reproduce it.
#
#   scripts/fuzz.sh [SECONDS [TARGET...]]   SECONDS per target (default 30),
#                                           every target unless some are named
#   scripts/fuzz.sh --seeds                 rewrites the generated seeds in fuzz/corpus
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
failed=()
for target in "${targets[@]}"; do
  dir="$runs/$target"
  mkdir -p "$dir/corpus"
  rm -f "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* "$dir"/slow-unit-*
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192
           -print_final_stats=1 -artifact_prefix="$dir/")
  if [ -f "fuzz/dict/$target.dict" ]; then options+=(-dict="fuzz/dict/$target.dict"); fi
  log="$runs/$target.log"
  status=0
  timeout --kill-after=30 $((seconds + 120)) "build/fuzz/bin/fuzz_$target" "${options[@]}" \
    "$dir/corpus" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  findings=$(find "$dir" -maxdepth 1 -type f \
               \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \))
  if [ "$status" -ne 0 ] || [ -n "$findings" ]; then
    failed+=("$target")
    echo "fuzz_$target: FINDING (exit $status) after ${executions:-?} executions"
    tail -n 60 "$log"
    for f in $findings; do
      echo "  reproduce: build/fuzz/bin/fuzz_$target $f"
    done
  else
    echo "fuzz_$target: ${executions:-?} executions in ${seconds} s, no finding"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
