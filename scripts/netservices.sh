#!/usr/bin/env bash
# The network game's outside services as stand-ins on this machine's loopback, at the addresses the game uses
# by default, so that copies of the game on this machine can meet over the lobby.
#
#   netservices.sh start    starts those that are not running (idempotent), each waited for until it is bound;
#                           when one fails, says why (its exit status and log) and stops those this start began
#   netservices.sh stop     stops them
#   netservices.sh status   tells which run; exit 0 when all of them do, 3 otherwise
#
#   lobby        http://127.0.0.1:10180      tools/netlab/lobby_server.py
#   check        http://127.0.0.1:10181      tools/netlab/check_server.py (IPv4)
#   check6       http://[::1]:10181          the same over IPv6 (left out where this machine has no ::1)
#   stun         127.0.0.1:3478              classic STUN (stund), alternate address 127.0.0.2 and port 3479
#   rendezvous   127.0.0.1:10101 (UDP)       tools/netlab/rendezvous_server.py
#
# Logs and pids are in $XDG_RUNTIME_DIR/kv-netservices (else /tmp/kv-netservices-UID). Needs no root.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -d "$XDG_RUNTIME_DIR" ]; then
  run="$XDG_RUNTIME_DIR/kv-netservices"
else
  run="/tmp/kv-netservices-$(id -u)"
fi
python=/usr/bin/python3
[ -x "$python" ] || python="$(command -v python3 || echo python3)"
readonly services=(lobby check check6 stun rendezvous)
# shellcheck source-path=SCRIPTDIR source=lib/process.sh
. "$root/scripts/lib/process.sh"

usage() {
  echo "netservices: $1" >&2
  echo "usage: netservices.sh start | stop | status" >&2
  exit 2
}

# The program and its arguments of each service; empty when the program is missing here.
service_command() {
  local script
  case "$1" in
    lobby | check | check6 | rendezvous)
      local name="${1%6}"
      script="$root/tools/netlab/${name}_server.py"
      [ -f "$script" ] || return 0
      case "$1" in
        lobby) echo "$python $script --bind 127.0.0.1 --port 10180" ;;
        check) echo "$python $script --bind 127.0.0.1 --port 10181" ;;
        check6) echo "$python $script --bind ::1 --port 10181" ;;
        rendezvous) echo "$python $script --bind 127.0.0.1 --port 10101" ;;
      esac
      ;;
    stun)
      [ -x /usr/sbin/stund ] || return 0
      echo "/usr/sbin/stund -h 127.0.0.1 -a 127.0.0.2 -p 3478 -o 3479"
      ;;
  esac
}

# The pid of a running service. A pid that another program took over since does not count: the process must
# still run the service's program (the last word of its command names it), and not as a zombie.
service_pid() {
  local pid program word words=()
  { read -r pid <"$run/$1.pid" && read -r program <"$run/$1.program"; } 2>/dev/null || return 1
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  ! ended "$pid" || return 1
  mapfile -d '' words 2>/dev/null <"/proc/$pid/cmdline" || return 1
  for word in "${words[@]}"; do
    if [ "$word" = "$program" ]; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}

# Whether process $2 has bound service $1's address. The process is asked for by its pid: another program that
# holds the address does not make the service ready.
service_bound() {
  local filter
  case "$1" in
    lobby) filter="-Hltnp src 127.0.0.1 and sport = :10180" ;;
    check) filter="-Hltnp src 127.0.0.1 and sport = :10181" ;;
    check6) filter="-Hltnp src [::1] and sport = :10181" ;;
    stun) filter="-Hlunp src 127.0.0.2 and sport = :3479" ;;
    rendezvous) filter="-Hlunp src 127.0.0.1 and sport = :10101" ;;
  esac
  # shellcheck disable=SC2086 # the filter is words for ss
  [[ "$(ss $filter 2>/dev/null)" == *"pid=$2,"* ]]
}

start_one() {
  local name="$1" command pid
  if pid="$(service_pid "$name")"; then
    echo "netservices: $name runs (pid $pid)"
    return 0
  fi
  command="$(service_command "$name")"
  if [ -z "$command" ]; then
    echo "netservices: warning: $name is left out: its program is not here" >&2
    return 0
  fi
  if [ "$name" = check6 ] && ! ip -6 addr show dev lo 2>/dev/null | grep -q '::1/128'; then
    echo "netservices: warning: check6 is left out: this machine has no ::1" >&2
    return 0
  fi
  # shellcheck disable=SC2086 # the command is words
  setsid $command </dev/null >"$run/$name.log" 2>&1 &
  pid=$!
  # The word that tells this service's process from any later owner of its pid: the script, else the program.
  local words
  read -ra words <<<"$command"
  if [ "${words[0]}" = "$python" ]; then echo "${words[1]}" >"$run/$name.program"; else echo "${words[0]}" >"$run/$name.program"; fi
  echo "$pid" >"$run/$name.pid"
  started+=("$name")
  # Waited for until bound, not for a fixed time: a start may wait on a busy machine.
  if ! await_ready "$pid" 60 service_bound "$name" "$pid"; then
    echo "netservices: $name did not start: $not_ready; its log ($run/$name.log):" >&2
    sed 's/^/  /' "$run/$name.log" >&2
    rm -f "$run/$name.pid" "$run/$name.program"
    unset 'started[-1]'
    return 1
  fi
  echo "netservices: $name started (pid $pid)"
}

# Stops the services named, all at once: SIGTERM, and SIGKILL to one that has not ended 5 s later.
stop_services() {
  local name pid names=() pids=() i
  for name in "$@"; do
    if pid="$(service_pid "$name")"; then
      kill -TERM "$pid" 2>/dev/null || true
      names+=("$name")
      pids+=("$pid")
    fi
  done
  local deadline=$((SECONDS + 5))
  for i in "${!names[@]}"; do
    while service_pid "${names[$i]}" >/dev/null; do
      [ "$SECONDS" -lt "$deadline" ] || kill -KILL "${pids[$i]}" 2>/dev/null || true
      sleep 0.05
    done
    echo "netservices: ${names[$i]} stopped"
  done
  for name in "$@"; do rm -f "$run/$name.pid" "$run/$name.program"; done
}

case "${1:-}" in
  start)
    [ $# -eq 1 ] || usage "start takes no arguments"
    mkdir -p "$run"
    chmod 700 "$run"
    # What this start brought up goes down again when it fails or is cut short: half a set of services is of
    # no use, and nothing would stop them.
    started=()
    # shellcheck disable=SC2154 # rc is set by the trap itself
    trap 'rc=$?; [ $rc -eq 0 ] || stop_services "${started[@]}" >&2; exit $rc' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    for s in "${services[@]}"; do
      if ! start_one "$s"; then
        [ ${#started[@]} -eq 0 ] || echo "netservices: stopping what this start brought up: ${started[*]}" >&2
        exit 1
      fi
    done
    echo "netservices: logs in $run"
    ;;
  stop)
    [ $# -eq 1 ] || usage "stop takes no arguments"
    [ -d "$run" ] || exit 0
    stop_services "${services[@]}"
    ;;
  status)
    [ $# -eq 1 ] || usage "status takes no arguments"
    all=0
    for s in "${services[@]}"; do
      if pid="$(service_pid "$s")"; then
        echo "$s: running (pid $pid)"
      else
        echo "$s: stopped"
        all=3
      fi
    done
    exit $all
    ;;
  *)
    usage "unknown command '${1:-}'"
    ;;
esac
