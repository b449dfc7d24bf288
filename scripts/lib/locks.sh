# shellcheck shell=bash
# Locks that the scripts wait for, saying for whom (sourced by them; bash).

# The process that holds a lock on `file` (apt and dpkg take POSIX locks, flock(1) takes BSD ones; /proc/locks
# lists both, keyed by device and inode); nothing when it is free.
lock_holder() {
  local file=$1 dev ino key
  [ -e "$file" ] || return 0
  read -r dev ino < <(stat -L -c '%d %i' "$file") || return 0
  key=$(printf '%02x:%02x:%s' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00))) "$ino")
  awk -v key="$key" '$2 != "->" && $6 == key { print $5; exit }' /proc/locks
}

# "process PID (its command line)"; a holder in another PID namespace shows as 0 or as no process of ours.
describe_process() {
  local pid=$1 text="process $1"
  if [ "$pid" != 0 ] && [ -r "/proc/$pid/cmdline" ]; then
    text+=" ($(tr '\0' ' ' <"/proc/$pid/cmdline" | cut -c1-100 | sed 's/ *$//'))"
  fi
  echo "$text"
}

# The process that holds flock(1)'s lock on `file`. /proc/locks names the process that took it, which may be a
# flock(1) long gone; the lock belongs to the open file, whose fdinfo lists it in every process that has it.
flock_holder() {
  local file=$1 fd pid
  for fd in /proc/[0-9]*/fd/*; do
    [ "$fd" -ef "$file" ] || continue
    pid=${fd#/proc/}
    pid=${pid%%/*}
    if grep -q '^lock:' "/proc/$pid/fdinfo/${fd##*/}" 2>/dev/null; then
      echo "$pid"
      return 0
    fi
  done 2>/dev/null
  return 0
}

# lock_build_folder WHO FOLDER: one build at a time in FOLDER (copies started together, a host and its joiners
# in separate terminals, would each start the same build there and break each other's files). Takes the lock
# (flock(1) on FOLDER.lock) on file descriptor 9, first saying on standard error, as WHO, whom it waits for.
# The lock lasts until descriptor 9 closes: run what outlives the build with 9>&-, and close it (exec 9>&-)
# before starting anything that is no build.
lock_build_folder() {
  local who=$1 folder=$2 lock holder
  lock="$folder.lock"
  mkdir -p "$(dirname "$lock")"
  exec 9>>"$lock"
  flock -n 9 && return 0
  holder=$(flock_holder "$lock")
  echo "$who: another build holds $folder${holder:+ ($(describe_process "$holder"))}; waiting for it to end" >&2
  flock 9
  echo "$who: $folder is free, going on" >&2
}
