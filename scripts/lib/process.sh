# shellcheck shell=bash disable=SC2034 # not_ready and exit_status are read by the scripts that source this
# Waits on the processes that the service and lab scripts start (sourced by them; bash).
# Builtins only where a wait asks often: a busy machine is slow to start programs.

# Whether process $1 has ended: gone, or a zombie that its parent has yet to reap. One still exiting (its files
# and devices not yet closed) has not.
ended() {
  local line
  # Silenced before the redirection: a process that ends meanwhile takes its /proc files with it.
  {
    while read -r line; do
      if [[ "$line" == State:* ]]; then
        [[ "$line" =~ ^State:[[:space:]]*Z ]]
        return
      fi
    done
  } 2>/dev/null <"/proc/$1/status" || return 0
  return 0
}

# The start time of process $1 (clock ticks since boot): with the pid it names one process for good.
start_time() {
  local stat fields
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  stat="${stat##*) }" # the command name may hold spaces and parentheses
  read -r -a fields <<<"$stat"
  echo "${fields[19]}"
}

# await_ready PID GUARD_S CHECK...: waits until CHECK succeeds, for as long as process PID (a child of this
# shell) runs. A start may wait on the machine (a busy processor, a slow disk), so there is no fixed time, only
# GUARD_S seconds as the last guard against one that hangs; it is ended then. On failure, $not_ready says why,
# and $exit_status is the exit status of a process that ended by itself.
not_ready=""
exit_status=""
await_ready() {
  local pid="$1" guard="$2" rc=0
  local deadline=$((SECONDS + guard))
  shift 2
  not_ready=""
  exit_status=""
  until "$@"; do
    if ended "$pid"; then
      wait "$pid" 2>/dev/null || rc=$?
      not_ready="it ended with exit status $rc"
      exit_status="$rc"
      return 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      not_ready="it runs, but was not ready within $guard s"
      end_child "$pid"
      return 1
    fi
    sleep 0.05
  done
}

# Ends child $1 of this shell: SIGTERM, SIGKILL 5 s later. Its pid cannot have been taken over: it stays ours
# until waited for.
end_child() {
  local deadline=$((SECONDS + 5))
  kill -TERM "$1" 2>/dev/null || true
  until ended "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || kill -KILL "$1" 2>/dev/null || true
    sleep 0.05
  done
  wait "$1" 2>/dev/null || true
}
