#!/usr/bin/env bash
# Builds the libFuzzer targets (clang) and runs each for SECONDS (default 60) of processor time, KV_FUZZ_JOBS
# targets at once (default 1): on a busy machine a target still gets its whole budget, it just takes longer.
# A full campaign takes (number of targets) x SECONDS / KV_FUZZ_JOBS on free processors, plus the build.
# Usage: scripts/fuzz.sh [seconds] [target-name...]
# KV_JOBS=N caps the build's jobs.
# Every run's whole log is kept in build/fuzz/logs/<target>.log, and the input that failed in
# build/fuzz/crashes/<target>/. Exits non-zero when any target failed (a crash, a sanitizer report,
# an input slower than the time-out, or a leak).
set -euo pipefail
cd "$(dirname "$0")/.."
secs="${1:-60}"; shift || true
per_input_timeout="${KV_FUZZ_TIMEOUT:-10}"  # seconds one input may take
jobs="${KV_FUZZ_JOBS:-1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Inputs as long as each reader's own limit (one byte past it where there is one), so the limit's edge and
# what a large input can make the reader allocate are in reach. Others keep libFuzzer's default.
max_len_of() {
  case "$1" in
    fuzz_stage_file) echo $(( (32 << 20) + 1 )) ;;  # CStageInfo: maxInputBytes 32 MiB
    fuzz_stage_map) echo $(( (256 << 10) + 1 )) ;;  # kMaxStageSelectMapBytes
    # A ZIP's central directory holds at most 65535 entries (about 3 MiB with short names); the download
    # cap (1 GiB) is beyond any fuzzing run.
    fuzz_update_archive) echo $(( 4 << 20 )) ;;
    fuzz_xfile) echo $(( 4 << 20 )) ;;              # XFile::kMaxObjects (2^20) at 3 bytes an object
    fuzz_msgpack_reader) echo $(( 1 << 20 )) ;;     # more elements than any list limit a caller sets
    fuzz_net_sequence) echo 65536 ;;                # the target's own cap: about 40 full packets
    *) echo "" ;;
  esac
}

# shellcheck source-path=SCRIPTDIR source=lib/jobs.sh
. scripts/lib/jobs.sh
# shellcheck source-path=SCRIPTDIR source=lib/locks.sh
. scripts/lib/locks.sh
build_jobs=$(build_jobs fuzz.sh)
# The generated seeds are made in build/default and copied into build/fuzz, whose targets then run: each folder is
# held as scripts/test.sh holds it, build/default (first, as every script takes it) only until its seeds are copied.
lock_build_folder fuzz.sh "$PWD/build/default" 9 8
lock_build_folder fuzz.sh "$PWD/build/fuzz" 7 6
bash scripts/setup.sh 6>&- 7>&- 8>&- 9>&-
cmake --preset default >/dev/null 6>&- 7>&- 8>&- 9>&-
cmake --build --preset default --target generated -j "$build_jobs" 6>&- 7>&- 8>&- 9>&-
rm -rf build/fuzz/generated-corpus && mkdir -p build/fuzz
cp -R build/default/generated/corpus build/fuzz/generated-corpus
unlock_build_folder 9 8
cmake --preset fuzz >/dev/null 6>&- 7>&-
cmake --build --preset fuzz -j "$build_jobs" 6>&- 7>&-
read_build_folder 7 6
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "${f%.cpp}")"); done
fi
mkdir -p build/fuzz/logs build/fuzz/status
echo "${#targets[@]} targets x ${secs}s / $jobs at once: about $(( (${#targets[@]} * secs + jobs - 1) / jobs ))s"

run_one() {
  local t="$1" short="${1#fuzz_}"
  local work="build/fuzz/corpus-work/$short" crashes="build/fuzz/crashes/$t" log="build/fuzz/logs/$t.log"
  mkdir -p "$work" "$crashes"
  # libFuzzer stops at a corpus folder that does not exist; not every target has both kinds of seeds.
  local seeds=() d
  for d in "fuzz/corpus/$short" "build/fuzz/generated-corpus/$short"; do
    if [ -d "$d" ]; then seeds+=("$d"); fi
  done
  local len; len="$(max_len_of "$t")"
  local extra=()
  if [ -n "$len" ]; then extra+=("-max_len=$len"); fi
  local status=0 pid spent=0 now budget=$(( secs * $(getconf CLK_TCK) )) stopped=0
  # The wall-clock cap only guards against a target that never gets the processor.
  "build/fuzz/fuzz/$t" -max_total_time=$(( secs * 50 )) -timeout="$per_input_timeout" -print_final_stats=1 \
    "${extra[@]}" -artifact_prefix="$crashes/" "$work" "${seeds[@]}" >"$log" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    # Fields 14 and 15 of /proc/PID/stat: user and system time in clock ticks (the name field holds no space).
    # A read that finds the process already gone keeps the last reading.
    now=$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null) && [ -n "$now" ] && spent=$now
    if [ "$spent" -ge "$budget" ]; then stopped=1; kill -INT "$pid" 2>/dev/null || true; break; fi
    sleep 2
  done
  wait "$pid" || status=$?
  # libFuzzer leaves with its interrupt code (72) when stopped by SIGINT: that is the budget spent, not a finding.
  if [ "$stopped" -eq 1 ] && [ "$status" -eq 72 ]; then status=0; fi
  echo "cpu_seconds: $(( spent / $(getconf CLK_TCK) ))" >>"$log"
  echo "$status" >"build/fuzz/status/$t"
}

running=0
for t in "${targets[@]}"; do
  rm -f "build/fuzz/status/$t"
  echo "== $t for ${secs}s (log: build/fuzz/logs/$t.log)"
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=()
for t in "${targets[@]}"; do
  status="$(cat "build/fuzz/status/$t" 2>/dev/null || echo 1)"
  echo "== $t"
  grep -E '^(stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)|cpu_seconds)' \
    "build/fuzz/logs/$t.log" | sed 's/^/   /' || true
  if [ "$status" -ne 0 ]; then
    echo "!! $t FAILED (exit $status): whole log in build/fuzz/logs/$t.log; failing input in build/fuzz/crashes/$t/:"
    tail -n 12 "build/fuzz/logs/$t.log"
    ls -1 "build/fuzz/crashes/$t" | sed 's/^/     /'
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "Failed: ${failed[*]}"
  exit 1
fi
echo "All ${#targets[@]} targets ran ${secs}s of processor time each without a failure."
