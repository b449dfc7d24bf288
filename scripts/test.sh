#!/usr/bin/env bash
# Installs what is missing, configures, builds (fixtures included) and runs every test.
# Usage: scripts/test.sh [preset]   (default: default; asan runs the suite under ASan + UBSan; tsan runs the tests
# labelled "threads", those that start threads, under ThreadSanitizer)
# KV_JOBS=N caps the build's jobs and the tests run at once (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
jobs="${KV_JOBS:-$(nproc)}"
[[ "$jobs" =~ ^[1-9][0-9]{0,3}$ ]] || { echo "test.sh: KV_JOBS must be a count of jobs (1 or more), got '$jobs'" >&2; exit 2; }
# shellcheck source-path=SCRIPTDIR source=lib/locks.sh
. scripts/lib/locks.sh
# One build at a time in the folder, with scripts/run.sh too; the tests run without the lock.
lock_build_folder test.sh "$PWD/build/$preset"
bash scripts/setup.sh 9>&-
cmake --preset "$preset" >/dev/null 9>&-
cmake --build --preset "$preset" -j "$jobs" 9>&-
exec 9>&-
ctest --preset "$preset" -j "$jobs" --output-on-failure
