#!/usr/bin/env bash
# Builds the libFuzzer targets (clang) and runs each for SECONDS (default 60).
# Usage: scripts/fuzz.sh [seconds] [target-name...]
# Every run's whole log is kept in build/fuzz/logs/<target>.log, and the input that failed in
# build/fuzz/crashes/<target>/. Exits non-zero when any target failed (a crash, a sanitizer report,
# an input slower than the time-out, or a leak).
set -euo pipefail
cd "$(dirname "$0")/.."
secs="${1:-60}"; shift || true
per_input_timeout="${KV_FUZZ_TIMEOUT:-10}"  # seconds one input may take
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
bash scripts/setup.sh
cmake --preset default >/dev/null && cmake --build --preset default --target generated
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "${f%.cpp}")"); done
fi
mkdir -p build/fuzz/logs
failed=()
for t in "${targets[@]}"; do
  short="${t#fuzz_}"
  work="build/fuzz/corpus-work/$short"
  crashes="build/fuzz/crashes/$t"
  log="build/fuzz/logs/$t.log"
  mkdir -p "$work" "$crashes"
  # libFuzzer stops at a corpus folder that does not exist; not every target has both kinds of seeds.
  seeds=()
  for d in "fuzz/corpus/$short" "build/default/generated/corpus/$short"; do
    if [ -d "$d" ]; then seeds+=("$d"); fi
  done
  echo "== $t for ${secs}s (log: $log)"
  status=0
  "build/fuzz/fuzz/$t" -max_total_time="$secs" -timeout="$per_input_timeout" -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$work" "${seeds[@]}" >"$log" 2>&1 || status=$?
  tail -n 12 "$log"
  if [ "$status" -ne 0 ]; then
    echo "!! $t FAILED (exit $status): whole log in $log; failing input in $crashes/:"
    ls -1 "$crashes" | sed 's/^/     /'
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "Failed: ${failed[*]}"
  exit 1
fi
echo "All ${#targets[@]} targets ran ${secs}s without a failure."
