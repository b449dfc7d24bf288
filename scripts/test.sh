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
bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs" --output-on-failure
