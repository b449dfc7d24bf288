#!/usr/bin/env bash
# Installs what is missing, configures, builds (fixtures included) and runs every test.
# Usage: scripts/test.sh [preset]   (default: default; asan runs the suite under ASan + UBSan; tsan runs the tests
# labelled "threads", those that start threads, under ThreadSanitizer)
# KV_JOBS=N caps the build's jobs and the tests run at once (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
# shellcheck source-path=SCRIPTDIR source=lib/jobs.sh
. scripts/lib/jobs.sh
# shellcheck source-path=SCRIPTDIR source=lib/locks.sh
. scripts/lib/locks.sh
jobs=$(build_jobs test.sh)
# One build at a time in the folder, with scripts/run.sh too; then the tests read it, and no build comes in
# (scripts/run.sh started meanwhile waits for the suite to end).
lock_build_folder test.sh "$PWD/build/$preset"
bash scripts/setup.sh 8>&- 9>&-
cmake --preset "$preset" >/dev/null 8>&- 9>&-
cmake --build --preset "$preset" -j "$jobs" 8>&- 9>&-
read_build_folder 9 8
exec ctest --preset "$preset" -j "$jobs" --output-on-failure
