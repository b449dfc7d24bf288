#!/usr/bin/env bash
# Builds the libFuzzer targets (clang) and runs each for SECONDS (default 60).
# Usage: scripts/fuzz.sh [seconds] [target-name...]
set -euo pipefail
cd "$(dirname "$0")/.."
secs="${1:-60}"; shift || true
bash scripts/setup.sh
cmake --preset default >/dev/null && cmake --build --preset default --target generated
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "${f%.cpp}")"); done
fi
for t in "${targets[@]}"; do
  short="${t#fuzz_}"
  work="build/fuzz/corpus-work/$short"
  mkdir -p "$work"
  # libFuzzer stops at a corpus folder that does not exist; not every target has both kinds of seeds.
  seeds=()
  for d in "fuzz/corpus/$short" "build/default/generated/corpus/$short"; do
    if [ -d "$d" ]; then seeds+=("$d"); fi
  done
  echo "== $t for ${secs}s"
  "build/fuzz/fuzz/$t" -max_total_time="$secs" -print_final_stats=1 "$work" "${seeds[@]}" 2>&1 | tail -n 12
done
