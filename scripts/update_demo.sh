#!/usr/bin/env bash
# The updater on this machine, without an outside server: a local update server (tools/http_test_server.py on
# 127.0.0.1) offers a sample update to a program folder of its own, which KovelinUpdater applies; a second
# sample update fails half-way (a file it must replace is a folder there) and is rolled back, so the folder
# keeps the version it had. Last, the program folder names a version list elsewhere over plain http, with the
# local server answering on the way (as a proxy) as anyone there could: the updater refuses the address and
# asks nothing.
#
#   scripts/update_demo.sh [DIR]
#
# DIR (default: a new temporary folder) holds the program folder (program/, the sample data linked in, with
# Version.dat and UpdateURL.dat) and the server's files (server/: list.txt, the version list, and pkg/, the
# packages). The updater runs headless, its log on standard output; the server stops at the end.
# Exit 0 when the first update was applied, the second rolled back and the plain address refused; 1 otherwise.
# KV_UPDATER and KV_PROGRAM_DIR name another build's updater and data (default: build/default, built if needed,
# KV_JOBS=N capping the build's jobs; no other build comes into build/default until the demo ends).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$(mktemp -d /tmp/kv-update-demo-XXXXXX)}"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
python=/usr/bin/python3
[ -x "$python" ] || python=python3

if [ -z "${KV_UPDATER:-}" ]; then
  # shellcheck source-path=SCRIPTDIR source=lib/jobs.sh
  . "$root/scripts/lib/jobs.sh"
  # shellcheck source-path=SCRIPTDIR source=lib/locks.sh
  . "$root/scripts/lib/locks.sh"
  jobs=$(build_jobs update_demo.sh)
  # Built as scripts/test.sh builds, then read (the updater, the sample data) with no other build coming in.
  lock_build_folder update_demo.sh "$root/build/default"
  bash "$root/scripts/setup.sh" 8>&- 9>&-
  (cd "$root" && cmake --preset default >/dev/null && cmake --build --preset default --target KovelinUpdater generated \
    -j "$jobs" >/dev/null) 8>&- 9>&-
  read_build_folder 9 8
  KV_UPDATER="$root/build/default/KovelinUpdater"
fi
sample="${KV_PROGRAM_DIR:-$root/build/default/generated/sample}"

say() { printf '\n== %s\n' "$*"; }
fail() { echo "update_demo: $*" >&2; exit 1; }

program="$dir/program"
server="$dir/server"
rm -rf "$program" "$server"
mkdir -p "$program/notes" "$server/pkg"
for part in data data.bin data2 data2.bin; do ln -s "$sample/$part" "$program/$part"; done
printf '1\r\n' >"$program/Version.dat"
printf 'version 1\n' >"$program/notes/readme.txt"
# In the way of the second update: a folder where it brings a file.
mkdir -p "$program/notes/changes.txt"
touch "$program/notes/changes.txt/keep"

# The packages: version 2 rewrites notes/readme.txt and adds notes/new.txt; version 3 rewrites the readme
# again and brings notes/changes.txt.
"$python" "$root/tools/make_update_zip.py" "$server/pkg/v2.zip" "notes/readme.txt=version 2
" "notes/new.txt=added by version 2
"
"$python" "$root/tools/make_update_zip.py" "$server/pkg/v3.zip" "notes/readme.txt=version 3
" "notes/changes.txt=what changed in version 3
"

# The server ends with this script on every path; waited for, so that nothing of it outlives the script.
stop_server() {
  local pid="${http_PID:-}"
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
coproc http { exec "$python" "$root/tools/http_test_server.py" --root "$server"; }
read -r port <&"${http[0]}" || fail "the update server did not start"
printf 'http://127.0.0.1:%s/files/list.txt\r\nhttp://127.0.0.1:%s/files/pkg/\r\n' "$port" "$port" >"$program/UpdateURL.dat"

say "Version 1; the server offers version 2 (server/list.txt):"
printf '2\r\n2 v2.zip' >"$server/list.txt"
cat "$server/list.txt"
echo
"$KV_UPDATER" --headless --no-restart --program-dir "$program" || fail "the first update was not applied"
say "Applied: Version.dat says $(tr -d '\r\n' <"$program/Version.dat"), notes/readme.txt says '$(cat "$program/notes/readme.txt")'"
[ "$(tr -d '\r\n' <"$program/Version.dat")" = 2 ] && [ "$(cat "$program/notes/readme.txt")" = "version 2" ] &&
  [ -f "$program/notes/new.txt" ] || fail "version 2 is not in place"

say "The server offers version 3, which cannot replace notes/changes.txt (a folder here):"
printf '3\r\n2 v2.zip\r\n3 v3.zip' >"$server/list.txt"
rc=0
"$KV_UPDATER" --headless --no-restart --program-dir "$program" || rc=$?
say "The updater ended with exit code $rc; Version.dat says $(tr -d '\r\n' <"$program/Version.dat"), notes/readme.txt says '$(cat "$program/notes/readme.txt")'"
[ "$rc" -eq 1 ] || fail "the second update did not fail as it should"
[ "$(tr -d '\r\n' <"$program/Version.dat")" = 2 ] && [ "$(cat "$program/notes/readme.txt")" = "version 2" ] ||
  fail "the second update was not rolled back"
[ ! -e "$program/update.journal" ] || fail "the journal was left behind"
say "Rolled back: the folder keeps version 2"

say "UpdateURL.dat names a server elsewhere over plain http; the local server stands on the way and would answer:"
cp "$program/UpdateURL.dat" "$dir/UpdateURL.dat.local"
printf 'http://updates.example.invalid/files/list.txt\r\nhttp://updates.example.invalid/files/pkg/\r\n' \
  >"$program/UpdateURL.dat"
cat "$program/UpdateURL.dat"
rc=0
http_proxy="http://127.0.0.1:$port" "$KV_UPDATER" --headless --no-restart --program-dir "$program" || rc=$?
cp "$dir/UpdateURL.dat.local" "$program/UpdateURL.dat"
[ "$rc" -eq 1 ] || fail "the plain address elsewhere was not refused"
[ "$(tr -d '\r\n' <"$program/Version.dat")" = 2 ] && [ "$(cat "$program/notes/readme.txt")" = "version 2" ] ||
  fail "the refused address changed the folder"
say "Refused: only https, or plain http to this machine, is fetched; the folder keeps version 2 (files in $dir)"
