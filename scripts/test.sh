#!/usr/bin/env bash
# Installs what is missing, configures, builds (fixtures included) and runs every test.
# Usage: scripts/test.sh [preset]   (default: default; asan runs the suite under ASan + UBSan)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)" --output-on-failure
