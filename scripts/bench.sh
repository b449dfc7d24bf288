#!/usr/bin/env bash
# Builds and runs every benchmark program (Release-like build, one thread each).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
for b in build/default/bench/bench_*; do
  echo "== $(basename "$b")"
  "$b" --benchmark_repetitions=5 "$@"
done
