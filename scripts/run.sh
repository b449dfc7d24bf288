#!/usr/bin/env bash
# Installs what is missing, builds, and runs the game on the generated sample data.
# Extra arguments go to the game (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
exec build/default/kovelin --program-dir build/default/generated/sample "$@"
