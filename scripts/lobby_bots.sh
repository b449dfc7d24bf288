#!/usr/bin/env bash
# Two copies of the game meet through the lobby on this machine, with stand-ins (--bot --lobby) pressing
# player 1's buttons all the way: from the title through the network screens, stage 1-1 together, and back
# out through the pause menu and the network close.
#
#   scripts/lobby_bots.sh [DIR]
#
# Starts the local stand-ins of the outside services (scripts/netservices.sh) unless they run, and stops those
# it started. Prepares a save folder for each copy in DIR (default: a new temporary folder), as a person would:
# the first boot with the default keys (scripts/first_boot_input.txt), player 1 on a pad that the stand-in
# holds (the screens read the keyboard differently), a room name for the host's form, a port and a name each.
# Then runs a lobby host and a joiner headless side by side; their outputs, logs and state hashes stay in DIR.
# Exit 0 when both played together with the same state and came back to the title; 1 otherwise.
# KOVELIN and KV_PROGRAM_DIR name another build's program and data (default: build/default, built if needed).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$(mktemp -d /tmp/kv-lobby-bots-XXXXXX)}"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"

if [ -z "${KOVELIN:-}" ]; then
  "$root/scripts/run.sh" --help >/dev/null # builds what is missing
  KOVELIN="$root/build/default/kovelin"
fi
program="${KV_PROGRAM_DIR:-$root/build/default/generated/sample}"

say() { echo "lobby_bots: $*" >&2; }

# Whatever this script started ends with it, on every path: the copies of the game, and the services.
started_services=0
pids=()
finish() {
  local rc=$? pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ "$started_services" -eq 1 ]; then "$root/scripts/netservices.sh" stop >&2 || true; fi
  exit "$rc"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if ! "$root/scripts/netservices.sh" status >/dev/null 2>&1; then
  # Noted first: should this script be cut short during the start, what the start brought up goes down too.
  started_services=1
  "$root/scripts/netservices.sh" start >&2
fi

# name port: a save folder past its first boot, ready for the stand-in.
prepare() {
  local save="$dir/$1/save"
  rm -rf "${dir:?}/$1"
  mkdir -p "$save"
  "$KOVELIN" --headless --program-dir "$program" --save-dir "$save" --frames 200 \
    --input "$root/scripts/first_boot_input.txt" >"$dir/$1.first-boot.out" 2>&1 ||
    { say "the first boot of $1 failed:"; cat "$dir/$1.first-boot.out" >&2; exit 1; }
  printf '[PLAYER1]\nKEYBOARD=0\nPADNO=0\n' >"$save/KeyMap.ini"
  printf 'pads: 1\n0:\n' >"$dir/$1.pad.txt"
  printf '[Setting]\nPort=%s\nUserName=%s\nRoomName=bots of %s\n' "$2" "$1" "$(hostname)" >"$save/NetSetting.ini"
  chmod 600 "$save/NetSetting.ini"
}

# name switches...: runs a copy in the background.
start() {
  local name="$1"
  shift
  "$KOVELIN" --headless --skip-draws --skip-talks --bot --program-dir "$program" --save-dir "$dir/$name/save" \
    --input "$dir/$name.pad.txt" --state-hash "$dir/$name.hash" "$@" >"$dir/$name.out" 2>&1 &
  pids+=($!)
}

prepare host 10010
prepare guest 10012
say "a lobby host and a joiner play stage 1-1 (about a minute); outputs in $dir"
start host --lobby host --stage 1-1 --players 2 --frames 12000
start guest --lobby join --frames 12000

failed=0
names=(host guest)
for i in 0 1; do
  rc=0
  wait "${pids[$i]}" || rc=$?
  if [ "$rc" -ne 0 ]; then
    say "${names[$i]} ended with exit code $rc:"
    tail -n 20 "$dir/${names[$i]}.out" >&2
    failed=1
  fi
done
pids=()
for name in host guest; do
  if ! grep -q "network: the game closed; back to the title" "$dir/$name/save/kovelin-log.html"; then
    say "$name never came back from the network game (log: $dir/$name/save/kovelin-log.html)"
    failed=1
  fi
done
# Frames both played, with their hashes side by side.
common="$(join <(sort -k1,1 "$dir/host.hash") <(sort -k1,1 "$dir/guest.hash") || true)"
together="$(printf '%s\n' "$common" | grep -c . || true)"
apart="$(printf '%s\n' "$common" | awk 'NF == 3 && $2 != $3' | head -n 1)"
if [ -n "$apart" ]; then
  say "the copies went apart: frame, host's hash, guest's hash: $apart"
  failed=1
elif [ "$together" -lt 1000 ]; then
  say "the copies played only $together frames together"
  failed=1
fi
[ "$failed" -eq 0 ] || exit 1
say "played $together frames together with the same state, and both came back to the title"
