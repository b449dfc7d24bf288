#!/usr/bin/env bash
# Installs what is missing, builds the game (only the program and its sample data), and runs it on the
# generated sample data. Extra arguments go to the game (try --help).
# The window needs a display (X11 or Wayland). Without one, run headless (--headless --frames N), or
# under a virtual display: xvfb-run -a scripts/run.sh
# Relative paths in the arguments (--input, --save-dir, --screenshot 599:shot.png, ...) are the caller's:
# only the build runs in the repository. KV_JOBS=N caps the build's jobs. Copies started together (a host and its
# joiners in separate terminals) build one at a time: the others say that they wait, then start.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

headless=0
for a in "$@"; do
  case "$a" in --headless|--help) headless=1 ;; esac
done
# Said before the build, which takes minutes on a fresh machine. SDL_VIDEODRIVER names a driver on purpose.
if [ "$headless" -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo "run.sh: no display was found (DISPLAY and WAYLAND_DISPLAY are unset), so the game cannot open its window." >&2
  echo "run.sh: run it headless, e.g. scripts/run.sh --headless --frames 600 --screenshot 599:shot.png," >&2
  echo "run.sh: or under a virtual display: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi

# shellcheck source-path=SCRIPTDIR source=lib/jobs.sh
. "$root/scripts/lib/jobs.sh"
# shellcheck source-path=SCRIPTDIR source=lib/locks.sh
. "$root/scripts/lib/locks.sh"
jobs=$(build_jobs run.sh)
# The first copy builds, the others then find the game up to date. Nothing but the install and the build keeps
# the lock (descriptors 8 and 9): the game would hold the others back for as long as it runs. A suite that reads
# the folder (scripts/test.sh) is waited for.
lock_build_folder run.sh "$root/build/default"
bash "$root/scripts/setup.sh" 8>&- 9>&-
# The build's lines go to a log, so the game's own output (--help, its messages) stands alone; only the holder of
# the lock writes it.
log="$root/build/run-build.log"
[ -x "$root/build/default/kovelin" ] ||
  echo "run.sh: building the game and its sample data (the first build takes about 4 minutes on two free processors, longer on a busy machine; log: $log)" >&2
if ! (
  unlock_build_folder 9 8
  cd "$root"
  cmake --preset default
  cmake --build --preset default --target kovelin generated -j "$jobs"
) >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "run.sh: the build failed (whole log: $log)" >&2
  exit 1
fi
unlock_build_folder 9 8
exec "$root/build/default/kovelin" --program-dir "$root/build/default/generated/sample" "$@"
