#!/usr/bin/env bash
# Builds and runs every benchmark program (Release-like build, one thread each). KV_JOBS=N caps the build's jobs.
# The build folder is held as scripts/test.sh holds it: no other build comes in while the benchmarks run.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source-path=SCRIPTDIR source=lib/jobs.sh
. scripts/lib/jobs.sh
# shellcheck source-path=SCRIPTDIR source=lib/locks.sh
. scripts/lib/locks.sh
jobs=$(build_jobs bench.sh)
lock_build_folder bench.sh "$PWD/build/default"
bash scripts/setup.sh 8>&- 9>&-
cmake --preset default >/dev/null 8>&- 9>&-
cmake --build --preset default -j "$jobs" 8>&- 9>&-
read_build_folder 9 8
for b in build/default/bench/bench_*; do
  echo "== $(basename "$b")"
  "$b" --benchmark_repetitions=5 "$@"
done
